/*
 * Lets a drag move either end of an edge to another node. handleAt numbers the ends, press turns
 * the number back into an edge and endpoint kept in grab_, moveTo feeds the tracker and schedules
 * a preview of the rewritten source, and release works out the rewritten lines itself and hands
 * them to onRetarget. The dragged position is the grabbed end plus the tracker's translation for
 * the preview, the rubber band and the drop alike. Each release finishes through abandon, which
 * clears the grab, the tracker and the preview.
 */
#include "app/drag/EdgeEndDragLayer.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/NodeOutlinePath.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace tarlo {

EdgeEndDragLayer::EdgeEndDragLayer(QGraphicsItem* parent) : DragLayer(parent) {
    // The preview's flag drives retargeting_, so a preview that appears or goes also refreshes the
    // backdrop and the host's drawing.
    followPreview(preview_, retargeting_);
}

bool EdgeEndDragLayer::serves(DiagramKind kind) {
    return kind == DiagramKind::classDiagram || kind == DiagramKind::er || kind == DiagramKind::state;
}

// Where nodes overlap, the first in layout order wins. A point counts when it lies inside the
// outline or within the margin around it.
std::optional<size_t> EdgeEndDragLayer::targetNode(Point p) const {
    QPointF q(p.x, p.y);
    constexpr double kMiterLimit = 10;
    // The outline lies in the frame and its stroke no further out than a mitred corner reaches
    // (the limit times the stroke's width): a node farther away is passed without building paths.
    constexpr double kReach = kMiterLimit * 2 * hitTestMargin;
    for (size_t i = 0; i < laid_.nodes.size(); ++i) {
        const LaidOutNode& n = laid_.nodes[i];
        if (n.frame.size.width <= 0 || n.frame.size.height <= 0) continue;
        if (p.x < n.frame.origin.x - kReach || p.x > n.frame.origin.x + n.frame.size.width + kReach ||
            p.y < n.frame.origin.y - kReach || p.y > n.frame.origin.y + n.frame.size.height + kReach)
            continue;
        QPainterPath outline = nodeOutlinePath(n.node.shape, QRectF(n.frame.origin.x, n.frame.origin.y,
                                                                    n.frame.size.width, n.frame.size.height));
        // With winding fill, overlapping parts of an outline drawn in the same direction count as
        // inside; the default odd-even rule would leave holes there.
        outline.setFillRule(Qt::WindingFill);
        if (outline.contains(q)) return i;
        QPainterPathStroker stroker;
        // The stroke is centred on the outline, so twice the margin reaches one margin to each
        // side.
        stroker.setWidth(2 * hitTestMargin);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(kMiterLimit);
        if (stroker.createStroke(outline).contains(q)) return i;
    }
    return std::nullopt;
}

// Takes 15 % of the shorter side, kept between 4 and 30: a 100 by 40 frame gives 6, a 20 by 20 one
// gives 3 and so 4, a 300 by 300 one gives 45 and so 30.
double EdgeEndDragLayer::snapRadius(const Rect& f) {
    double r = 0.15 * std::min(f.size.width, f.size.height);
    return r <= 4 ? 4 : std::min(r, 30.0);
}

