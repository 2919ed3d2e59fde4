#pragma once
// Squarified treemap tiling: areas proportional to values, parents as tiles with a title band.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

#include <optional>
#include <string>
#include <vector>

namespace tarlo::TreemapLayout {

// Tiles a forest into rect; empty when nothing has a positive value or the rect is empty.
std::vector<LaidOutTreemapNode> layout(const std::vector<TreemapNode>& roots, const Rect& rect);

// One rectangle per value, areas proportional to the values, in value order.
std::vector<Rect> squarify(const std::vector<double>& values, const Rect& rect);

// A value as the format writes it ("," when none is set): a whole number below 1e15 plainly,
// else "%g", where the format is none that reads.
std::string valueText(double value, const std::optional<std::string>& format);

} // namespace tarlo::TreemapLayout

namespace tarlo::DiagramLayout {

// The treemap diagram: a canvas sized by the leaf count, tiled; 240 x 80 with nothing to tile.
LaidOutDiagram layoutTreemap(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
