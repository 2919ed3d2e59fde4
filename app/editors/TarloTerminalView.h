#pragma once
// A terminal: libvterm keeps the screen, a pseudo-terminal runs the program, and this widget
// paints the cells, keeps the scrollback, selects (Ctrl+Shift+C/V copy and paste, bracketed when
// the program asks), takes input-method text and turns the wheel into history scrolling, or, for
// a full-screen program, into wheel reports or cursor keys. Every key reaches the program, encoded
// as xterm does by default, except Ctrl+`, the window's key to hide the terminal: no window
// shortcut takes one first. A view that had the keyboard when its host went away takes it again
// once it is shown in a new host.

#include "app/theme/ColorScheme.h"

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <sys/types.h>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;
class QSocketNotifier;

namespace tarlo {

// How a child is started: program, arguments after argument zero, environment, folder.
struct TerminalLaunch {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string directory;
};

class TarloTerminalView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int historyLimit = 10000;

    explicit TarloTerminalView(QWidget* parent = nullptr);
    ~TarloTerminalView() override;

    // Starts the child on a new pseudo-terminal sized to the view; a view runs one child at most.
    bool start(const TerminalLaunch& launch);
    // Starts it on the next turn of the event loop, once whoever shows the view has sized it;
    // bytes sent before then wait for the child.
    void startSoon(const TerminalLaunch& launch);
    // Stops reading, hangs up the terminal, signals the child's process group and reaps it.
    void terminate();
    pid_t childPid() const { return pid_; }
    // Whether the child has been waited for (it ended, or was ended).
    bool childReaped() const { return reaped_; }

    // Gives the view the keyboard now, or as soon as it is shown.
    void takeKeyboard();
    // Hidden for good by its owner: it no longer takes the keyboard back when shown again.
    void forgetKeyboard() { keepsFocus_ = false; }
    // Whether the view has the keyboard, or takes it back once shown again.
    bool holdsKeyboard() const { return keepsFocus_ || hasFocus(); }
    // Ctrl+`: the one key the window keeps while the terminal has the keyboard.
    static bool isHideKey(const QKeyEvent& key);

    // Output of the program, as if read from the terminal (the reader calls this too).
    void feed(const QByteArray& bytes);
    // Bytes for the program; onSend sees them first.
    void send(const QByteArray& bytes);
    std::function<void(const QByteArray&)> onSend;

    // The pasteboard: the selected text (lines without trailing blanks), and the clipboard's
    // text typed in as one paste.
    bool hasSelection() const;
    QString selectedText() const;
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();

    int rows() const { return rows_; }
    int columns() const { return cols_; }
    QSizeF cellSize() const { return cell_; }
    bool alternateScreen() const { return altScreen_; }
    bool mouseTracking() const { return mouseMode_ != 0; }
    // Lines held above the screen, and how far the view is scrolled back into them.
    int historySize() const { return int(history_.size()); }
    int scrolledBack() const { return scrollBack_; }
    void scrollBackBy(int lines);
    // The text of a shown row (0 is the top of the view).
    QString rowText(int row) const;
    QString screenText() const;
    // Paints at most once per frame; the number of paints so far.
    int paintCount() const { return paints_; }

    void setTerminalFont(const QFont& font);
    struct Colors {
        QColor foreground, background, caret, caretText, selection;
        std::array<QColor, 16> palette;
    };
    void setColors(const Colors& colors);

    // A wheel event's lines: positive is up.
    int wheelLines(const QWheelEvent& event);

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
    bool focusNextPrevChild(bool) override { return false; }

  private:
    struct Cell {
        char32_t ch = U' ';
        QColor fg, bg;
        bool bold = false, italic = false, underline = false, reverse = false, wide = false;
    };
    using Line = std::vector<Cell>;
    friend struct TerminalCallbacks;
    Cell cellFrom(const void* vtermCell) const;
    Line screenLine(int row) const;
    const Line* shownLine(int row, Line& scratch) const;
    void readChild();
    void scheduleRepaint();
    void resizeTerminal();
    void sendWheel(int lines, QPointF at, Qt::KeyboardModifiers mods);
    QPoint cellAt(QPointF point) const;
    void reap(bool wait);

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 24, cols_ = 80;
    QSizeF cell_{8, 16};
    QFont font_;
    Colors colors_;
    std::deque<Line> history_;
    int scrollBack_ = 0;
    bool altScreen_ = false;
    int mouseMode_ = 0;
    bool cursorVisible_ = true;
    QPoint cursor_;
    double pendingPixels_ = 0;
    int pendingEighths_ = 0;                      // wheel angle in 120ths of a notch, not yet a whole notch
    std::optional<QPoint> selectFrom_, selectTo_; // in (column, line of history+screen)
    QString preedit_;
    bool keepsFocus_ = false; // had the keyboard when it was last hidden
    bool startPending_ = false;
    QByteArray pendingInput_; // sent while the start was pending
    int masterFd_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    QSocketNotifier* reader_ = nullptr;
    QTimer repaint_;
    QTimer regrid_;
    QTimer reaper_;
    int reapTicks_ = 0;
    bool dirty_ = false;
    int paints_ = 0;
};

} // namespace tarlo
