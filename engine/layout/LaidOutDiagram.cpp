/*
 * Converts laid-out records to and from JSON, so that a finished layout can be rebuilt without
 * running the layout again. The JSON library finds each to_json and from_json pair by the type of
 * its argument, and the pairs nest: the diagram's hands its lists and payloads to the field
 * helpers, which leads to the pair of the element type. Every key is spelled in both halves of a
 * pair, and the spellings must agree. What is written as optional is read as optional and the rest
 * as required, except for the table's two colour lists. A hash for one small record closes the
 * code.
 */
#include "engine/layout/LaidOutDiagram.h"

namespace tarlo {

namespace {

// A GanttBand and a SectionColumnBand share one shape: a text and two numbers.
template <class Band>
void writeBand(Json& j, const Band& b, double Band::*lo, double Band::*hi, const char* loKey,
               const char* hiKey) {
    // The member pointers pick the two numbers and the keys name them: a GanttBand labelled "A"
    // from 10 to 40 becomes label "A", minY 10, maxY 40. Replacing j by an empty object first
    // drops whatever it held.
    j = Json::object();
    setField(j, "label", b.label);
    setField(j, loKey, b.*lo);
    setField(j, hiKey, b.*hi);
}

// Mirror of writeBand; it must get the same member pointers and keys in the same pairing, since
// both bounds are doubles and a mix-up would compile.
template <class Band>
void readBand(const Json& j, Band& b, double Band::*lo, double Band::*hi, const char* loKey,
              const char* hiKey, const char* what) {
    expectJsonObject(j, what);
    // Filled apart from b and moved in last, so an exception from a field leaves b as it was.
    Band out;
    out.label = requiredField<std::string>(j, "label");
    out.*lo = requiredField<double>(j, loKey);
    out.*hi = requiredField<double>(j, hiKey);
    b = std::move(out);
}

} // namespace

// The optional fields keep "not set" apart from zero: branch 0 is a value of its own, and so is a
// row pitch of 0.
void to_json(Json& j, const LaidOutNode& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "node", v.node);
    setField(j, "frame", v.frame);
    setOptionalField(j, "branch", v.branch);
    setField(j, "depth", v.depth);
    setOptionalField(j, "memberHeaderHeight", v.memberHeaderHeight);
    setOptionalField(j, "memberRowPitch", v.memberRowPitch);
}

// Values reach the members by position, not by key, so this list follows the struct's declaration
// order, and a new member needs its read at the matching place. The same holds for the other
// readers that assign a braced list. The list is complete before the assignment, so an exception
// leaves v unchanged.
void from_json(const Json& j, LaidOutNode& v) {
    expectJsonObject(j, "laid-out node");
    v = {requiredField<std::string>(j, "id"),       requiredField<Node>(j, "node"),
         requiredField<Rect>(j, "frame"),           optionalField<int64_t>(j, "branch"),
         requiredField<int64_t>(j, "depth"),        optionalField<double>(j, "memberHeaderHeight"),
         optionalField<double>(j, "memberRowPitch")};
}

// Label point and label size are separate optionals, so one may be present without the other. A
// trim that is not set differs from a trim of 0.
void to_json(Json& j, const LaidOutEdge& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "edge", v.edge);
    setField(j, "path", v.path);
    setOptionalField(j, "labelPoint", v.labelPoint);
    setOptionalField(j, "labelSize", v.labelSize);
    setField(j, "curved", v.curved);
    setOptionalField(j, "headTrim", v.headTrim);
    setOptionalField(j, "tailTrim", v.tailTrim);
    setOptionalField(j, "branch", v.branch);
    setField(j, "depth", v.depth);
    setOptionalField(j, "tailLabelFrame", v.tailLabelFrame);
    setOptionalField(j, "headLabelFrame", v.headLabelFrame);
}

void from_json(const Json& j, LaidOutEdge& v) {
    expectJsonObject(j, "laid-out edge");
    // Neighbours of one type are told apart by order alone: headTrim comes before tailTrim, but
    // tailLabelFrame before headLabelFrame. Exchanging two of them compiles and swaps the ends of
    // the edge. The reads run from left to right, so of several unreadable keys the first listed
    // is the one that fails.
    v = {requiredField<std::string>(j, "id"),          requiredField<Edge>(j, "edge"),
         requiredField<std::vector<Point>>(j, "path"), optionalField<Point>(j, "labelPoint"),
         optionalField<Size>(j, "labelSize"),          requiredField<bool>(j, "curved"),
         optionalField<double>(j, "headTrim"),         optionalField<double>(j, "tailTrim"),
         optionalField<int64_t>(j, "branch"),          requiredField<int64_t>(j, "depth"),
         optionalField<Rect>(j, "tailLabelFrame"),     optionalField<Rect>(j, "headLabelFrame")};
}

