#include "engine/layout/layered/LayeredAnnealing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarlo::LayeredLayout {

namespace {

// Every vertex's upper then lower neighbours in one array, so the inner loop reads contiguous
// memory: upper ones in [start[v], middle[v]), lower ones in [middle[v], start[v + 1]).
struct Neighbours {
    std::vector<int> start, middle, items;

    explicit Neighbours(const LayeredGraph& g) {
        start.reserve(static_cast<size_t>(g.vertexCount()) + 1);
        for (int v = 0; v < g.vertexCount(); ++v) {
            start.push_back(static_cast<int>(items.size()));
            items.insert(items.end(), g.upper[v].begin(), g.upper[v].end());
            middle.push_back(static_cast<int>(items.size()));
            items.insert(items.end(), g.lower[v].begin(), g.lower[v].end());
        }
        start.push_back(static_cast<int>(items.size()));
    }

    // Crossings at u and v with u left of v, minus those with v left of u; segments sharing an
    // end never cross.
    int difference(const std::vector<int>& position, int u, int v) const {
        return side(position, start[u], middle[u], start[v], middle[v]) +
               side(position, middle[u], start[u + 1], middle[v], start[v + 1]);
    }

  private:
    int side(const std::vector<int>& position, int uFirst, int uEnd, int vFirst, int vEnd) const {
        int difference = 0;
        for (int i = uFirst; i < uEnd; ++i) {
            int a = position[items[i]];
            for (int j = vFirst; j < vEnd; ++j) {
                int b = position[items[j]];
                difference += (a > b) - (a < b);
            }
        }
        return difference;
    }
};

// Xorshift: cheap, and the same numbers with every compiler and library.
struct Random {
    uint64_t state;

    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
    // Uniform in [0, n).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((static_cast<uint64_t>(next()) * n) >> 32); }
};

int64_t countCrossings(const LayeredGraph& g) {
    return crossingCount(g.lastLayer, g.vertexCount(), g.lower, g.layer, g.position);
}

} // namespace

int64_t annealOrder(LayeredGraph& g, int64_t moves, uint64_t seed) {
    int64_t current = countCrossings(g);
    std::vector<int> movable;
    for (int v = 0; v < g.vertexCount(); ++v)
        if (g.layers[g.layer[v]].size() > 1) movable.push_back(v);
    if (movable.empty() || current == 0 || moves <= 0) return current;

    const Neighbours neighbours(g);
    auto& position = g.position;
    auto difference = [&](int u, int v) { return neighbours.difference(position, u, v); };
    // Starting hot enough to take a move that adds two crossings one time in three, cooling to
    // where one in three hundred is taken.
    constexpr double hot = 2.0, cold = 0.3;
    constexpr int reach = 2, steps = 16; // a move adding steps or more crossings is never taken
    std::array<uint32_t, steps> chance{};
    Random random{seed * 0x9E3779B97F4A7C15ull + 1};
    int64_t best = current;
    auto bestLayers = g.layers;
    const auto count = static_cast<uint32_t>(movable.size());
    for (int64_t move = 0; move < moves; ++move) {
        if (move % 256 == 0) {
            double t = hot * std::pow(cold / hot, static_cast<double>(move) / static_cast<double>(moves));
            for (int d = 0; d < steps; ++d)
                chance[d] = static_cast<uint32_t>(std::exp(-d / t) * 4294967295.0);
        }
        int v = movable[random.below(count)];
        auto& list = g.layers[g.layer[v]];
        int from = position[v];
        int first = std::max(0, from - reach),
            last = std::min(static_cast<int>(list.size()) - 1, from + reach);
        int to = first + static_cast<int>(random.below(static_cast<uint32_t>(last - first)));
        if (to >= from) ++to;
        int added = 0;
        if (to < from)
            for (int j = from - 1; j >= to; --j) added += difference(v, list[j]);
        else
            for (int j = from + 1; j <= to; ++j) added += difference(list[j], v);
        if (added > 0 && (added >= steps || random.next() >= chance[added])) continue;
        if (to < from)
            for (int j = from; j > to; --j) position[list[j] = list[j - 1]] = j;
        else
            for (int j = from; j < to; ++j) position[list[j] = list[j + 1]] = j;
        list[to] = v;
        position[v] = to;
        current += added;
        if (current < best) {
            best = current;
            bestLayers = g.layers;
        }
    }
    g.layers = std::move(bestLayers);
    for (const auto& list : g.layers) refreshPositions(list, position);
    return best;
}

} // namespace tarlo::LayeredLayout
