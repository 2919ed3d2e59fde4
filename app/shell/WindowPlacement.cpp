#include "app/shell/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarlo {

namespace {

// How far a new window steps from the active one, so both title bars stay in sight.
constexpr int kCascade = 28;

// Before the window manager has framed a window its frame is unknown: the frame of another framed
// window, else room for a title bar and borders.
QMargins expectedFrame(const QWidget* placing) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == placing || !w->isVisible() || w->isMinimized()) continue;
        QRect frame = w->frameGeometry(), client = w->geometry();
        if (frame != client)
            return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom()};
    }
    return {8, 40, 8, 8};
}

} // namespace

QRect placeWindow(QSize wanted, QSize minimum, QMargins frame, QRect available, std::optional<QRect> beside) {
    QRect room = available.marginsRemoved(frame);
    QSize size = wanted.boundedTo(room.size()).expandedTo(minimum);
    QRect placed(QPoint(), size);
    auto fits = [&](const QRect& r) { return room.contains(r); };
    if (beside) {
        placed.moveTopLeft(beside->topLeft() + QPoint(kCascade, kCascade));
        if (fits(placed)) return placed;
    }
    placed.moveCenter(room.center());
    // A window larger than the area (its minimum does not fit) keeps its title bar in sight.
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    return placed;
}

void placeOnScreen(QWidget* window) {
    if (window->property("tarloPlaced").toBool()) return;
    window->setProperty("tarloPlaced", true);
    // Beside the active window, else the one placed last (a desktop without a window manager
    // activates none), so two new windows never lie exactly one over the other.
    static QPointer<QWidget> lastPlaced;
    QWidget* active = QApplication::activeWindow();
    if (!active || active == window || !active->isVisible()) active = lastPlaced;
    if (active && (active == window || !active->isVisible())) active = nullptr;
    lastPlaced = window;
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    std::optional<QRect> beside;
    if (active) beside = active->geometry();
    QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    window->setGeometry(
        placeWindow(window->size(), minimum, expectedFrame(window), screen->availableGeometry(), beside));
}

} // namespace tarlo
