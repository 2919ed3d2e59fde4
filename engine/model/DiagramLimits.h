#pragma once
// How large one diagram may grow: past these no drawing is readable, and laying it out would
// take minutes. A parser that multiplies its input stops one past a limit, so the excess shows.

#include "engine/model/Diagram.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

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
// Every axis is a spoke with its name, every curve a polygon over all of them: past these the
// spokes touch and the legend runs off the card.
inline constexpr size_t kMaxRadarAxes = 1'000;
inline constexpr size_t kMaxRadarCurves = 1'000;
// A packet's rows, however few bits each holds: kMaxPacketBit's fields at 32 bits a row.
inline constexpr size_t kMaxPacketRows = 2'048;
// Nested block grids multiply their columns: past this many across, no drawing of them is
// readable, and their widths grow past any image.
inline constexpr size_t kMaxBlockSpan = 100'000;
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
// Every output refuses a diagram for this reason, in these words, and lint names it.
std::optional<std::string> diagramTooLarge(const Diagram& diagram);

// The words of a count past its limit: "the diagram has more than 1000 axes; split it into
// smaller diagrams".
std::string overLimitMessage(size_t limit, std::string_view what);

} // namespace tarlo
