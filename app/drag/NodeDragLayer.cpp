/*
 * Drags nodes freely, moves them between groups, renames them and offers a reset of their
 * position. press and moveTo set drag_, and every displayed place is the laid-out frame, corrected
 * by overrides_ (node middles) and by the live translation. Over a different group, preview_ lays
 * out the reparented diagram on a worker and edges are drawn against that layout. release reports
 * a plain move at once; a change of group goes through reparentDrop, which solves the position on
 * a worker and reports from the main thread.
 */
#include "app/drag/NodeDragLayer.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/EdgeRendering.h"
#include "app/drag/Reparenting.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace tarlo {

namespace {

Point nodeMid(const Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

Rect movedBy(Rect r, Point by) {
    r.origin.x += by.x;
    r.origin.y += by.y;
    return r;
}

// All four borders count as inside, whereas groupID leaves out the right and bottom ones.
bool inside(const Rect& r, QPointF p) {
    return p.x() >= r.origin.x && p.x() <= r.origin.x + r.size.width && p.y() >= r.origin.y &&
           p.y() <= r.origin.y + r.size.height;
}

} // namespace

NodeDragLayer::NodeDragLayer(QGraphicsItem* parent) : DragLayer(parent) {
    followPreview(preview_, reparentPreviewing_);
    // Assigned after followPreview so that this callback is the one in force. The resolved styles
    // are looked up by edge index, so those of the previous preview must go before the new one is
    // painted.
    preview_.onApplied = [this] {
        previewResolved_.reset();
        backdropChanged();
    };
}

bool NodeDragLayer::serves(DiagramKind kind) {
    switch (kind) {
    case DiagramKind::flowchart:
    case DiagramKind::architecture:
    case DiagramKind::classDiagram:
    case DiagramKind::er:
    case DiagramKind::state:
    case DiagramKind::conceptMap: return true;
    default: return false;
    }
}

void NodeDragLayer::setLaid(const LaidOutDiagram& laid) {
    DragLayer::setLaid(laid);
    frames_.clear();
    // emplace keeps the first frame when an id occurs twice, which agrees with nodeNamed returning
    // the first match.
    for (const LaidOutNode& n : laid_.nodes) frames_.emplace(n.id, n.frame);
}

// The distance from a node's place in frames to where it is shown. A frame middle of (100, 50), an
// override at (130, 70) and a live translation of (5, 0) give (35, 20). The frames are a parameter
// because edgePreviews measures against those of the preview layout.
Point NodeDragLayer::displayOffset(const std::string& id, const std::map<std::string, Rect>& frames) const {
    Point offset{};
    auto o = overrides_.find(id);
    auto f = frames.find(id);
    if (o != overrides_.end() && f != frames.end()) {
        Point c = nodeMid(f->second);
        offset = {o->second.x - c.x, o->second.y - c.y};
    }
    if (drag_ && drag_->id == id) {
        offset.x += drag_->translation.x;
        offset.y += drag_->translation.y;
    }
    return offset;
}

bool NodeDragLayer::renames() const {
    switch (laid_.kind) {
    case DiagramKind::flowchart:
    case DiagramKind::conceptMap: return bool(onNodeLabelEdited);
    case DiagramKind::architecture: return bool(onArchitectureLabelEdited);
    // Class, entity and state nodes can be moved by this layer but not renamed.
    default: return false;
    }
}

std::optional<HandleHit> NodeDragLayer::handleAt(QPointF p) const {
    bool movable = bool(onNodeDragEnded), rename = renames();
    for (size_t i = laid_.nodes.size(); i-- > 0;) {
        const LaidOutNode& n = laid_.nodes[i];
        // Tested where the node is shown, including its override, since the laid-out frame may be
        // somewhere else.
        if (!inside(movedBy(n.frame, displayOffset(n.id, frames_)), p)) continue;
        bool reset = n.node.position && onNodeReset;
        // A node that can only be reset still gives a hit, because commands needs one to offer the
        // reset. The test is the same as the one there.
        if (!movable && !rename && !reset) return std::nullopt;
        return HandleHit{static_cast<int>(i), movable, rename};
    }
    return std::nullopt;
}

void NodeDragLayer::setDrag(std::optional<ActiveDrag> drag) {
    replaceDrag(drag_, std::move(drag), onActiveDragChanged);
}

void NodeDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = static_cast<size_t>(hit.handle);
    tracker_.press({p.x(), p.y()}, DragTracker::nodeThreshold);
    if (onNodeDragEnded) resolvedLaid();
}

