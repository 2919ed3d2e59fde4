#pragma once
// A treemap diagram: the treemap chart sized to the bounds, or "No values" when nothing tiles.

#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

void drawTreemapView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
