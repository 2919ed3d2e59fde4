#pragma once
// A sankey diagram: bands as wide as their flows between the nodes' bars, names and values
// beside the bars; "No flows" when no row was read.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

void drawSankeyView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
