#include "app/drag/NodeDragLayer.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/EdgeRendering.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <QPainter>

#include <algorithm>

namespace tarlo {

namespace {

Point mid(const Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

Rect moved(Rect r, Point by) {
    r.origin.x += by.x;
    r.origin.y += by.y;
    return r;
}

bool inside(const Rect& r, QPointF p) {
    return p.x() >= r.origin.x && p.x() <= r.origin.x + r.size.width && p.y() >= r.origin.y &&
           p.y() <= r.origin.y + r.size.height;
}

} // namespace

NodeDragLayer::NodeDragLayer(QGraphicsItem* parent) : DragLayer(parent) {}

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
    for (const LaidOutNode& n : laid_.nodes) frames_.emplace(n.id, n.frame);
    resolved_.reset();
}

Point NodeDragLayer::displayOffset(const std::string& id, const std::map<std::string, Rect>& frames) const {
    Point offset{};
    auto o = overrides_.find(id);
    auto f = frames.find(id);
    if (o != overrides_.end() && f != frames.end()) {
        Point c = mid(f->second);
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
    default: return false;
    }
}

std::optional<HandleHit> NodeDragLayer::handleAt(QPointF p) const {
    bool movable = bool(onNodeDragEnded), rename = renames();
    for (size_t i = laid_.nodes.size(); i-- > 0;) {
        const LaidOutNode& n = laid_.nodes[i];
        if (!inside(moved(n.frame, displayOffset(n.id, frames_)), p)) continue;
        bool reset = n.node.position && onNodeReset;
        if (!movable && !rename && !reset) return std::nullopt;
        return HandleHit{static_cast<int>(i), movable, rename};
    }
    return std::nullopt;
}

void NodeDragLayer::setDrag(std::optional<ActiveDrag> drag) {
    bool idChanged =
        (drag ? std::optional(drag->id) : std::nullopt) != (drag_ ? std::optional(drag_->id) : std::nullopt);
    drag_ = std::move(drag);
    if (idChanged) {
        if (auto report = onActiveDragChanged) report(drag_ ? std::optional(drag_->id) : std::nullopt);
        emit drawingChanged();
    }
    update();
}

void NodeDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = static_cast<size_t>(hit.handle);
    tracker_.press({p.x(), p.y()}, DragTracker::nodeThreshold);
}

void NodeDragLayer::moveTo(QPointF p) {
    if (!tracker_.move({p.x(), p.y()}) || pressed_ >= laid_.nodes.size()) return;
    setDrag(ActiveDrag{laid_.nodes[pressed_].id, tracker_.translation()});
}

void NodeDragLayer::release(QPointF p) {
    moveTo(p);
    if (drag_ && pressed_ < laid_.nodes.size()) {
        const LaidOutNode& n = laid_.nodes[pressed_];
        Rect frame = n.frame;
        if (auto o = overrides_.find(n.id); o != overrides_.end())
            frame.origin = {o->second.x - frame.size.width / 2, o->second.y - frame.size.height / 2};
        Point c = mid(frame);
        Point t = drag_->translation;
        std::string id = n.id;
        tracker_.reset();
        // The node stays drawn moved until the host holds it at its drop point.
        // Copies: a report may replace the layer's callbacks while it runs.
        auto dropped = onNodeDragEnded;
        auto active = onActiveDragChanged;
        if (dropped) dropped(id, {c.x + t.x, c.y + t.y});
        if (active) active(std::nullopt);
    }
    abandon();
}

void NodeDragLayer::abandon() {
    tracker_.reset();
    setDrag(std::nullopt);
}

void NodeDragLayer::doubleClick(const HandleHit& hit) {
    if (hit.handle >= 0 && static_cast<size_t>(hit.handle) < laid_.nodes.size())
        beginLabelEdit(static_cast<size_t>(hit.handle));
}

void NodeDragLayer::beginLabelEdit(size_t index) {
    if (!renames()) return;
    const LaidOutNode& n = laid_.nodes[index];
    editingNodeID_ = n.id;
    Rect frame = moved(n.frame, displayOffset(n.id, frames_));
    QRectF rect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    std::string id = n.id;
    NodeShape shape = n.node.shape;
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
    auto reset = onNodeReset;
    return {{QStringLiteral("Reset to Auto Layout"), [reset, id] { reset(id); }}};
}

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
    for (size_t i = 0; i < laid_.edges.size(); ++i) {
        const LaidOutEdge& e = laid_.edges[i];
        if (e.edge.from != drag_->id && e.edge.to != drag_->id) continue;
        if (e.edge.line == EdgeLine::invisible || e.edge.from == e.edge.to) continue;
        auto f = frames_.find(e.edge.from), t = frames_.find(e.edge.to);
        if (f == frames_.end() || t == frames_.end()) continue;
        Rect from = moved(f->second, displayOffset(e.edge.from, frames_));
        Rect to = moved(t->second, displayOffset(e.edge.to, frames_));
        EdgePreview preview{i, edgeEndpointsAvoidingNodes(e, from, to), std::nullopt};
        std::optional<double> t01 = labels_.labelT(e);
        if (t01 && preview.geometry.points.size() >= 2)
            preview.labelPoint = LayoutMetrics::point(preview.geometry.points, std::clamp(*t01, 0.0, 1.0));
        out.push_back(std::move(preview));
    }
    return out;
}

void NodeDragLayer::draw(QPainter& p) {
    if (!drag_ || !frames_.count(drag_->id)) return;
    if (!resolved_ || resolvedScheme_ != scheme_) {
        resolved_ = resolveDiagram(laid_, theme_, appearance());
        resolvedScheme_ = scheme_;
    }
    DiagramPaint paint(theme_, appearance(), &*resolved_);
    for (const EdgePreview& preview : edgePreviews()) {
        const LaidOutEdge& e = laid_.edges[preview.index];
        std::vector<QPointF> points;
        for (Point q : preview.geometry.points) points.emplace_back(q.x, q.y);
        std::optional<QPointF> label;
        if (preview.labelPoint) label = QPointF(preview.labelPoint->x, preview.labelPoint->y);
        std::optional<QSizeF> size;
        if (e.labelSize) size = QSizeF(e.labelSize->width, e.labelSize->height);
        drawEdge(p, e.edge, points, preview.geometry.curved, std::nullopt, std::nullopt,
                 resolved_->edges.at(preview.index), resolved_->edgeColor, label, size);
        if (preview.labelPoint && e.labelPoint) {
            Point offset{};
            if (auto o = labelOffsets_.find(e.id); o != labelOffsets_.end()) offset = o->second;
            p.save();
            p.translate(preview.labelPoint->x - e.labelPoint->x + offset.x,
                        preview.labelPoint->y - e.labelPoint->y + offset.y);
            drawChips(p, laid_, paint, [&](const std::string& id) { return id == e.id; });
            p.restore();
        }
    }
    Point offset = displayOffset(drag_->id, frames_);
    p.save();
    p.translate(offset.x, offset.y);
    std::string id = drag_->id;
    drawNodes(p, laid_, paint, [&](const std::string& n) { return n == id; });
    p.restore();
}

} // namespace tarlo
