#include "engine/layout/layered/LayeredAnnealing.h"
#include "engine/layout/layered/LayeredGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>

namespace tarlo::LayeredLayout {

namespace {

using Arrangement = std::vector<std::vector<int>>;

void refreshAll(LayeredGraph& g) {
    for (const auto& list : g.layers) refreshPositions(list, g.position);
}

// The crossings of the arrangement as it stands, gap by gap: walking the upper layer in order
// with each vertex's lower ends ascending, every earlier end right of a later one is a crossing.
int64_t currentCrossings(const LayeredGraph& g) {
    std::vector<int> ends, tree;
    int64_t total = 0;
    for (size_t k = 0; k + 1 < g.layers.size(); ++k) {
        ends.clear();
        for (int u : g.layers[k]) {
            size_t first = ends.size();
            for (int w : g.lower[u]) ends.push_back(g.position[w]);
            std::sort(ends.begin() + static_cast<std::ptrdiff_t>(first), ends.end());
        }
        tree.assign(g.layers[k + 1].size() + 1, 0); // Fenwick, 1-based
        int64_t seen = 0;
        for (int p : ends) {
            int64_t atMost = 0;
            for (int i = p + 1; i > 0; i -= i & -i) atMost += tree[static_cast<size_t>(i)];
            total += seen - atMost;
            for (size_t i = static_cast<size_t>(p) + 1; i < tree.size(); i += i & -i) ++tree[i];
            ++seen;
        }
    }
    return total;
}

// One sweep: downward orders layers 1..L against their upper lists, upward L-1..0 against their
// lower lists. With eagerRefresh a sorted layer's positions are visible to the next layer at
// once; otherwise every layer is ordered against the positions the sweep began with.
void sweep(LayeredGraph& g, bool downward, bool eagerRefresh) {
    int L = g.lastLayer;
    for (int step = 0; step < L; ++step) {
        int k = downward ? step + 1 : L - 1 - step;
        sortLayer(g.layers[k], downward ? g.upper : g.lower, g.position);
        if (eagerRefresh) refreshPositions(g.layers[k], g.position);
    }
}

// Twelve alternating sweeps from the given arrangement; returns the best one seen and its count.
std::pair<Arrangement, int64_t> sweepRun(LayeredGraph& g, bool eagerRefresh) {
    refreshAll(g);
    Arrangement best = g.layers;
    int64_t bestCount = currentCrossings(g);
    for (int s = 0; s < 12; ++s) {
        sweep(g, s % 2 == 0, eagerRefresh);
        refreshAll(g);
        int64_t count = currentCrossings(g);
        if (count < bestCount) {
            bestCount = count;
            best = g.layers;
        }
    }
    return {std::move(best), bestCount};
}

// Sorts a short run of positions, where insertion beats the general sort.
void sortPositions(int* first, int* last) {
    // Most lists hold one to three entries; an empty one may have no storage at all.
    if (last - first < 2) return;
    if (last - first > 16) return std::sort(first, last);
    for (int* i = first + 1; i < last; ++i)
        for (int* j = i; j > first && j[-1] > j[0]; --j) std::swap(j[-1], j[0]);
}

// Positions of one neighbour list, ascending.
void sortedPositions(const std::vector<int>& neighbours, const std::vector<int>& position,
                     std::vector<int>& into) {
    into.clear();
    for (int w : neighbours) into.push_back(position[w]);
    if (!into.empty()) sortPositions(into.data(), into.data() + into.size());
}

// Sorted neighbour positions above and below the vertices of one layer, kept between calls so
// their buffers are reused: one table per side for the whole layer, as a list per vertex would
// cost two allocations for every vertex and dummy of the graph.
class SortedNeighbours {
  public:
    void take(const LayeredGraph& g, const std::vector<int>& list) {
        slot_.resize(static_cast<size_t>(g.vertexCount()));
        above_.take(g.upper, list, g.position);
        below_.take(g.lower, list, g.position);
        for (size_t i = 0; i < list.size(); ++i) slot_[list[i]] = static_cast<int>(i);
    }
    std::span<const int> above(int v) const { return above_.of(slot_[v]); }
    std::span<const int> below(int v) const { return below_.of(slot_[v]); }