void NodeDragLayer::moveTo(QPointF p) {
    // pressed_ is a plain index, so the range check covers a layout with fewer nodes arriving
    // during the drag.
    if (!tracker_.move({p.x(), p.y()}) || pressed_ >= laid_.nodes.size()) return;
    setDrag(ActiveDrag{laid_.nodes[pressed_].id, tracker_.translation()});
    // Must follow setDrag, as the drop point is read from drag_.
    dragChanged();
}

// Without groups there is nothing to move into or out of, so each drop is a plain move. Each of
// the two kinds needs its own callback.
bool NodeDragLayer::reparentOffered() const {
    if (laid_.groups.empty()) return false;
    return (laid_.kind == DiagramKind::architecture && onArchitectureReparent) ||
           (laid_.kind == DiagramKind::flowchart && onFlowchartReparent);
}

// Right and bottom borders are excluded: a group from x 100 with width 50 holds 100 but not 150,
// so of two groups sharing that border just one takes the point. Where groups overlap, the first
// in laid_.groups is chosen.
std::optional<std::string> NodeDragLayer::groupID(Point p) const {
    for (const LaidOutGroup& g : laid_.groups) {
        const Rect& f = g.frame;
        if (p.x >= f.origin.x && p.x < f.origin.x + f.size.width && p.y >= f.origin.y &&
            p.y < f.origin.y + f.size.height)
            return g.id;
    }
    return std::nullopt;
}

