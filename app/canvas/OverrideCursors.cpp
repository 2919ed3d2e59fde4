/*
 * Stacks cursors on Qt's application-wide override stack, with depth_ counting this object's
 * share.
 */
#include "app/canvas/OverrideCursors.h"

#include <QCursor>
#include <QGuiApplication>

namespace tarlo {

void OverrideCursors::push(int shape) {
    QGuiApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
    ++depth_;
}

void OverrideCursors::popTo(int depth) {
    // From depth_ 3, popTo(1) restores twice; a negative depth stops at zero.
    while (depth_ > depth && depth_ > 0) {
        QGuiApplication::restoreOverrideCursor();
        --depth_;
    }
}

} // namespace tarlo