  private:
    struct Side {
        std::vector<size_t> at; // per slot: its first entry, then one past the last
        std::vector<int> ends;

        void take(const std::vector<std::vector<int>>& neighbours, const std::vector<int>& list,
                  const std::vector<int>& position) {
            at.assign(1, 0);
            ends.clear();
            for (int v : list) {
                for (int w : neighbours[v]) ends.push_back(position[w]);
                sortPositions(ends.data() + at.back(), ends.data() + ends.size());
                at.push_back(ends.size());
            }
        }
        std::span<const int> of(int i) const {
            return {ends.data() + at[static_cast<size_t>(i)],
                    at[static_cast<size_t>(i) + 1] - at[static_cast<size_t>(i)]};
        }
    };
    std::vector<int> slot_; // per vertex of the layer taken: its index in it
    Side above_, below_;
};

// Crossings between u's and v's segments on one side, as (u left of v, v left of u).
std::pair<int64_t, int64_t> pairCrossings(std::span<const int> a, std::span<const int> b) {
    int64_t uFirst = 0, vFirst = 0;
    size_t below = 0, atOrBelow = 0;
    for (int x : a) {
        while (below < b.size() && b[below] < x) ++below;
        while (atOrBelow < b.size() && b[atOrBelow] <= x) ++atOrBelow;
        uFirst += static_cast<int64_t>(below);                // b ends left of a's end
        vFirst += static_cast<int64_t>(b.size() - atOrBelow); // b ends right of a's end
    }
    return {uFirst, vFirst};
}

} // namespace

double barycenterKey(int v, const std::vector<int>& neighbours, const std::vector<int>& position) {
    if (neighbours.empty()) return position[v];
    double sum = 0;
    for (int w : neighbours) sum += position[w];
    return sum / static_cast<double>(neighbours.size());
}

void sortLayer(std::vector<int>& layerList, const std::vector<std::vector<int>>& neighbours,
               const std::vector<int>& position) {
    struct Keyed {
        double key;
        int own;
        int v;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(layerList.size());
    for (int v : layerList) keyed.push_back({barycenterKey(v, neighbours[v], position), position[v], v});
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.own < b.own; });
    for (size_t i = 0; i < keyed.size(); ++i) layerList[i] = keyed[i].v;
}

int64_t inversionCount(std::vector<std::pair<int, int>>& bucket) {
    if (bucket.size() < 2) return 0;
    std::sort(bucket.begin(), bucket.end());
    int largest = 0;
    for (const auto& p : bucket) largest = std::max(largest, p.second);
    std::vector<int64_t> tree(static_cast<size_t>(largest) + 2, 0); // Fenwick, 1-based
    int64_t count = 0, seen = 0;
    for (const auto& p : bucket) {
        int64_t atMost = 0;
        for (int i = p.second + 1; i > 0; i -= i & -i) atMost += tree[i];
        count += seen - atMost;
        for (size_t i = static_cast<size_t>(p.second) + 1; i < tree.size(); i += i & -i) tree[i] += 1;
        ++seen;
    }
    return count;
}

int64_t crossingCount(int lastLayer, int vertexCount, const std::vector<std::vector<int>>& lower,
                      const std::vector<int>& layer, const std::vector<int>& position) {
    // Segments join adjacent layers, so the upper end's layer names the bucket.
    std::vector<std::vector<std::pair<int, int>>> buckets(static_cast<size_t>(lastLayer) + 1);
    for (int u = 0; u < vertexCount; ++u)
        for (int w : lower[u]) buckets[layer[u]].emplace_back(position[u], position[w]);
    int64_t total = 0;
    for (auto& bucket : buckets) total += inversionCount(bucket);
    return total;
}

