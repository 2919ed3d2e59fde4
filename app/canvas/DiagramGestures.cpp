/*
 * Turns a diagram and a test for permitted edit kinds into a set of callbacks, one for each
 * gesture the drawing may offer. Each callback that is filled captures the diagram's start line
 * and whatever else its edit needs, builds a canvas edit from the gesture's arguments and hands it
 * to a sink; a node drop goes straight to its own sink instead. Callbacks whose kind is refused
 * stay empty, and the list of offered names is read off from which ones are filled. Captures are
 * copies, so a set describes the diagram as it was when the set was made and has to be made again
 * after the diagram changes.
 */
#include "app/canvas/DiagramGestures.h"

#include "app/drag/LivePreview.h"

namespace tarlo {

// The result follows the order of the add calls, not the order in which the callbacks were
// assigned. A new gesture needs its own line here, or it works without being listed.
// onTableLinkOpened is left out because following a link is no edit.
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

// The test is called only while this runs and is not kept, so it may refer to the caller's locals;
// it must not be empty. The sinks are copied into the callbacks and may go away afterwards, but
// whatever they refer to must outlive the gestures. send and sendHeld have to be set, since a
// callback is offered without checking them and calling an empty std::function throws.
DiagramGestures DiagramGestures::of(const Diagram& diagram, const std::function<bool(CanvasEditKind)>& allows,
                                    const Sinks& sinks) {
    namespace ce = canvas_edit;
    using K = CanvasEditKind;
    DiagramGestures g;
    const int64_t line = diagram.bodyStartLine;
    // Wraps a function that makes an edit into a callback that makes it and sends it. The makers
    // declare CanvasEdit as their return type, so each concrete edit is converted before it
    // reaches send.
    auto sender = [send = sinks.send](auto make) {
        return [send, make](auto&&... args) { send(make(std::forward<decltype(args)>(args)...)); };
    };
    // No edit is built here, as the stored position is not known yet. An empty dropNode leaves the
    // gesture unoffered even when the kind is allowed.
    if (allows(K::nodePinned)) g.onNodeDragEnded = sinks.dropNode;
    if (allows(K::nodeUnpinned))
        g.onNodeReset = sender([line](const std::string& id) -> CanvasEdit {
            return ce::NodeUnpinned{line, id};
        });
    if (allows(K::quadrantPointMoved))
        g.onQuadrantPointMoved = sender([line](const std::string& label, double x, double y) -> CanvasEdit {
            return ce::QuadrantPointMoved{line, label, x, y};
        });
    // Whole-body edits carry the body they were made from; the buffer applies them only to it.
    const DiagramGestures::Body base = bodyLines(diagram.rawSource);
    // Built by hand rather than through bodyEdit below, because the side pins travel along with
    // the new body.
    if (allows(K::mindMapReparented))
        g.onMindMapReparent = sender([line, base](const DiagramGestures::Body& body,
                                                  const DiagramGestures::SidePins& pins) -> CanvasEdit {
            return ce::MindMapReparented{line, body, pins, base};
        });
    // The same permission also fills onNodeLabelEdited further down, and both send the same edit;
    // the two callbacks are offered or withheld together.
    if (allows(K::nodeLabelEdited))
        g.onMindMapLabelEdited =
            sender([line](const std::string& id, const std::string& label, NodeShape shape) -> CanvasEdit {
                return ce::NodeLabelEdited{line, id, label, shape};
            });
    // Returns an empty function for a refused kind, which is why the five assignments that follow
    // need no test of their own. The makers differ only in the edit type they build, and each gets
    // the start line, the new body and the old body in that order.
    auto bodyEdit = [&](K kind, auto make) -> std::function<void(const DiagramGestures::Body&)> {
        if (!allows(kind)) return nullptr;
        return sender([line, make, base](const DiagramGestures::Body& body) -> CanvasEdit {
            return make(line, body, base);
        });
    };
    g.onSequenceMessageMoved =
        bodyEdit(K::sequenceMessageMoved, [](int64_t l, const auto& b, const auto& from) {
            return ce::SequenceMessageMoved{l, b, from};
        });
    g.onSequenceFragmentMoved =
        bodyEdit(K::sequenceFragmentMoved, [](int64_t l, const auto& b, const auto& from) {
            return ce::SequenceFragmentMoved{l, b, from};
        });
    g.onSequenceParticipantMoved =
        bodyEdit(K::sequenceParticipantMoved, [](int64_t l, const auto& b, const auto& from) {
            return ce::SequenceParticipantMoved{l, b, from};
        });
    g.onMemberReordered = bodyEdit(K::memberReordered, [](int64_t l, const auto& b, const auto& from) {
        return ce::MemberReordered{l, b, from};
    });
    g.onEdgeRetargeted = bodyEdit(K::edgeRetargeted, [](int64_t l, const auto& b, const auto& from) {
        return ce::EdgeRetargeted{l, b, from};
    });
    // Uses sendHeld, which also needs the id and the drop point to keep the element in place. The
    // edit itself carries the center but not the drop point.
    if (allows(K::flowchartReparented))
        g.onFlowchartReparent = [send = sinks.sendHeld, line, base](const DiagramGestures::Body& body,
                                                                    const std::string& id, Point drop,
                                                                    Point center) {
            send(ce::FlowchartReparented{line, body, id, center, base}, id, drop);
        };
    // Unlike the flowchart case this sends no body, only the element's id, label, new group and
    // center, so there is no base to compare with. An absent group is passed on as absent.
    if (allows(K::architectureReparented))
        g.onArchitectureReparent = [send = sinks.sendHeld,
                                    line](const std::string& id, const std::string& label,
                                          const std::optional<std::string>& group, Point drop, Point center) {
            send(ce::ArchitectureReparented{line, id, label, group, center}, id, drop);
        };
    if (allows(K::edgeLabelMoved))
        g.onEdgeLabelMoved =
            sender([line](const std::string& from, const std::string& to, double t) -> CanvasEdit {
                return ce::EdgeLabelMoved{line, from, to, t};
            });
    // All cells changed by one gesture go out as a single edit, not one edit per cell.
    if (allows(K::tableCellEdited))
        g.onTableCellEdited = sender([line](const std::vector<TableCellEdit>& edits) -> CanvasEdit {
            return ce::TableCellsEdited{line, edits};
        });
    if (allows(K::tableCellColorChanged))
        g.onTableCellColorChanged = sender(
            [line](int64_t row, int64_t column, const std::optional<std::string>& color) -> CanvasEdit {
                return ce::TableCellColorChanged{line, row, column, color};
            });
    if (allows(K::tableColumnWidthsChanged))
        g.onTableColumnWidthsChanged = sender([line](const std::vector<double>& widths) -> CanvasEdit {
            return ce::TableColumnWidthsChanged{line, widths};
        });
    // The task is named by its title together with an occurrence number, so tasks that share a
    // title can be told apart. The delta is a change in days, not a new date.
    if (allows(K::ganttTaskMoved))
        g.onGanttTaskMoved =
            sender([line](const std::string& title, int64_t occurrence, int64_t delta) -> CanvasEdit {
                return ce::GanttTaskMoved{line, title, occurrence, delta};
            });
    if (allows(K::ganttTaskResized))
        g.onGanttTaskResized = sender([line](const std::string& title, int64_t occurrence,
                                             GanttEditor::ResizeEdge edge, int64_t delta) -> CanvasEdit {
            return ce::GanttTaskResized{line, title, occurrence, edge, delta};
        });
    // The score is passed on as given; any limit on its range has to be kept elsewhere.
    if (allows(K::journeyScoreChanged))
        g.onJourneyScoreChanged =
            sender([line](const std::string& label, int64_t occurrence, int64_t score) -> CanvasEdit {
                return ce::JourneyScoreChanged{line, label, occurrence, score};
            });
    // Both positions are forwarded unchanged, and a move with equal positions is sent like any
    // other.
    if (allows(K::journeyStepMoved))
        g.onJourneyStepMoved = sender([line](int64_t from, int64_t to) -> CanvasEdit {
            return ce::JourneyStepMoved{line, from, to};
        });
    if (allows(K::timelinePeriodMoved))
        g.onTimelinePeriodMoved = sender([line](int64_t from, int64_t to) -> CanvasEdit {
            return ce::TimelinePeriodMoved{line, from, to};
        });
    // A diagram without a table counts as zero columns, and then neither appending nor inserting a
    // row is offered. For a three-column table, typing "x" into column 1 of the new row sends the
    // count 3, the column 1 and the value "x".
    int64_t columns = diagram.table ? static_cast<int64_t>(diagram.table->columns.size()) : 0;
    if (allows(K::tableRowAppended) && columns > 0)
        g.onTableRowAppended =
            sender([line, columns](int64_t column, const std::string& value) -> CanvasEdit {
                return ce::TableRowAppended{line, columns, column, value};
            });
    // The row comes before the column count here, while the append edit puts the count first; mind
    // the order when changing either.
    if (allows(K::tableRowInsertedAt) && columns > 0)
        g.onTableRowInserted = sender([line, columns](int64_t row) -> CanvasEdit {
            return ce::TableRowInsertedAt{line, row, columns};
        });
    if (allows(K::tableRowDeleted))
        g.onTableRowDeleted = sender([line](int64_t row) -> CanvasEdit {
            return ce::TableRowDeleted{line, row};
        });
    if (allows(K::nodeLabelEdited))
        g.onNodeLabelEdited =
            sender([line](const std::string& id, const std::string& label, NodeShape shape) -> CanvasEdit {
                return ce::NodeLabelEdited{line, id, label, shape};
            });
    if (allows(K::architectureLabelEdited))
        g.onArchitectureLabelEdited =
            sender([line](const std::string& id, const std::string& label) -> CanvasEdit {
                return ce::ArchitectureLabelEdited{line, id, label};
            });
    // The diagram's kind goes with the edit, in addition to both end ids and the order number that
    // the gesture supplies.
    if (allows(K::edgeLabelTextEdited))
        g.onEdgeLabelTextEdited =
            sender([line, kind = diagram.kind](const std::string& from, const std::string& to, int64_t order,
                                               const std::string& label) -> CanvasEdit {
                return ce::EdgeLabelTextEdited{line, kind, from, to, order, label};
            });
    if (allows(K::sequenceMessageTextEdited))
        g.onSequenceMessageTextEdited = sender([line](int64_t order, const std::string& text) -> CanvasEdit {
            return ce::SequenceMessageTextEdited{line, order, text};
        });
    // The ids of all nodes are copied in diagram order and sent with each rename. The list is
    // built only when renaming is allowed.
    if (allows(K::sequenceParticipantRenamed)) {
        std::vector<std::string> order;
        for (const Node& n : diagram.nodes) order.push_back(n.id);
        g.onSequenceParticipantRenamed =
            sender([line, order](const std::string& id, const std::string& label) -> CanvasEdit {
                return ce::SequenceParticipantRenamed{line, id, label, order};
            });
    }
    if (allows(K::timelinePeriodRenamed))
        g.onTimelinePeriodRenamed = sender([line](int64_t index, const std::string& label) -> CanvasEdit {
            return ce::TimelinePeriodRenamed{line, index, label};
        });
    if (allows(K::journeyStepRenamed))
        g.onJourneyStepRenamed = sender([line](int64_t index, const std::string& label) -> CanvasEdit {
            return ce::JourneyStepRenamed{line, index, label};
        });
    // onTableLinkOpened is still empty at this point, so a caller that wants links followed must
    // set it on the returned value.
    return g;
}

} // namespace tarlo