// The pointer leads into laid_.nodes and holds until the layout is replaced.
const LaidOutNode* NodeDragLayer::nodeNamed(const std::string& id) const {
    for (const LaidOutNode& n : laid_.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

// The middle the node would have after a translation, starting from its override when there is
// one: an override at (200, 120) moved by (10, -20) gives (210, 100), wherever the laid-out frame
// is.
Point NodeDragLayer::dropPoint(const LaidOutNode& n, Point t) const {
    Rect frame = n.frame;
    if (auto o = overrides_.find(n.id); o != overrides_.end())
        frame.origin = {o->second.x - frame.size.width / 2, o->second.y - frame.size.height / 2};
    Point c = nodeMid(frame);
    return {c.x + t.x, c.y + t.y};
}

std::optional<std::string> NodeDragLayer::dropTarget() const {
    if (!drag_ || !reparentOffered()) return std::nullopt;
    const LaidOutNode* n = nodeNamed(drag_->id);
    if (!n) return std::nullopt;
    std::optional<std::string> target = groupID(dropPoint(*n, drag_->translation));
    // This serves the highlight in draw, which needs a group to outline, so leaving all groups
    // gives none here although dragChanged and release treat it as a move.
    if (!target || target == n->node.groupID) return std::nullopt;
    return target;
}

// The diagram with the node moved to the group under the pointer, laid out on a worker.
void NodeDragLayer::dragChanged() {
    // Also the way a drag ends: once drag_ is cleared no node is found and the preview is
    // cancelled.
    const LaidOutNode* n = drag_ && reparentOffered() ? nodeNamed(drag_->id) : nullptr;
    if (!n) return preview_.cancel();
    std::optional<std::string> target = groupID(dropPoint(*n, drag_->translation));
    // Two empty values are equal, so an ungrouped node over open canvas needs no preview, while a
    // grouped node dragged outside all groups gets one without a group.
    if (target == n->node.groupID) return preview_.cancel();
    // The key is the node and its target group, so moving about within one group starts no second
    // build. The build gets copies of all it needs, as it runs off the main thread.
    preview_.schedule({n->id, target}, [raw = laid_.rawSource, kind = laid_.kind, id = n->id,
                                        label = n->node.label, shape = n->node.shape, target] {
        std::optional<Diagram> d = reparentedDiagram(raw, kind, id, label, shape, target);
        if (!d) return std::optional<LaidOutDiagram>();
        return std::optional(DiagramLayout::layout(*d, LayoutConfig::defaults(), CachingTextMeasurer()));
    });
}

// The position is solved on a worker while the host holds the node at its drop point; the
// report follows on the main thread.
void NodeDragLayer::reparentDrop(const LaidOutNode& node, const std::optional<std::string>& target,
                                 Point drop) {
    std::optional<std::vector<std::string>> body;
    if (laid_.kind == DiagramKind::flowchart) {
        body = reparentedFlowchartBody(laid_.rawSource, node.id, node.node.label, node.node.shape, target);
        // Leaving before the hold and the count means a body that cannot be rewritten changes
        // nothing at the host.
        if (!body) return;
    }
    std::optional<LaidOutDiagram> start;
    // The layout on screen is reused only if it shows this very move; one for another group would
    // start the solver from the wrong diagram. release calls this before abandon, which would
    // clear the preview.
    if (preview_.key() == ReparentKey{node.id, target}) start = preview_.laid();
    if (auto hold = onReparentHold) hold(node.id, drop);
    ++solving_;
    // The worker merely carries self along. It is dereferenced on the main thread, after alive_
    // and the QPointer have both shown that the layer still exists.
    QPointer<NodeDragLayer> self(this);
    std::weak_ptr<bool> alive = alive_;
    QThreadPool::globalInstance()->start([self, alive, raw = laid_.rawSource, kind = laid_.kind, id = node.id,
                                          label = node.node.label, shape = node.node.shape, target, drop,
                                          start, body] {
        // If no reparented diagram can be built, the drop point itself is reported as the
        // position.
        Point position = drop;
        if (std::optional<Diagram> d = reparentedDiagram(raw, kind, id, label, shape, target)) {
            // Starting from the preview's layout the solver gets two passes; a layout made here
            // first leaves it one.
            int passes = start ? 2 : 1;
            LaidOutDiagram from =
                start ? *start : DiagramLayout::layout(*d, LayoutConfig::defaults(), CachingTextMeasurer());
            position = solveRelativePosition(id, *d, from, passes, drop);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, alive, kind, id, label, target, drop, body, position] {
                auto a = alive.lock();
                if (!a || !*a || !self) return;
                --self->solving_;
                if (kind == DiagramKind::flowchart) {
                    // The body is present here, because a flowchart without one returned before
                    // the worker was started.
                    if (auto report = self->onFlowchartReparent) report(*body, id, drop, position);
                } else if (auto report = self->onArchitectureReparent) {
                    report(id, label, target, drop, position);
                }
            },
            Qt::QueuedConnection);
    });
}

void NodeDragLayer::release(QPointF p) {
    // Takes in the last pointer position, so that the drop lies where the button was released.
    moveTo(p);
    if (drag_ && pressed_ < laid_.nodes.size()) {
        const LaidOutNode& n = laid_.nodes[pressed_];
        Rect frame = n.frame;
        if (auto o = overrides_.find(n.id); o != overrides_.end())
            frame.origin = {o->second.x - frame.size.width / 2, o->second.y - frame.size.height / 2};
        Point c = nodeMid(frame);
        Point t = drag_->translation;
        Point drop{c.x + t.x, c.y + t.y};
        std::string id = n.id;
        tracker_.reset();
        // When regrouping is not offered the node's own group stands in as target, which leads to
        // the plain move below. Otherwise a drop outside all groups gives no target and takes the
        // node out of its group.
        std::optional<std::string> target = reparentOffered() ? groupID(drop) : n.node.groupID;
        // Copies: a report may replace the layer's callbacks while it runs.
        auto dropped = onNodeDragEnded;
        auto active = onActiveDragChanged;
        if (target == n.node.groupID) {
            if (dropped) dropped(id, drop);
        } else {
            // A copy, because reparentDrop calls the host's hold before it has finished reading
            // the node, and a new layout set there would leave n dangling.
            LaidOutNode node = n;
            reparentDrop(node, target, drop);
        }
        // Sent after the drop or hold, so the host knows the new place of the node before it
        // learns that the drag is over.
        if (active) active(std::nullopt);
    }
    abandon();
}

void NodeDragLayer::abandon() {
    tracker_.reset();
    setDrag(std::nullopt);
    // Comes after drag_ is cleared, which makes this call cancel the preview.
    dragChanged();
}

void NodeDragLayer::doubleClick(const HandleHit& hit) {
    if (hit.handle >= 0 && static_cast<size_t>(hit.handle) < laid_.nodes.size())
        beginLabelEdit(static_cast<size_t>(hit.handle));
}

// The caller has checked the index. The editor opens over the node's shown place, so a node with
// an override is edited where the user sees it.
void NodeDragLayer::beginLabelEdit(size_t index) {
    if (!renames()) return;
    const LaidOutNode& n = laid_.nodes[index];
    editingNodeID_ = n.id;
    Rect frame = movedBy(n.frame, displayOffset(n.id, frames_));
    QRectF rect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    std::string id = n.id;
    NodeShape shape = n.node.shape;
    // Decided now, since the layout and its kind may have changed by the time the editor hands
    // back its text.
    bool architecture = laid_.kind == DiagramKind::architecture;
    openEditor(rect, QString::fromStdString(n.node.label), diagramFont(13, FontWeight::medium),
               [this, id, shape, architecture](const QString& text) {
                   editingNodeID_.reset();
                   std::string label = text.toStdString();
                   if (architecture) {
                       if (auto report = onArchitectureLabelEdited) report(id, label);
                   } else if (auto report = onNodeLabelEdited) {
                       report(id, label, shape);
                   }
               });
}

std::vector<HandleCommand> NodeDragLayer::commands(const HandleHit& hit) const {
    if (hit.handle < 0 || static_cast<size_t>(hit.handle) >= laid_.nodes.size()) return {};
    const LaidOutNode& n = laid_.nodes[static_cast<size_t>(hit.handle)];
    if (!n.node.position || !onNodeReset) return {};
    std::string id = n.id;
    // Callback and id are copied into the command, which therefore does not depend on the layer's
    // state when it is chosen.
    auto reset = onNodeReset;
    return {{QStringLiteral("Reset to Auto Layout"), [reset, id] { reset(id); }}};
}

// The dragged node and the edges touching it, which the layer draws itself while the drag lasts.
// Node and edge ids share one set.
std::set<std::string> NodeDragLayer::hiddenIDs() const {
    if (!drag_ || !frames_.count(drag_->id)) return {};
    std::set<std::string> ids{drag_->id};
    for (const LaidOutEdge& e : laid_.edges)
        if (e.edge.from == drag_->id || e.edge.to == drag_->id) ids.insert(e.id);
    return ids;
}

std::vector<NodeDragLayer::EdgePreview> NodeDragLayer::edgePreviews() {
    std::vector<EdgePreview> out;
    if (!drag_ || !frames_.count(drag_->id)) return out;
    // With a reparent preview on screen the other ends sit where the preview lays them out.
    const LaidOutDiagram& source = preview_.laid() ? *preview_.laid() : laid_;
    std::map<std::string, Rect> shownFrames = frames_;
    if (preview_.laid()) {
        shownFrames.clear();
        for (const LaidOutNode& n : source.nodes) shownFrames[n.id] = n.frame;
        // The dragged node keeps its original frame, as its translation is measured from there.
        // With a middle of (50, 50) and a drag of (100, 0) its edges end at (150, 50), even if the
        // preview places the node at (300, 80).
        shownFrames[drag_->id] = frames_.at(drag_->id);
    }
    const std::map<std::string, Rect>& frames = shownFrames;
    for (size_t i = 0; i < source.edges.size(); ++i) {
        const LaidOutEdge& e = source.edges[i];
        if (e.edge.from != drag_->id && e.edge.to != drag_->id) continue;
        if (e.edge.line == EdgeLine::invisible || e.edge.from == e.edge.to) continue;
        auto f = frames.find(e.edge.from), t = frames.find(e.edge.to);
        if (f == frames.end() || t == frames.end()) continue;
        Rect from = movedBy(f->second, displayOffset(e.edge.from, frames));
        Rect to = movedBy(t->second, displayOffset(e.edge.to, frames));
        // The index counts in the edges of the source chosen above; draw has to pick the same
        // source to read it back.
        EdgePreview preview{i, edgeEndpointsAvoidingNodes(e, from, to), std::nullopt};
        std::optional<double> t01 = labels_.labelT(e);
        // A place along the line needs at least two points, and the fraction is held to 0 to 1 so
        // that the label stays on the line.
        if (t01 && preview.geometry.points.size() >= 2)
            preview.labelPoint = LayoutMetrics::point(preview.geometry.points, std::clamp(*t01, 0.0, 1.0));
        out.push_back(std::move(preview));
    }
    return out;
}

void NodeDragLayer::draw(QPainter& p) {
    if (!drag_ || !frames_.count(drag_->id)) return;
    DiagramPaint paint(theme_, appearance(), &resolvedLaid());
    const LaidOutDiagram& source = preview_.laid() ? *preview_.laid() : laid_;
    // Resolved once per preview applied and look, not on every frame.
    const ResolvedDiagram* previewResolved = nullptr;
    if (preview_.laid()) {
        // Styles depend on the look as well as on the layout, so a changed look serial resolves
        // them again even for the same preview.
        if (!previewResolved_ || previewLook_ != lookSerial()) {
            previewResolved_ = resolveDiagram(source, theme_, appearance());
            previewLook_ = lookSerial();
        }
        previewResolved = &*previewResolved_;
    }
    DiagramPaint sourcePaint(theme_, appearance(), previewResolved ? previewResolved : &resolvedLaid());
    for (const EdgePreview& preview : edgePreviews()) {
        const LaidOutEdge& e = source.edges[preview.index];
        std::vector<QPointF> points;
        for (Point q : preview.geometry.points) points.emplace_back(q.x, q.y);
        std::optional<QPointF> label;
        if (preview.labelPoint) label = QPointF(preview.labelPoint->x, preview.labelPoint->y);
        std::optional<QSizeF> size;
        if (e.labelSize) size = QSizeF(e.labelSize->width, e.labelSize->height);
        // Has to belong to the same diagram as source: the index into the preview's edges would
        // name a different edge in laid_.
        const ResolvedDiagram& r = previewResolved ? *previewResolved : resolvedLaid();
        drawEdge(p, e.edge, points, preview.geometry.curved, std::nullopt, std::nullopt,
                 r.edges.at(preview.index), r.edgeColor, label, size);
        if (preview.labelPoint && e.labelPoint) {
            Point offset{};
            if (auto o = labelOffsets_.find(e.id); o != labelOffsets_.end()) offset = o->second;
            p.save();
            // Chips are drawn at their laid-out place, so the painter is shifted by the difference
            // plus the label's own offset: from (100, 40) to (120, 70) with an offset of (0, 5)
            // the shift is (20, 35).
            p.translate(preview.labelPoint->x - e.labelPoint->x + offset.x,
                        preview.labelPoint->y - e.labelPoint->y + offset.y);
            drawChips(p, source, sourcePaint, [&](const std::string& id) { return id == e.id; });
            p.restore();
        }
    }
    if (std::optional<std::string> target = dropTarget()) {
        for (const LaidOutGroup& g : laid_.groups) {
            if (g.id != *target) continue;
            QPainterPath outline;
            outline.addRoundedRect(
                QRectF(g.frame.origin.x, g.frame.origin.y, g.frame.size.width, g.frame.size.height), 8, 8);
            QPen pen(appearance().accent, 2.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p.strokePath(outline, pen);
            break;
        }
    }
    Point offset = displayOffset(drag_->id, frames_);
    p.save();
    p.translate(offset.x, offset.y);
    std::string id = drag_->id;
    // Drawn last, so the node lies above its edges and the group outline. It is painted from laid_
    // at its original frame and carried to the pointer by the painter's shift.
    drawNodes(p, laid_, paint, [&](const std::string& n) { return n == id; });
    p.restore();
}

// The reparented diagram in place of the host's drawing, the dragged node left out.
void NodeDragLayer::drawBackdrop(QPainter& p) {
    if (!preview_.laid()) return;
    // Taken from the key of the applied preview, so the node left out is the one that preview was
    // built for.
    std::string dragged = preview_.key() ? preview_.key()->node : std::string();
    drawVisible(p, *preview_.laid(), [&](const std::string& id) { return id != dragged; });
}

} // namespace tarlo
