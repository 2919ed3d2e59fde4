/*
 * Lets the points of a quadrant chart be dragged and turns each drop into new normalised values.
 * press() remembers the label of the point under the pointer, moveTo() publishes the drag that
 * draw() and hiddenIDs() read, and release() works out the value, holds it in dropped_ and reports
 * it. Positions go through baseValue(), so hit testing, drawing and the next drag all start from a
 * held drop when there is one. Points are known by label, not by index.
 */
#include "app/drag/QuadrantDragLayer.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindEnv.h"
#include "app/diagram/KindText.h"
#include "engine/layout/kinds/ChartLayout.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

constexpr double kPlot = 380; // one pointer point is 1/380 of an axis

double clampUnit(double v) {
    if (!(v > 0)) return 0; // also a value that is not a number
    return v > 1 ? 1 : v;
}

} // namespace

QuadrantDragLayer::QuadrantDragLayer(QGraphicsItem* parent) : DragLayer(parent) {}

Point QuadrantDragLayer::plotPosition(Point value) {
    return QuadrantGeometry::plotPoint(value.x, value.y);
}

// A base of (0.5, 0.5) dragged by (38, -76) gives (0.6, 0.7): 38/380 is added to x and 76/380 to
// y. Past the edge the result stops at 0 or 1.
Point QuadrantDragLayer::droppedValue(Point base, Point translation) {
    // Screen y grows downwards while the value grows upwards.
    return {clampUnit(base.x + translation.x / kPlot), clampUnit(base.y - translation.y / kPlot)};
}

// The static empty list lets a reference be returned without a quadrant. Otherwise the reference
// points into laid_, so don't keep it across setLaid().
const std::vector<QuadrantPoint>& QuadrantDragLayer::points() const {
    static const std::vector<QuadrantPoint> none;
    return laid_.quadrant ? laid_.quadrant->points : none;
}

Point QuadrantDragLayer::baseValue(const QuadrantPoint& point) const {
    if (auto it = dropped_.find(point.label); it != dropped_.end()) return it->second;
    return {point.x, point.y};
}

// Works on its own copy of the layout. Points that share a label all receive the same held value.
LaidOutDiagram QuadrantDragLayer::withDropped(LaidOutDiagram laid) const {
    if (!laid.quadrant) return laid;
    for (QuadrantPoint& point : laid.quadrant->points)
        if (auto it = dropped_.find(point.label); it != dropped_.end()) {
            point.x = it->second.x;
            point.y = it->second.y;
        }
    return laid;
}

void QuadrantDragLayer::setLaid(const LaidOutDiagram& laid) {
    // Must run before the base call, because points() reads the old laid_.
    bool pointsChanged = points() != (laid.quadrant ? laid.quadrant->points : std::vector<QuadrantPoint>{});
    DragLayer::setLaid(laid);
    // Counts every layout, even one with equal points; release() uses the count to tell whether
    // its report led to a new one.
    ++layouts_;
    if (pointsChanged && !dropped_.empty()) {
        dropped_.clear();
        emit drawingChanged();
    }
}

std::optional<HandleHit> QuadrantDragLayer::handleAt(QPointF p) const {
    if (!onPointMoved) return std::nullopt;
    const auto& all = points();
    // A later point lies on top of an earlier one.
    for (size_t i = all.size(); i-- > 0;) {
        // Tests against the place where the point is shown, within 12 of its centre, so a held
        // point is grabbed at its drop.
        Point c = plotPosition(baseValue(all[i]));
        if (std::hypot(p.x() - c.x, p.y() - c.y) <= handleDiameter / 2)
            return HandleHit{static_cast<int>(i), true, false};
    }
    return std::nullopt;
}

void QuadrantDragLayer::press(const HandleHit& hit, QPointF p) {
    const auto& all = points();
    // The index comes from an earlier handleAt(), so one that no longer fits the points is
    // ignored. Keeping the label lets the drag survive a layout that reorders them.
    if (hit.handle < 0 || static_cast<size_t>(hit.handle) >= all.size()) return;
    pressed_ = all[static_cast<size_t>(hit.handle)].label;
    tracker_.press({p.x(), p.y()}, threshold);
}

void QuadrantDragLayer::moveTo(QPointF p) {
    if (!pressed_ || !tracker_.move({p.x(), p.y()})) return;
    replaceDrag(active_, ActiveDrag{*pressed_, tracker_.translation()}, {});
}

void QuadrantDragLayer::release(QPointF p) {
    // Takes in the last pointer position, so the dropped value matches where the pointer was let
    // go.
    moveTo(p);
    const auto& all = points();
    auto point = std::find_if(all.begin(), all.end(),
                              [&](const QuadrantPoint& q) { return pressed_ && q.label == *pressed_; });
    if (!pressed_ || !tracker_.dragging() || point == all.end()) return abandon();
    // Label and value are worked out before abandon(), which clears both pressed_ and the tracker.
    std::string label = *pressed_;
    Point value = droppedValue(baseValue(*point), tracker_.translation());
    // The hold must be in place before abandon() redraws the host, or the point would jump back to
    // its old place.
    dropped_[label] = value;
    auto report = onPointMoved;
    abandon();
    if (!report) return;
    QPointer<QuadrantDragLayer> self(this);
    // Only a layout set before the callback returns counts as an answer to the report. The
    // QPointer covers a callback that destroys this layer.
    uint64_t before = layouts_;
    report(label, value.x, value.y);
    // No new layout came of the report: the edit was refused, failed or changed nothing, so the
    // point goes back to where the document has it.
    if (self && layouts_ == before && dropped_.erase(label)) emit drawingChanged();
}

void QuadrantDragLayer::abandon() {
    pressed_.reset();
    tracker_.reset();
    // Putting the point down redraws the host, with any new hold.
    replaceDrag(active_, std::nullopt, {});
}

std::set<std::string> QuadrantDragLayer::hiddenIDs() const {
    if (!active_) return {};
    return {active_->id};
}

void QuadrantDragLayer::draw(QPainter& p) {
    if (!active_) return;
    const Appearance& a = appearance();
    const KindEnv env{theme_, a, {}};
    QFont font = diagramFont(10);
    // Points sharing the label move together.
    for (const QuadrantPoint& point : points()) {
        if (point.label != active_->id) continue;
        Point base = plotPosition(baseValue(point));
        // The translation isn't clamped here, so a dragged point can be drawn outside the plot and
        // lands on its edge when dropped.
        QPointF c(base.x + active_->translation.x, base.y + active_->translation.y);
        QRectF dot(c.x() - 5, c.y() - 5, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(env.color(point.style.fill).value_or(a.accent));
        p.drawEllipse(dot);
        p.setPen(linePen(withAlpha(Qt::white, 0.85), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot);
        double w = lineWidth(point.label, font) + 2;
        // The text box runs from 19 to 5 above the centre, so it ends at the top of the dot, whose
        // radius is 5.
        drawTextLine(p, QRectF(c.x() - w / 2, c.y() - 12 - 7, w, 14), point.label, font, a.primary,
                     Qt::AlignHCenter);
    }
}

} // namespace tarlo
