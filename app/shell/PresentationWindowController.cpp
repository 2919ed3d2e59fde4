/*
 * Puts a view into a window of its own and takes that window down along one of two paths. close()
 * detaches the filter and the callback before it closes the window, so nothing is reported; a
 * close that comes from elsewhere reaches eventFilter(), which runs the stored callback. Both
 * paths clear window_ first and leave the deletion to the event loop.
 */
#include "app/shell/PresentationWindowController.h"

#include "app/shell/AppAppearance.h"
#include "app/shell/PresentationView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace tarlo {

namespace {

PresentationWindowController::ScreenSize& screenSize() {
    // One provider for the whole process, made on first use; setScreenSize() overwrites it through
    // the returned reference.
    static PresentationWindowController::ScreenSize size = []() -> std::optional<QSize> {
        if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry().size();
        return std::nullopt;
    };
    return size;
}

} // namespace

void PresentationWindowController::setScreenSize(ScreenSize size) {
    screenSize() = std::move(size);
}

PresentationWindowController::PresentationWindowController(QObject* parent) : QObject(parent) {}

PresentationWindowController::~PresentationWindowController() {
    close();
}

PresentationView* PresentationWindowController::view() const {
    return window_ ? window_->findChild<PresentationView*>() : nullptr;
}

void PresentationWindowController::present(PresentationView* view, ColorScheme scheme,
                                           std::function<void()> onExternalClose) {
    close(); // a replaced window never reports an outside close
    externalClose_ = std::move(onExternalClose);
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle("Tarlo");
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    view->setParent(window);
    view->setColorScheme(scheme);
    connect(&AppearanceWatch::shared(), &AppearanceWatch::changed, view,
            [view] { view->setColorScheme(AppearanceWatch::shared().scheme()); });
    layout->addWidget(view);
    // The first call yields the stored function and the second runs it, so the screen is measured
    // anew for each window.
    contentSize_ = screenSize()().value_or(QSize(1440, 900));
    window->resize(contentSize_);
    window->installEventFilter(this);
    window_ = window;
    window->showFullScreen();
    window->raise();
    window->activateWindow();
}

void PresentationWindowController::close() {
    if (!window_) return;
    // window_ is cleared and the filter removed before the window closes; otherwise its Close
    // event would come back through eventFilter() as an outside close.
    QWidget* window = window_;
    window_ = nullptr;
    externalClose_ = nullptr;
    window->removeEventFilter(this);
    window->close();
    window->deleteLater();
}

bool PresentationWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        QWidget* window = window_;
        // The callback is moved out and the members cleared before it runs, so it may call
        // present() or close() on this controller. The window is still handling its event, hence
        // deleteLater().
        std::function<void()> action = std::move(externalClose_);
        window_ = nullptr;
        externalClose_ = nullptr;
        window->removeEventFilter(this);
        window->deleteLater();
        if (action) action();
    }
    return false;
}

} // namespace tarlo
