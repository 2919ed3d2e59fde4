#pragma once
// Hand-made input for the canvas tests: events go straight to the viewport, with buttons set
// (QTest's moves carry none offscreen); and the cards' drawing time per frame, set for a test.

#include "../../support/Waiting.h"
#include "app/canvas/CachedCard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <chrono>
#include <functional>

namespace tarlo::test {

inline void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : held, mods);
    QApplication::sendEvent(target, &event);
}

// Press, moves through each point, release at the last.
inline void drag(QWidget* target, std::initializer_list<QPointF> points) {
    auto it = points.begin();
    mouse(target, QEvent::MouseButtonPress, *it);
    QPointF last = *it;
    for (++it; it != points.end(); ++it) {
        mouse(target, QEvent::MouseMove, *it);
        last = *it;
    }
    mouse(target, QEvent::MouseButtonRelease, last);
}

inline void wheel(QWidget* target, QPoint pixelDelta, QPoint angleDelta,
                  Qt::KeyboardModifiers mods = Qt::NoModifier, QPointF at = {50, 50}) {
    QWheelEvent event(at, target->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    return testing::waitUntil(done, ms);
}

// Sets the time cards may spend drawing per frame, each frame ending only when the next begins
// (however slow the machine); the defaults come back even when an assertion fails.
struct FrameBudget {
    explicit FrameBudget(std::chrono::nanoseconds budget) { CachedCard::setFrameBudget(budget, kWholeFrame); }
    static constexpr std::chrono::hours kWholeFrame{1};
    ~FrameBudget() { CachedCard::setFrameBudget(CachedCard::defaultFrameBudget); }
};

} // namespace tarlo::test
