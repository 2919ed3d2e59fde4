#pragma once
// How large one diagram may grow: past these no drawing is readable, and laying it out would
// take minutes. A parser that multiplies its input stops one past a limit, so the excess shows.

#include "engine/model/Diagram.h"

#include <optional>
#include <string>

namespace tarlo {

inline constexpr size_t kMaxDiagramNodes = 20'000;
inline constexpr size_t kMaxDiagramEdges = 20'000;
inline constexpr size_t kMaxDiagramBlocks = 20'000; // sequence blocks (alt, loop, ...)

// Why the diagram is too large to lay out ("the diagram has more than 20000 edges; ..."), or nothing.
std::optional<std::string> diagramTooLarge(const Diagram& diagram);

} // namespace tarlo
