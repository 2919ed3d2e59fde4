#pragma once
// The drawing of one laid-out diagram at its natural size, origin at the top-left corner:
// the graph surface's draw passes, a kind view, the diff view, or the unsupported-diagram card.

#include "app/diagram/Appearance.h"
#include "app/kinds/KindEnv.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

// Paints laid with painter, whose transform maps diagram points to the device; settings are
// the stored ones the caller read (defaults when not given).
void drawDiagram(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme,
                 const Appearance& appearance, const KindSettings& settings = {});

} // namespace tarlo
