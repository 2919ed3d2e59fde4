#pragma once
// How large one diagram may grow: past these no drawing is readable, and laying it out would
// take minutes. A parser that multiplies its input stops one past a limit, so the excess shows.

#include "engine/model/Diagram.h"

#include <cmath>
#include <optional>
#include <string>

namespace tarlo {

inline constexpr size_t kMaxDiagramNodes = 20'000;
inline constexpr size_t kMaxDiagramEdges = 20'000;
inline constexpr size_t kMaxDiagramBlocks = 20'000; // sequence blocks (alt, loop, ...)
// Each slice is a wedge drawn and outlined on its own; past this many, the slices are hairlines
// and the legend shows a sliver of them, yet drawing the card took a minute.
inline constexpr size_t kMaxPieSlices = 1'000;
// Every cell of a table is measured for its column's width.
inline constexpr size_t kMaxTableRows = 20'000;
// An architecture map's layered layout orders its services across groups, which its edges and
// groups make costly: past this many together it took minutes. Loose services cost little.
inline constexpr size_t kMaxArchitectureLinks = 2'500;
// Each nested group frames all those inside it: past this depth the frames are hairlines apart,
// and drawing them cost seconds a level.
inline constexpr int kMaxGroupDepth = 50;

// Stored positions lie within this distance of the origin on each axis: past it no canvas is
// navigable, and sizes computed from such a place overflow.
inline constexpr double kMaxCoordinate = 1e7;
inline bool isSaneCoordinate(double v) {
    return std::isfinite(v) && std::abs(v) <= kMaxCoordinate;
}

// Whether the diagram lays out within a few milliseconds, judged from what its reader counted
// (statements, elements, text): the app lays such a diagram out where it stands, a larger one
// on a worker.
bool laysOutQuickly(const Diagram& diagram);

// Why the diagram is too large to lay out ("the diagram has more than 20000 edges; ..."), or nothing.
std::optional<std::string> diagramTooLarge(const Diagram& diagram);

} // namespace tarlo
