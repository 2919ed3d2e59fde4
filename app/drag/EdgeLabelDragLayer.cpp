/*
 * Slides an edge's label along its path and opens an editor on it for renaming. A press stores the
 * edge's index and starts the tracker, moves mark that edge active once they count as a drag, and
 * release reports the placement and clears the state. The preview and the drop both go through
 * dropPlacement, so the label is shown where it will land. Hit testing, dragging and editing start
 * from the shown centre, which is the laid-out label point plus an offset dropped earlier. Handle
 * numbers are indices into the laid-out edges, so they are checked against the current layout
 * before use.
 */
#include "app/drag/EdgeLabelDragLayer.h"

#include "app/diagram/DiagramText.h"
#include "engine/layout/geometry/EdgeArcLength.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/records/LayoutConfig.h"
#include "engine/text/Text.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarlo {

EdgeLabelDragLayer::EdgeLabelDragLayer(QGraphicsItem* parent) : DragLayer(parent) {}

bool EdgeLabelDragLayer::serves(DiagramKind kind) {
    switch (kind) {
    case DiagramKind::flowchart:
    case DiagramKind::architecture:
    case DiagramKind::classDiagram:
    case DiagramKind::er:
    case DiagramKind::state:
    case DiagramKind::conceptMap:
    case DiagramKind::mindMap: return true;
    default: return false;
    }
}

void EdgeLabelDragLayer::setLaid(const LaidOutDiagram& laid) {
    DragLayer::setLaid(laid);
}

void EdgeLabelDragLayer::setDroppedOffsets(std::map<std::string, Point> offsets) {
    dropped_ = std::move(offsets);
    update();
}

// An edge qualifies only with label text, a laid-out label point, a path of two points or more and
// two different end nodes. Both ends on one node rule the label out.
std::vector<size_t> EdgeLabelDragLayer::draggableLabels() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < laid_.edges.size(); ++i) {
        const LaidOutEdge& e = laid_.edges[i];
        if (LayoutMetrics::edgeLabelText(e.edge) && e.labelPoint && e.path.size() >= 2 &&
            e.edge.from != e.edge.to)
            out.push_back(i);
    }
    return out;
}

Size EdgeLabelDragLayer::labelBoxSize(const LaidOutEdge& edge) {
    if (edge.labelSize) return *edge.labelSize;
    // Without a measured size the box is estimated from the grapheme count: 10 graphemes give 7 *
    // 10 + 12 = 82 wide, while a single one gives 19 and is raised to 24.
    double n = static_cast<double>(graphemeCount(LayoutMetrics::edgeLabelText(edge.edge).value_or("")));
    return {std::max(24.0, 7 * n + 12), 20};
}

// Gives the unit normal on which the label sits at parameter s. Four points are read as a cubic
// Bezier and differentiated, five or more use the difference between points 0.01 to either side,
// cut off at the ends, and shorter paths use the chord from first to last point.
Point EdgeLabelDragLayer::labelNormal(const std::vector<Point>& path, double s) {
    Point d{};
    if (path.size() == 4) {
        const Point &p0 = path[0], &p1 = path[1], &p2 = path[2], &p3 = path[3];
        double a = (1 - s) * (1 - s), b = 2 * s * (1 - s), c = s * s;
        d = {3 * (a * (p1.x - p0.x) + b * (p2.x - p1.x) + c * (p3.x - p2.x)),
             3 * (a * (p1.y - p0.y) + b * (p2.y - p1.y) + c * (p3.y - p2.y))};
    } else if (path.size() >= 5) {
        Point hi = LayoutMetrics::point(path, std::min(s + 0.01, 1.0));
        Point lo = LayoutMetrics::point(path, std::max(s - 0.01, 0.0));
        d = {hi.x - lo.x, hi.y - lo.y};
    } else if (!path.empty()) {
        d = {path.back().x - path.front().x, path.back().y - path.front().y};
    }
    // The floor keeps the division finite when the direction is zero, as for coinciding points.
    // The normal is then zero too, and the label centre falls on the path itself.
    double len = std::max(std::hypot(d.x, d.y), 0.0001);
    double dx = d.x / len, dy = d.y / len;
    // Chooses the side by screen direction, not by the way the edge runs: with y growing
    // downwards, (1, 0) and (-1, 0) both give (0, -1), above the line, and both vertical
    // directions give (-1, 0), left of it. Reversing an edge therefore does not flip its label.
    if (dx > 0 || (dy < 0 && std::abs(dx) < 0.001)) return {dy, -dx};
    return {-dy, dx};
}

EdgeLabelDragLayer::Placement EdgeLabelDragLayer::dropPlacement(const LaidOutEdge& edge, Point shown,
                                                                Point translation) {
    Point target{shown.x + translation.x, shown.y + translation.y};
    double t = LayoutMetrics::arcFraction(target, edge.path, 96);
    double half = edge.labelSize ? edge.labelSize->height / 2 : 10;
    // The arc-length fraction t has to become the curve's own parameter before a point or normal
    // can be taken, since equal steps of a Bezier parameter do not cover equal lengths. The caller
    // gets t back, not s.
    double s = EdgeArcLength(edge.path, 64).t(std::clamp(t, 0.0, 1.0));
    Point p = LayoutMetrics::point(edge.path, s);
    Point n = labelNormal(edge.path, s);
    // The centre is lifted by half the label's height plus a gap of at least 4, so a label 20 high
    // sits at least 14 from the path.
    double lift = std::max(4.0, LayoutConfig::defaults().edgeLabelLift) + half;
    Point center{p.x + lift * n.x, p.y + lift * n.y};
    // The offset counts from the laid-out point, not from where the drag began, so it replaces an
    // earlier one. With the laid-out x at 100 and the label shown at 130, landing at 150 yields
    // 50, not 20.
    Point base = edge.labelPoint.value_or(Point{});
    return {center, {center.x - base.x, center.y - base.y}, t};
}

