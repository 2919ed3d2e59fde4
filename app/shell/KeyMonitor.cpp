/*
 * Filters the key presses of qApp while handler_ is set; a handler that returns true stops the
 * press there.
 */
#include "app/shell/KeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tarlo {

KeyMonitor::~KeyMonitor() {
    remove();
}

void KeyMonitor::install(Handler handler) {
    // An empty handler therefore amounts to taking the old one out.
    remove();
    handler_ = std::move(handler);
    if (handler_ && qApp) qApp->installEventFilter(this);
}

void KeyMonitor::remove() {
    if (!handler_) return;
    handler_ = nullptr;
    if (qApp) qApp->removeEventFilter(this);
}

bool KeyMonitor::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !handler_) return false;
    Handler handler = handler_; // the handler may remove this monitor
    return handler(static_cast<const QKeyEvent&>(*event));
}

} // namespace tarlo
