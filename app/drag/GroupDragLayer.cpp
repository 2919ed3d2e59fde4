/*
 * Drags a whole group of a flowchart or architecture diagram and reports the centre where it is
 * dropped. While the drag lasts it draws the group's ghost, its members and the edges that touch
 * them, rerouted to the moved frames, and hiddenIDs names the drawn originals. Frames looked up by
 * id come from maps rebuilt with every layout, and overrides_ holds centres that take precedence
 * over laid-out places. The running drag is kept as a group id and a total translation, from which
 * each preview is worked out afresh.
 */
#include "app/drag/GroupDragLayer.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/EdgeRendering.h"
#include "engine/layout/DragSolver.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <unordered_set>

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

} // namespace

GroupDragLayer::GroupDragLayer(QGraphicsItem* parent) : DragLayer(parent) {}

bool GroupDragLayer::serves(const LaidOutDiagram& laid) {
    return (laid.kind == DiagramKind::flowchart || laid.kind == DiagramKind::architecture) &&
           !laid.groups.empty();
}

void GroupDragLayer::setLaid(const LaidOutDiagram& laid) {
    DragLayer::setLaid(laid);
    // Both maps must follow the layout: frames left from the previous one would give wrong offsets
    // and wrong edge ends.
    nodeFrames_.clear();
    groupFrames_.clear();
    for (const LaidOutNode& n : laid_.nodes) nodeFrames_.emplace(n.id, n.frame);
    for (const LaidOutGroup& g : laid_.groups) groupFrames_.emplace(g.id, g.frame);
}

// Distance from the laid-out place to the shown one: the override's centre less the frame's
// centre, plus the live translation if this group is being dragged. A laid-out centre of (100,
// 80), an override at (130, 80) and a drag of (10, 0) give (40, 0). An id with neither gives zero.
Point GroupDragLayer::displayOffset(const std::string& id) const {
    Point offset{};
    auto o = overrides_.find(id);
    auto f = groupFrames_.find(id);
    if (o != overrides_.end() && f != groupFrames_.end()) {
        Point c = mid(f->second);
        offset = {o->second.x - c.x, o->second.y - c.y};
    }
    if (drag_ && drag_->id == id) {
        offset.x += drag_->translation.x;
        offset.y += drag_->translation.y;
    }
    return offset;
}

Rect GroupDragLayer::grabBand(size_t group) const {
    const LaidOutGroup& g = laid_.groups[group];
    return moved(InteractionGeometry::groupGrabStrip(g, nodeFrames_), displayOffset(g.id));
}

std::optional<HandleHit> GroupDragLayer::handleAt(QPointF p) const {
    // Later groups are tested first, so they win where grab bands overlap. The first band that
    // holds the point decides, even when its group offers nothing.
    for (size_t i = laid_.groups.size(); i-- > 0;) {
        Rect band = grabBand(i);
        QRectF r(band.origin.x, band.origin.y, band.size.width, band.size.height);
        if (!r.contains(p)) continue;
        // A group with a stored position stays reachable for its reset command even when dragging
        // is not offered; the hit is then marked as not draggable.
        bool reset = laid_.groups[i].group.position && onGroupReset;
        if (!onGroupDragEnded && !reset) return std::nullopt;
        return HandleHit{static_cast<int>(i), bool(onGroupDragEnded), false};
    }
    return std::nullopt;
}

void GroupDragLayer::setDrag(std::optional<ActiveDrag> drag) {
    replaceDrag(drag_, std::move(drag), onActiveGroupChanged);
}

void GroupDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = static_cast<size_t>(hit.handle);
    tracker_.press({p.x(), p.y()}, DragTracker::groupThreshold);
    if (onGroupDragEnded) resolvedLaid();
}

void GroupDragLayer::moveTo(QPointF p) {
    // The index dates from the press, and the layout may have been replaced by one with fewer
    // groups since then.
    if (!tracker_.move({p.x(), p.y()}) || pressed_ >= laid_.groups.size()) return;
    setDrag(ActiveDrag{laid_.groups[pressed_].id, tracker_.translation()});
}