Point EdgeLabelDragLayer::shownCenter(const LaidOutEdge& edge) const {
    Point c = edge.labelPoint.value_or(Point{});
    if (auto o = dropped_.find(edge.id); o != dropped_.end()) {
        c.x += o->second.x;
        c.y += o->second.y;
    }
    return c;
}

std::optional<HandleHit> EdgeLabelDragLayer::handleAt(QPointF p) const {
    std::vector<size_t> offered = draggableLabels();
    // Backwards, so that where boxes overlap the label of the later edge wins. Each box is at
    // least 24 on a side to keep small labels easy to hit.
    for (auto it = offered.rbegin(); it != offered.rend(); ++it) {
        const LaidOutEdge& e = laid_.edges[*it];
        Size box = labelBoxSize(e);
        Point c = shownCenter(e);
        QRectF rect(c.x - std::max(24.0, box.width) / 2, c.y - std::max(24.0, box.height) / 2,
                    std::max(24.0, box.width), std::max(24.0, box.height));
        QPainterPath area;
        area.addRoundedRect(rect, 6, 6);
        if (!area.contains(p)) continue;
        bool rename = onLabelTextEdited && e.edge.label && !e.edge.label->empty() &&
                      (laid_.kind == DiagramKind::flowchart || laid_.kind == DiagramKind::classDiagram ||
                       laid_.kind == DiagramKind::er || laid_.kind == DiagramKind::state);
        // The topmost label under the pointer settles the answer: if it can be neither dragged nor
        // renamed, labels beneath it are not tried.
        if (!onLabelDropped && !rename) return std::nullopt;
        return HandleHit{static_cast<int>(*it), bool(onLabelDropped), rename};
    }
    return std::nullopt;
}

void EdgeLabelDragLayer::setActive(std::optional<std::string> id) {
    // Moves call this again and again with the same id; only a change is reported and repainted.
    if (id == active_) return;
    active_ = std::move(id);
    if (auto report = onActiveLabelChanged) report(active_);
    update();
}

void EdgeLabelDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = static_cast<size_t>(hit.handle);
    tracker_.press({p.x(), p.y()}, DragTracker::labelThreshold);
    resolvedLaid();
}

void EdgeLabelDragLayer::moveTo(QPointF p) {
    if (!tracker_.move({p.x(), p.y()}) || pressed_ >= laid_.edges.size()) return;
    setActive(laid_.edges[pressed_].id);
    update();
}

void EdgeLabelDragLayer::release(QPointF p) {
    moveTo(p);
    if (tracker_.dragging() && pressed_ < laid_.edges.size()) {
        const LaidOutEdge& e = laid_.edges[pressed_];
        Placement placed = dropPlacement(e, shownCenter(e), tracker_.translation());
        // The edge and id are copied because e points into laid_, which a report may replace. The
        // tracker is reset before the reports, so a repaint during them draws no drag.
        Edge edge = e.edge;
        std::string id = e.id;
        tracker_.reset();
        // Copies: a report may replace the layer's callbacks while it runs.
        auto dropped = onLabelDropped;
        auto active = onActiveLabelChanged;
        if (dropped) dropped(edge, id, placed.offset, placed.t);
        if (active) active(std::nullopt);
    }
    abandon();
}

void EdgeLabelDragLayer::abandon() {
    tracker_.reset();
    setActive(std::nullopt);
}

void EdgeLabelDragLayer::doubleClick(const HandleHit& hit) {
    // handleAt sets renamable only for a label that exists and is not empty, which is what allows
    // the label to be dereferenced below.
    if (!hit.renamable || hit.handle < 0 || static_cast<size_t>(hit.handle) >= laid_.edges.size()) return;
    const LaidOutEdge& e = laid_.edges[static_cast<size_t>(hit.handle)];
    editingEdgeID_ = e.id;
    Size box = labelBoxSize(e);
    Point c = shownCenter(e);
    QRectF frame(c.x - box.width / 2, c.y - box.height / 2, box.width, box.height);
    // Captured by value, because the editor finishes later, when the layout may be a different
    // one. The ends and the order identify the edge in the report.
    std::string from = e.edge.from, to = e.edge.to;
    int64_t order = e.edge.order;
    openEditor(frame, QString::fromStdString(*e.edge.label), diagramFont(11),
               [this, from, to, order](const QString& text) {
                   editingEdgeID_.reset();
                   if (auto report = onLabelTextEdited) report(from, to, order, text.toStdString());
               });
}

void EdgeLabelDragLayer::draw(QPainter& p) {
    if (!active_ || !tracker_.dragging() || pressed_ >= laid_.edges.size()) return;
    const LaidOutEdge& e = laid_.edges[pressed_];
    if (!e.labelPoint) return;
    Placement placed = dropPlacement(e, shownCenter(e), tracker_.translation());
    // The chip is drawn from its laid-out place and the offset is measured from there, so an
    // earlier dropped offset must not be added again.
    p.translate(placed.offset.x, placed.offset.y);
    DiagramPaint paint(theme_, appearance(), &resolvedLaid());
    drawChips(p, laid_, paint, [&](const std::string& id) { return id == e.id; });
}

} // namespace tarlo
