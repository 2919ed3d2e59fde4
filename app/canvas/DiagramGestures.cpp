#include "app/canvas/DiagramGestures.h"

namespace tarlo {

std::vector<std::string> DiagramGestures::offered() const {
    std::vector<std::string> out;
    auto add = [&](const auto& callback, const char* name) {
        if (callback) out.emplace_back(name);
    };
    add(onNodeDragEnded, "onNodeDragEnded");
    add(onNodeReset, "onNodeReset");
    add(onQuadrantPointMoved, "onQuadrantPointMoved");
    add(onMindMapReparent, "onMindMapReparent");
    add(onMindMapLabelEdited, "onMindMapLabelEdited");
    add(onSequenceMessageMoved, "onSequenceMessageMoved");
    add(onSequenceFragmentMoved, "onSequenceFragmentMoved");
    add(onSequenceParticipantMoved, "onSequenceParticipantMoved");
    add(onMemberReordered, "onMemberReordered");
    add(onEdgeRetargeted, "onEdgeRetargeted");
    add(onFlowchartReparent, "onFlowchartReparent");
    add(onArchitectureReparent, "onArchitectureReparent");
    add(onEdgeLabelMoved, "onEdgeLabelMoved");
    add(onTableCellEdited, "onTableCellEdited");
    add(onTableCellColorChanged, "onTableCellColorChanged");
    add(onTableColumnWidthsChanged, "onTableColumnWidthsChanged");
    add(onGanttTaskMoved, "onGanttTaskMoved");
    add(onGanttTaskResized, "onGanttTaskResized");
    add(onJourneyScoreChanged, "onJourneyScoreChanged");
    add(onJourneyStepMoved, "onJourneyStepMoved");
    add(onTimelinePeriodMoved, "onTimelinePeriodMoved");
    add(onTableRowAppended, "onTableRowAppended");
    add(onTableRowInserted, "onTableRowInserted");
    add(onTableRowDeleted, "onTableRowDeleted");
    add(onNodeLabelEdited, "onNodeLabelEdited");
    add(onArchitectureLabelEdited, "onArchitectureLabelEdited");
    add(onEdgeLabelTextEdited, "onEdgeLabelTextEdited");
    add(onSequenceMessageTextEdited, "onSequenceMessageTextEdited");
    add(onSequenceParticipantRenamed, "onSequenceParticipantRenamed");
    add(onTimelinePeriodRenamed, "onTimelinePeriodRenamed");
    add(onJourneyStepRenamed, "onJourneyStepRenamed");
    return out;
}

} // namespace tarlo
