#pragma once
// The one value a parsed diagram becomes. Its kind says which fields carry the content; the
// per-kind records are optional and absent for other kinds, and kept on the heap so a diagram
// pays only a pointer for each kind it is not.

#include "engine/model/Block.h"
#include "engine/model/Chart.h"
#include "engine/model/Date.h"
#include "engine/model/Diff.h"
#include "engine/model/Edge.h"
#include "engine/model/Gantt.h"
#include "engine/model/GitGraph.h"
#include "engine/model/Group.h"
#include "engine/model/HeapOptional.h"
#include "engine/model/Journey.h"
#include "engine/model/Kanban.h"
#include "engine/model/Node.h"
#include "engine/model/Packet.h"
#include "engine/model/Quadrant.h"
#include "engine/model/Radar.h"
#include "engine/model/Sankey.h"
#include "engine/model/SequenceFrame.h"
#include "engine/model/Table.h"
#include "engine/model/Timeline.h"
#include "engine/model/Treemap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

enum class DiagramKind {
    sequence,
    flowchart,
    architecture,
    classDiagram,
    er,
    state,
    gantt,
    mindMap,
    conceptMap,
    table,
    pie,
    xychart,
    timeline,
    journey,
    quadrant,
    gitGraph,
    diff,
    treemap,
    requirement,
    sankey,
    packet,
    c4,
    kanban,
    radar,
    block,
    info,
    treeView,
    unknown,
};
TARLO_RAW_VALUES(DiagramKind, "sequence", "flowchart", "architecture", "class", "er", "state", "gantt",
                 "mindmap", "conceptmap", "table", "pie", "xychart", "timeline", "journey", "quadrant",
                 "gitgraph", "diff", "treemap", "requirement", "sankey", "packet", "c4", "kanban", "radar",
                 "block", "info", "treeview", "unknown")

enum class Direction { topToBottom, leftToRight, bottomToTop, rightToLeft };
TARLO_RAW_VALUES(Direction, "TB", "LR", "BT", "RL")

// Bottom-to-top and right-to-left: laid out forwards, then mirrored.
bool isReversed(Direction d);
// The forward direction of a reversed one; others unchanged.
Direction unreversed(Direction d);
// A direction token: trimmed, upper-cased, read by prefix "BT", "RL", "LR"; else top to bottom.
Direction parseDirection(std::string_view token);

struct Diagram {
    std::string id{};
    DiagramKind kind = DiagramKind::unknown;
    std::optional<std::string> title{};
    std::optional<std::string> subtitle{};
    // What assistive tools read for the diagram (accTitle, accDescr); never drawn.
    std::optional<std::string> accTitle{};
    std::optional<std::string> accDescription{};
    Direction direction = Direction::topToBottom;
    std::vector<Node> nodes{};
    std::vector<Edge> edges{};
    std::vector<Group> groups{};
    std::vector<Note> notes{};
    std::vector<SequenceBand> sequenceBands{};
    std::vector<SequenceFrame> frames{};
    // Sequence activation bars; absent when the diagram has none.
    HeapOptional<std::vector<SequenceActivation>> activations{};
    // Participants a sequence destroys; absent when it destroys none.
    HeapOptional<std::vector<SequenceDestruction>> destructions{};
    // Participants a sequence creates by a message; absent when it creates none.
    HeapOptional<std::vector<SequenceCreation>> creations{};
    // Sequence background highlights and participant boxes; absent when there are none.
    HeapOptional<std::vector<SequenceHighlight>> highlights{};
    HeapOptional<std::vector<SequenceBox>> boxes{};
    std::vector<GanttTask> tasks{};
    // The instant gantt day 0 stands for.
    std::optional<Date> ganttEpoch{};
    HeapValue<GanttOptions> ganttOptions{};
    SharedOptional<TableData> table{};
    HeapOptional<std::vector<double>> tableColumnWidths{};
    HeapOptional<std::vector<TableCellRule>> tableCellRules{};
    HeapOptional<std::vector<TableCellOverride>> tableCellOverrides{};
    HeapOptional<PieData> pie{};
    HeapOptional<XYChartData> chart{};
    HeapOptional<TimelineData> timeline{};
    HeapOptional<JourneyData> journey{};
    HeapOptional<QuadrantData> quadrant{};
    HeapOptional<GitGraphData> gitGraph{};
    HeapOptional<DiffData> diff{};
    HeapOptional<TreemapData> treemap{};
    HeapOptional<SankeyData> sankey{};
    HeapOptional<PacketData> packet{};
    HeapOptional<KanbanData> kanban{};
    HeapOptional<RadarData> radar{};
    HeapOptional<BlockData> block{};
    // Kind unknown: the first word of the first meaningful line.
    std::optional<std::string> unsupportedKeyword{};
    std::optional<Point> cardPosition{};
    // The body lines joined with line feeds.
    std::string rawSource{};
    // 1-based document line of the first body line; how other parts find the diagram again.
    int64_t bodyStartLine = 0;

    // The blank diagram a parser starts from: a fresh UUID, the kind and the body text.
    static Diagram blank(DiagramKind kind, std::string rawSource);

    friend bool operator==(const Diagram&, const Diagram&) = default;
};

void to_json(Json& j, const Diagram& d);
void from_json(const Json& j, Diagram& d);

} // namespace tarlo
