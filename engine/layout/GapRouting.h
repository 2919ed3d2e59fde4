#pragma once
// A way for an edge that the layered routing could not keep clear of other nodes: along the
// gaps between the boxes, as a smooth curve through closely spaced points.

#include "engine/model/Geometry.h"

#include <optional>
#include <span>
#include <vector>

namespace tarlo::GapRouting {

// Whether a sample of the drawn curve enters one of the boxes, each shrunk by 2.
bool entersAny(std::span<const Point> path, std::span<const Rect> boxes);

// From start, on the boundary of fromFrame, to end, on toFrame's: out along each side's normal,
// then through the gaps at least margin from every obstacle; nothing when there is no way.
std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, std::span<const Rect> obstacles,
                                              double margin = 10);

} // namespace tarlo::GapRouting
