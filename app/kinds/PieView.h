#pragma once
// A pie diagram as a card: sectors from 12 o'clock clockwise in palette colours, a legend of
// slice names beside it.

#include "app/diagram/KindEnv.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

void drawPieView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
