/*
 * Reduces wheel, pinch and drag input to plain pan and zoom amounts that hold no view state.
 * readCanvasGesture judges each event by itself, while DragReader remembers the last position
 * between calls.
 */
#include "app/canvas/CanvasInteraction.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

namespace tarlo {

namespace {

constexpr double kLinePoints = 12;          // view points per scrolled line
constexpr double kNotchMagnification = 0.1; // Ctrl+wheel: the relative zoom of one notch (120 units)

bool finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

// A wheel without pixel deltas pans by lines: one notch of 120 at 3 lines gives 120 / 120 * 3 * 12
// = 36 view points.
std::optional<CanvasGesture> readCanvasGesture(const QEvent& event) {
    CanvasGesture g;
    if (event.type() == QEvent::Wheel) {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        if (wheel.modifiers() & Qt::ControlModifier) {
            QPoint angle = wheel.angleDelta();
            // The horizontal angle stands in when the vertical one is 0. One notch gives 0.1, so
            // scale 1 becomes 1.1; a finer step of 60 units gives 0.05.
            double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
            g.kind = CanvasGesture::Kind::zoom;
            g.magnification = notches * kNotchMagnification;
            g.at = wheel.position();
        } else {
            // Precise deltas (touchpads) pan as they come; a notch of a line-based wheel scrolls
            // the desktop's number of lines.
            g.delta = !wheel.pixelDelta().isNull() ? QPointF(wheel.pixelDelta())
                                                   : QPointF(wheel.angleDelta()) / 120.0 *
                                                         QApplication::wheelScrollLines() * kLinePoints;
        }
    } else if (event.type() == QEvent::NativeGesture) {
        const auto& gesture = static_cast<const QNativeGestureEvent&>(event);
        if (gesture.gestureType() != Qt::ZoomNativeGesture) return std::nullopt;
        g.kind = CanvasGesture::Kind::zoom;
        g.magnification = gesture.value();
        g.at = gesture.position();
    } else {
        return std::nullopt;
    }
    // One check serves both kinds, because the fields a kind does not fill keep their finite
    // defaults.
    if (!std::isfinite(g.magnification) || !finite(g.delta) || !finite(g.at)) return std::nullopt;
    return g;
}

// Each call moves last_ on, so the reports add up to the whole drag: a press at x = 10 and moves
// to 13 and 20 give 3 and 7.
std::optional<QPointF> DragReader::move(QPointF at) {
    if (!pressed_) return std::nullopt;
    QPointF delta = at - last_;
    last_ = at;
    return delta;
}

} // namespace tarlo
