#pragma once
// Table diagrams: column widths, row heights and the cells tinted by rules and overrides.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

#include <vector>

namespace tarlo::DiagramLayout {

// The table grid; 160 x 48 and no table for a table without columns.
LaidOutDiagram layoutTable(const Diagram& diagram, const LayoutContext& context);

// The tinted cells: the first matching rule per cell, row by row, then the overrides in order.
std::vector<TableCellHighlight> evaluateCellRules(const std::vector<TableCellRule>& rules,
                                                  const std::vector<TableCellOverride>& overrides,
                                                  const std::vector<TableColumn>& columns,
                                                  const std::vector<std::vector<std::string>>& rows);

} // namespace tarlo::DiagramLayout
