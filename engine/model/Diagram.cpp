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
    Json out = Json::object();
    setField(out, "id", d.id);
    setField(out, "kind", d.kind);
    setOptionalField(out, "title", d.title);
    setOptionalField(out, "subtitle", d.subtitle);
    setField(out, "direction", d.direction);
    setField(out, "nodes", d.nodes);
    setField(out, "edges", d.edges);
    setField(out, "groups", d.groups);
    setField(out, "notes", d.notes);
    setField(out, "sequenceBands", d.sequenceBands);
    setField(out, "frames", d.frames);
    setField(out, "tasks", d.tasks);
    setOptionalField(out, "ganttEpoch", d.ganttEpoch);
    setField(out, "ganttOptions", d.ganttOptions);
    setOptionalField(out, "table", d.table);
    setOptionalField(out, "tableColumnWidths", d.tableColumnWidths);
    setOptionalField(out, "tableCellRules", d.tableCellRules);
    setOptionalField(out, "tableCellOverrides", d.tableCellOverrides);
    setOptionalField(out, "pie", d.pie);
    setOptionalField(out, "chart", d.chart);
    setOptionalField(out, "timeline", d.timeline);
    setOptionalField(out, "journey", d.journey);
    setOptionalField(out, "quadrant", d.quadrant);
    setOptionalField(out, "gitGraph", d.gitGraph);
    setOptionalField(out, "diff", d.diff);
    setOptionalField(out, "treemap", d.treemap);
    setOptionalField(out, "unsupportedKeyword", d.unsupportedKeyword);
    setOptionalField(out, "cardPosition", d.cardPosition);
    setField(out, "rawSource", d.rawSource);
    setField(out, "bodyStartLine", d.bodyStartLine);
    j = std::move(out);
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