// The group goes along whole because the frame alone is not enough later: groupGrabStrip looks up
// the member ids in it.
void to_json(Json& j, const LaidOutGroup& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "group", v.group);
    setField(j, "frame", v.frame);
}

void from_json(const Json& j, LaidOutGroup& v) {
    expectJsonObject(j, "laid-out group");
    v = {requiredField<std::string>(j, "id"), requiredField<Group>(j, "group"),
         requiredField<Rect>(j, "frame")};
}

// leaderTo is optional, so a note without a leader is not mistaken for one whose leader ends at
// the origin.
void to_json(Json& j, const LaidOutNote& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "note", v.note);
    setField(j, "frame", v.frame);
    setField(j, "anchorFrame", v.anchorFrame);
    setOptionalField(j, "leaderTo", v.leaderTo);
}

// frame and anchorFrame have the same type and stand side by side; their order decides which
// rectangle is the note's own.
void from_json(const Json& j, LaidOutNote& v) {
    expectJsonObject(j, "laid-out note");
    v = {requiredField<std::string>(j, "id"), requiredField<Note>(j, "note"), requiredField<Rect>(j, "frame"),
         requiredField<Rect>(j, "anchorFrame"), optionalField<Point>(j, "leaderTo")};
}

// One x with a top and a bottom instead of two points: the record cannot describe a slanted line.
void to_json(Json& j, const Lifeline& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "x", v.x);
    setField(j, "top", v.top);
    setField(j, "bottom", v.bottom);
    setField(j, "headFrame", v.headFrame);
}

// x, top and bottom are three doubles in a row, matched by order only.
void from_json(const Json& j, Lifeline& v) {
    expectJsonObject(j, "lifeline");
    v = {requiredField<std::string>(j, "id"), requiredField<double>(j, "x"), requiredField<double>(j, "top"),
         requiredField<double>(j, "bottom"), requiredField<Rect>(j, "headFrame")};
}

// Has the label and y bounds of a GanttBand, but also a caption and a colour, which writeBand
// would drop; hence its own pair.
void to_json(Json& j, const LaidOutBand& v) {
    j = Json::object();
    setField(j, "label", v.label);
    setOptionalField(j, "caption", v.caption);
    setOptionalField(j, "color", v.color);
    setField(j, "minY", v.minY);
    setField(j, "maxY", v.maxY);
}

// caption and color are both optional strings; in the wrong order a caption would be taken for a
// colour.
void from_json(const Json& j, LaidOutBand& v) {
    expectJsonObject(j, "band");
    v = {requiredField<std::string>(j, "label"), optionalField<std::string>(j, "caption"),
         optionalField<std::string>(j, "color"), requiredField<double>(j, "minY"),
         requiredField<double>(j, "maxY")};
}

// Only the height of the divider is stored. Its horizontal extent is not part of the record; the
// rect of the frame that holds it has one.
void to_json(Json& j, const LaidOutFrame::Divider& v) {
    j = Json::object();
    setField(j, "y", v.y);
    setOptionalField(j, "label", v.label);
}

void from_json(const Json& j, LaidOutFrame::Divider& v) {
    expectJsonObject(j, "frame divider");
    v = {requiredField<double>(j, "y"), optionalField<std::string>(j, "label")};
}

// dividers goes out even when it is empty, because the reader requires the key. label, color and
// hint may be absent.
void to_json(Json& j, const LaidOutFrame& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "kind", v.kind);
    setOptionalField(j, "label", v.label);
    setField(j, "rect", v.rect);
    setField(j, "depth", v.depth);
    setField(j, "dividers", v.dividers);
    setOptionalField(j, "color", v.color);
    setOptionalField(j, "hint", v.hint);
}

