/*
 * Paints a range of rows cell by cell: the colours are settled, the background is filled, and the
 * character either joins a pending text run or is drawn in its own box. The cell loop and flushRun
 * share the run, its look and its start, so whatever breaks a run has to flush it first. The frame
 * caret and the composed text come after the rows and therefore lie on top of them. The painter's
 * font, pen and brush may be left changed.
 */
#include "app/editors/TerminalPainter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarlo {

void paintTerminal(QPainter& p, const TerminalPaint& what) {
    const TerminalColors& colors = what.colors;
    const QSizeF cell = what.cell;
    const QPoint cursor = what.screen.cursor();
    const QFontMetricsF metrics(what.font);
    // Centres the font's height in the cell: a cell 20 high with a font of height 16 and ascent 12
    // gives (20 - 16) / 2 + 12 = 14.
    const double baseline = (cell.height() - metrics.height()) / 2 + metrics.ascent();
    // Cells of one look next to each other are drawn as one run: a run of plain ASCII in the
    // monospaced font lands on the grid; anything else (wide, combining, other scripts that may
    // come from another font) is drawn in its own box.
    struct Look {
        // The final colour, after selection, reverse, dim and caret. The background is not part of
        // a look because it is filled per cell, so a run may cross a change of background.
        QColor fg;
        bool bold, italic, underline, strike;
        bool operator==(const Look&) const = default;
    };
    QString run;
    std::optional<Look> runLook;
    double runX = 0, runY = 0;
    auto fontFor = [&](const Look& look) {
        QFont f = what.font;
        if (look.bold) f.setBold(true);
        if (look.italic) f.setItalic(true);
        if (look.underline) f.setUnderline(true);
        if (look.strike) f.setStrikeOut(true);
        return f;
    };
    auto flushRun = [&] {
        // Spaces leave no mark unless a line runs under or through them, so such a run is dropped
        // without drawing.
        bool blank = std::all_of(run.begin(), run.end(), [](QChar ch) { return ch == QLatin1Char(' '); });
        if (runLook && !run.isEmpty() && (!blank || runLook->underline || runLook->strike)) {
            p.setFont(fontFor(*runLook));
            p.setPen(runLook->fg);
            p.drawText(QPointF(runX, runY + baseline), run);
        }
        run.clear();
        runLook.reset();
    };
    TerminalScreen::Line scratch;
    for (int r = std::max(what.firstRow, 0); r < std::min(what.lastRow, what.screen.rows()); ++r) {
        const int64_t line = what.top + r;
        const std::vector<TerminalScreen::Cell>& cells = what.screen.line(line, scratch).cells;
        const double y = r * cell.height();
        for (int c = 0; c < int(cells.size()); ++c) {
            const TerminalScreen::Cell& at = cells[size_t(c)];
            if (at.width == 0) continue; // drawn with the wide character before it
            QColor fg = at.defaultFg ? colors.foreground : QColor(at.fg);
            QColor bg = at.defaultBg ? colors.background : QColor(at.bg);
            // Selected reverse video (a program's own cursor) is drawn the other way round, so it
            // still shows; other selected cells take the selection's colour.
            const bool selected = what.selection.contains(line, c);
            if (at.reverse && !selected) std::swap(fg, bg);
            if (selected && !at.reverse) bg = colors.selection;
            // Mixed after reverse and selection, so the text fades towards the background it
            // really stands on; the caret comes later and is not dimmed.
            if (at.dim)
                fg = QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2,
                            (fg.blue() + bg.blue()) / 2);
            if (what.caret && what.focused && r == cursor.y() && c == cursor.x())
                bg = colors.caret, fg = colors.caretText;
            QRectF box(c * cell.width(), y, cell.width() * std::max<int>(at.width, 1), cell.height());
            // Cells in the default background are not filled, so that colour must already be on
            // the painter.
            if (bg != colors.background) p.fillRect(box, bg);
            Look look{fg, at.bold, at.italic, at.underline, at.strike};
            const char32_t ch = at.chars[0] && !at.concealed ? at.chars[0] : U' ';
            if (at.width == 1 && ch >= 0x20 && ch < 0x7F && !at.chars[1]) {
                // A run goes on only if this column directly follows it: begun at column 3 with 4
                // characters, it accepts column 7. Rounding absorbs the floating-point error of
                // the division.
                if (runLook != look || run.size() != c - int(std::lround(runX / cell.width()))) flushRun();
                if (!runLook) runLook = look, runX = box.x(), runY = y;
                run += QChar(char16_t(ch));
                continue;
            }
            flushRun();
            if (ch == U' ' && !at.underline && !at.strike) continue;
            p.setFont(fontFor(look));
            p.setPen(fg);
            p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter,
                       ch == U' ' ? QStringLiteral(" ") : at.text());
        }
        // A run holds a single y, so it must end with its row; without this the last row's pending
        // text would be lost.
        flushRun();
    }
    const QRectF caret(cursor.x() * cell.width(), cursor.y() * cell.height(), cell.width(), cell.height());
    if (what.caret && !what.focused) {
        p.setPen(colors.caret);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline extends past the rectangle's right and bottom edges, so shrinking by
        // 1 keeps the frame inside the cell.
        p.drawRect(caret.adjusted(0, 0, -1, -1));
    }
    if (!what.preedit.isEmpty()) {
        QRectF at(caret.topLeft(), QSizeF(cell.width() * what.preedit.size(), cell.height()));
        // Hides the cells already drawn here, which would otherwise show through the composed
        // text.
        p.fillRect(at, colors.background);
        p.setPen(colors.foreground);
        QFont f = what.font;
        f.setUnderline(true);
        p.setFont(f);
        p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, what.preedit);
    }
}

} // namespace tarlo
