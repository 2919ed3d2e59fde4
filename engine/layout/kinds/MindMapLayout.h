#pragma once
// Mind maps: the root in the middle, first-level branches split between a right and a left side,
// one column per depth on each side, leaves stacked and parents centred on their children.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

#include <string>
#include <unordered_map>

namespace tarlo::DiagramLayout {

// The mind map, fitted to the canvas padding; deep trees are walked without recursion.
LaidOutDiagram layoutMindMap(const Diagram& diagram, const LayoutContext& context);

// Places edge labels (only when some edge has label text) and fits the canvas; the mind map and
// the concept map end the same way.
void finishTreeLayout(LaidOutDiagram& out, const Diagram& diagram,
                      std::unordered_map<std::string, Rect>& frames, const LayoutConfig& config,
                      const TextMeasuring& measurer);

} // namespace tarlo::DiagramLayout
