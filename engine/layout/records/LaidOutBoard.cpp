/*
 * Gives the placed kanban and radar records their JSON form and says whether each has something to
 * draw. A constexpr table per record pairs JSON keys with members, and the coding macros below tie
 * each table to its type's to_json and from_json. A member missing from its table is neither
 * written nor read.
 */
#include "engine/layout/records/LaidOutBoard.h"

namespace tarlo {

namespace {

constexpr auto kLaidOutKanbanColumn = jsonRecord<LaidOutKanbanColumn>(
    "kanban column", //
    jsonField("title", &LaidOutKanbanColumn::title), jsonField("frame", &LaidOutKanbanColumn::frame),
    jsonField("titleFrame", &LaidOutKanbanColumn::titleFrame));

// metaFrame and link are optional members, so their keys may be missing; the other keys are
// required when a card is read.
constexpr auto kLaidOutKanbanCard = jsonRecord<LaidOutKanbanCard>(
    "kanban card", //
    jsonField("card", &LaidOutKanbanCard::card), jsonField("frame", &LaidOutKanbanCard::frame),
    jsonField("lines", &LaidOutKanbanCard::lines), jsonField("textFrame", &LaidOutKanbanCard::textFrame),
    jsonField("metaFrame", &LaidOutKanbanCard::metaFrame), jsonField("link", &LaidOutKanbanCard::link));

constexpr auto kLaidOutKanban = jsonRecord<LaidOutKanban>("laid-out kanban", //
                                                          jsonField("columns", &LaidOutKanban::columns),
                                                          jsonField("cards", &LaidOutKanban::cards));

constexpr auto kLaidOutRadarAxis = jsonRecord<LaidOutRadarAxis>(
    "radar axis", //
    jsonField("label", &LaidOutRadarAxis::label), jsonField("end", &LaidOutRadarAxis::end),
    jsonField("labelFrame", &LaidOutRadarAxis::labelFrame));

constexpr auto kLaidOutRadarCurve = jsonRecord<LaidOutRadarCurve>(
    "radar curve", //
    jsonField("label", &LaidOutRadarCurve::label), jsonField("points", &LaidOutRadarCurve::points),
    jsonField("colorIndex", &LaidOutRadarCurve::colorIndex), jsonField("swatch", &LaidOutRadarCurve::swatch));

// An absent axisScale and one of 1 mean the same spokes, yet the two records do not compare equal,
// since an empty optional differs from a set one.
constexpr auto kLaidOutRadar = jsonRecord<LaidOutRadar>(
    "laid-out radar", //
    jsonField("centre", &LaidOutRadar::centre), jsonField("radius", &LaidOutRadar::radius),
    jsonField("rings", &LaidOutRadar::rings), jsonField("graticule", &LaidOutRadar::graticule),
    jsonField("axes", &LaidOutRadar::axes), jsonField("curves", &LaidOutRadar::curves),
    jsonField("axisScale", &LaidOutRadar::axisScale), jsonField("curveTension", &LaidOutRadar::curveTension));

} // namespace

TARLO_JSON_CODING(LaidOutKanbanColumn, kLaidOutKanbanColumn)
TARLO_JSON_CODING(LaidOutKanbanCard, kLaidOutKanbanCard)
TARLO_JSON_CODING(LaidOutKanban, kLaidOutKanban)
TARLO_JSON_CODING(LaidOutRadarAxis, kLaidOutRadarAxis)
TARLO_JSON_CODING(LaidOutRadarCurve, kLaidOutRadarCurve)
TARLO_JSON_CODING(LaidOutRadar, kLaidOutRadar)

bool drawsAnything(const LaidOutKanban& v) {
    // Cards are not asked: one column without cards gives true, while cards without a column give
    // false.
    return !v.columns.empty();
}

bool drawsAnything(const LaidOutRadar& v) {
    // Rings and curves do not count: a chart with four rings and no axis gives false.
    return !v.axes.empty();
}

} // namespace tarlo
