#pragma once
// Squarified treemap tiling: areas proportional to values, parents as tiles with a title band.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

#include <vector>

namespace tarlo::TreemapLayout {

// Tiles a forest into rect; empty when nothing has a positive value or the rect is empty.
std::vector<LaidOutTreemapNode> layout(const std::vector<TreemapNode>& roots, const Rect& rect);

// One rectangle per value, areas proportional to the values, in value order.
std::vector<Rect> squarify(const std::vector<double>& values, const Rect& rect);

} // namespace tarlo::TreemapLayout

namespace tarlo::DiagramLayout {

// The treemap diagram: a canvas sized by the leaf count, tiled; 240 x 80 with nothing to tile.
LaidOutDiagram layoutTreemap(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
