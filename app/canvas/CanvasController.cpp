/*
 * Keeps the camera, the measured sizes and the last command, and computes the cameras that
 * fitting, zooming and focusing lead to. The target functions change nothing; apply takes their
 * result through setScale and setOffset, which drop unchanged values and signal the rest. The
 * opening camera is remembered in kept_, and as long as the current camera equals it, a change of
 * the viewport's width computes it anew.
 */
#include "app/canvas/CanvasController.h"

#include <algorithm>
#include <cmath>

namespace tarlo {

bool isFinite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool isFinite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

namespace {

bool isFinite(QSizeF s) {
    return std::isfinite(s.width()) && std::isfinite(s.height());
}

// The lower bound is applied last, so even a negative scale, from a viewport narrower than
// fitAllowance, comes out as minScale.
double clampScale(double s, double upper) {
    return std::max(CanvasController::minScale, std::min(upper, s));
}

} // namespace

CanvasController::CanvasController(QObject* parent) : QObject(parent) {}

void CanvasController::setScale(double scale) {
    if (!std::isfinite(scale) || scale == scale_) return;
    scale_ = scale;
    emit scaleChanged();
}

void CanvasController::setOffset(QPointF offset) {
    // Exact comparison: QPointF's operator== is fuzzy.
    if (!tarlo::isFinite(offset) || (offset.x() == offset_.x() && offset.y() == offset_.y())) return;
    offset_ = offset;
    emit offsetChanged();
}

void CanvasController::setViewportSize(QSizeF size) {
    if (!isFinite(size) || (size.width() == viewportSize_.width() && size.height() == viewportSize_.height()))
        return;
    // Read before viewportSize_ is overwritten. A change of height alone never refits.
    bool widthChanged = size.width() != viewportSize_.width();
    viewportSize_ = size;
    // A view the user has not moved since it was fitted stays fitted when a pane beside it opens
    // or closes, or the window is resized.
    if (widthChanged && kept_ && camera() == *kept_ && size.width() > 1 && contentSize_.width() > 1) {
        // The new target becomes the one to compare with, so the next change of width can refit
        // too.
        kept_ = openingTarget();
        apply(*kept_);
    }
    emit viewportSizeChanged();
}

void CanvasController::setContentSize(QSizeF size) {
    if (!isFinite(size) || (size.width() == contentSize_.width() && size.height() == contentSize_.height()))
        return;
    contentSize_ = size;
    emit contentSizeChanged();
}

void CanvasController::apply(const CanvasCamera& camera) {
    // Both parts are checked before either is stored, so a bad offset cannot leave a new scale
    // with the old offset.
    if (!std::isfinite(camera.scale) || !(camera.scale > 0) || !tarlo::isFinite(camera.offset)) return;
    setScale(camera.scale);
    setOffset(camera.offset);
}

void CanvasController::request(const CanvasCommand& command) {
    // The command is in place before seq_ rises, so a listener to seqChanged finds it in
    // pending(). The count rises even when the same command is asked for twice.
    pending_ = command;
    emit pendingChanged();
    ++seq_;
    emit seqChanged();
}

void CanvasController::fitOnFirstAppearance() {
    // Returning here leaves didFit_ unset, so the call can be repeated until the sizes are
    // measured.
    if (didFit_ || contentSize_.width() <= 1 || contentSize_.height() <= 1 || viewportSize_.width() <= 1)
        return;
    CanvasCamera first = openingTarget();
    apply(first);
    kept_ = first;
    didFit_ = true;
    emit didFitChanged();
}

// A document opens at its own size, or narrowed to the width when it is wider than the view, so
// nothing is cut off at the right; it is never enlarged at opening.
CanvasCamera CanvasController::openingTarget() const {
    CanvasCamera first = actualSizeTarget();
    // The cards' own span, not the empty canvas between the origin and cards placed far away.
    QRectF span = occupied_.isEmpty() ? QRectF(QPointF(), contentSize_) : occupied_;
    if (span.width() + fitAllowance > viewportSize_.width()) {
        // With a view 800 wide and a span of 1520 starting at 0, s = 760 / 1520 = 0.5 and the span
        // shows from 20 to 780. Subtracting span.left() * s puts the first card at the margin
        // wherever the span starts.
        double s = clampScale((viewportSize_.width() - fitAllowance) / span.width(), 1);
        first = {s, QPointF(fitAllowance / 2 - span.left() * s, margin)};
    }
    // The canvas area in view, by the inverse of the camera. Without a measured height it would be
    // empty and meet no card, hence the check below.
    QRectF seen(-first.offset / first.scale, viewportSize_ / first.scale);
    if (viewportSize_.height() > 1 && !occupied_.isEmpty() && !seen.intersects(occupied_))
        first.offset = QPointF(margin, margin) - occupied_.topLeft() * first.scale;
    return first;
}

std::optional<CanvasCamera> CanvasController::fitTarget() const {
    if (contentSize_.width() <= 1 || contentSize_.height() <= 1) return std::nullopt;
    // Unlike the opening view this may enlarge: content 600 wide in a view of 1000 asks for 1.6,
    // gets 1.4, shows 840 wide and is centred at 80.
    double s = clampScale((viewportSize_.width() - fitAllowance) / contentSize_.width(), maxFitScale);
    return CanvasCamera{
        s, QPointF(std::max(margin, (viewportSize_.width() - contentSize_.width() * s) / 2), margin)};
}

CanvasCamera CanvasController::actualSizeTarget() const {
    return {1, QPointF(std::max(margin, (viewportSize_.width() - contentSize_.width()) / 2), margin)};
}

// Keeps the canvas point under the anchor where it is. From scale 1 and offset (20, 20), zooming
// to 2 at (120, 20) finds c = (100, 0) and gives offset (-80, 20). The offset uses the clamped
// scale, so the anchor also holds at the limits.
CanvasCamera CanvasController::zoomTarget(double requested, QPointF anchor) const {
    double s = clampScale(requested, maxScale);
    QPointF c = (anchor - offset_) / scale_;
    return {s, anchor - c * s};
}

CanvasCamera CanvasController::canvasFocusCamera(const QRectF& rect, std::optional<double> zoom,
                                                 QSizeF viewport) {
    double s;
    if (zoom) {
        s = clampScale(*zoom, maxScale);
    } else {
        // Without a given zoom the rectangle may take half the view each way, up to maxFocusScale.
        // The floor of 1 keeps an empty rectangle from dividing by zero.
        double sx = viewport.width() / 2 / std::max(1.0, rect.width());
        double sy = viewport.height() / 2 / std::max(1.0, rect.height());
        s = clampScale(std::min(sx, sy), maxFocusScale);
    }
    return {s, QPointF(viewport.width() / 2 - rect.center().x() * s,
                       viewport.height() / 2 - rect.center().y() * s)};
}

void CanvasController::fitToWidth() {
    if (auto target = fitTarget()) apply(*target);
}

void CanvasController::actualSize() {
    apply(actualSizeTarget());
}

void CanvasController::zoomTo(double requested, QPointF anchor) {
    // zoomTarget divides by scale_, so a scale that is not positive stops here.
    if (!std::isfinite(requested) || !tarlo::isFinite(anchor) || !(scale_ > 0)) return;
    apply(zoomTarget(requested, anchor));
}

void CanvasController::zoomBy(double factor) {
    zoomTo(factor * scale_, QPointF(viewportSize_.width() * 0.5, viewportSize_.height() * 0.5));
}

void CanvasController::pan(QPointF delta) {
    if (!tarlo::isFinite(delta)) return;
    // The offset is in view points, so a pan moves the picture equally far at every scale.
    setOffset(offset_ + delta);
}

QPointF CanvasController::canvasPoint(QPointF viewPoint) const {
    return (viewPoint - offset_) / scale_;
}

} // namespace tarlo
