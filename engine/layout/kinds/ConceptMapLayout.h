#pragma once
// Concept maps: the concept tree laid out on rings around the root, each subtree in a wedge
// proportional to its leaves; unreached nodes on one outer ring.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

// The concept map, fitted to the canvas padding; deep trees are walked without recursion.
LaidOutDiagram layoutConceptMap(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
