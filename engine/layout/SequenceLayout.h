#pragma once
// Sequence diagrams: participant columns with lifelines, one row per message, notes stacked in
// lanes between rows, phase bands and fragment frames.

#include "engine/layout/LaidOutDiagram.h"
#include "engine/layout/LayoutConfig.h"
#include "engine/layout/TextMeasuring.h"

namespace tarlo::DiagramLayout {

// The sequence diagram, fitted to the canvas padding; never fails.
LaidOutDiagram layoutSequence(const Diagram& diagram, const LayoutConfig& config,
                              const TextMeasuring& measurer);

} // namespace tarlo::DiagramLayout
