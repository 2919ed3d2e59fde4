#include "app/editors/TerminalSelection.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace tarlo {

void TerminalSelection::begin(TerminalPoint at, Unit unit, const TerminalScreen& screen) {
    unit_ = unit;
    active_ = true;
    anchor_ = unit == Unit::cell ? std::pair(at, at) : unitAt(at, unit, screen);
    from_ = anchor_.first;
    to_ = unit == Unit::cell ? anchor_.first : anchor_.second;
}

void TerminalSelection::extend(TerminalPoint to, const TerminalScreen& screen) {
    if (!active_) return;
    if (unit_ == Unit::cell) {
        const TerminalPoint from = anchor_.first;
        const bool back = to < from;
        from_ = back ? to : from;
        to_ = back ? TerminalPoint{from.line, from.column + 1} : TerminalPoint{to.line, to.column + 1};
        return;
    }
    std::pair<TerminalPoint, TerminalPoint> here = unitAt(to, unit_, screen);
    from_ = std::min(here.first, anchor_.first);
    to_ = std::max(here.second, anchor_.second);
}

void TerminalSelection::textChanged(int64_t from, int64_t to) {
    if (isEmpty()) return;
    // The last line counts only when the selection reaches into it.
    const int64_t last = to_.column > 0 ? to_.line : to_.line - 1;
    if (from <= last && to > from_.line) clear();
}

// Words are runs of letters, digits and underscores, as xterm's default classes have them; any
// other character is a word of its own, and so is a run of blanks.
std::pair<TerminalPoint, TerminalPoint> TerminalSelection::unitAt(TerminalPoint at, Unit unit,
                                                                  const TerminalScreen& screen) {
    const int64_t line = std::clamp(at.line, screen.firstLine(), screen.endLine() - 1);
    if (unit == Unit::line) {
        // The whole line, with the rows the terminal wrapped it onto.
        int64_t first = line, last = line;
        while (first > screen.firstLine() && screen.wrapped(first - 1)) --first;
        while (last < screen.endLine() - 1 && screen.wrapped(last)) ++last;
        return {{first, 0}, {last, screen.columns()}};
    }
    TerminalScreen::Line scratch;
    const std::vector<TerminalScreen::Cell>& cells = screen.line(line, scratch).cells;
    const int n = int(cells.size());
    if (at.column >= n) {
        // Past the end of the line's cells: the blanks there, as one word.
        const int start = std::min(n, at.column);
        return {{line, start}, {line, std::max(screen.columns(), start + 1)}};
    }
    int col = std::max(at.column, 0);
    while (col > 0 && cells[size_t(col)].width == 0) --col;
    auto kind = [&](int c) {
        while (c > 0 && cells[size_t(c)].width == 0) --c;
        char32_t ch = cells[size_t(c)].chars[0];
        if (ch == 0 || ch == U' ') return 0;
        if (ch == U'_' || QChar::isLetterOrNumber(ch)) return 1;
        return 2 + int(ch);
    };
    const int k = kind(col);
    if (k >= 2) return {{line, col}, {line, col + std::max<int>(cells[size_t(col)].width, 1)}};
    int from = col, to = col + 1;
    while (from > 0 && kind(from - 1) == k) --from;
    while (to < n && kind(to) == k) ++to;
    if (k == 0 && to == n) to = std::max(to, screen.columns());
    while (from > 0 && cells[size_t(from)].width == 0) --from;
    return {{line, from}, {line, to}};
}

QString TerminalSelection::text(const TerminalScreen& screen) const {
    if (isEmpty()) return {};
    QString out;
    for (int64_t l = std::max(from_.line, screen.firstLine()); l <= to_.line && l < screen.endLine(); ++l) {
        TerminalScreen::Line scratch;
        const TerminalScreen::Line& line = screen.line(l, scratch);
        const std::vector<TerminalScreen::Cell>& cells = line.cells;
        int from = l == from_.line ? from_.column : 0;
        int to = l == to_.line ? to_.column : int(cells.size());
        // A line the terminal wrapped goes on in the next one; the end of any other is trimmed.
        const bool joined = line.wrapped && l < to_.line;
        // A wide character that did not fit at the end of the row left the last cell unwritten.
        int end = std::min(to, int(cells.size()));
        if (joined)
            while (end > 0 && cells[size_t(end - 1)].blank()) --end;
        // Begun on the second half of a wide character, the selection takes the character whole.
        while (from > 0 && from < int(cells.size()) && cells[size_t(from)].width == 0) --from;
        QString text;
        for (int c = std::max(from, 0); c < end; ++c) {
            const TerminalScreen::Cell& cell = cells[size_t(c)];
            if (cell.width == 0) continue; // the second half of a wide character
            text += cell.chars[0] ? cell.text() : QStringLiteral(" ");
        }
        if (!joined)
            while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        out += text;
        if (l < to_.line && !joined) out += QLatin1Char('\n');
    }
    return out;
}

namespace {
QString& lastSelected() {
    static QString text; // where the platform has no PRIMARY selection
    return text;
}
} // namespace

void TerminalSelection::publish(const QString& text) {
    lastSelected() = text;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

QString TerminalSelection::primary() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : lastSelected();
}

} // namespace tarlo
