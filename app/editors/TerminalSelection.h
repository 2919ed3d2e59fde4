#pragma once
// The terminal's selection: cells from one to another, whole words (a double click) or whole
// lines (a triple click) as the pointer drags, held on the numbered lines of the screen so it
// follows its text into the history and lets go once that text is drawn over. Its text copies
// what was written (wide and combining characters whole, a wrapped line as one), and it is the
// PRIMARY selection.

#include "app/editors/TerminalScreen.h"

#include <QString>

#include <compare>
#include <cstdint>
#include <utility>

namespace tarlo {

// A cell: the line (as the screen numbers them) and the column.
struct TerminalPoint {
    int64_t line = 0;
    int column = 0;
    auto operator<=>(const TerminalPoint& o) const {
        if (auto c = line <=> o.line; c != 0) return c;
        return column <=> o.column;
    }
    bool operator==(const TerminalPoint&) const = default;
};

class TerminalSelection {
  public:
    enum class Unit { cell, word, line };

    // A press: a cell starts an empty selection, a word or a line selects it at once.
    void begin(TerminalPoint at, Unit unit, const TerminalScreen& screen);
    // A drag to the point: from the cell pressed to the one under the pointer, both included, or
    // from the first unit to the one under the pointer.
    void extend(TerminalPoint to, const TerminalScreen& screen);
    void clear() { from_ = to_ = {}, active_ = false; }
    bool isEmpty() const { return !active_ || from_ == to_; }
    Unit unit() const { return unit_; }
    bool contains(int64_t line, int column) const {
        return !isEmpty() && TerminalPoint{line, column} >= from_ && TerminalPoint{line, column} < to_;
    }
    // The lines [from, to) changed where they stand: a selection that covers any lets go.
    void textChanged(int64_t from, int64_t to);

    QString text(const TerminalScreen& screen) const;
    // The start and end (exclusive) of the unit at a point.
    static std::pair<TerminalPoint, TerminalPoint> unitAt(TerminalPoint at, Unit unit,
                                                          const TerminalScreen& screen);

    // The PRIMARY selection (or, where the platform has none, the last text selected in a terminal).
    static void publish(const QString& text);
    static QString primary();

  private:
    TerminalPoint from_, to_;
    std::pair<TerminalPoint, TerminalPoint> anchor_;
    Unit unit_ = Unit::cell;
    bool active_ = false;
};

} // namespace tarlo
