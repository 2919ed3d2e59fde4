/*
 * Ties the radar structs to JSON: each table pairs a key with a member, and the coding lines at
 * the end turn a table into the to_json and from_json pair declared in the header. The key strings
 * are the stored form, so renaming one changes what can be read back.
 */
#include "engine/model/Radar.h"

namespace tarlo {

namespace {

constexpr auto kRadarAxis =
    jsonRecord<RadarAxis>("RadarAxis", //
                          jsonField("id", &RadarAxis::id), jsonField("label", &RadarAxis::label));

constexpr auto kRadarCurve =
    jsonRecord<RadarCurve>("RadarCurve", //
                           jsonField("id", &RadarCurve::id), jsonField("label", &RadarCurve::label),
                           jsonField("values", &RadarCurve::values));

// A member added to RadarData needs an entry here too: the defaulted operator== compares it at
// once, so a value left out would be lost in JSON and make the reread chart unequal.
constexpr auto kRadarData = jsonRecord<RadarData>(
    "RadarData", //
    jsonField("axes", &RadarData::axes), jsonField("curves", &RadarData::curves),
    jsonField("max", &RadarData::max), jsonField("min", &RadarData::min),
    jsonField("graticule", &RadarData::graticule), jsonField("ticks", &RadarData::ticks),
    jsonField("showLegend", &RadarData::showLegend), jsonField("width", &RadarData::width),
    jsonField("height", &RadarData::height), jsonField("marginTop", &RadarData::marginTop),
    jsonField("marginBottom", &RadarData::marginBottom), jsonField("marginLeft", &RadarData::marginLeft),
    jsonField("marginRight", &RadarData::marginRight),
    jsonField("axisScaleFactor", &RadarData::axisScaleFactor),
    jsonField("axisLabelFactor", &RadarData::axisLabelFactor),
    jsonField("curveTension", &RadarData::curveTension));

} // namespace

TARLO_JSON_CODING(RadarAxis, kRadarAxis)
TARLO_JSON_CODING(RadarCurve, kRadarCurve)
TARLO_JSON_CODING(RadarData, kRadarData)

} // namespace tarlo
