#pragma once
// The kanban board: its columns side by side, as tall as the fullest, each card under its
// column's title with its text broken to the card's width and its ticket and assignee below.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

inline constexpr double kKanbanColumnWidth = 220;
inline constexpr double kKanbanColumnGap = 12;
inline constexpr double kKanbanTitleHeight = 30;
inline constexpr double kKanbanInset = 8; // a column's cards from its sides and foot
inline constexpr double kKanbanCardGap = 8;
inline constexpr double kKanbanCardPadding = 10; // a card's text from its sides
inline constexpr double kKanbanMetaHeight = 16;

LaidOutDiagram layoutKanban(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