// Adjacent swaps that lower the crossing count, until a pass keeps none or maxPasses ran. With
// sideways, the first pass also trades pairs that cross as often either way, which lets later
// passes out of a plateau. Swaps within a layer move none of its neighbours, so each vertex's
// sorted neighbour positions are taken once per layer visit; a layer is visited again only when
// it or a neighbouring layer changed since its last visit, as only then can a swap pay. When
// only the layer `changed` differs from an arrangement transposition had settled, the first
// pass visits just that layer and its neighbours.
static void transposeUpTo(LayeredGraph& g, int maxPasses, bool sideways, SortedNeighbours& sorted,
                          size_t changed = SIZE_MAX) {
    size_t layerCount = g.layers.size();
    std::vector<char> changedBefore(layerCount, changed == SIZE_MAX), changedNow(layerCount, 0);
    if (changed < layerCount) changedBefore[changed] = 1;
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool improved = false;
        std::fill(changedNow.begin(), changedNow.end(), 0);
        for (size_t k = 0; k < layerCount; ++k) {
            auto& list = g.layers[k];
            bool stale = changedBefore[k] || (k > 0 && changedNow[k - 1]) ||
                         (k + 1 < layerCount && changedBefore[k + 1]);
            if (list.size() < 2 || !stale) continue;
            sorted.take(g, list);
            for (size_t i = 0; i + 1 < list.size(); ++i) {
                int u = list[i], v = list[i + 1];
                // Crossings at u and v as they stand and after trading places: only segments at
                // u or v change their relative order.
                auto [upKept, upSwapped] = pairCrossings(sorted.above(u), sorted.above(v));
                auto [downKept, downSwapped] = pairCrossings(sorted.below(u), sorted.below(v));
                int64_t before = upKept + downKept, after = upSwapped + downSwapped;
                bool lower = after < before;
                if (lower || (sideways && pass == 0 && after == before && before > 0)) {
                    std::swap(list[i], list[i + 1]);
                    g.position[v] = static_cast<int>(i);
                    g.position[u] = static_cast<int>(i + 1);
                    improved = improved || lower;
                    changedNow[k] = 1;
                }
            }
        }
        if (!improved && pass > 0) return;
        if (!improved && !sideways) return;
        std::swap(changedBefore, changedNow);
    }
}

void transposeLayers(LayeredGraph& g) {
    SortedNeighbours sorted;
    transposeUpTo(g, 4, false, sorted);
}

namespace {

// The median position of a neighbour list, weighted toward the denser side when the count is
// even; the vertex's own position without neighbours.
double medianKey(int v, const std::vector<int>& neighbours, const std::vector<int>& position,
                 std::vector<int>& scratch) {
    if (neighbours.empty()) return position[v];
    sortedPositions(neighbours, position, scratch);
    size_t m = scratch.size() / 2;
    if (scratch.size() % 2 == 1) return scratch[m];
    if (scratch.size() == 2) return (scratch[0] + scratch[1]) / 2.0;
    double left = scratch[m - 1] - scratch.front(), right = scratch.back() - scratch[m];
    if (left + right == 0) return (scratch[m - 1] + scratch[m]) / 2.0;
    return (scratch[m - 1] * right + scratch[m] * left) / (left + right);
}

void medianSweep(LayeredGraph& g, bool downward) {
    std::vector<std::pair<double, int>> keyed;
    std::vector<int> scratch, fixed;
    int L = g.lastLayer;
    for (int step = 0; step < L; ++step) {
        int k = downward ? step + 1 : L - 1 - step;
        auto& list = g.layers[k];
        const auto& neighbours = downward ? g.upper : g.lower;
        keyed.clear();
        for (int v : list)
            if (!neighbours[v].empty())
                keyed.push_back({medianKey(v, neighbours[v], g.position, scratch), v});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        size_t j = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (!neighbours[list[i]].empty()) list[i] = keyed[j++].second;
        refreshPositions(list, g.position);
    }
}

} // namespace

// Moves each vertex, one at a time, to the place in its layer where its segments cross the
// fewest others, when that is strictly fewer than where it stands; the gain of each trial place
// adds up from the swaps that lead there.
static void sift(LayeredGraph& g, SortedNeighbours& sorted) {
    // The neighbouring layers stay put while one layer is sifted, so each vertex's sorted
    // neighbour positions are taken once per layer.
    for (auto& list : g.layers) {
        if (list.size() < 2) continue;
        sorted.take(g, list);
        // Crossings at u and v with u left of v minus those with v left of u.
        auto swapGain = [&](int u, int v) {
            auto [upFirst, upSwapped] = pairCrossings(sorted.above(u), sorted.above(v));
            auto [downFirst, downSwapped] = pairCrossings(sorted.below(u), sorted.below(v));
            return upSwapped + downSwapped - upFirst - downFirst;
        };
        const std::vector<int> snapshot = list;
        for (int v : snapshot) {
            int from = g.position[v], bestAt = from;
            int64_t gain = 0, bestGain = 0;
            for (int j = from - 1; j >= 0; --j) {
                gain += swapGain(list[static_cast<size_t>(j)], v);
                if (gain < bestGain) bestGain = gain, bestAt = j;
            }
            gain = 0;
            for (int j = from + 1; j < static_cast<int>(list.size()); ++j) {
                gain += swapGain(v, list[static_cast<size_t>(j)]);
                if (gain < bestGain) bestGain = gain, bestAt = j;
            }
            if (bestAt == from) continue;
            list.erase(list.begin() + from);
            list.insert(list.begin() + bestAt, v);
            refreshPositions(list, g.position);
        }
    }
}

