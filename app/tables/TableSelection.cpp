/*
 * Maps points to table cells and back, and keeps the selected cells in step with what is
 * displayed. Cells are named by source row and column; their place on screen is their position in
 * the rows and visibleColumns lists, so sorting or hiding changes the lists and not the names. The
 * coordinator holds a single selection with the ID of the table that owns it, so selecting in one
 * table takes the selection from another.
 */
#include "app/tables/TableSelection.h"

#include <algorithm>
#include <limits>

namespace tarlo {

namespace {

template <typename T> std::optional<size_t> indexOf(const std::vector<T>& list, T value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return std::nullopt;
    return static_cast<size_t>(it - list.begin());
}

bool validWidth(const std::vector<double>& widths, int64_t column) {
    return column >= 0 && static_cast<size_t>(column) < widths.size();
}

} // namespace

std::optional<size_t> MarkdownTableGeometry::rowPosition(int64_t sourceRow) const {
    return indexOf(rows, sourceRow);
}

std::optional<size_t> MarkdownTableGeometry::columnPosition(int64_t column) const {
    return indexOf(visibleColumns, column);
}

std::optional<TableCellTarget> MarkdownTableGeometry::cell(QPointF at, QRectF bounds) const {
    // The right and bottom edges are outside. The test for y below 0 matters when bounds starts
    // above the first row, since converting a negative quotient to size_t is undefined.
    if (at.x() < bounds.left() || at.x() >= bounds.right() || at.y() < bounds.top() ||
        at.y() >= bounds.bottom() || rowHeight <= 0 || at.y() < 0)
        return std::nullopt;
    // With a row height of 20, y = 45 gives position 2, the third displayed row.
    auto row = static_cast<size_t>(at.y() / rowHeight);
    if (row >= rows.size()) return std::nullopt;
    double edge = 0;
    for (int64_t c : visibleColumns) {
        if (!validWidth(columnWidths, c) || columnWidths[size_t(c)] <= 0) continue;
        double w = columnWidths[size_t(c)];
        // A shared edge belongs to the column on its right: with widths 50 and 80, x = 50 hits the
        // second.
        if (at.x() >= edge && at.x() < edge + w) return TableCellTarget{rows[row], c};
        edge += w;
    }
    return std::nullopt;
}

std::optional<QRectF> MarkdownTableGeometry::cellFrame(TableCellTarget target) const {
    auto i = rowPosition(target.sourceRow);
    auto j = columnPosition(target.column);
    if (!i || !j || !validWidth(columnWidths, target.column)) return std::nullopt;
    double x = 0;
    // Widths are stored by source column, and hidden ones add nothing: with widths 50, 30, 80 and
    // column 1 hidden, column 2 starts at x = 50.
    for (size_t k = 0; k < *j; ++k)
        if (validWidth(columnWidths, visibleColumns[k])) x += columnWidths[size_t(visibleColumns[k])];
    return QRectF(x, double(*i) * rowHeight, columnWidths[size_t(target.column)], rowHeight);
}

std::vector<TableCellTarget> sortedInDisplayOrder(std::vector<TableCellTarget> targets,
                                                  const std::vector<int64_t>& rows,
                                                  const std::vector<int64_t>& visibleColumns) {
    auto position = [](const auto& list, int64_t v) {
        // Cells not on display get the largest position and so sort last.
        return indexOf(list, v).value_or(std::numeric_limits<size_t>::max());
    };
    std::stable_sort(targets.begin(), targets.end(), [&](TableCellTarget a, TableCellTarget b) {
        size_t ra = position(rows, a.sourceRow), rb = position(rows, b.sourceRow);
        if (ra != rb) return ra < rb;
        return position(visibleColumns, a.column) < position(visibleColumns, b.column);
    });
    return targets;
}

std::set<TableCellTarget> MarkdownTableSelection::rectangle(TableCellTarget from, TableCellTarget to,
                                                            const std::vector<int64_t>& rows,
                                                            const std::vector<int64_t>& visibleColumns) {
    // The corners may come in either order, and the span follows display positions: with rows
    // shown as 4, 1, 3, going from row 3 to row 4 takes in row 1. A corner that is not displayed
    // gives an empty set.
    auto i = indexOf(rows, from.sourceRow), j = indexOf(rows, to.sourceRow);
    auto k = indexOf(visibleColumns, from.column), l = indexOf(visibleColumns, to.column);
    std::set<TableCellTarget> cells;
    if (!i || !j || !k || !l) return cells;
    for (size_t m = std::min(*i, *j); m <= std::max(*i, *j); ++m)
        for (size_t n = std::min(*k, *l); n <= std::max(*k, *l); ++n)
            cells.insert({rows[m], visibleColumns[n]});
    return cells;
}

std::optional<TableCellTarget>
MarkdownTableSelection::first(const std::vector<int64_t>& rows,
                              const std::vector<int64_t>& visibleColumns) const {
    if (cells.empty()) return std::nullopt;
    return sortedInDisplayOrder({cells.begin(), cells.end()}, rows, visibleColumns).front();
}

void MarkdownTableSelection::prune(const std::vector<int64_t>& rows,
                                   const std::vector<int64_t>& visibleColumns) {
    std::erase_if(cells, [&](TableCellTarget t) {
        return !indexOf(rows, t.sourceRow) || !indexOf(visibleColumns, t.column);
    });
    // The active cell is settled first because the anchor falls back to it. With no cells left,
    // both end up empty.
    if (!activeCell || !cells.count(*activeCell)) activeCell = first(rows, visibleColumns);
    if (!anchorCell || !cells.count(*anchorCell)) anchorCell = activeCell;
}

MarkdownTableSelection MarkdownTableSelectionCoordinator::selection(const QUuid& table) const {
    if (activeTableID_ && *activeTableID_ == table) return selection_;
    return {};
}

void MarkdownTableSelectionCoordinator::setSelection(const MarkdownTableSelection& selection,
                                                     const QUuid& table) {
    if (!selection.cells.empty()) {
        // Setting the same selection again emits nothing.
        if (activeTableID_ == table && selection_ == selection) return;
        activeTableID_ = table;
        selection_ = selection;
        emit changed();
        return;
    }
    // A table that does not own the selection may report an empty one without clearing the
    // owner's.
    if (activeTableID_ != table) return;
    activeTableID_.reset();
    selection_ = {};
    emit changed();
}

} // namespace tarlo
