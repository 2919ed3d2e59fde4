#pragma once
// The architecture map whose edges name the sides they leave and enter by: every service takes a
// cell of a grid so that the named sides face each other (`a:R -- L:b` puts b right of a), and
// each edge runs from side to side along the gaps between cells.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

// The unit step out of a node through the side.
Point sideVector(EdgeSide side);
// Whether some edge names a side; a map without any is laid out in layers.
bool hasSidedEdges(const Diagram& diagram);
// Lays out a map with sided edges (and at least one node) on the grid.
LaidOutDiagram layoutArchitecture(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
