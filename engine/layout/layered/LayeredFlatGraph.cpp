/*
 * Runs one graph through ranking, ordering and coordinates, in that order because each step reads
 * what the last left in the shared LayeredGraph.
 */
#include "engine/layout/layered/LayeredFlatGraph.h"
#include "engine/layout/layered/LayeredGraph.h"

namespace tarlo::LayeredLayout {

FlatPlacement layoutFlatGraph(int vertexCount, const std::vector<std::pair<int, int>>& pairs,
                              const std::vector<Size>& sizes, bool horizontal,
                              const std::vector<EdgeLabelHint>& hints, const LayoutConfig& config) {
    FlatPlacement result;
    if (vertexCount <= 0) return result;
    if (vertexCount == 1) {
        // Puts the box's corner at the origin: a 40 x 20 box gets centre (20, 10).
        result.centers.push_back({sizes[0].width / 2, sizes[0].height / 2});
        // Keeps one list per pair, here empty.
        result.waypoints.assign(pairs.size(), {});
        return result;
    }
    LayeredGraph graph = rankGraph(vertexCount, pairs, sizes);
    orderLayers(graph);
    return placeCoordinates(graph, hints, horizontal, config);
}

} // namespace tarlo::LayeredLayout
