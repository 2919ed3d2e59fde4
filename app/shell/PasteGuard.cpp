/*
 * Filters the application's key presses and mouse releases and swallows those that would paste
 * from an empty clipboard into a text editor. The filter first works out which clipboard the event
 * would read, then asks clipboardHoldsData about that mode. Whatever it does not swallow goes on
 * unchanged.
 */
#include "app/shell/PasteGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tarlo {

namespace {

// The text editors a paste reaches: the editor itself for keys, its viewport for clicks.
bool isTextEditor(QObject* o) {
    auto editor = [](QObject* w) { return qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w); };
    // A click arrives at the viewport, whose parent is the editor, so the parent is tested too.
    return o && (editor(o) || (o->isWidgetType() && editor(o->parent())));
}

class PasteGuard : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QClipboard::Mode mode = QClipboard::Clipboard;
        const bool selection = QGuiApplication::clipboard()->supportsSelection();
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->matches(QKeySequence::Paste)) return false;
            // Ctrl+Shift+Insert reads the selection, not the clipboard, where the platform has
            // one.
            if (selection && key->key() == Qt::Key_Insert &&
                key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
                mode = QClipboard::Selection;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (!selection || static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton) return false;
            mode = QClipboard::Selection;
        } else {
            return false;
        }
        if (!isTextEditor(watched) || clipboardHoldsData(mode)) return false;
        event->accept();
        return true;
    }
};

} // namespace

bool clipboardHoldsData(int mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Mode(mode));
    return data && !data->formats().isEmpty();
}

void guardEmptyPastes() {
    static PasteGuard* guard = nullptr;
    // Without an application nothing is recorded, so a later call can still install the filter.
    if (guard || !qApp) return;
    guard = new PasteGuard;
    guard->setParent(qApp);
    qApp->installEventFilter(guard);
}

} // namespace tarlo
