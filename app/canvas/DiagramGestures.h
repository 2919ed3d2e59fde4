#pragma once
// The edit gestures a drawn diagram may offer, in the drawing's order. An empty callback is a
// gesture the drawing does not offer; a present one sends at most one canvas edit.

#include "app/document/CanvasEdit.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarlo {

struct DiagramGestures {
    using Body = std::vector<std::string>;
    using SidePins = std::vector<std::pair<std::string, BranchSide>>;

    std::function<void(const std::string& id, Point drop)> onNodeDragEnded;
    std::function<void(const std::string& id)> onNodeReset;
    std::function<void(const std::string& label, double x, double y)> onQuadrantPointMoved;
    std::function<void(const Body& newBody, const SidePins& sidePins)> onMindMapReparent;
    std::function<void(const std::string& id, const std::string& label, NodeShape shape)>
        onMindMapLabelEdited;
    std::function<void(const Body& newBody)> onSequenceMessageMoved;
    std::function<void(const Body& newBody)> onSequenceFragmentMoved;
    std::function<void(const Body& newBody)> onSequenceParticipantMoved;
    std::function<void(const Body& newBody)> onMemberReordered;
    std::function<void(const Body& newBody)> onEdgeRetargeted;
    std::function<void(const Body& newBody, const std::string& id, Point drop, Point center)>
        onFlowchartReparent;
    std::function<void(const std::string& id, const std::string& label,
                       const std::optional<std::string>& group, Point drop, Point center)>
        onArchitectureReparent;
    std::function<void(const std::string& from, const std::string& to, double t)> onEdgeLabelMoved;
    std::function<void(const std::vector<TableCellEdit>& edits)> onTableCellEdited;
    std::function<void(int64_t row, int64_t column, const std::optional<std::string>& color)>
        onTableCellColorChanged;
    std::function<void(const std::vector<double>& widths)> onTableColumnWidthsChanged;
    std::function<void(const std::string& title, int64_t occurrence, int64_t dayDelta)> onGanttTaskMoved;
    std::function<void(const std::string& title, int64_t occurrence, GanttEditor::ResizeEdge edge,
                       int64_t dayDelta)>
        onGanttTaskResized;
    std::function<void(const std::string& label, int64_t occurrence, int64_t score)> onJourneyScoreChanged;
    std::function<void(int64_t from, int64_t to)> onJourneyStepMoved;
    std::function<void(int64_t from, int64_t to)> onTimelinePeriodMoved;
    std::function<void(int64_t column, const std::string& value)> onTableRowAppended;
    std::function<void(int64_t row)> onTableRowInserted;
    std::function<void(int64_t row)> onTableRowDeleted;
    std::function<void(const std::string& destination)> onTableLinkOpened; // not an edit: a link followed
    std::function<void(const std::string& id, const std::string& label, NodeShape shape)> onNodeLabelEdited;
    std::function<void(const std::string& id, const std::string& label)> onArchitectureLabelEdited;
    std::function<void(const std::string& from, const std::string& to, int64_t order,
                       const std::string& label)>
        onEdgeLabelTextEdited;
    std::function<void(int64_t order, const std::string& text)> onSequenceMessageTextEdited;
    std::function<void(const std::string& id, const std::string& label)> onSequenceParticipantRenamed;
    std::function<void(int64_t index, const std::string& label)> onTimelinePeriodRenamed;
    std::function<void(int64_t index, const std::string& label)> onJourneyStepRenamed;

    // Where the gestures' edits go.
    struct Sinks {
        std::function<void(const CanvasEdit& edit)> send;
        // A node or group dropped: its stored position is solved before it is sent.
        std::function<void(const std::string& id, Point drop)> dropNode;
        // An edit sent while the element it moves stays at its drop point.
        std::function<void(const CanvasEdit& edit, const std::string& id, Point drop)> sendHeld;
    };
    // The gestures the diagram's drawing offers for the edit kinds allowed, each sending its edit
    // (whole-body edits carry the body they were made from; the buffer applies them only to it).
    static DiagramGestures of(const Diagram& diagram, const std::function<bool(CanvasEditKind)>& allows,
                              const Sinks& sinks);

    // The names of the offered gestures, in order.
    std::vector<std::string> offered() const;
};

} // namespace tarlo
