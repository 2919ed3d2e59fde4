#include "app/shell/WindowPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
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

// The window manager frames a new window after Qt placed it, and may put it elsewhere or draw a
// taller frame than expected: for a moment after it is first shown, a window whose frame has come
// to overhang the available area is brought back inside it, shrunk when it must be.
class KeepFramedOnScreen : public QObject {
  public:
    explicit KeepFramedOnScreen(QWidget* window) : QObject(window), window_(window) {
        since_.start();
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (since_.elapsed() > kWatchMs) {
            deleteLater();
            return false;
        }
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

  private:
    static constexpr qint64 kWatchMs = 3000;
    void fit() {
        QScreen* screen = window_->screen();
        if (!screen || window_->isMaximized() || window_->isFullScreen() || !window_->isVisible()) return;
        QRect area = screen->availableGeometry(), frame = window_->frameGeometry(),
              client = window_->geometry();
        if (area.contains(frame) || frame == client) return; // inside, or not framed yet
        QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
        QSize minimum = window_->minimumSizeHint().expandedTo(window_->minimumSize());
        QRect room = area.marginsRemoved(margins);
        QSize size = client.size().boundedTo(room.size()).expandedTo(minimum);
        QRect placed(client.topLeft(), size);
        placed.moveLeft(
            std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        placed.moveTop(
            std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
        if (placed != client) window_->setGeometry(placed);
    }
    QWidget* window_;
    QElapsedTimer since_;
};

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
    new KeepFramedOnScreen(window);
}

} // namespace tarlo