// Layers filled in breadth-first order over the segments from the first layer's vertices, so
// that connected vertices start side by side whatever order the input named them in.
Arrangement breadthFirstOrder(const LayeredGraph& g, bool fromBottom) {
    Arrangement layers(g.layers.size());
    std::vector<char> seen(static_cast<size_t>(g.vertexCount()), 0);
    std::vector<int> queue;
    queue.reserve(static_cast<size_t>(g.vertexCount()));
    auto visitFrom = [&](int start) {
        if (seen[start]) return;
        seen[start] = 1;
        queue.push_back(start);
        for (size_t head = queue.size() - 1; head < queue.size(); ++head) {
            int v = queue[head];
            layers[g.layer[v]].push_back(v);
            for (const auto* side : {&g.lower, &g.upper})
                for (int w : (*side)[v])
                    if (!seen[w]) {
                        seen[w] = 1;
                        queue.push_back(w);
                    }
        }
    };
    if (fromBottom)
        for (auto list = g.layers.rbegin(); list != g.layers.rend(); ++list)
            for (int v : *list) visitFrom(v);
    for (const auto& list : g.layers)
        for (int v : list) visitFrom(v);
    return layers;
}

// Shuffles with the generator's raw numbers, which every standard library draws alike.
static void shuffleLayer(std::vector<int>& list, std::mt19937& rng) {
    for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[rng() % i]);
}

// Work of one sift: every vertex tries every place in its layer, each trial reading the
// segments of two vertices.
static int64_t siftWork(const LayeredGraph& g) {
    int64_t work = 0;
    for (const auto& list : g.layers) {
        int64_t ends = 0;
        for (int v : list) ends += static_cast<int64_t>(g.upper[v].size() + g.lower[v].size());
        work += static_cast<int64_t>(list.size()) * ends;
    }
    return work;
}

