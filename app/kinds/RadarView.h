#pragma once
// A radar chart: the graticule's rings (circles or polygons), a spoke per axis with its name,
// each curve a washed polygon in its palette colour, and the legend; "No axes" when none was
// read.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

void drawRadarView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