// Dividers are read by their own from_json; an exception from one of them abandons the whole frame
// before v is touched.
void from_json(const Json& j, LaidOutFrame& v) {
    expectJsonObject(j, "laid-out frame");
    v = {requiredField<std::string>(j, "id"),
         requiredField<SequenceFrameKind>(j, "kind"),
         optionalField<std::string>(j, "label"),
         requiredField<Rect>(j, "rect"),
         requiredField<int64_t>(j, "depth"),
         requiredField<std::vector<LaidOutFrame::Divider>>(j, "dividers"),
         optionalField<std::string>(j, "color"),
         optionalField<Hint>(j, "hint")};
}

void to_json(Json& j, const GanttBar& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "task", v.task);
    setField(j, "barFrame", v.barFrame);
    setField(j, "labelFrame", v.labelFrame);
}

// The bar and its label have separate rectangles of one type, the bar's first.
void from_json(const Json& j, GanttBar& v) {
    expectJsonObject(j, "gantt bar");
    v = {requiredField<std::string>(j, "id"), requiredField<GanttTask>(j, "task"),
         requiredField<Rect>(j, "barFrame"), requiredField<Rect>(j, "labelFrame")};
}

// A tick keeps its final x and its finished text and no date, so a reader can place it without
// knowing the time scale.
void to_json(Json& j, const GanttTick& v) {
    j = Json::object();
    setField(j, "x", v.x);
    setField(j, "label", v.label);
}

void from_json(const Json& j, GanttTick& v) {
    expectJsonObject(j, "gantt tick");
    v = {requiredField<double>(j, "x"), requiredField<std::string>(j, "label")};
}

void to_json(Json& j, const GanttBand& v) {
    writeBand(j, v, &GanttBand::minY, &GanttBand::maxY, "minY", "maxY");
}

void from_json(const Json& j, GanttBand& v) {
    readBand(j, v, &GanttBand::minY, &GanttBand::maxY, "minY", "maxY", "gantt band");
}

// Bounded in x where a GanttBand is bounded in y. The lists named bands in the timeline and the
// journey hold this type, while the diagram's own bands holds GanttBand; the required keys differ,
// so the JSON of one cannot stand in for the other.
void to_json(Json& j, const SectionColumnBand& v) {
    writeBand(j, v, &SectionColumnBand::minX, &SectionColumnBand::maxX, "minX", "maxX");
}

void from_json(const Json& j, SectionColumnBand& v) {
    readBand(j, v, &SectionColumnBand::minX, &SectionColumnBand::maxX, "minX", "maxX", "section band");
}

// period is the entry from the model, the other fields are where the layout put it; both are kept,
// so the source diagram is not needed for reading.
void to_json(Json& j, const LaidOutTimeline::Period& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "period", v.period);
    setField(j, "axisPoint", v.axisPoint);
    setField(j, "labelFrame", v.labelFrame);
    setField(j, "eventFrames", v.eventFrames);
}

void from_json(const Json& j, LaidOutTimeline::Period& v) {
    expectJsonObject(j, "timeline period");
    v = {requiredField<std::string>(j, "id"), requiredField<TimelinePeriod>(j, "period"),
         requiredField<Point>(j, "axisPoint"), requiredField<Rect>(j, "labelFrame"),
         requiredField<std::vector<Rect>>(j, "eventFrames")};
}

// The axis is horizontal, so a single y and two x bounds describe it.
void to_json(Json& j, const LaidOutTimeline& v) {
    j = Json::object();
    setField(j, "periods", v.periods);
    setField(j, "bands", v.bands);
    setField(j, "axisY", v.axisY);
    setField(j, "axisMinX", v.axisMinX);
    setField(j, "axisMaxX", v.axisMaxX);
}

// The axis numbers come last as y, left, right: an axis at height 120 from 40 to 600 is the list
// 120, 40, 600.
void from_json(const Json& j, LaidOutTimeline& v) {
    expectJsonObject(j, "laid-out timeline");
    v = {requiredField<std::vector<LaidOutTimeline::Period>>(j, "periods"),
         requiredField<std::vector<SectionColumnBand>>(j, "bands"), requiredField<double>(j, "axisY"),
         requiredField<double>(j, "axisMinX"), requiredField<double>(j, "axisMaxX")};
}

void to_json(Json& j, const LaidOutJourney::Step& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "step", v.step);
    setField(j, "markerPoint", v.markerPoint);
    setField(j, "labelFrame", v.labelFrame);
    setField(j, "actorFrame", v.actorFrame);
}

