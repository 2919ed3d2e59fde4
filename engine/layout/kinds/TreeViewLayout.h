#pragma once
// The file tree: one name a row in reading order, each indented by its depth, and from each
// folder a line down its side with a branch to each name under it.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

inline constexpr double kTreeViewIndent = 28; // a level's step to the right
inline constexpr double kTreeViewRowGap = 6;
inline constexpr double kTreeViewStem = 12; // the folder's line from its left side

LaidOutDiagram layoutTreeView(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
