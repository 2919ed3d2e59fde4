#include "engine/model/Diagram.h"

#include "engine/text/Text.h"

namespace tarlo {

bool isReversed(Direction d) {
    return d == Direction::bottomToTop || d == Direction::rightToLeft;
}

Direction unreversed(Direction d) {
    switch (d) {
    case Direction::bottomToTop: return Direction::topToBottom;
    case Direction::rightToLeft: return Direction::leftToRight;
    default: return d;
    }
}

Direction parseDirection(std::string_view token) {
    std::string t = uppercased(trim(token));
    if (startsWith(t, "BT")) return Direction::bottomToTop;
    if (startsWith(t, "RL")) return Direction::rightToLeft;
    if (startsWith(t, "LR")) return Direction::leftToRight;
    return Direction::topToBottom;
}

Diagram Diagram::blank(DiagramKind kind, std::string rawSource) {
    Diagram d;
    d.id = makeUUID();
    d.kind = kind;
    d.rawSource = std::move(rawSource);
    return d;
}

void to_json(Json& j, const Diagram& d) {
    j = Json::object();
    setField(j, "id", d.id);
    setField(j, "kind", d.kind);
    setOptionalField(j, "title", d.title);
    setOptionalField(j, "subtitle", d.subtitle);
    setField(j, "direction", d.direction);
    setField(j, "nodes", d.nodes);
    setField(j, "edges", d.edges);
    setField(j, "groups", d.groups);
    setField(j, "notes", d.notes);
    setField(j, "sequenceBands", d.sequenceBands);
    setField(j, "frames", d.frames);
    setField(j, "tasks", d.tasks);
    setOptionalField(j, "ganttEpoch", d.ganttEpoch);
    setField(j, "ganttOptions", d.ganttOptions);
    setOptionalField(j, "table", d.table);
    setOptionalField(j, "tableColumnWidths", d.tableColumnWidths);
    setOptionalField(j, "tableCellRules", d.tableCellRules);
    setOptionalField(j, "tableCellOverrides", d.tableCellOverrides);
    setOptionalField(j, "pie", d.pie);
    setOptionalField(j, "chart", d.chart);
    setOptionalField(j, "timeline", d.timeline);
    setOptionalField(j, "journey", d.journey);
    setOptionalField(j, "quadrant", d.quadrant);
    setOptionalField(j, "gitGraph", d.gitGraph);
    setOptionalField(j, "diff", d.diff);
    setOptionalField(j, "treemap", d.treemap);
    setOptionalField(j, "unsupportedKeyword", d.unsupportedKeyword);
    setOptionalField(j, "cardPosition", d.cardPosition);
    setField(j, "rawSource", d.rawSource);
    setField(j, "bodyStartLine", d.bodyStartLine);
}

void from_json(const Json& j, Diagram& d) {
    expectJsonObject(j, "Diagram");
    d.id = requiredField<std::string>(j, "id");
    d.kind = requiredField<DiagramKind>(j, "kind");
    d.title = optionalField<std::string>(j, "title");
    d.subtitle = optionalField<std::string>(j, "subtitle");
    d.direction = requiredField<Direction>(j, "direction");
    d.nodes = requiredField<std::vector<Node>>(j, "nodes");
    d.edges = requiredField<std::vector<Edge>>(j, "edges");
    d.groups = requiredField<std::vector<Group>>(j, "groups");
    d.notes = requiredField<std::vector<Note>>(j, "notes");
    d.sequenceBands = requiredField<std::vector<SequenceBand>>(j, "sequenceBands");
    d.frames = requiredField<std::vector<SequenceFrame>>(j, "frames");
    d.tasks = requiredField<std::vector<GanttTask>>(j, "tasks");
    d.ganttEpoch = optionalField<Date>(j, "ganttEpoch");
    d.ganttOptions = requiredField<GanttOptions>(j, "ganttOptions");
    d.table = optionalField<TableData>(j, "table");
    d.tableColumnWidths = optionalField<std::vector<double>>(j, "tableColumnWidths");
    d.tableCellRules = optionalField<std::vector<TableCellRule>>(j, "tableCellRules");
    d.tableCellOverrides = optionalField<std::vector<TableCellOverride>>(j, "tableCellOverrides");
    d.pie = optionalField<PieData>(j, "pie");
    d.chart = optionalField<XYChartData>(j, "chart");
    d.timeline = optionalField<TimelineData>(j, "timeline");
    d.journey = optionalField<JourneyData>(j, "journey");
    d.quadrant = optionalField<QuadrantData>(j, "quadrant");
    d.gitGraph = optionalField<GitGraphData>(j, "gitGraph");
    d.diff = optionalField<DiffData>(j, "diff");
    d.treemap = optionalField<TreemapData>(j, "treemap");
    d.unsupportedKeyword = optionalField<std::string>(j, "unsupportedKeyword");
    d.cardPosition = optionalField<Point>(j, "cardPosition");
    d.rawSource = requiredField<std::string>(j, "rawSource");
    d.bodyStartLine = requiredField<int64_t>(j, "bodyStartLine");
}

} // namespace tarlo
