#pragma once
// Draws a terminal's rows: cells of one look next to each other as one run, wide characters over
// two cells, combining marks with their base, faint text halfway to the background, concealed
// text not at all, the selection, the caret and the input method's text being composed.

#include "app/editors/TerminalScreen.h"
#include "app/editors/TerminalSelection.h"

#include <QColor>
#include <QFont>
#include <QSizeF>

#include <array>
#include <cstdint>

class QPainter;

namespace tarlo {

struct TerminalColors {
    QColor foreground, background, caret, caretText, selection;
    std::array<QColor, 16> palette;
};

struct TerminalPaint {
    const TerminalScreen& screen;
    const TerminalSelection& selection;
    const TerminalColors& colors;
    QFont font;
    QSizeF cell;
    int64_t top = 0;               // the line shown in the first row
    int firstRow = 0, lastRow = 0; // the rows to draw, [first, last)
    bool caret = false;            // drawn at the cursor: a filled block with the keyboard, else a frame
    bool focused = false;
    QString preedit;
};

void paintTerminal(QPainter& p, const TerminalPaint& what);

} // namespace tarlo
