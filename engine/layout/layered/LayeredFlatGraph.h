#pragma once
// The layered placement of an abstract graph of boxes: one centre per vertex and the bend points
// of every edge that crosses intermediate layers.

#include "engine/layout/records/LayoutConfig.h"
#include "engine/model/Geometry.h"

#include <optional>
#include <utility>
#include <vector>

namespace tarlo::LayeredLayout {

// The room one edge label needs between the layers of its ends.
struct EdgeLabelHint {
    int from = 0;           // vertex number of the edge's from end
    int to = 0;             // vertex number of the edge's to end
    double flowExtent = 0;  // along the flow: height when vertical, width when horizontal
    double crossExtent = 0; // across the flow
};

struct FlatPlacement {
    std::vector<Point> centers;                // one per real vertex
    std::vector<std::vector<Point>> waypoints; // one list per pair, from its from end to its to end
};

// Places vertexCount boxes of the given sizes joined by the directed pairs (no self-loops).
FlatPlacement layoutFlatGraph(int vertexCount, const std::vector<std::pair<int, int>>& pairs,
                              const std::vector<Size>& sizes, bool horizontal,
                              const std::vector<EdgeLabelHint>& hints, const LayoutConfig& config);

} // namespace tarlo::LayeredLayout
