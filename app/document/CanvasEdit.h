#pragma once
// What a direct-manipulation gesture decided, stated in source terms: which diagram (by the
// 1-based line of its first body line) or prose block (by its first line) and what changed.
// Views hand one value to the window's CanvasEditChannel; the buffer turns it into one
// undoable rewrite of the source.

#include "engine/edit/GanttEditor.h"
#include "engine/model/Diagram.h"
#include "engine/model/Geometry.h"
#include "engine/model/Node.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarlo {

struct TableCellEdit {
    int64_t row = 0;
    int64_t column = 0;
    std::string value;
    bool operator==(const TableCellEdit&) const = default;
};

namespace canvas_edit {
using Body = std::vector<std::string>;
struct NodePinned {
    int64_t bodyStartLine;
    std::string id;
    Point center;
};
struct NodeUnpinned {
    int64_t bodyStartLine;
    std::string id;
};
struct QuadrantPointMoved {
    int64_t bodyStartLine;
    std::string label;
    double x;
    double y;
};
struct MindMapReparented {
    int64_t bodyStartLine;
    Body newBody;
    std::vector<std::pair<std::string, BranchSide>> sidePins;
    Body base; // the body the edit was made from
};
struct SequenceMessageMoved {
    int64_t bodyStartLine;
    Body newBody;
    Body base; // the body the edit was made from
};
struct SequenceFragmentMoved {
    int64_t bodyStartLine;
    Body newBody;
    Body base; // the body the edit was made from
};
struct SequenceParticipantMoved {
    int64_t bodyStartLine;
    Body newBody;
    Body base; // the body the edit was made from
};
struct MemberReordered {
    int64_t bodyStartLine;
    Body newBody;
    Body base; // the body the edit was made from
};
struct EdgeRetargeted {
    int64_t bodyStartLine;
    Body newBody;
    Body base; // the body the edit was made from
};
struct EdgeLabelMoved {
    int64_t bodyStartLine;
    std::string from;
    std::string to;
    double t;
};
struct CardMoved {
    int64_t bodyStartLine;
    Point point;
};
struct ProseMoved {
    int64_t line;
    Point point;
};
// shownText: the block's text as the card showed it; only a block still holding it is replaced.
struct ProseEdited {
    int64_t line;
    std::string newText;
    std::string shownText;
};
struct TableCellEdited {
    int64_t bodyStartLine;
    int64_t row;
    int64_t column;
    std::string value;
};
struct TableCellsEdited {
    int64_t bodyStartLine;
    std::vector<TableCellEdit> edits;
};
struct TableColumnWidthsChanged {
    int64_t bodyStartLine;
    std::vector<double> widths;
};
struct FlowchartReparented {
    int64_t bodyStartLine;
    Body newBody;
    std::string id;
    Point center;
    Body base; // the body the edit was made from
};
struct ArchitectureReparented {
    int64_t bodyStartLine;
    std::string id;
    std::string label;
    std::optional<std::string> group;
    Point center;
};
struct GanttTaskMoved {
    int64_t bodyStartLine;
    std::string title;
    int64_t occurrence;
    int64_t dayDelta;
};
struct GanttTaskResized {
    int64_t bodyStartLine;
    std::string title;
    int64_t occurrence;
    GanttEditor::ResizeEdge edge;
    int64_t dayDelta;
};
struct JourneyScoreChanged {
    int64_t bodyStartLine;
    std::string label;
    int64_t occurrence;
    int64_t score;
};
struct JourneyStepMoved {
    int64_t bodyStartLine;
    int64_t from;
    int64_t to;
};
struct TimelinePeriodMoved {
    int64_t bodyStartLine;
    int64_t from;
    int64_t to;
};
struct TableRowInserted {
    int64_t bodyStartLine;
    int64_t columnCount;
};
struct TableRowInsertedAt {
    int64_t bodyStartLine;
    int64_t row;
    int64_t columnCount;
};
struct TableRowDeleted {
    int64_t bodyStartLine;
    int64_t row;
};
struct TableCellColorChanged {
    int64_t bodyStartLine;
    int64_t row;
    int64_t column;
    std::optional<std::string> color;
};
struct TableRowAppended {
    int64_t bodyStartLine;
    int64_t columnCount;
    int64_t column;
    std::string value;
};
struct NodeLabelEdited {
    int64_t bodyStartLine;
    std::string id;
    std::string newLabel;
    NodeShape shape;
};
struct ArchitectureLabelEdited {
    int64_t bodyStartLine;
    std::string id;
    std::string newLabel;
};
struct EdgeLabelTextEdited {
    int64_t bodyStartLine;
    DiagramKind kind;
    std::string from;
    std::string to;
    int64_t order;
    std::string newLabel;
};
struct SequenceMessageTextEdited {
    int64_t bodyStartLine;
    int64_t order;
    std::string newText;
};
struct SequenceParticipantRenamed {
    int64_t bodyStartLine;
    std::string id;
    std::string newLabel;
    std::vector<std::string> order;
};
struct TimelinePeriodRenamed {
    int64_t bodyStartLine;
    int64_t index;
    std::string newLabel;
};
struct JourneyStepRenamed {
    int64_t bodyStartLine;
    int64_t index;
    std::string newLabel;
};
} // namespace canvas_edit

