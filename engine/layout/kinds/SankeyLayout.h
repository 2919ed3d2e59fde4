#pragma once
// The sankey diagram: nodes in columns by the longest chain of flows before them (nodes without
// outgoing flows in the last column), bars and bands as tall as their values.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

// The bars' height for the fullest column; a column of many nodes grows past it by their gaps.
inline constexpr double kSankeyColumnHeight = 400;
inline constexpr double kSankeyNodeWidth = 12;

LaidOutDiagram layoutSankey(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