// labelFrame comes before actorFrame; both are rectangles, so the compiler would accept the
// reverse.
void from_json(const Json& j, LaidOutJourney::Step& v) {
    expectJsonObject(j, "journey step");
    v = {requiredField<std::string>(j, "id"), requiredField<JourneyStep>(j, "step"),
         requiredField<Point>(j, "markerPoint"), requiredField<Rect>(j, "labelFrame"),
         requiredField<Rect>(j, "actorFrame")};
}

// linePoints is stored on its own and not rebuilt from the steps' marker points; nothing here ties
// its length to the number of steps.
void to_json(Json& j, const LaidOutJourney& v) {
    j = Json::object();
    setField(j, "steps", v.steps);
    setField(j, "bands", v.bands);
    setField(j, "linePoints", v.linePoints);
    setField(j, "baselineY", v.baselineY);
    setField(j, "topY", v.topY);
}

// baselineY is read before topY; the other order would compile and turn the scale upside down.
void from_json(const Json& j, LaidOutJourney& v) {
    expectJsonObject(j, "laid-out journey");
    v = {requiredField<std::vector<LaidOutJourney::Step>>(j, "steps"),
         requiredField<std::vector<SectionColumnBand>>(j, "bands"),
         requiredField<std::vector<Point>>(j, "linePoints"), requiredField<double>(j, "baselineY"),
         requiredField<double>(j, "topY")};
}

// The colour is required here, unlike the optional one of a LaidOutBand or a LaidOutFrame.
void to_json(Json& j, const TableCellHighlight& v) {
    j = Json::object();
    setField(j, "row", v.row);
    setField(j, "column", v.column);
    setField(j, "color", v.color);
}

// Row first, then column: exchanged, the cell (2, 5) would become (5, 2).
void from_json(const Json& j, TableCellHighlight& v) {
    expectJsonObject(j, "cell highlight");
    v = {requiredField<int64_t>(j, "row"), requiredField<int64_t>(j, "column"),
         requiredField<std::string>(j, "color")};
}

// Column widths and column edges are both stored, and the reader takes them as they are without
// deriving one from the other. Code that changes one in a record has to update the other.
void to_json(Json& j, const LaidOutTable& v) {
    j = Json::object();
    setField(j, "data", v.data);
    setField(j, "columnWidths", v.columnWidths);
    setField(j, "headerHeight", v.headerHeight);
    setField(j, "rowHeight", v.rowHeight);
    setField(j, "columnEdges", v.columnEdges);
    setField(j, "cellHighlights", v.cellHighlights);
    setField(j, "cellOverrides", v.cellOverrides);
}

// A missing colour list becomes an empty one, so users of the struct need no check for absence.
// Writing such a table again passes both lists on like any other field.
void from_json(const Json& j, LaidOutTable& v) {
    expectJsonObject(j, "laid-out table");
    // Older documents lack the two colour lists.
    v = {requiredField<TableData>(j, "data"),
         requiredField<std::vector<double>>(j, "columnWidths"),
         requiredField<double>(j, "headerHeight"),
         requiredField<double>(j, "rowHeight"),
         requiredField<std::vector<double>>(j, "columnEdges"),
         optionalField<std::vector<TableCellHighlight>>(j, "cellHighlights")
             .value_or(std::vector<TableCellHighlight>{}),
         optionalField<std::vector<TableCellOverride>>(j, "cellOverrides")
             .value_or(std::vector<TableCellOverride>{})};
}