// The 35 cases, in this order (the variant index is the case number).
using CanvasEdit = std::variant<
    canvas_edit::NodePinned, canvas_edit::NodeUnpinned, canvas_edit::QuadrantPointMoved,
    canvas_edit::MindMapReparented, canvas_edit::SequenceMessageMoved, canvas_edit::SequenceFragmentMoved,
    canvas_edit::SequenceParticipantMoved, canvas_edit::MemberReordered, canvas_edit::EdgeRetargeted,
    canvas_edit::EdgeLabelMoved, canvas_edit::CardMoved, canvas_edit::ProseMoved, canvas_edit::ProseEdited,
    canvas_edit::TableCellEdited, canvas_edit::TableCellsEdited, canvas_edit::TableColumnWidthsChanged,
    canvas_edit::FlowchartReparented, canvas_edit::ArchitectureReparented, canvas_edit::GanttTaskMoved,
    canvas_edit::GanttTaskResized, canvas_edit::JourneyScoreChanged, canvas_edit::JourneyStepMoved,
    canvas_edit::TimelinePeriodMoved, canvas_edit::TableRowInserted, canvas_edit::TableRowInsertedAt,
    canvas_edit::TableRowDeleted, canvas_edit::TableCellColorChanged, canvas_edit::TableRowAppended,
    canvas_edit::NodeLabelEdited, canvas_edit::ArchitectureLabelEdited, canvas_edit::EdgeLabelTextEdited,
    canvas_edit::SequenceMessageTextEdited, canvas_edit::SequenceParticipantRenamed,
    canvas_edit::TimelinePeriodRenamed, canvas_edit::JourneyStepRenamed>;

// The cases without payload; the batch of table cells is governed by tableCellEdited.
enum class CanvasEditKind {
    nodePinned,
    nodeUnpinned,
    quadrantPointMoved,
    mindMapReparented,
    sequenceMessageMoved,
    sequenceFragmentMoved,
    sequenceParticipantMoved,
    memberReordered,
    edgeRetargeted,
    edgeLabelMoved,
    cardMoved,
    proseMoved,
    proseEdited,
    tableCellEdited,
    tableColumnWidthsChanged,
    flowchartReparented,
    architectureReparented,
    ganttTaskMoved,
    ganttTaskResized,
    journeyScoreChanged,
    journeyStepMoved,
    timelinePeriodMoved,
    tableRowInserted,
    tableRowInsertedAt,
    tableRowDeleted,
    tableCellColorChanged,
    tableRowAppended,
    nodeLabelEdited,
    architectureLabelEdited,
    edgeLabelTextEdited,
    sequenceMessageTextEdited,
    sequenceParticipantRenamed,
    timelinePeriodRenamed,
    journeyStepRenamed,
};

// Every kind, in declaration order (34).
const std::array<CanvasEditKind, 34>& allCanvasEditKinds();
// The kind that governs an edit.
CanvasEditKind kindOf(const CanvasEdit& edit);

// The edit gestures a view may offer.
struct CanvasEditCapabilities {
    std::set<CanvasEditKind> allowed;
    bool allows(CanvasEditKind kind) const { return allowed.count(kind) != 0; }
    bool operator==(const CanvasEditCapabilities&) const = default;

    static const CanvasEditCapabilities& none();                // outside a document window
    static const CanvasEditCapabilities& textOnly();            // the nine text edits
    static const CanvasEditCapabilities& all();                 // the canvas with "tarlo.dev.canvasEdit"
    static const CanvasEditCapabilities& allButCardPlacement(); // the column with the setting
};

// The window's one way for views to hand over an edit; compared by identity.
class CanvasEditChannel {
  public:
    std::function<void(const CanvasEdit&)> send;
    // The channel views see outside a document window: its send stays empty.
    static CanvasEditChannel& shared();
    void operator()(const CanvasEdit& edit) const {
        if (send) send(edit);
    }
};

} // namespace tarlo
