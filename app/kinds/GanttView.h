#pragma once
// A gantt chart: shaded sections, date ticks, the label column, today, excluded days, one bar
// or milestone per task and the task titles.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

// The fill of a task bar by status.
QColor ganttBarColor(GanttTaskStatus status, const Appearance& appearance);

void drawGanttView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