void GroupDragLayer::release(QPointF p) {
    moveTo(p);
    if (drag_ && pressed_ < laid_.groups.size()) {
        const LaidOutGroup& g = laid_.groups[pressed_];
        Rect frame = g.frame;
        // An override means the group is shown away from its laid-out frame, so the drop is
        // measured from there. With an override at (130, 80), a drag of (20, -10) reports (150,
        // 70).
        if (auto o = overrides_.find(g.id); o != overrides_.end())
            frame.origin = {o->second.x - frame.size.width / 2, o->second.y - frame.size.height / 2};
        Point c = mid(frame), t = drag_->translation;
        // The id, centre and translation are values by now, and the callbacks are copied next, so
        // a report may replace the layout or the callbacks while it runs.
        std::string id = g.id;
        tracker_.reset();
        auto dropped = onGroupDragEnded;
        auto active = onActiveGroupChanged;
        if (dropped) dropped(id, {c.x + t.x, c.y + t.y});
        if (active) active(std::nullopt);
    }
    abandon();
}

void GroupDragLayer::abandon() {
    tracker_.reset();
    setDrag(std::nullopt);
}

std::vector<HandleCommand> GroupDragLayer::commands(const HandleHit& hit) const {
    if (hit.handle < 0 || static_cast<size_t>(hit.handle) >= laid_.groups.size()) return {};
    const LaidOutGroup& g = laid_.groups[static_cast<size_t>(hit.handle)];
    // The same two conditions that make handleAt offer a group for resetting.
    if (!g.group.position || !onGroupReset) return {};
    std::string id = g.id;
    // The command may be run after the layer has changed, so it owns a copy of the callback and
    // the id instead of reaching back into the layer.
    auto reset = onGroupReset;
    return {{QStringLiteral("Reset to Auto Layout"), [reset, id] { reset(id); }}};
}

// Found by id, not by the pressed index, so a new layout that reorders the groups still yields the
// right one. A group that has vanished gives null, which the callers take as no drag.
const LaidOutGroup* GroupDragLayer::dragged() const {
    if (!drag_) return nullptr;
    for (const LaidOutGroup& g : laid_.groups)
        if (g.id == drag_->id) return &g;
    return nullptr;
}

std::set<std::string> GroupDragLayer::hiddenIDs() const {
    const LaidOutGroup* g = dragged();
    if (!g) return {};
    std::set<std::string> ids(g->group.nodeIDs.begin(), g->group.nodeIDs.end());
    // One end inside the group is enough, so edges that cross its border are hidden along with the
    // inner ones.
    for (const LaidOutEdge& e : laid_.edges)
        if (ids.count(e.edge.from) || ids.count(e.edge.to)) ids.insert(e.id);
    return ids;
}

std::vector<GroupDragLayer::EdgePreview> GroupDragLayer::edgePreviews() {
    std::vector<EdgePreview> out;
    const LaidOutGroup* g = dragged();
    if (!g) return out;
    std::unordered_set<std::string> members(g->group.nodeIDs.begin(), g->group.nodeIDs.end());
    // Gives the frame a node has during the drag. Members are checked first and move with the
    // group; other nodes use their override, whose centre is turned back into an origin, so (200,
    // 100) for a node of 80 by 40 becomes (160, 80). A node without a laid-out frame gives
    // nothing, and its edge is skipped.
    auto frameOf = [&](const std::string& id) -> std::optional<Rect> {
        auto f = nodeFrames_.find(id);
        if (f == nodeFrames_.end()) return std::nullopt;
        if (members.count(id)) return moved(f->second, drag_->translation);
        if (auto o = overrides_.find(id); o != overrides_.end())
            return Rect{{o->second.x - f->second.size.width / 2, o->second.y - f->second.size.height / 2},
                        f->second.size};
        return f->second;
    };
    for (size_t i = 0; i < laid_.edges.size(); ++i) {
        const LaidOutEdge& e = laid_.edges[i];
        if (!members.count(e.edge.from) && !members.count(e.edge.to)) continue;
        // An invisible line has nothing to show, and an edge from a node to itself is not rerouted
        // here.
        if (e.edge.line == EdgeLine::invisible || e.edge.from == e.edge.to) continue;
        std::optional<Rect> from = frameOf(e.edge.from), to = frameOf(e.edge.to);
        if (!from || !to) continue;
        EdgePreview preview{i, edgeEndpointsAvoidingNodes(e, *from, *to), std::nullopt};
        std::optional<double> t = labels_.labelT(e);
        // The label is set at its fraction of the new route, so it follows the edge as it bends.
        // The clamp keeps it between the ends, and with fewer than two points there is no route to
        // place it on.
        if (t && preview.geometry.points.size() >= 2)
            preview.labelPoint = LayoutMetrics::point(preview.geometry.points, std::clamp(*t, 0.0, 1.0));
        out.push_back(std::move(preview));
    }
    return out;
}

