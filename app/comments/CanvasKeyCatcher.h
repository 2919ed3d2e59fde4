#pragma once
// Single-key shortcuts of a document view that must never fire while text is being typed: an
// application-wide filter of key presses that offers a press to the handler only when it is meant
// for the view's own window and no editable text, terminal or input method has the focus there.
// A press the handler takes is swallowed.

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace tarlo {

class CanvasKeyCatcher : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<bool(QKeyEvent*)>;

    // Installs the filter on the application; it follows whatever window `view` is in.
    CanvasKeyCatcher(QWidget* view, Handler handler);
    ~CanvasKeyCatcher() override;

    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Whether a focused widget takes typed keys itself (editable text, a list's type-ahead, a
    // terminal, an input method).
    static bool takesTypedKeys(const QWidget* focus);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> view_;
    Handler handler_;
};

// The document view's handler: "c" (Shift too, not with Ctrl, Alt or Meta) toggles comment
// mode; Escape leaves it while it is on.
bool handleCommentKey(const QKeyEvent& key, bool commentMode, const std::function<void()>& toggle,
                      const std::function<void()>& leave);

} // namespace tarlo
