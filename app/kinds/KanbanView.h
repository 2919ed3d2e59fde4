#pragma once
// A kanban board: its columns as washed panels titled at the top, its cards as boxes with their
// text, a stripe in their priority's colour, their ticket (a link where it leads somewhere) and
// their assignee; "No columns" when none was read.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

void drawKanbanView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