Point EdgeEndDragLayer::rubberBandEnd(Point p) const {
    std::optional<size_t> target = targetNode(p);
    if (!target) return p;
    const Rect& f = laid_.nodes[*target].frame;
    double x0 = f.origin.x, y0 = f.origin.y, x1 = x0 + f.size.width, y1 = y0 + f.size.height;
    double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    // The side midpoints: top, right, bottom, left. On equal distance the earlier one stays.
    const Point candidates[] = {{mx, y0}, {x1, my}, {mx, y1}, {x0, my}};
    Point best = candidates[0];
    double bestDistance = std::hypot(best.x - p.x, best.y - p.y);
    for (const Point& c : candidates) {
        double d = std::hypot(c.x - p.x, c.y - p.y);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    // In a 100 by 40 frame at the origin, a pointer at (52, 3) is about 3.6 from the top midpoint
    // (50, 0), within the radius of 6, so the band snaps there; from (60, 10) it stays at the
    // pointer.
    return bestDistance <= snapRadius(f) ? best : p;
}

std::optional<HandleHit> EdgeEndDragLayer::handleAt(QPointF p) const {
    // Without a callback a drop could change nothing, so no handle is offered.
    if (!onRetarget) return std::nullopt;
    // Runs backwards so that a later edge wins where handles overlap; the test before the
    // decrement ends the loop without wrapping below zero.
    for (size_t i = laid_.edges.size(); i-- > 0;) {
        const LaidOutEdge& e = laid_.edges[i];
        if (e.path.empty()) continue;
        // The to handle lies above the from handle.
        const Point ends[] = {e.path.back(), e.path.front()};
        for (int k = 0; k < 2; ++k) {
            QRectF square(ends[k].x - handleSize / 2, ends[k].y - handleSize / 2, handleSize, handleSize);
            // The handle is twice the edge's index, plus one for the to end: edge 3 has 6 for from
            // and 7 for to. press decodes the same scheme.
            if (square.contains(p)) return HandleHit{static_cast<int>(2 * i + (k == 0 ? 1 : 0)), true, false};
        }
    }
    return std::nullopt;
}

void EdgeEndDragLayer::press(const HandleHit& hit, QPointF p) {
    size_t edge = static_cast<size_t>(hit.handle) / 2;
    if (edge >= laid_.edges.size()) return;
    bool to = hit.handle % 2 == 1;
    const LaidOutEdge& e = laid_.edges[edge];
    // The anchor is the edge's end, not the pressed point, so the distance between the pointer and
    // the end within the handle does not shift the drag. The path must have points here, which
    // handleAt sees to by passing over empty ones.
    grab_ = Grab{edge, to ? GraphEdgeEditor::Endpoint::to : GraphEdgeEditor::Endpoint::from,
                 to ? e.path.back() : e.path.front()};
    tracker_.press({p.x(), p.y()}, DragTracker::edgeEndThreshold);
}

std::optional<EdgeEndDragLayer::Lines> EdgeEndDragLayer::retargeted(const Grab& grab,
                                                                    const std::string& target) const {
    const Edge& e = laid_.edges[grab.edge].edge;
    return GraphEdgeEditor::retarget(bodyLines(laid_.rawSource), laid_.kind, {e.from, e.to, e.order},
                                     grab.endpoint, target);
}

// Brings the preview in line with the drag: no active drag, no node under the end, or a node the
// edge already touches at either end cancels it.
void EdgeEndDragLayer::dragChanged() {
    if (!grab_ || !tracker_.dragging()) return preview_.cancel();
    Point t = tracker_.translation();
    std::optional<size_t> target = targetNode({grab_->anchor.x + t.x, grab_->anchor.y + t.y});
    const LaidOutEdge& e = laid_.edges[grab_->edge];
    if (!target) return preview_.cancel();
    const std::string& id = laid_.nodes[*target].id;
    if (id == e.edge.from || id == e.edge.to) return preview_.cancel();
    GraphEdgeEditor::EdgeRef ref{e.edge.from, e.edge.to, e.edge.order};
    GraphEdgeEditor::Endpoint endpoint = grab_->endpoint;
    preview_.scheduleMade({e.id, endpoint, id}, [&]() -> PreviewBuild {
        // The build captures its own copies of the body, kind, edge reference and target id, so it
        // reads neither laid_ nor grab_ when it runs.
        return [body = bodyLines(laid_.rawSource), kind = laid_.kind, ref, endpoint, id,
                measurer = preview_.measurer()] {
            auto lines = GraphEdgeEditor::retarget(body, kind, ref, endpoint, id);
            return lines ? layoutPreview(*lines, measurer) : std::optional<LaidOutDiagram>();
        };
    });
}

void EdgeEndDragLayer::moveTo(QPointF p) {
    // Until the pointer has travelled the threshold nothing is previewed or redrawn.
    if (!grab_ || !tracker_.move({p.x(), p.y()})) return;
    dragChanged();
    update();
}

void EdgeEndDragLayer::release(QPointF p) {
    // Takes in the final position first, so a release can itself carry the pointer over the
    // threshold.
    moveTo(p);
    if (grab_ && tracker_.dragging()) {
        Point t = tracker_.translation();
        Grab grab = *grab_;
        // Copied together with the grab because abandon clears the drag before the report runs.
        // The report comes last, as it can replace the layout or the layer, and nothing of the
        // layer is used after it.
        auto report = onRetarget;
        if (auto target = targetNode({grab.anchor.x + t.x, grab.anchor.y + t.y}))
            if (auto lines = retargeted(grab, laid_.nodes[*target].id)) {
                abandon();
                if (report) report(*lines);
                return;
            }
    }
    abandon();
}

void EdgeEndDragLayer::abandon() {
    grab_.reset();
    tracker_.reset();
    // With grab_ already empty this call takes the cancelling branch, so the order of these lines
    // matters.
    dragChanged();
    update();
}

void EdgeEndDragLayer::draw(QPainter& p) {
    QColor color = defaultEdgeColor(appearance());
    QColor fill = color;
    fill.setAlphaF(0.4f);
    for (const LaidOutEdge& e : laid_.edges) {
        if (e.path.empty()) continue;
        // Each end gets its dot, whether or not a drag is on.
        for (Point end : {e.path.front(), e.path.back()}) {
            QPainterPath dot;
            dot.addEllipse(QPointF(end.x, end.y), dotSize / 2, dotSize / 2);
            p.fillPath(dot, fill);
        }
    }
    if (grab_ && tracker_.dragging()) drawRubberBand(p, color);
}

void EdgeEndDragLayer::drawBackdrop(QPainter& p) {
    if (preview_.laid()) drawVisible(p, *preview_.laid());
}

void EdgeEndDragLayer::drawRubberBand(QPainter& p, const QColor& color) {
    Point t = tracker_.translation();
    // Snapping shapes the band only; the drop looks for its node at the unsnapped position.
    Point end = rubberBandEnd({grab_->anchor.x + t.x, grab_->anchor.y + t.y});
    QPen pen(color, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in pen widths, so dividing by the width of 1.5 gives dashes of 4 units and
    // gaps of 3.
    pen.setDashPattern({4 / 1.5, 3 / 1.5});
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawLine(QPointF(grab_->anchor.x, grab_->anchor.y), QPointF(end.x, end.y));
    QPainterPath dot;
    dot.addEllipse(QPointF(end.x, end.y), 3, 3);
    p.fillPath(dot, color);
}

} // namespace tarlo