// Paints edges first, then the ghost, then the members, so that neither the lines nor the tinted
// fill cover the nodes.
void GroupDragLayer::draw(QPainter& p) {
    const LaidOutGroup* g = dragged();
    if (!g) return;
    const Appearance& a = appearance();
    DiagramPaint paint(theme_, a, &resolvedLaid());
    QColor edgeColor = defaultEdgeColor(a);
    for (const EdgePreview& preview : edgePreviews()) {
        const LaidOutEdge& e = laid_.edges[preview.index];
        std::vector<QPointF> points;
        for (Point q : preview.geometry.points) points.emplace_back(q.x, q.y);
        std::optional<QPointF> label;
        if (preview.labelPoint) label = QPointF(preview.labelPoint->x, preview.labelPoint->y);
        std::optional<QSizeF> size;
        if (e.labelSize) size = QSizeF(e.labelSize->width, e.labelSize->height);
        EdgeStroke stroke = edgeStroke(e.edge, theme_, a, edgeColor);
        drawEdge(p, e.edge, points, preview.geometry.curved, std::nullopt, std::nullopt, stroke, edgeColor,
                 label, size);
        if (preview.labelPoint && e.labelPoint) {
            Point offset{};
            if (auto o = labelOffsets_.find(e.id); o != labelOffsets_.end()) offset = o->second;
            p.save();
            // Chips are drawn at their laid-out place, so the shift is the new label point less
            // the old one, plus an offset the label already has. From (100, 50) to (140, 60) with
            // an offset of (0, -8) it is (40, 2). Save and restore keep it from reaching the next
            // edge.
            p.translate(preview.labelPoint->x - e.labelPoint->x + offset.x,
                        preview.labelPoint->y - e.labelPoint->y + offset.y);
            drawChips(p, laid_, paint, [&](const std::string& id) { return id == e.id; });
            p.restore();
        }
    }
    // The ghost of the group where it will land.
    Point t = drag_->translation;
    QRectF ghost(g->frame.origin.x + t.x, g->frame.origin.y + t.y, g->frame.size.width, g->frame.size.height);
    QPainterPath outline;
    outline.addRoundedRect(ghost, 8, 8);
    QColor fill = a.secondary;
    fill.setAlphaF(0.05f);
    p.fillPath(outline, fill);
    QColor stroke = a.accent;
    stroke.setAlphaF(0.6f);
    QPen pen(stroke, 1.5, Qt::CustomDashLine);
    // Qt counts dashes in pen widths, so dividing by 1.5 yields dashes of 5 and gaps of 4 in
    // drawing units.
    pen.setDashPattern({5 / 1.5, 4 / 1.5});
    pen.setMiterLimit(10);
    p.strokePath(outline, pen);
    QRectF text = ghost.adjusted(6, 6, -6, -6);
    QFont label = diagramFont(12, FontWeight::semibold);
    // The label is measured on one line within the inset width, and the caption below is placed
    // from the height this returns.
    QSizeF labelSize = textSize(g->group.label, label, text.width(), 1);
    drawText(p, QRectF(text.topLeft(), labelSize), g->group.label, label, a.secondary,
             Qt::AlignLeft | Qt::AlignTop, 1);
    if (g->group.caption && !g->group.caption->empty())
        drawText(
            p,
            QRectF(text.left(), text.top() + labelSize.height() + 2, std::max(1.0, ghost.width() - 12), 16),
            *g->group.caption, diagramFont(11), a.tertiary, Qt::AlignLeft | Qt::AlignTop, 1);
    // The members, moved.
    std::unordered_set<std::string> members(g->group.nodeIDs.begin(), g->group.nodeIDs.end());
    p.save();
    // The members keep their laid-out coordinates and are shifted together by the painter, which
    // preserves their places relative to each other.
    p.translate(t.x, t.y);
    drawNodes(p, laid_, paint, [&](const std::string& id) { return members.count(id) > 0; });
    p.restore();
}

} // namespace tarlo
