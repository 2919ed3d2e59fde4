#pragma once
// A table diagram as a read-only card: header, striped rows with tinted and aligned cells,
// grid lines, background, border; "Empty table" or "No matching rows" when there is nothing.

#include "app/diagram/KindEnv.h"
#include "app/tables/TableRows.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class QPainter;
class QPainterPath;
class QColor;
class QPointF;
class QRectF;

namespace tarlo {

struct Appearance;

// What an interactive card shows differently from the laid-out table; never written anywhere.
struct TableViewState {
    TableRowQuery query;
    std::set<size_t> hiddenColumns;
    std::optional<std::vector<double>> liveWidths; // during and after a resize drag
    bool liveCheckboxes = false;                   // task boxes are drawn over the card instead
    bool ghostRow = false;                         // the "Add row" strip under the rows
};

// Source columns shown, ascending; hidden indices past the column count are skipped.
std::vector<int64_t> visibleColumns(const LaidOutTable& table, const TableViewState& state);
// The live widths when they fit the columns, else the laid-out ones.
std::vector<double> effectiveWidths(const LaidOutTable& table, const TableViewState& state);
// Rows drawn below the header, the ghost row included; at least one (for "No matching rows")
// unless the table has no rows at all, which shows its header alone.
size_t drawnRowCount(size_t shownRows, size_t tableRows, const TableViewState& state);

void drawTableView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env,
                   const TableViewState& state = {});

// The ghost row's "+ Add row" label: its right edge from the strip's left, and whether the whole
// label fits a grid of that width (when it does not, only the plus is drawn, never a cut word).
double ghostLabelRight();
bool ghostLabelFits(double gridWidth);
// The ghost row strip at its place (it slides, so the interactive layer draws it live): its
// fill, then the label in the first visible column, spilling into the next ones when that
// column is narrow. hover runs from 0 to 1.
void drawGhostRow(QPainter& painter, const QRectF& strip, const QPainterPath& cardShape, double hover,
                  const Appearance& a);

// The header's sort chevron and filter mark (8 units), and the grip of the corner handle.
void drawSortChevron(QPainter& painter, QPointF center, bool ascending, const QColor& color);
void drawFilterMark(QPainter& painter, QPointF center, const QColor& color);

} // namespace tarlo
