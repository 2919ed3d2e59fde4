#pragma once
// A table diagram as a read-only card: header, striped rows with tinted and aligned cells,
// grid lines, background, border; "Empty table" or "No matching rows" when there is nothing.

#include "app/diagram/KindEnv.h"
#include "app/tables/TableRows.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

void drawTableView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env,
                   const TableRowQuery& query = {});

} // namespace tarlo
