#pragma once
// Gantt charts: one row per task on a day axis, section bands, dated ticks, excluded days and
// the line at today's date.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

// The gantt chart with today taken from the system clock. The measurer widens the title column
// to fit the titles and thins the ticks so their date labels do not run into each other.
LaidOutDiagram layoutGantt(const Diagram& diagram, const LayoutContext& context);
// The same with an explicit instant for today.
LaidOutDiagram layoutGantt(const Diagram& diagram, const LayoutContext& context, Date today);
// Geometry from day numbers and the configuration alone: the set title column, every tick.
LaidOutDiagram layoutGantt(const Diagram& diagram, const LayoutConfig& config, Date today);

} // namespace tarlo::DiagramLayout
