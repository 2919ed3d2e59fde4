#pragma once
// Working data of one flat-graph placement: the vertices (real ones first, then the dummy
// points of long edges), their layers, the segments between adjacent layers and the order of
// every layer. Shared by the ranking, ordering and coordinate steps; private to the layout.

#include "engine/layout/layered/LayeredFlatGraph.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarlo::LayeredLayout {

struct LayeredGraph {
    int realCount = 0;                         // n: vertices 0..n-1 are real
    std::vector<std::pair<int, int>> pairs;    // input edges (from, to), by pair position
    std::vector<Size> sizes;                   // one per vertex; dummies are 1 x 1
    std::vector<char> reversed;                // per pair: flipped for layering
    std::vector<int> layer;                    // per vertex
    int lastLayer = 0;                         // L
    std::vector<std::vector<int>> chains;      // per pair: its dummies from upper to lower end
    std::vector<char> laned;                   // per pair: no chain, routed beside the layers
    std::vector<std::pair<int, int>> segments; // (upper, lower), joining layer k to k + 1
    std::vector<std::vector<int>> lower;       // per vertex: neighbours in the next layer
    std::vector<std::vector<int>> upper;       // per vertex: neighbours in the previous layer
    std::vector<std::vector<int>> layers;      // per layer: vertices in their current order
    std::vector<int> position;                 // per vertex: index within its layer

    int vertexCount() const { return static_cast<int>(sizes.size()); }
};

// Dummy points of long edges cost every later phase time and memory, and on a graph whose long
// edges span hundreds of layers their count grows with the square of the graph. Up to the least
// budget every edge gets its chain; past it, the chains stay in proportion to the graph.
inline constexpr int64_t kLeastDummyBudget = 20'000;
inline constexpr int64_t kDummiesPerElement = 4;
// The dummy points one graph may hold: per vertex and pair, never less than the least budget.
int64_t dummyBudget(int vertexCount, size_t pairCount);

// Ranking: reverses back edges, assigns longest-path layers, splits long edges into chains of
// dummy points (within the budget) and builds the initial order (vertex numbering) with its neighbour lists.
LayeredGraph rankGraph(int vertexCount, const std::vector<std::pair<int, int>>& pairs,
                       const std::vector<Size>& sizes);

// The depth-first search from one start vertex that marks the pairs closing a cycle.
// state: 0 unvisited, 1 active, 2 finished; out[v] lists pair positions leaving v.
void markBackEdges(int start, const std::vector<std::vector<int>>& out,
                   const std::vector<std::pair<int, int>>& pairs, std::vector<char>& state,
                   std::vector<char>& reversed);

// Ordering key of a vertex: mean position of its neighbours, its own position without any.
double barycenterKey(int v, const std::vector<int>& neighbours, const std::vector<int>& position);
// Sorts one layer by ascending key, ties by ascending own position.
void sortLayer(std::vector<int>& layerList, const std::vector<std::vector<int>>& neighbours,
               const std::vector<int>& position);
// Rewrites position[] from the order of one layer.
void refreshPositions(const std::vector<int>& layerList, std::vector<int>& position);

// Inversions of a list of (upper position, lower position) pairs: the crossings among them.
int64_t inversionCount(std::vector<std::pair<int, int>>& bucket);
// Crossings of the current arrangement, counted from scratch.
int64_t crossingCount(int lastLayer, int vertexCount, const std::vector<std::vector<int>>& lower,
                      const std::vector<int>& layer, const std::vector<int>& position);

// Reorders the layers to reduce crossings: two runs of barycentre sweeps, then transposition.
void orderLayers(LayeredGraph& g);
// Adjacent swaps that lower the crossing count (at most four passes); positions must be fresh.
void transposeLayers(LayeredGraph& g);
// Median sweeps with transposition after the ordering, then annealing; keeps an arrangement
// only when it has strictly fewer crossings than the one it started from.
void improveOrder(LayeredGraph& g);

// Cross coordinates of the ordered graph: balanced median alignments, compacted, with every
// layer's neighbours at least their gap apart (dummies half of it).
std::vector<double> balancedCross(const LayeredGraph& g, double nodeGap, bool horizontal);

// Bend points of the laned pairs, from each pair's from end to its to end: a lane along the
// flow beside the layers between its ends, laneGap beyond all else there.
void routeLanes(const LayeredGraph& g, const std::vector<double>& cross, const std::vector<double>& layerPos,
                double laneGap, bool horizontal, std::vector<std::vector<Point>>& waypoints);

// Coordinates of the ordered graph: layer positions with label room, cross positions aligned to
// neighbour medians, and the dummy chains turned into bend points.
FlatPlacement placeCoordinates(const LayeredGraph& g, const std::vector<EdgeLabelHint>& hints,
                               bool horizontal, const LayoutConfig& config);

} // namespace tarlo::LayeredLayout
