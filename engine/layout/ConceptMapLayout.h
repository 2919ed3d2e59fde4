#pragma once
// Concept maps: the concept tree laid out on rings around the root, each subtree in a wedge
// proportional to its leaves; unreached nodes on one outer ring.

#include "engine/layout/LaidOutDiagram.h"
#include "engine/layout/LayoutConfig.h"
#include "engine/layout/TextMeasuring.h"

namespace tarlo::DiagramLayout {

// The concept map, fitted to the canvas padding; deep trees are walked without recursion.
LaidOutDiagram layoutConceptMap(const Diagram& diagram, const LayoutConfig& config,
                                const TextMeasuring& measurer);

} // namespace tarlo::DiagramLayout
