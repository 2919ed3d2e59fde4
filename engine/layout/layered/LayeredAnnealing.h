#pragma once
// Annealing over the order within layers: the sweeps and local searches settle in the first
// valley they reach; random moves that may briefly add crossings reach deeper ones.

#include "engine/layout/layered/LayeredGraph.h"

#include <cstdint>

namespace tarlo::LayeredLayout {

// Makes `moves` trial moves of one vertex by up to two places in its layer, taking a move that
// adds d crossings with a chance that falls with d and with the cooling temperature. Leaves the
// arrangement with the fewest crossings visited (the given one unless strictly fewer were
// found) and its positions fresh; the same graph, moves and seed always give the same result.
// Positions must be fresh on entry. Returns the crossings of the arrangement left.
int64_t annealOrder(LayeredGraph& g, int64_t moves, uint64_t seed);

} // namespace tarlo::LayeredLayout
