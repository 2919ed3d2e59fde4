/*
 * Gives the records of a laid-out diagram their JSON form, decides whether a whole diagram draws
 * nothing, and hashes table cell highlights. Each record has one constexpr table of keys and
 * members, which the coding macros near the end tie to its to_json and from_json. The diagram's
 * own table serves twice, as drawsNothing walks the same entries and asks a drawsAnything overload
 * about each member. A member left out of that table is therefore neither stored nor counted as a
 * drawing.
 */
#include "engine/layout/records/LaidOutDiagram.h"

namespace tarlo {

namespace {

// A list that is always written but reads as empty when missing or null: older documents lack it.
template <class R, class M> struct ListOrEmpty {
    // Keeps the pointer and not a copy of the text, so the key must outlive the table; the string
    // literals passed below do.
    const char* key;
    M R::*member;

    void encode(Json& out, const R& r) const { setField(out, key, r.*member); }
    // A missing or null key gives an empty optional, which value_or turns into an empty list. The
    // assignment replaces whatever r held, so reading into a used record leaves no old entries
    // behind.
    void decode(const Json& in, R& r) const { r.*member = optionalField<M>(in, key).value_or(M{}); }
};

// Lets the compiler work out R and M from the member pointer, so a table entry need not spell out
// the record and list types.
template <class R, class M> constexpr ListOrEmpty<R, M> jsonFieldOrEmpty(const char* key, M R::*member) {
    return {key, member};
}

// depth is a plain integer, so its key is required for each kind of diagram, while branch and the
// two member-row measures may be missing.
constexpr auto kLaidOutNode = jsonRecord<LaidOutNode>(
    "laid-out node", //
    jsonField("id", &LaidOutNode::id), jsonField("node", &LaidOutNode::node),
    jsonField("frame", &LaidOutNode::frame), jsonField("branch", &LaidOutNode::branch),
    jsonField("depth", &LaidOutNode::depth),
    jsonField("memberHeaderHeight", &LaidOutNode::memberHeaderHeight),
    jsonField("memberRowPitch", &LaidOutNode::memberRowPitch));

constexpr auto kLaidOutEdge = jsonRecord<LaidOutEdge>(
    "laid-out edge", //
    jsonField("id", &LaidOutEdge::id), jsonField("edge", &LaidOutEdge::edge),
    jsonField("path", &LaidOutEdge::path), jsonField("labelPoint", &LaidOutEdge::labelPoint),
    jsonField("labelSize", &LaidOutEdge::labelSize), jsonField("curved", &LaidOutEdge::curved),
    jsonField("headTrim", &LaidOutEdge::headTrim), jsonField("tailTrim", &LaidOutEdge::tailTrim),
    jsonField("branch", &LaidOutEdge::branch), jsonField("depth", &LaidOutEdge::depth),
    jsonField("tailLabelFrame", &LaidOutEdge::tailLabelFrame),
    jsonField("headLabelFrame", &LaidOutEdge::headLabelFrame));

constexpr auto kLaidOutGroup =
    jsonRecord<LaidOutGroup>("laid-out group", //
                             jsonField("id", &LaidOutGroup::id), jsonField("group", &LaidOutGroup::group),
                             jsonField("frame", &LaidOutGroup::frame));

constexpr auto kLaidOutNote = jsonRecord<LaidOutNote>(
    "laid-out note", //
    jsonField("id", &LaidOutNote::id), jsonField("note", &LaidOutNote::note),
    jsonField("frame", &LaidOutNote::frame), jsonField("anchorFrame", &LaidOutNote::anchorFrame),
    jsonField("leaderTo", &LaidOutNote::leaderTo));

// destroyed has three states: absent, false and true. A stored false reads as a set value, and
// such a lifeline does not equal one where the key is missing.
constexpr auto kLifeline = jsonRecord<Lifeline>(
    "lifeline", //
    jsonField("id", &Lifeline::id), jsonField("x", &Lifeline::x), jsonField("top", &Lifeline::top),
    jsonField("bottom", &Lifeline::bottom), jsonField("headFrame", &Lifeline::headFrame),
    jsonField("destroyed", &Lifeline::destroyed));

// One table serves two lists of the diagram, highlights and boxes; the key of the list tells them
// apart, as nothing inside the record does.
constexpr auto kLaidOutSequenceBox = jsonRecord<LaidOutSequenceBox>(
    "LaidOutSequenceBox", //
    jsonField("label", &LaidOutSequenceBox::label), jsonField("color", &LaidOutSequenceBox::color),
    jsonField("rect", &LaidOutSequenceBox::rect));

constexpr auto kLaidOutActivation = jsonRecord<LaidOutActivation>(
    "activation", //
    jsonField("id", &LaidOutActivation::id), jsonField("rect", &LaidOutActivation::rect),
    jsonField("depth", &LaidOutActivation::depth));

// These bands are stored under the diagram's seqBands key; its bands key holds GanttBand records,
// which have no caption or color.
constexpr auto kLaidOutBand = jsonRecord<LaidOutBand>(
    "band", //
    jsonField("label", &LaidOutBand::label), jsonField("caption", &LaidOutBand::caption),
    jsonField("color", &LaidOutBand::color), jsonField("minY", &LaidOutBand::minY),
    jsonField("maxY", &LaidOutBand::maxY));

// The nested type needs a table of its own because a frame's dividers list is coded element by
// element. An unlabelled divider leaves out its label.
constexpr auto kFrameDivider = jsonRecord<LaidOutFrame::Divider>(
    "frame divider", //
    jsonField("y", &LaidOutFrame::Divider::y), jsonField("label", &LaidOutFrame::Divider::label));

constexpr auto kLaidOutFrame = jsonRecord<LaidOutFrame>(
    "laid-out frame", //
    jsonField("id", &LaidOutFrame::id), jsonField("kind", &LaidOutFrame::kind),
    jsonField("label", &LaidOutFrame::label), jsonField("rect", &LaidOutFrame::rect),
    jsonField("depth", &LaidOutFrame::depth), jsonField("dividers", &LaidOutFrame::dividers),
    jsonField("color", &LaidOutFrame::color), jsonField("hint", &LaidOutFrame::hint));

constexpr auto kGanttBar = jsonRecord<GanttBar>(
    "gantt bar", //
    jsonField("id", &GanttBar::id), jsonField("task", &GanttBar::task),
    jsonField("barFrame", &GanttBar::barFrame), jsonField("labelFrame", &GanttBar::labelFrame));

constexpr auto kGanttTick =
    jsonRecord<GanttTick>("gantt tick", //
                          jsonField("x", &GanttTick::x), jsonField("label", &GanttTick::label));

constexpr auto kGanttBand =
    jsonRecord<GanttBand>("gantt band", //
                          jsonField("label", &GanttBand::label), jsonField("minY", &GanttBand::minY),
                          jsonField("maxY", &GanttBand::maxY));

// Shared by timelines and journeys, whose sections span a range of x, where a gantt band spans a
// range of y.
constexpr auto kSectionColumnBand = jsonRecord<SectionColumnBand>(
    "section band", //
    jsonField("label", &SectionColumnBand::label), jsonField("minX", &SectionColumnBand::minX),
    jsonField("maxX", &SectionColumnBand::maxX));

constexpr auto kTimelinePeriod = jsonRecord<LaidOutTimeline::Period>(
    "timeline period", //
    jsonField("id", &LaidOutTimeline::Period::id), jsonField("period", &LaidOutTimeline::Period::period),
    jsonField("axisPoint", &LaidOutTimeline::Period::axisPoint),
    jsonField("labelFrame", &LaidOutTimeline::Period::labelFrame),
    jsonField("eventFrames", &LaidOutTimeline::Period::eventFrames));

constexpr auto kLaidOutTimeline = jsonRecord<LaidOutTimeline>(
    "laid-out timeline", //
    jsonField("periods", &LaidOutTimeline::periods), jsonField("bands", &LaidOutTimeline::bands),
    jsonField("axisY", &LaidOutTimeline::axisY), jsonField("axisMinX", &LaidOutTimeline::axisMinX),
    jsonField("axisMaxX", &LaidOutTimeline::axisMaxX));

constexpr auto kJourneyStep = jsonRecord<LaidOutJourney::Step>(
    "journey step", //
    jsonField("id", &LaidOutJourney::Step::id), jsonField("step", &LaidOutJourney::Step::step),
    jsonField("markerPoint", &LaidOutJourney::Step::markerPoint),
    jsonField("labelFrame", &LaidOutJourney::Step::labelFrame),
    jsonField("actorFrame", &LaidOutJourney::Step::actorFrame));

constexpr auto kLaidOutJourney = jsonRecord<LaidOutJourney>(
    "laid-out journey", //
    jsonField("steps", &LaidOutJourney::steps), jsonField("bands", &LaidOutJourney::bands),
    jsonField("linePoints", &LaidOutJourney::linePoints), jsonField("baselineY", &LaidOutJourney::baselineY),
    jsonField("topY", &LaidOutJourney::topY));

constexpr auto kTableCellHighlight = jsonRecord<TableCellHighlight>(
    "cell highlight", //
    jsonField("row", &TableCellHighlight::row), jsonField("column", &TableCellHighlight::column),
    jsonField("color", &TableCellHighlight::color));

// The last two lists accept a missing or null key, the other entries do not. columnEdges is stored
// as given, so the code that fills the record must keep it one longer than the columns: three
// columns have four edges.
constexpr auto kLaidOutTable = jsonRecord<LaidOutTable>(
    "laid-out table", //
    jsonField("data", &LaidOutTable::data), jsonField("columnWidths", &LaidOutTable::columnWidths),
    jsonField("headerHeight", &LaidOutTable::headerHeight), jsonField("rowHeight", &LaidOutTable::rowHeight),
    jsonField("columnEdges", &LaidOutTable::columnEdges),
    jsonFieldOrEmpty("cellHighlights", &LaidOutTable::cellHighlights),
    jsonFieldOrEmpty("cellOverrides", &LaidOutTable::cellOverrides));

// The plain lists are required keys even when empty, while the optional parts may be missing. A
// new member needs an entry here to be stored, and its type then needs a drawsAnything answer
// because drawsNothing expands over these entries.
constexpr auto kLaidOutDiagram = jsonRecord<LaidOutDiagram>(
    "laid-out diagram", //
    jsonField("kind", &LaidOutDiagram::kind), jsonField("title", &LaidOutDiagram::title),
    jsonField("nodes", &LaidOutDiagram::nodes), jsonField("edges", &LaidOutDiagram::edges),
    jsonField("groups", &LaidOutDiagram::groups), jsonField("notes", &LaidOutDiagram::notes),
    jsonField("lifelines", &LaidOutDiagram::lifelines), jsonField("seqBands", &LaidOutDiagram::seqBands),
    jsonField("frames", &LaidOutDiagram::frames), jsonField("activations", &LaidOutDiagram::activations),
    jsonField("highlights", &LaidOutDiagram::highlights), jsonField("boxes", &LaidOutDiagram::boxes),
    jsonField("bars", &LaidOutDiagram::bars), jsonField("ticks", &LaidOutDiagram::ticks),
    jsonField("bands", &LaidOutDiagram::bands), jsonField("todayX", &LaidOutDiagram::todayX),
    jsonField("todayStyle", &LaidOutDiagram::todayStyle),
    jsonField("ganttExcluded", &LaidOutDiagram::ganttExcluded), jsonField("table", &LaidOutDiagram::table),
    jsonField("pie", &LaidOutDiagram::pie), jsonField("chart", &LaidOutDiagram::chart),
    jsonField("timelineLaid", &LaidOutDiagram::timelineLaid),
    jsonField("journeyLaid", &LaidOutDiagram::journeyLaid), jsonField("quadrant", &LaidOutDiagram::quadrant),
    jsonField("gitGraph", &LaidOutDiagram::gitGraph), jsonField("diff", &LaidOutDiagram::diff),
    jsonField("treemap", &LaidOutDiagram::treemap),
    jsonField("treemapLayout", &LaidOutDiagram::treemapLayout),
    jsonField("sankeyLayout", &LaidOutDiagram::sankeyLayout),
    jsonField("packetLayout", &LaidOutDiagram::packetLayout),
    jsonField("kanbanLayout", &LaidOutDiagram::kanbanLayout),
    jsonField("radarLayout", &LaidOutDiagram::radarLayout),
    jsonField("unsupportedKeyword", &LaidOutDiagram::unsupportedKeyword),
    jsonField("rawSource", &LaidOutDiagram::rawSource), jsonField("bounds", &LaidOutDiagram::bounds));

// What each part of a laid-out diagram draws on its own. Words and frames alone (a title, the
// bounds, a today line) draw nothing; a list draws when it has an element; a kind's record
// answers for itself. A part of a type with no answer here does not build.
bool drawsAnything(DiagramKind) {
    // The kind is an entry of the diagram's table too, so it needs an answer; drawsNothing deals
    // with the unknown kind before it asks.
    return false;
}
// Answers for rawSource directly, and for title and unsupportedKeyword through the optional
// overload.
bool drawsAnything(const std::string&) {
    return false;
}
// Meant for the single bounds; the rectangles of ganttExcluded go to the list overload instead.
bool drawsAnything(const Rect&) {
    return false;
}
bool drawsAnything(double) {
    return false;
}
bool drawsAnything(const GanttTodayStyle&) {
    return false;
}
// Charts, tables and plans draw their frame, axes or a "No data" placeholder when empty.
bool drawsAnything(const LaidOutTable&) {
    // Being present is enough: a table without rows counts as a drawing, while an absent one is
    // turned down by the optional overload.
    return true;
}
bool drawsAnything(const PieData&) {
    return true;
}
bool drawsAnything(const XYChartData&) {
    return true;
}
bool drawsAnything(const LaidOutTimeline&) {
    return true;
}
bool drawsAnything(const LaidOutJourney&) {
    return true;
}
bool drawsAnything(const QuadrantData&) {
    return true;
}
bool drawsAnything(const GitGraphData&) {
    return true;
}
// A diagram that holds treemap data counts as drawn whatever its treemapLayout answers.
bool drawsAnything(const TreemapData&) {
    return true;
}
// Counts the elements without asking them, so one rectangle in ganttExcluded makes a drawing
// although a lone Rect does not.
template <class T> bool drawsAnything(const std::vector<T>& parts) {
    return !parts.empty();
}
// Must stay below the overloads above. For strings, doubles and lists this call finds just those
// declared before it. Answers from the record headers, such as the one for LaidOutKanban, are
// hidden here by the same name in the unnamed namespace and are found through the namespace of
// their argument's type.
template <class T> bool drawsAnything(const std::optional<T>& part) {
    return part && drawsAnything(*part);
}

} // namespace

// A diagram with just a title and bounds gives true, as each entry answers false. Add one node and
// the nodes list answers true, so the result is false.
bool drawsNothing(const LaidOutDiagram& d) {
    // Must come before the walk: the keyword and source of an unknown kind are strings, which
    // count as nothing, so the walk alone could call its notice empty.
    if (d.kind == DiagramKind::unknown) return false;
    // std::apply spreads the table's entries into one || chain, which stops at the first part that
    // draws. It reads each entry's member pointer, so an entry type used in the diagram's table
    // must have a field named member.
    return std::apply([&](const auto&... field) { return !(drawsAnything(d.*field.member) || ...); },
                      kLaidOutDiagram.fields);
}

// These stand outside the unnamed namespace because they define functions that the header declares
// for other files. Those declarations also let a record's coding use that of its nested records
// whatever the order here.
TARLO_JSON_CODING(LaidOutNode, kLaidOutNode)
TARLO_JSON_CODING(LaidOutEdge, kLaidOutEdge)
TARLO_JSON_CODING(LaidOutGroup, kLaidOutGroup)
TARLO_JSON_CODING(LaidOutNote, kLaidOutNote)
TARLO_JSON_CODING(Lifeline, kLifeline)
TARLO_JSON_CODING(LaidOutActivation, kLaidOutActivation)
TARLO_JSON_CODING(LaidOutSequenceBox, kLaidOutSequenceBox)
TARLO_JSON_CODING(LaidOutBand, kLaidOutBand)
TARLO_JSON_CODING(LaidOutFrame::Divider, kFrameDivider)
TARLO_JSON_CODING(LaidOutFrame, kLaidOutFrame)
TARLO_JSON_CODING(GanttBar, kGanttBar)
TARLO_JSON_CODING(GanttTick, kGanttTick)
TARLO_JSON_CODING(GanttBand, kGanttBand)
TARLO_JSON_CODING(SectionColumnBand, kSectionColumnBand)
TARLO_JSON_CODING(LaidOutTimeline::Period, kTimelinePeriod)
TARLO_JSON_CODING(LaidOutTimeline, kLaidOutTimeline)
TARLO_JSON_CODING(LaidOutJourney::Step, kJourneyStep)
TARLO_JSON_CODING(LaidOutJourney, kLaidOutJourney)
TARLO_JSON_CODING(TableCellHighlight, kTableCellHighlight)
TARLO_JSON_CODING(LaidOutTable, kLaidOutTable)
TARLO_JSON_CODING(LaidOutDiagram, kLaidOutDiagram)

} // namespace tarlo

// Takes in the same three fields that the defaulted == compares, so equal highlights hash alike. A
// field added to the struct joins == by itself but not this hash.
size_t std::hash<tarlo::TableCellHighlight>::operator()(const tarlo::TableCellHighlight& h) const noexcept {
    size_t seed = std::hash<int64_t>{}(h.row);
    // The shifts of seed make the order count, so swapping row and column changes the result. With
    // an integer hash that returns its input, row 1 and column 2 give a low byte of 0x56 after the
    // first pass, row 2 and column 1 give 0x94.
    for (size_t v : {std::hash<int64_t>{}(h.column), std::hash<std::string>{}(h.color)})
        seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    // std::hash promises equal results just within one run of the program, so this value suits
    // in-memory lookup and must not be stored.
    return seed;
}
