/*
 * Decides which drag layers a card has, wires their reports to the host's gestures and passes
 * pointer events on to them. sync comes first: it reuses, creates or deletes layers for the
 * drawing, hands the survivors to the arbiter and then gives them what is held. After that a press
 * asks the arbiter for a route and stores it, and move, release and abandon follow that stored
 * route until it is cleared. Hover, cursor, commands and double clicks work without a grab. Held
 * elements are shared with the drawing, so a drop stays visible while the edit it caused is under
 * way.
 */
#include "app/canvas/CardDragLayers.h"

#include "app/drag/EdgeEndDragLayer.h"
#include "app/drag/EdgeLabelDragLayer.h"
#include "app/drag/GanttDragLayer.h"
#include "app/drag/GroupDragLayer.h"
#include "app/drag/JourneyDragLayer.h"
#include "app/drag/MemberRowDragLayer.h"
#include "app/drag/MindMapDragLayer.h"
#include "app/drag/NodeDragLayer.h"
#include "app/drag/QuadrantDragLayer.h"
#include "app/drag/SequenceDragLayer.h"
#include "app/drag/TimelineDragLayer.h"
#include "engine/parse/DiagramDispatch.h"

#include <QGraphicsObject>

#include <algorithm>

namespace tarlo {

namespace {

// Keeps the layer of type Layer in layers when wanted (creating it), else deletes it.
template <class Layer>
Layer* keepLayer(bool wanted, std::vector<DragLayer*>& old, std::vector<DragLayer*>& layers,
                 QGraphicsItem* card, bool& created) {
    Layer* found = nullptr;
    for (DragLayer*& l : old)
        if (auto* typed = dynamic_cast<Layer*>(l)) {
            found = typed;
            // Claiming the slot keeps the layer out of the final loop of sync, which deletes what
            // is still listed in old.
            l = nullptr;
        }
    if (!wanted) {
        // Deleting null is harmless, so a layer that was neither wanted nor there needs no case of
        // its own.
        delete found;
        return nullptr;
    }
    if (!found) {
        // The card becomes the parent item, so it owns the layer and deletes it if the card goes
        // first.
        found = new Layer(card);
        // Lifts the layer over those child items of the card that keep the default z of 0.
        found->setZValue(1);
        // The flag is shared by the calls in one sync and makes it hand out the layout even when
        // the serial is unchanged.
        created = true;
    }
    layers.push_back(found);
    return found;
}

using Now = std::function<DiagramGestures()>;

// A layer's report goes through the gesture of the moment; none when the card offered none.
template <class Callback, class Gesture>
void relay(Callback& report, const DiagramGestures& offered, const Now& now, Gesture DiagramGestures::*pick) {
    // An empty report is also how a layer can tell that a gesture is not offered. It has to be
    // cleared explicitly, because a kept layer may still carry the report of an earlier sync.
    if (!(offered.*pick)) {
        report = nullptr;
        return;
    }
    // Captures a copy of the function, not the reference, so the report does not depend on host_
    // staying in place.
    report = [now, pick](auto&&... args) {
        // Asked again at the time of the report, since the gestures may have changed or gone since
        // sync. If this one is gone, the report is dropped.
        DiagramGestures g = now();
        if (g.*pick) (g.*pick)(std::forward<decltype(args)>(args)...);
    };
}

} // namespace

CardDragLayers::CardDragLayers(Host host) : host_(std::move(host)) {}

void CardDragLayers::sync(const LaidOutDiagram* drawn, int64_t serial, const TarloTheme& theme,
                          ColorScheme scheme) {
    using G = DiagramGestures;
    // A diagram written in another language than its kind's edits write is shown, never edited.
    const G g = drawn && writtenInItsKindsLanguage(bodyLines(drawn->rawSource)) ? host_.gestures() : G();
    const Now& now = host_.gestures;
    const DiagramKind kind = drawn ? drawn->kind : DiagramKind::unknown;
    // A copy, so keepLayer can blank its slots while the arbiter still has its former list. That
    // list may name deleted layers until setLayers replaces it, so nothing in between should go
    // through arbiter_.
    std::vector<DragLayer*> old = arbiter_.layers(), layers;
    bool created = false;
    QGraphicsItem* card = host_.card;
    // The reports copy this QPointer, which turns null when the held elements are destroyed, so a
    // late report can check before using them.
    QPointer<HeldElements> held = host_.held;

    // Being able to drop, or to edit a label, brings this layer up. Reset and reparent gestures do
    // not do so alone; they are wired once the layer exists.
    auto* node = keepLayer<NodeDragLayer>(
        drawn && NodeDragLayer::serves(kind) &&
            (g.onNodeDragEnded || g.onNodeLabelEdited || g.onArchitectureLabelEdited),
        old, layers, card, created);
    if (node) {
        relay(node->onNodeDragEnded, g, now, &G::onNodeDragEnded);
        relay(node->onNodeReset, g, now, &G::onNodeReset);
        relay(node->onNodeLabelEdited, g, now, &G::onNodeLabelEdited);
        relay(node->onArchitectureLabelEdited, g, now, &G::onArchitectureLabelEdited);
        // A reparent drop is held at its drop point while its position is solved.
        node->onReparentHold = [held, toCanvas = host_.toCanvas](const std::string& id, Point drop) {
            if (held) held->holdSolving(id, drop, toCanvas(drop));
        };
        // Cleared first because the layer may be kept from a sync in which reparenting was still
        // offered.
        node->onFlowchartReparent = nullptr;
        if (g.onFlowchartReparent)
            node->onFlowchartReparent = [held, now](const std::vector<std::string>& body,
                                                    const std::string& id, Point drop, Point center) {
                if (!held) return;
                // Marks the solving as finished before the edit is sent, so the held state is up
                // to date if sending leads straight back to the card.
                held->solved(id);
                // If the gesture has gone since the drop, no edit is sent and no edited diagram
                // will follow. The pending hold is then cleared, so the element does not stay at
                // its drop point.
                if (auto send = now().onFlowchartReparent)
                    send(body, id, drop, center);
                else
                    held->clearPending();
            };
        node->onArchitectureReparent = nullptr;
        if (g.onArchitectureReparent)
            node->onArchitectureReparent = [held, now](const std::string& id, const std::string& label,
                                                       const std::optional<std::string>& group, Point drop,
                                                       Point center) {
                if (!held) return;
                // Same order as for a flowchart: the solve ends, then the edit goes out or the
                // pending hold is cleared.
                held->solved(id);
                if (auto send = now().onArchitectureReparent)
                    send(id, label, group, drop, center);
                else
                    held->clearPending();
            };
    }

    auto* group = keepLayer<GroupDragLayer>(drawn && GroupDragLayer::serves(*drawn) && g.onNodeDragEnded, old,
                                            layers, card, created);
    if (group) {
        // A group drop is stored like a node's, under the group's id.
        relay(group->onGroupDragEnded, g, now, &G::onNodeDragEnded);
        relay(group->onGroupReset, g, now, &G::onNodeReset);
    }

    auto* label = keepLayer<EdgeLabelDragLayer>(drawn && EdgeLabelDragLayer::serves(kind) &&
                                                    (g.onEdgeLabelMoved || g.onEdgeLabelTextEdited),
                                                old, layers, card, created);
    if (label) {
        label->onLabelDropped = nullptr;
        // Without a move gesture the report stays empty, though the layer may still exist for
        // editing label text.
        if (g.onEdgeLabelMoved)
            label->onLabelDropped = [held, now](const Edge& edge, const std::string& id, Point offset,
                                                double t) {
                // The label stays where it was dropped until the edited diagram arrives.
                if (held)
                    held->dropLabel(id, offset, [&] {
                        // The hold uses the offset in the drawing, while the edit is told the
                        // edge's two ends and t. This inner function captures by reference, so it
                        // is valid only until the report returns.
                        if (auto send = now().onEdgeLabelMoved) send(edge.from, edge.to, t);
                    });
            };
        relay(label->onLabelTextEdited, g, now, &G::onEdgeLabelTextEdited);
    }

    auto* mindMap = keepLayer<MindMapDragLayer>(drawn && kind == DiagramKind::mindMap &&
                                                    (g.onMindMapReparent || g.onMindMapLabelEdited),
                                                old, layers, card, created);
    if (mindMap) {
        relay(mindMap->onReparent, g, now, &G::onMindMapReparent);
        relay(mindMap->onLabelEdited, g, now, &G::onMindMapLabelEdited);
    }

    auto* journey = keepLayer<JourneyDragLayer>(
        drawn && kind == DiagramKind::journey &&
            (g.onJourneyScoreChanged || g.onJourneyStepMoved || g.onJourneyStepRenamed),
        old, layers, card, created);
    if (journey) {
        relay(journey->onScoreChanged, g, now, &G::onJourneyScoreChanged);
        relay(journey->onStepMoved, g, now, &G::onJourneyStepMoved);
        relay(journey->onStepRenamed, g, now, &G::onJourneyStepRenamed);
    }

    auto* timeline = keepLayer<TimelineDragLayer>(drawn && kind == DiagramKind::timeline &&
                                                      (g.onTimelinePeriodMoved || g.onTimelinePeriodRenamed),
                                                  old, layers, card, created);
    if (timeline) {
        relay(timeline->onMove, g, now, &G::onTimelinePeriodMoved);
        relay(timeline->onPeriodRenamed, g, now, &G::onTimelinePeriodRenamed);
    }

    auto* sequence = keepLayer<SequenceDragLayer>(
        drawn && kind == DiagramKind::sequence &&
            (g.onSequenceMessageMoved || g.onSequenceFragmentMoved || g.onSequenceParticipantMoved ||
             g.onSequenceMessageTextEdited || g.onSequenceParticipantRenamed),
        old, layers, card, created);
    if (sequence) {
        relay(sequence->onMessageMoved, g, now, &G::onSequenceMessageMoved);
        relay(sequence->onFragmentMoved, g, now, &G::onSequenceFragmentMoved);
        relay(sequence->onParticipantMoved, g, now, &G::onSequenceParticipantMoved);
        relay(sequence->onMessageTextEdited, g, now, &G::onSequenceMessageTextEdited);
        relay(sequence->onParticipantRenamed, g, now, &G::onSequenceParticipantRenamed);
    }

    auto* rows = keepLayer<MemberRowDragLayer>(
        drawn && MemberRowDragLayer::serves(kind) && g.onMemberReordered, old, layers, card, created);
    // The layer is wanted for this one gesture alone, so when the gesture is withdrawn the layer
    // goes as well.
    if (rows) relay(rows->onReorder, g, now, &G::onMemberReordered);

    auto* ends = keepLayer<EdgeEndDragLayer>(drawn && EdgeEndDragLayer::serves(kind) && g.onEdgeRetargeted,
                                             old, layers, card, created);
    if (ends) relay(ends->onRetarget, g, now, &G::onEdgeRetargeted);

    auto* gantt = keepLayer<GanttDragLayer>(drawn && kind == DiagramKind::gantt &&
                                                (g.onGanttTaskMoved || g.onGanttTaskResized),
                                            old, layers, card, created);
    if (gantt) {
        relay(gantt->onTaskMoved, g, now, &G::onGanttTaskMoved);
        relay(gantt->onTaskResized, g, now, &G::onGanttTaskResized);
    }

    auto* quadrant = keepLayer<QuadrantDragLayer>(
        drawn && kind == DiagramKind::quadrant && g.onQuadrantPointMoved, old, layers, card, created);
    if (quadrant) relay(quadrant->onPointMoved, g, now, &G::onQuadrantPointMoved);

    for (DragLayer* gone : old) {
        if (!gone) continue;
        // The grab is cleared before the delete, so no later pointer event follows a route to a
        // layer that is gone.
        if (grabbed_ && grabbed_->layer == gone) grabbed_.reset();
        delete gone;
    }
    // One new layer is enough to feed the layout to the whole list. With the same serial and no
    // new layer, the kept ones stay as they are and just get the look.
    bool fresh = created || serial_ != serial;
    for (DragLayer* layer : layers) {
        if (fresh && drawn) layer->setLaid(*drawn);
        layer->setLook(theme, scheme);
        // Layers outlive a single sync, so the mark prevents a second connection, which would call
        // host_.changed twice for one change.
        if (layer->property("tarloWired").isNull()) {
            layer->setProperty("tarloWired", true);
            QObject::connect(layer, &DragLayer::drawingChanged, host_.card, host_.changed);
        }
    }
    serial_ = serial;
    // Drops a grab whose layer is not in the new list, since move, release and abandon call
    // through that pointer. A grab on a kept layer survives, so a sync in the middle of a drag
    // does not end it.
    if (grabbed_ && std::find(layers.begin(), layers.end(), grabbed_->layer) == layers.end())
        grabbed_.reset();
    arbiter_.setLayers(std::move(layers));
    synced_ = true;
    // Has to follow setLayers, because it looks the layers up through the arbiter. It also gives
    // new layers the overrides and offsets that were already held.
    heldChanged();
}

void CardDragLayers::heldChanged() {
    if (!host_.held) return;
    const HeldElements& held = *host_.held;
    if (auto* label = layer<EdgeLabelDragLayer>()) label->setDroppedOffsets(held.labelOffsets());
    // Nodes and groups get both the moved elements and the label offsets; the label layer above
    // needs just the offsets.
    if (auto* node = layer<NodeDragLayer>()) {
        node->setOverrides(held.overrides());
        node->setEdgeLabelOffsets(held.labelOffsets());
    }
    if (auto* group = layer<GroupDragLayer>()) {
        group->setOverrides(held.overrides());
        group->setEdgeLabelOffsets(held.labelOffsets());
    }
}

void CardDragLayers::place(QPointF drawingAt) {
    // Sets the position in card coordinates. The pointer methods rely on it, because mapFromScene
    // then gives points measured from the drawing's corner.
    for (DragLayer* layer : arbiter_.layers()) layer->setPos(drawingAt);
}

bool CardDragLayers::press(QPointF scenePos) {
    auto route = arbiter_.pressRoute(scenePos);
    // A miss leaves the event to the caller and does not touch grabbed_.
    if (!route) return false;
    grabbed_ = route;
    route->layer->press(route->hit, route->layer->mapFromScene(scenePos));
    return true;
}

bool CardDragLayers::move(QPointF scenePos) {
    if (!grabbed_) return false;
    // The event goes to the layer that took the press, wherever the pointer is now, so a drag can
    // leave its handle.
    grabbed_->layer->moveTo(grabbed_->layer->mapFromScene(scenePos));
    return true;
}

bool CardDragLayers::release(QPointF scenePos) {
    if (!grabbed_) return false;
    // Copied and cleared before the layer is called: release can send reports that lead back into
    // this class, and they should find no drag in progress.
    DragArbiter::Route route = *grabbed_;
    grabbed_.reset();
    route.layer->release(route.layer->mapFromScene(scenePos));
    return true;
}

void CardDragLayers::abandon() {
    if (!grabbed_) return;
    DragArbiter::Route route = *grabbed_;
    // Cleared first, as in release, but the layer is told to abandon the drag and gets no drop
    // point.
    grabbed_.reset();
    route.layer->abandon();
}

bool CardDragLayers::doubleClick(QPointF scenePos) {
    auto route = arbiter_.doubleClickRoute(scenePos);
    if (!route) return false;
    // Leaves grabbed_ alone, so a double click does not start a drag.
    route->layer->doubleClick(route->hit);
    return true;
}

void CardDragLayers::hover(std::optional<QPointF> scenePos) {
    // An empty position is passed on too, which tells the layers that the pointer has left.
    for (DragLayer* layer : arbiter_.layers())
        layer->hover(scenePos ? std::optional(layer->mapFromScene(*scenePos)) : std::nullopt);
}

std::optional<Qt::CursorShape> CardDragLayers::cursorAt(QPointF scenePos) const {
    // A handle can be there without being movable, for example to offer commands; it then gives no
    // cursor.
    if (auto route = arbiter_.handleAt(scenePos); route && route->hit.movable)
        return route->layer->cursor(route->hit);
    return std::nullopt;
}

std::vector<HandleCommand> CardDragLayers::commandsAt(QPointF scenePos) const {
    if (auto route = arbiter_.handleAt(scenePos)) return route->layer->commands(route->hit);
    return {};
}

std::set<std::string> CardDragLayers::hidden() const {
    std::set<std::string> hidden;
    // The union of the layers' sets, so an id that two layers hide appears once.
    for (DragLayer* layer : arbiter_.layers()) hidden.merge(layer->hiddenIDs());
    return hidden;
}

bool CardDragLayers::hidesDrawing() const {
    for (DragLayer* layer : arbiter_.layers())
        if (layer->hidesDrawing()) return true;
    return false;
}

} // namespace tarlo
