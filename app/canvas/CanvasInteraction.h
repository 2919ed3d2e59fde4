#pragma once
// How a plane reads its pointer input: the wheel and a drag pan, a pinch (or Ctrl+wheel, a
// mouse's stand-in for one) zooms about a point. The infinite canvas and present mode both read
// their gestures here; each decides what a pan or a zoom does to its own view.

#include <QPointF>

#include <optional>

class QEvent;

namespace tarlo {

struct CanvasGesture {
    enum class Kind { pan, zoom };
    Kind kind = Kind::pan;
    QPointF delta;            // pan: view points, y downwards
    double magnification = 0; // zoom: the new scale is (1 + magnification) x the old
    QPointF at;               // zoom: the view point it happened at
};

// The pan or zoom a wheel or native-gesture event asks for; none for other events and for
// non-finite values (a NaN passed on would poison the camera).
std::optional<CanvasGesture> readCanvasGesture(const QEvent& event);

// A left-button drag: where it last was while the button is down.
class DragReader {
  public:
    void press(QPointF at) { last_ = down_ = at, pressed_ = true; }
    // The movement since the last report; none while no drag is under way.
    std::optional<QPointF> move(QPointF at);
    void release() { pressed_ = false; }
    bool pressed() const { return pressed_; }
    QPointF downAt() const { return down_; }

  private:
    bool pressed_ = false;
    QPointF last_, down_;
};

} // namespace tarlo
