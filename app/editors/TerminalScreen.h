#pragma once
// The terminal's state: libvterm's screen, the history above it with the marks of lines the
// terminal wrapped, and the modes that change what keys and clicks send. Output goes in whole
// or split anywhere; the screen tells what it drew over, so a selection can let go of text that
// is no longer there. Lines are numbered from the first one ever written, so a number names the
// same line while the history grows, drops its oldest lines or is cleared.

#include "app/editors/TerminalInput.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tarlo {

class TerminalScreen {
  public:
    static constexpr int historyLimit = 10000;

    struct Cell {
        // The character and its combining marks; none for the second half of a wide character.
        std::array<char32_t, 6> chars{};
        QRgb fg = 0, bg = 0;
        bool defaultFg = true, defaultBg = true;
        bool bold = false, italic = false, underline = false, reverse = false, strike = false, dim = false;
        bool concealed = false;
        uint8_t width = 1; // 2 for a wide character, 0 for its second half
        QString text() const;
        // Nothing written and nothing drawn.
        bool blank() const {
            return !chars[0] && width == 1 && defaultBg && !reverse && !underline && !strike;
        }
    };
    // A line of cells (a history line ends at its last cell that is not blank), and whether the
    // terminal wrapped it onto the next.
    struct Line {
        std::vector<Cell> cells;
        bool wrapped = false;
    };

    TerminalScreen(int rows, int columns);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Output of the program.
    void feed(const char* bytes, size_t length);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }
    // Rows that leave the screen as it narrows go into the history, and come back as it grows.
    void resize(int rows, int columns);
    void setColors(const QColor& foreground, const QColor& background, const std::array<QColor, 16>& palette);
    QColor indexedColor(int index) const;
    static QColor xtermColor(int index);

    int rows() const { return rows_; }
    int columns() const { return cols_; }
    const TerminalModes& modes() const { return modes_; }
    bool alternateScreen() const { return altScreen_; }
    bool cursorVisible() const { return cursorVisible_; }
    QPoint cursor() const { return cursor_; }

    // The oldest line of the history, the top row of the screen, and the line after the last.
    int64_t firstLine() const { return top_ - int64_t(historyCount_); }
    int64_t screenTop() const { return top_; }
    int64_t endLine() const { return top_ + rows_; }
    int historySize() const { return int(historyCount_); }
    // A line of history or screen; scratch holds a screen row.
    const Line& line(int64_t number, Line& scratch) const;
    bool wrapped(int64_t number) const;

    // Answers to the program's queries (cursor position, device attributes), for the program.
    std::function<void(const QByteArray&)> onAnswer;
    // Lines whose text changed where it stands (written over, erased, moved onto), [from, to).
    std::function<void(int64_t from, int64_t to)> onChanged;
    // The switch between the normal and the alternate screen.
    std::function<void()> onScreenSwitch;
    // The rows [first, last) drawn anew since the last call; empty when none were.
    std::pair<int, int> takeDamage() {
        return std::exchange(damaged_, std::pair(std::numeric_limits<int>::max(), 0));
    }

  private:
    friend struct ScreenCallbacks;
    Cell cellFrom(const void* vtermCell) const;
    void feedPiece(const char* bytes, size_t length, bool text);
    void endSequence();
    void controlSequence();
    void noteDamage(int startRow, int endRow, int startCol, int endCol);
    void noteMove(int destRow, int srcRow, int rowCount, bool fullWidth);
    void pushLine(int cols, const void* cells);
    bool popLine(int cols, void* cells);
    void clearHistory();
    void damage(int from, int to) {
        damaged_ = {std::min(damaged_.first, std::max(from, 0)),
                    std::max(damaged_.second, std::min(to, rows_))};
    }
    void changed(int64_t from, int64_t to) {
        if (onChanged && from < to) onChanged(from, to);
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_, cols_;
    QColor foreground_{0x26, 0x26, 0x26}, background_{Qt::white};
    std::array<QColor, 16> palette_{};
    TerminalModes modes_;
    // The history, a ring whose slots are written over in place once full.
    std::vector<Line> history_;
    size_t historyHead_ = 0, historyCount_ = 0;
    int64_t top_ = 0;                          // the number of the screen's top row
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
    bool altScreen_ = false;
    bool cursorVisible_ = true;
    QPoint cursor_;
    std::pair<int, int> damaged_{0, rows_};
};

} // namespace tarlo
