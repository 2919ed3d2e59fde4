#pragma once
// A terminal: paints the screen of a TerminalScreen (wide characters in two, combining marks with
// their base, xterm's 256 colours) and routes what the user does. Keys, clicks, the wheel and
// pastes become bytes for the program by TerminalInput, in the modes the program chose; the
// history scrolls with Shift+PgUp/PgDn and the wheel, and holds its place while output arrives;
// TerminalSelection selects (a drag, a word on a double click, a line on a triple click; Ctrl+Shift
// +C/V copy and paste, the selection is also PRIMARY, pasted by a middle click or Shift+Insert).
// Every key reaches the program except Ctrl+`, the window's key to hide the terminal: no window
// shortcut takes one first while a program runs. A view that had the keyboard when its host went
// away takes it again once it is shown in a new host. TerminalProcess runs the program.

#include "app/editors/TerminalInput.h"
#include "app/editors/TerminalPainter.h"
#include "app/editors/TerminalProcess.h"
#include "app/editors/TerminalScreen.h"
#include "app/editors/TerminalSelection.h"
#include "app/theme/ColorScheme.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace tarlo {

class TarloTerminalView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int historyLimit = TerminalScreen::historyLimit;

    explicit TarloTerminalView(QWidget* parent = nullptr);
    ~TarloTerminalView() override;

    // Starts the child on a new pseudo-terminal sized to the view; a view runs one child at most.
    bool start(const TerminalLaunch& launch);
    // Starts it on the next turn of the event loop, once whoever shows the view has sized it;
    // bytes sent before then wait for the child.
    void startSoon(const TerminalLaunch& launch);
    void terminate();
    pid_t childPid() const { return process_.pid(); }
    // Whether the child has been waited for (it ended, or was ended).
    bool childReaped() const { return process_.reaped(); }
    std::optional<QString> runningProgram() const { return process_.runningProgram(); }

    // Gives the view the keyboard now, or as soon as it is shown.
    void takeKeyboard();
    // Hidden for good by its owner: it no longer takes the keyboard back when shown again.
    void forgetKeyboard() { keepsFocus_ = false; }
    // Whether the view has the keyboard, or takes it back once shown again.
    bool holdsKeyboard() const { return keepsFocus_ || hasFocus(); }
    // Ctrl+`: the one key the window keeps while the terminal has the keyboard.
    static bool isHideKey(const QKeyEvent& key) {
        return (key.modifiers() & Qt::ControlModifier) && key.key() == Qt::Key_QuoteLeft;
    }

    // Output of the program, as if read from the terminal.
    void feed(const QByteArray& bytes);
    // Bytes for the program; onSend sees them first.
    void send(const QByteArray& bytes);
    std::function<void(const QByteArray&)> onSend;
    qsizetype queuedBytes() const { return process_.queuedBytes(); }

    bool hasSelection() const { return !selection_.isEmpty(); }
    QString selectedText() const { return selection_.text(screen_); }
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    // Types the text in as a paste: bracketed when the program asked, its control characters made
    // harmless.
    void pasteText(const QString& text);
    static QByteArray pastedBytes(const QString& text) { return TerminalInput::pastedBytes(text); }
    static QString primaryText() { return TerminalSelection::primary(); }

    // After the program ended by itself, the line shown below its last screen.
    void setEndNotice(const QString& notice) { endNotice_ = notice; }
    bool ended() const { return ended_; }

    QColor indexedColor(int index) const { return screen_.indexedColor(index); }
    static QColor xtermColor(int index) { return TerminalScreen::xtermColor(index); }

    int rows() const { return screen_.rows(); }
    int columns() const { return screen_.columns(); }
    QSizeF cellSize() const { return cell_; }
    bool alternateScreen() const { return screen_.alternateScreen(); }
    bool mouseTracking() const { return screen_.modes().tracksMouse(); }
    // Lines held above the screen, and how far the view is scrolled back into them.
    int historySize() const { return screen_.historySize(); }
    int scrolledBack() const { return int(screen_.screenTop() - shownTop()); }
    void scrollBackBy(int lines);
    // The text of a shown row (0 is the top of the view).
    QString rowText(int row) const;
    QString screenText() const;
    int paintCount() const { return paints_; }
    // Output fed now would be painted before feed returns: no frame is under way and no paint waits.
    bool paintsAtOnce() const;

    void setTerminalFont(const QFont& font);
    using Colors = TerminalColors;
    void setColors(const Colors& colors);

    // A wheel event's lines: positive is up.
    int wheelLines(const QWheelEvent& event) {
        return wheel_.lines(event.pixelDelta(), event.angleDelta(), event.phase() == Qt::ScrollBegin,
                            cell_.height(), rows());
    }

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    int64_t shownTop() const;
    void scheduleRepaint();
    void resizeTerminal();
    void showEnded(int status);
    void sendWheel(int lines, QPointF at, Qt::KeyboardModifiers mods);
    QPoint cellAt(QPointF point) const;
    TerminalPoint pointAt(QPointF point) const;
    bool reportsMouse(Qt::KeyboardModifiers mods) const;
    bool reportMouse(QMouseEvent* event, bool pressed);
    void select(TerminalPoint at, TerminalSelection::Unit unit);
    void pastePrimary() { pasteText(primaryText()); }

    TerminalScreen screen_{24, 80};
    TerminalProcess process_;
    TerminalSelection selection_;
    QSizeF cell_{8, 16};
    QFont font_;
    Colors colors_{QColor(0x26, 0x26, 0x26), Qt::white, Qt::black, Qt::white, QColor(0xBA, 0xD6, 0xFC), {}};
    std::optional<int64_t> heldTop_; // the line shown at the top while scrolled back
    WheelSteps wheel_;
    qint64 lastDoubleClick_ = -1;
    TerminalPoint lastDoubleClickAt_;
    Qt::MouseButtons reported_; // buttons whose press the program was told of
    QString preedit_;
    bool keepsFocus_ = false; // had the keyboard when it was last hidden
    bool startPending_ = false;
    QByteArray pendingInput_; // sent while the start was pending
    bool ended_ = false;
    QString endNotice_;
    QTimer repaint_, regrid_;
    QElapsedTimer lastPaint_;
    QRegion pendingRows_; // changed since the last paint
    int paints_ = 0;
};

} // namespace tarlo
