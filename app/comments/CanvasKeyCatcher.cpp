#include "app/comments/CanvasKeyCatcher.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tarlo {

CanvasKeyCatcher::CanvasKeyCatcher(QWidget* view, Handler handler)
    : QObject(view), view_(view), handler_(std::move(handler)) {
    qApp->installEventFilter(this);
}

CanvasKeyCatcher::~CanvasKeyCatcher() {
    qApp->removeEventFilter(this);
}

bool CanvasKeyCatcher::takesTypedKeys(const QWidget* focus) {
    if (!focus) return false;
    if (auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(focus)) return true;
    if (auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
    // A list or tree (the sidebar) takes a typed letter to move to the row it starts.
    if (qobject_cast<const QAbstractItemView*>(focus)) return true;
    // A graphics view types only into an item that edits text (a card's inline editor).
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<const QGraphicsView*>(w)) {
            QGraphicsItem* item = view->scene() ? view->scene()->focusItem() : nullptr;
            return item && item->flags().testFlag(QGraphicsItem::ItemAcceptsInputMethod);
        }
        if (w->isWindow()) break;
    }
    // A terminal or any other widget composing text through the input method.
    return focus->testAttribute(Qt::WA_InputMethodEnabled);
}

bool CanvasKeyCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !handler_ || !view_ || !view_->isVisible()) return false;
    // A press passes the filter once for each widget it propagates to; only its first receiver,
    // the focus widget (or the window without one), counts, and only in the view's own window.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != view_->window()) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus ? target != focus : target != view_->window()) return false;
    if (takesTypedKeys(focus)) return false;
    return handler_(static_cast<QKeyEvent*>(event));
}

bool handleCommentKey(const QKeyEvent& key, bool commentMode, const std::function<void()>& toggle,
                      const std::function<void()>& leave) {
    Qt::KeyboardModifiers held = key.modifiers();
    if (key.key() == Qt::Key_C && !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        toggle();
        return true;
    }
    if (key.key() == Qt::Key_Escape && commentMode) {
        leave();
        return true;
    }
    return false;
}

} // namespace tarlo
