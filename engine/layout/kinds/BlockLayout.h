#pragma once
// The block diagram: each grid's cells filled row by row into its columns, a column as wide as
// its widest block (a block over several columns shares its width among them), a row as tall as
// its tallest; a block stretched across its columns, a composite block around its own grid;
// links straight from block to block.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

inline constexpr double kBlockGap = 16;         // between columns and between rows
inline constexpr double kBlockPadding = 10;     // a composite block around its grid
inline constexpr double kBlockArrowHead = 24;   // what a block arrow adds along its way for its head
inline constexpr double kBlockSpaceHeight = 40; // a row of spaces only is as tall as a plain block
inline constexpr double kBlockTitleInset = 6;   // a composite's title from its frame's sides

LaidOutDiagram layoutBlock(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
