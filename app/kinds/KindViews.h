#pragma once
// The views of the kinds that are not node-and-edge graphs, chosen by the diagram's kind.

#include "app/kinds/KindEnv.h"
#include "engine/layout/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

// Draws laid when its kind has a kind view here; false (nothing drawn) otherwise.
bool drawKindView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