// Median sweeps, each followed by transposition to a local minimum, from the ordered
// arrangement, then from breadth-first ones and a shuffled one; an arrangement is taken only
// when it has strictly fewer crossings, so an order that is already best stays as it is.
// Sifting in every round finds much better orders but costs the square of the layer widths,
// so it runs in every round only on graphs small enough; a fixed work budget bounds the
// number of starts on large graphs. Sifting grows with the cube of the graph where many long
// edges widen every layer, so a sift past a ceiling is left out.
void improveOrder(LayeredGraph& g) {
    constexpr int64_t budget = 4'000'000, roundSiftWork = 3'000, workPerSegment = 8;
    constexpr int64_t siftCeiling = 16 * budget;
    // The cap keeps a 250-node layout near 30 ms; it costs about 5% of the gain at 200 nodes.
    constexpr double movesPerRootCube = 26, maxMoves = 50'000;
    // Further annealing runs while all runs together stay within the budget: two more on a
    // 50-node graph, none from about 210 vertices on.
    constexpr double runBudget = 160'000;
    constexpr int maxRuns = 3;
    refreshAll(g);
    Arrangement best = g.layers;
    int64_t bestCount = currentCrossings(g);
    SortedNeighbours sorted;
    const int64_t sweepWork = workPerSegment * static_cast<int64_t>(g.segments.size());
    const int64_t fullSiftWork = siftWork(g);
    const bool siftEveryRound = fullSiftWork <= roundSiftWork;
    int64_t spent = 0;
    auto refine = [&] {
        Arrangement local = g.layers;
        int64_t localCount = currentCrossings(g);
        for (int round = 0, stale = 0; round < 24 && localCount > 0 && stale < 6; ++round) {
            medianSweep(g, round % 2 == 0);
            if (siftEveryRound) sift(g, sorted);
            transposeUpTo(g, 4, round % 2 == 1, sorted);
            spent += sweepWork + (siftEveryRound ? fullSiftWork : 0);
            int64_t count = currentCrossings(g);
            if (count < localCount) {
                localCount = count;
                local = g.layers;
                stale = 0;
            } else {
                ++stale;
            }
        }
        // Sifting the start's best, unless every round did: each vertex to its best place.
        g.layers = std::move(local);
        refreshAll(g);
        if (localCount > 0 && !siftEveryRound) {
            if (fullSiftWork <= siftCeiling) {
                sift(g, sorted);
                spent += fullSiftWork;
            }
            transposeUpTo(g, 16, false, sorted);
            spent += sweepWork;
            localCount = currentCrossings(g);
        }
        if (localCount < bestCount) {
            bestCount = localCount;
            best = g.layers;
        }
    };
    refine();
    for (bool fromBottom : {false, true}) {
        if (bestCount == 0 || spent >= budget) break;
        g.layers = breadthFirstOrder(g, fromBottom);
        refreshAll(g);
        refine();
    }
    // The sweeps settle in the valley their start lies in; a shuffled start reaches others.
    if (bestCount > 0 && spent < budget) {
        g.layers = best;
        std::mt19937 rng(7);
        for (auto& list : g.layers) shuffleLayer(list, rng);
        refreshAll(g);
        refine();
    }
    // A lower part that came out mirrored against the part above crosses it where the two
    // meet, and neither the sweeps nor local moves turn a whole part around: mirror every layer
    // from each layer down, settle by transposition, keep what has strictly fewer crossings.
    // Mirroring both layers of a gap mirrors its swap gains too, so transposition starts at the
    // one gap that changed.
    bool improved = true;
    for (int pass = 0; pass < 3 && improved && bestCount > 0; ++pass) {
        improved = false;
        for (size_t k = 1; k < best.size() && bestCount > 0 && spent < budget; ++k) {
            g.layers = best;
            for (size_t j = k; j < g.layers.size(); ++j) std::reverse(g.layers[j].begin(), g.layers[j].end());
            refreshAll(g);
            transposeUpTo(g, 16, false, sorted, k);
            spent += sweepWork;
            int64_t count = currentCrossings(g);
            if (count < bestCount) {
                bestCount = count;
                best = g.layers;
                improved = true;
            }
        }
    }
    g.layers = best;
    refreshAll(g);
    if (bestCount == 0) return;
    // Annealing from the best order found, then transposition to the nearest local minimum;
    // both take only strictly fewer crossings. A vertex needs more tries to find its place in
    // a wider layer, and layer widths grow with the root of the vertex count. Where a run ends
    // depends more on its luck than on its length, so several runs with their own seeds beat
    // one long run of the same moves; each starts from the same order and the fewest win.
    double n = g.vertexCount();
    double runMoves = movesPerRootCube * n * std::sqrt(n);
    int runs = std::clamp(static_cast<int>(runBudget / runMoves), 1, maxRuns);
    auto moves = static_cast<int64_t>(std::min(runMoves, maxMoves));
    const Arrangement start = g.layers;
    for (int run = 1; run <= runs && bestCount > 0; ++run) {
        if (run > 1) {
            g.layers = start;
            refreshAll(g);
        }
        int64_t count = annealOrder(g, moves, static_cast<uint64_t>(run));
        if (count > 0) {
            transposeUpTo(g, 16, false, sorted);
            count = currentCrossings(g);
        }
        if (count < bestCount) {
            bestCount = count;
            best = g.layers;
        }
    }
    g.layers = std::move(best);
    refreshAll(g);
}

void orderLayers(LayeredGraph& g) {
    if (g.lastLayer < 1) return;
    Arrangement initial = g.layers;
    auto [bestA, countA] = sweepRun(g, false);
    g.layers = std::move(initial);
    auto [bestB, countB] = sweepRun(g, true);
    g.layers = countB < countA ? std::move(bestB) : std::move(bestA);
    refreshAll(g);
    transposeLayers(g);
    improveOrder(g);
}

} // namespace tarlo::LayeredLayout