// One record serves the different diagram kinds: lists that a kind leaves unused are still
// written, because the reader requires their keys, while payloads such as table or pie are
// optional.
void to_json(Json& j, const LaidOutDiagram& v) {
    j = Json::object();
    setField(j, "kind", v.kind);
    setOptionalField(j, "title", v.title);
    setField(j, "nodes", v.nodes);
    setField(j, "edges", v.edges);
    setField(j, "groups", v.groups);
    setField(j, "notes", v.notes);
    setField(j, "lifelines", v.lifelines);
    setField(j, "seqBands", v.seqBands);
    setField(j, "frames", v.frames);
    setField(j, "bars", v.bars);
    setField(j, "ticks", v.ticks);
    setField(j, "bands", v.bands);
    // Optional because 0 is a possible x and could not stand for "no such line".
    setOptionalField(j, "todayX", v.todayX);
    setField(j, "ganttExcluded", v.ganttExcluded);
    setOptionalField(j, "table", v.table);
    setOptionalField(j, "pie", v.pie);
    setOptionalField(j, "chart", v.chart);
    setOptionalField(j, "timelineLaid", v.timelineLaid);
    setOptionalField(j, "journeyLaid", v.journeyLaid);
    setOptionalField(j, "quadrant", v.quadrant);
    setOptionalField(j, "gitGraph", v.gitGraph);
    setOptionalField(j, "diff", v.diff);
    // The treemap keeps its data and its layout in two optional fields, while the table carries
    // its data inside the laid-out record.
    setOptionalField(j, "treemap", v.treemap);
    setOptionalField(j, "treemapLayout", v.treemapLayout);
    setOptionalField(j, "unsupportedKeyword", v.unsupportedKeyword);
    // Written even when empty, as layoutKind leaves it, since the reader requires the key.
    setField(j, "rawSource", v.rawSource);
    setField(j, "bounds", v.bounds);
}

// Assigns by name, so unlike the braced lists above it does not depend on the order of the
// members. In return, a member added to the struct without a line here compiles and keeps its
// default after reading.
void from_json(const Json& j, LaidOutDiagram& v) {
    expectJsonObject(j, "laid-out diagram");
    LaidOutDiagram d;
    d.kind = requiredField<DiagramKind>(j, "kind");
    d.title = optionalField<std::string>(j, "title");
    d.nodes = requiredField<std::vector<LaidOutNode>>(j, "nodes");
    d.edges = requiredField<std::vector<LaidOutEdge>>(j, "edges");
    d.groups = requiredField<std::vector<LaidOutGroup>>(j, "groups");
    d.notes = requiredField<std::vector<LaidOutNote>>(j, "notes");
    d.lifelines = requiredField<std::vector<Lifeline>>(j, "lifelines");
    d.seqBands = requiredField<std::vector<LaidOutBand>>(j, "seqBands");
    d.frames = requiredField<std::vector<LaidOutFrame>>(j, "frames");
    d.bars = requiredField<std::vector<GanttBar>>(j, "bars");
    d.ticks = requiredField<std::vector<GanttTick>>(j, "ticks");
    d.bands = requiredField<std::vector<GanttBand>>(j, "bands");
    d.todayX = optionalField<double>(j, "todayX");
    d.ganttExcluded = requiredField<std::vector<Rect>>(j, "ganttExcluded");
    d.table = optionalField<LaidOutTable>(j, "table");
    d.pie = optionalField<PieData>(j, "pie");
    d.chart = optionalField<XYChartData>(j, "chart");
    d.timelineLaid = optionalField<LaidOutTimeline>(j, "timelineLaid");
    d.journeyLaid = optionalField<LaidOutJourney>(j, "journeyLaid");
    d.quadrant = optionalField<QuadrantData>(j, "quadrant");
    d.gitGraph = optionalField<GitGraphData>(j, "gitGraph");
    d.diff = optionalField<LaidOutDiff>(j, "diff");
    d.treemap = optionalField<TreemapData>(j, "treemap");
    d.treemapLayout = optionalField<LaidOutTreemap>(j, "treemapLayout");
    d.unsupportedKeyword = optionalField<std::string>(j, "unsupportedKeyword");
    d.rawSource = requiredField<std::string>(j, "rawSource");
    d.bounds = requiredField<Rect>(j, "bounds");
    // Moved in only when every field has been read, so an exception on the way leaves v as it was.
    v = std::move(d);
}

} // namespace tarlo

// Takes in the three fields that the JSON pair stores. Records that compare equal must hash equal,
// so a field that equality ignores must not be added here.
size_t std::hash<tarlo::TableCellHighlight>::operator()(const tarlo::TableCellHighlight& h) const noexcept {
    size_t seed = std::hash<int64_t>{}(h.row);
    // Each round mixes the shifted seed into itself, which makes the order count: row 1, column 2
    // and row 2, column 1 normally end up with different hashes, where a plain xor of the fields
    // could make them equal.
    for (size_t v : {std::hash<int64_t>{}(h.column), std::hash<std::string>{}(h.color)})
        seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
