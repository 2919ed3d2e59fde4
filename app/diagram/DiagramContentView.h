#pragma once
// The drawing of one laid-out diagram at its natural size, origin at the top-left corner:
// the graph surface's draw passes, the diff view, or the unsupported-diagram card.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

// Whether this build draws diagrams of kind (others belong to views not built here).
bool canDrawDiagramKind(DiagramKind kind);

// Paints laid with painter, whose transform maps diagram points to the device.
void drawDiagram(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme,
                 const Appearance& appearance);

} // namespace tarlo
