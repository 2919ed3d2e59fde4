#pragma once
// Cell selection of a table grid: cells named by source row and column, so a sort keeps them;
// rectangles and order follow the drawn grid. One coordinator per page holds the selection of
// the single table that is active there.

#include <QObject>
#include <QRectF>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace tarlo {

struct TableCellTarget {
    int64_t sourceRow = 0;
    int64_t column = 0;
    auto operator<=>(const TableCellTarget&) const = default;
};

// The drawn grid: source rows top to bottom, visible source columns left to right, widths by
// source column (hidden ones keep theirs), one row height. Origin: the first data row's top left.
struct MarkdownTableGeometry {
    std::vector<int64_t> rows;
    std::vector<int64_t> visibleColumns;
    std::vector<double> columnWidths;
    double rowHeight = 0;

    std::optional<TableCellTarget> cell(QPointF at, QRectF bounds) const;
    std::optional<QRectF> cellFrame(TableCellTarget target) const;
    std::optional<size_t> rowPosition(int64_t sourceRow) const;
    std::optional<size_t> columnPosition(int64_t column) const;
    bool displays(TableCellTarget target) const {
        return rowPosition(target.sourceRow) && columnPosition(target.column);
    }
};

// Stable, by drawn row then drawn column; a row or column not drawn sorts after every drawn one.
std::vector<TableCellTarget> sortedInDisplayOrder(std::vector<TableCellTarget> targets,
                                                  const std::vector<int64_t>& rows,
                                                  const std::vector<int64_t>& visibleColumns);

struct MarkdownTableSelection {
    std::set<TableCellTarget> cells;
    std::optional<TableCellTarget> activeCell;
    std::optional<TableCellTarget> anchorCell;
    bool operator==(const MarkdownTableSelection&) const = default;

    // The drawn cells between two corners, both included; empty when either is not drawn.
    static std::set<TableCellTarget> rectangle(TableCellTarget from, TableCellTarget to,
                                               const std::vector<int64_t>& rows,
                                               const std::vector<int64_t>& visibleColumns);
    // Keeps the drawn cells; a lost active cell becomes the first kept one, a lost anchor the active.
    void prune(const std::vector<int64_t>& rows, const std::vector<int64_t>& visibleColumns);
    // The first of the cells in drawn order.
    std::optional<TableCellTarget> first(const std::vector<int64_t>& rows,
                                         const std::vector<int64_t>& visibleColumns) const;
};

// The one selection of a page: the table that holds it and its cells. Signals only on change.
class MarkdownTableSelectionCoordinator final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    const std::optional<QUuid>& activeTableID() const { return activeTableID_; }
    const MarkdownTableSelection& selection() const { return selection_; }
    MarkdownTableSelection selection(const QUuid& table) const;
    // A non-empty selection makes its table the active one; an empty one clears only the active
    // table's.
    void setSelection(const MarkdownTableSelection& selection, const QUuid& table);

  signals:
    void changed();

  private:
    std::optional<QUuid> activeTableID_;
    MarkdownTableSelection selection_;
};

} // namespace tarlo
