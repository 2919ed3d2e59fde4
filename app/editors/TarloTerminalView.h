#pragma once
// A terminal: libvterm keeps the screen, a pseudo-terminal runs the program, and this widget
// paints the cells (wide characters in two, combining marks with their base, xterm's 256 colours),
// keeps the scrollback (Shift+PgUp/PgDn), selects (a drag, a word on a double click, a line on a
// triple click; Ctrl+Shift+C/V copy and paste, the selection is also PRIMARY, pasted by a middle
// click or Shift+Insert), takes input-method text and turns the wheel into history scrolling, or,
// for a full-screen program, into wheel reports or cursor keys. Clicks and drags are reported to a
// program that tracks the mouse (Shift keeps them for the selection), and the keyboard coming and
// going to one that asked for focus reports. Every key reaches the program, encoded as xterm does
// by default, except Ctrl+`, the window's key to hide the terminal: no window shortcut takes one
// first. A view that had the keyboard when its host went away takes it again once it is shown in a
// new host. Bytes for the program wait in a queue until the terminal takes them, so no paste can
// stall the app; pasted text has its control characters made harmless.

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
    // Bytes for the program; onSend sees them first. They are queued and written as the terminal
    // takes them.
    void send(const QByteArray& bytes);
    std::function<void(const QByteArray&)> onSend;
    // Bytes sent but not yet taken by the terminal.
    qsizetype queuedBytes() const { return outgoing_.size() - outgoingAt_; }

    // The pasteboard: the selected text (lines without trailing blanks, a line the terminal
    // wrapped joined with the next), and the clipboard's text typed in as one paste.
    bool hasSelection() const;
    QString selectedText() const;
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    // Types the text in as a paste: bracketed when the program asked, its control characters made
    // harmless.
    void pasteText(const QString& text);
    // The bytes a paste of the text sends between the brackets: line breaks become CR, and every
    // other control character (ESC, C0 but tab, DEL, C1) a space, as xterm does, so a pasted text
    // can neither end the bracketing nor act as a key.
    static QByteArray pastedBytes(const QString& text);
    // The PRIMARY selection (or, where the platform has none, the last text selected in a terminal).
    static QString primaryText();

    // After the program ended by itself, the line shown below its last screen.
    void setEndNotice(const QString& notice) { endNotice_ = notice; }
    bool ended() const { return ended_; }

    // The colour of an indexed colour: the theme's 16, then xterm's 6x6x6 cube and grey ramp.
    QColor indexedColor(int index) const;
    static QColor xtermColor(int index);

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
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    struct Cell {
        // The character and its combining marks; none for the second half of a wide character.
        std::array<char32_t, 6> chars{};
        QRgb fg = 0, bg = 0;
        bool defaultFg = true, defaultBg = true;
        bool bold = false, italic = false, underline = false, reverse = false, strike = false, dim = false;
        uint8_t width = 1; // 2 for a wide character, 0 for its second half
        QString text() const;
    };
    using Line = std::vector<Cell>;
    enum class Unit { cell, word, line };
    friend struct TerminalCallbacks;
    Cell cellFrom(const void* vtermCell) const;
    Line screenLine(int row) const;
    const Line* shownLine(int row, Line& scratch) const;
    const Line& lineAt(int line, Line& scratch) const; // of history and screen together
    int lineCount() const { return int(history_.size()) + rows_; }
    bool lineWrapped(int line) const;
    void readChild();
    void flushOutgoing();
    void feedPiece(const char* bytes, size_t length, bool text);
    void noteDamage(int startRow, int endRow, int startCol, int endCol);
    void noteMove(int destRow, int srcRow, int rowCount, bool fullWidth);
    void showEnded(int status);
    void scheduleRepaint();
    void resizeTerminal();
    void sendWheel(int lines, QPointF at, Qt::KeyboardModifiers mods);
    QPoint cellAt(QPointF point) const;
    bool reportsMouse(Qt::KeyboardModifiers mods) const;
    bool reportMouse(QMouseEvent* event, bool pressed);
    // The start and end (exclusive) of the unit at a point (column, line).
    std::pair<QPoint, QPoint> unitAt(QPoint at, Unit unit) const;
    void selectUnit(QPoint at, Unit unit);
    void selectUnits(QPoint to);
    QPoint lineCellAt(QPointF point) const; // column, and line of history and screen
    void publishSelection();
    void pastePrimary();
    void reap(bool wait);

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 24, cols_ = 80;
    QSizeF cell_{8, 16};
    QFont font_;
    Colors colors_;
    std::deque<Line> history_;
    std::deque<bool> historyWrapped_;          // beside history_: the line was wrapped onto the next
    std::vector<bool> wrapped_, otherWrapped_; // the shown screen's rows, and the other screen's
    int pushedRows_ = 0;                       // rows pushed into the history since the last move
    int poppedRows_ = 0;                       // rows taken back from it while resizing
    bool feedingText_ = false;                 // printable text is being fed, not a control
    std::optional<int> lastGlyphRow_;          // where the last glyph of unbroken text went
    int lastGlyphEnd_ = 0;
    // The scanner that splits output into text and controls (a wrap is told from a line break by
    // there being no control between two glyphs); controls that leave the cursor be (SGR, strings,
    // character sets) do not break the text.
    enum class Scan { ground, escape, escapeIntermediate, csi, string, stringEscape };
    Scan scan_ = Scan::ground;
    QByteArray sequence_; // a control sequence being read, fed once complete
    int scrollBack_ = 0;
    bool altScreen_ = false;
    int mouseMode_ = 0;
    bool x10Mouse_ = false; // X10 compatibility mode (9): presses only
    bool cursorVisible_ = true;
    QPoint cursor_;
    double pendingPixels_ = 0;
    int pendingEighths_ = 0;                      // wheel angle in 120ths of a notch, not yet a whole notch
    std::optional<QPoint> selectFrom_, selectTo_; // in (column, line of history+screen)
    std::pair<QPoint, QPoint> anchor_;            // the unit first selected, kept while dragging
    Unit unit_ = Unit::cell;
    qint64 lastDoubleClick_ = -1;
    QPoint lastDoubleClickAt_;
    Qt::MouseButtons reported_; // buttons whose press the program was told of
    QString preedit_;
    bool keepsFocus_ = false; // had the keyboard when it was last hidden
    bool startPending_ = false;
    QByteArray pendingInput_; // sent while the start was pending
    int masterFd_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    QByteArray outgoing_;
    qsizetype outgoingAt_ = 0;
    bool hungUp_ = false, ended_ = false;
    QString endNotice_;
    QTimer repaint_;
    QTimer regrid_;
    QTimer reaper_;
    int reapTicks_ = 0;
    bool dirty_ = false;
    int paints_ = 0;
};

} // namespace tarlo
