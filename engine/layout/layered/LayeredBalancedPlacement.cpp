// Cross coordinates in the manner of Brandes and Köpf: four alignments of every vertex with a
// median neighbour (up or down, leftmost or rightmost first), each compacted into blocks, then
// the mean of the two middle candidates per vertex. Pushing each layer only one way drifts the
// layers into a staircase; balancing the four keeps the drawing as narrow as its widest layer
// and long edges straight.

#include "engine/layout/layered/LayeredGraph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace tarlo::LayeredLayout {

namespace {

constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

uint64_t pairKey(int a, int b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// Centre distance of two neighbours in a layer: half of each plus the gap; a long edge's line
// needs less room than a box, so half the gap beside one and a quarter between two.
double separation(const LayeredGraph& g, const std::vector<double>& extent, double nodeGap, int a, int c) {
    int dummyCount = (a >= g.realCount) + (c >= g.realCount);
    return (extent[a] + extent[c]) / 2 + (dummyCount == 2   ? nodeGap / 4
                                          : dummyCount == 1 ? nodeGap / 2
                                                            : nodeGap);
}

// One of the four passes sees the graph mirrored so that it always aligns downward and
// left-first: layers reversed for the upward passes, each layer reversed for the right ones.
struct View {
    std::vector<std::vector<int>> layers;
    const std::vector<std::vector<int>>* above; // neighbours in the previous layer of the view
    std::vector<int> position;
};

View makeView(const LayeredGraph& g, bool upward, bool rightFirst) {
    View view{g.layers, upward ? &g.lower : &g.upper, std::vector<int>(g.vertexCount(), 0)};
    if (upward) std::reverse(view.layers.begin(), view.layers.end());
    for (auto& list : view.layers) {
        if (rightFirst) std::reverse(list.begin(), list.end());
        for (size_t i = 0; i < list.size(); ++i) view.position[list[i]] = static_cast<int>(i);
    }
    return view;
}

// Segments that cross a segment between two dummies: aligning along them would bend a long edge.
std::unordered_set<uint64_t> markConflicts(const LayeredGraph& g) {
    std::unordered_set<uint64_t> marked;
    auto dummy = [&](int v) { return v >= g.realCount; };
    for (int k = 1; k + 1 < static_cast<int>(g.layers.size()); ++k) {
        const auto& upperList = g.layers[k];
        const auto& lowerList = g.layers[k + 1];
        int k0 = 0;
        size_t scan = 0;
        for (size_t l1 = 0; l1 < lowerList.size(); ++l1) {
            int v = lowerList[l1];
            int inner = -1;
            if (dummy(v))
                for (int u : g.upper[v])
                    if (dummy(u)) inner = g.position[u];
            if (l1 + 1 != lowerList.size() && inner < 0) continue;
            int k1 = inner >= 0 ? inner : static_cast<int>(upperList.size()) - 1;
            for (; scan <= l1; ++scan) {
                int w = lowerList[scan];
                for (int u : g.upper[w]) {
                    int p = g.position[u];
                    if ((p < k0 || p > k1) && !(dummy(u) && dummy(w))) marked.insert(pairKey(u, w));
                }
            }
            k0 = k1;
        }
    }
    return marked;
}

struct Blocks {
    std::vector<int> root, align;
};

Blocks alignVertically(const LayeredGraph& g, const View& view,
                       const std::unordered_set<uint64_t>& conflicts) {
    int n = g.vertexCount();
    Blocks b{std::vector<int>(n), std::vector<int>(n)};
    for (int v = 0; v < n; ++v) b.root[v] = b.align[v] = v;
    std::vector<int> neighbours;
    for (size_t k = 1; k < view.layers.size(); ++k) {
        int r = -1;
        for (int v : view.layers[k]) {
            neighbours = (*view.above)[v];
            if (neighbours.empty()) continue;
            std::sort(neighbours.begin(), neighbours.end(),
                      [&](int a, int c) { return view.position[a] < view.position[c]; });
            size_t d = neighbours.size();
            for (size_t m : {(d - 1) / 2, d / 2}) {
                if (b.align[v] != v) break;
                int u = neighbours[m];
                if (conflicts.count(pairKey(u, v)) || r >= view.position[u]) continue;
                b.align[u] = v;
                b.root[v] = b.root[u];
                b.align[v] = b.root[v];
                r = view.position[u];
            }
        }
    }
    return b;
}

// Packs the blocks as far left as their separations allow; classes of blocks that share a sink
// are then shifted against each other.
std::vector<double> compact(const LayeredGraph& g, const View& view, const Blocks& b,
                            const std::vector<double>& extent, double nodeGap) {
    int n = g.vertexCount();
    std::vector<int> sink(n);
    for (int v = 0; v < n; ++v) sink[v] = v;
    std::vector<double> shift(n, std::numeric_limits<double>::infinity());
    std::vector<double> x(n, kUnset);
    std::vector<int> predecessor(n, -1);
    for (const auto& list : view.layers)
        for (size_t i = 1; i < list.size(); ++i) predecessor[list[i]] = list[i - 1];
    auto gap = [&](int a, int c) { return separation(g, extent, nodeGap, a, c); };
    // Iterative depth-first placement; recursion would follow chains of blocks as deep as the graph.
    std::vector<std::pair<int, int>> stack; // (block root, member being examined)
    auto place = [&](int start) {
        if (!std::isnan(x[start])) return;
        x[start] = 0;
        stack.push_back({start, start});
        while (!stack.empty()) {
            auto& [v, w] = stack.back();
            int p = predecessor[w];
            if (p >= 0) {
                int u = b.root[p];
                if (std::isnan(x[u])) {
                    x[u] = 0;
                    stack.push_back({u, u});
                    continue;
                }
                if (sink[v] == v) sink[v] = sink[u];
                if (sink[v] != sink[u])
                    shift[sink[u]] = std::min(shift[sink[u]], x[v] - x[u] - gap(p, w));
                else
                    x[v] = std::max(x[v], x[u] + gap(p, w));
            }
            w = b.align[w];
            if (w == v) stack.pop_back();
        }
    };
    for (int v = 0; v < n; ++v)
        if (b.root[v] == v) place(v);
    std::vector<double> result(n);
    for (int v = 0; v < n; ++v) {
        int r = b.root[v];
        result[v] = x[r];
        double s = shift[sink[r]];
        if (s < std::numeric_limits<double>::infinity()) result[v] += s;
    }
    return result;
}

// Places one layer as near to the wanted positions as its order and gaps allow, in the least
// squares sense (pooling adjacent violators over positions less their cumulative gaps).
struct Pool {
    double weight, weighted;
    size_t count;
};

// The graph as the rounds below read it, hundreds of times over: vertices numbered layer by
// layer in their order, so that a layer is one run of the tables and its neighbours lie in the
// runs beside it, with every neighbour list and its weights in one table. On graphs of many long
// edges the rounds otherwise spend most of their time waiting on scattered lists.
struct Packed {
    std::vector<int> vertex;      // per slot: the graph's vertex
    std::vector<size_t> layerAt;  // per layer: its first slot, then one past the last
    std::vector<double> offset;   // per slot: its least distance from the layer's first slot
    std::vector<size_t> firstEnd; // per slot: its first neighbour entry, then one past the last
    std::vector<int> ends;        // neighbour slots, upper neighbours before lower ones
    std::vector<double> endWeight;
    std::vector<std::pair<int, int>> segments; // (upper, lower) slots, in the graph's own order
    std::vector<double> segmentWeight;
    std::vector<Pool> pools;
};

Packed pack(const LayeredGraph& g, const std::vector<double>& extent, double nodeGap) {
    int n = g.vertexCount();
    Packed p;
    std::vector<int> slot(n);
    p.vertex.reserve(n);
    p.offset.reserve(n);
    p.layerAt.push_back(0);
    for (const auto& list : g.layers) {
        for (size_t i = 0; i < list.size(); ++i) {
            slot[list[i]] = static_cast<int>(p.vertex.size());
            p.vertex.push_back(list[i]);
            p.offset.push_back(
                i == 0 ? 0.0 : p.offset.back() + separation(g, extent, nodeGap, list[i - 1], list[i]));
        }
        p.layerAt.push_back(p.vertex.size());
    }
    // Edges between dummies weigh most, so long edges stay straight.
    auto edgeWeight = [&](int a, int b) {
        int dummies = (a >= g.realCount) + (b >= g.realCount);
        return dummies == 2 ? 8.0 : dummies == 1 ? 2.0 : 1.0;
    };
    p.firstEnd.reserve(n + 1);
    p.firstEnd.push_back(0);
    for (int v : p.vertex) {
        for (const auto* side : {&g.upper, &g.lower})
            for (int u : (*side)[v]) {
                p.ends.push_back(slot[u]);
                p.endWeight.push_back(edgeWeight(u, v));
            }
        p.firstEnd.push_back(p.ends.size());
    }
    for (int u = 0; u < n; ++u)
        for (int w : g.lower[u]) {
            p.segments.emplace_back(slot[u], slot[w]);
            p.segmentWeight.push_back(edgeWeight(u, w));
        }
    return p;
}

// Fits the slots of layer k to wanted (by slot) with their weights, into cross (by slot).
void fitLayer(Packed& p, size_t k, const double* wanted, const double* weight, double* cross) {
    size_t first = p.layerAt[k], last = p.layerAt[k + 1];
    std::vector<Pool>& pools = p.pools;
    pools.clear();
    for (size_t i = first; i < last; ++i) {
        pools.push_back({weight[i], weight[i] * (wanted[i] - p.offset[i]), 1});
        while (pools.size() > 1) {
            Pool& after = pools.back();
            Pool& before = pools[pools.size() - 2];
            if (before.weighted / before.weight <= after.weighted / after.weight) break;
            before = {before.weight + after.weight, before.weighted + after.weighted,
                      before.count + after.count};
            pools.pop_back();
        }
    }
    size_t i = first;
    for (const Pool& pool : pools)
        for (size_t c = 0; c < pool.count; ++c, ++i) cross[i] = pool.weighted / pool.weight + p.offset[i];
}

// Pulls every vertex toward the weighted mean of its neighbours, layer by layer, down and up:
// the balanced alignments leave holes between blocks that this closes.
void compactLayers(const LayeredGraph& g, const std::vector<double>& extent, double nodeGap,
                   std::vector<double>& crossByVertex) {
    int n = g.vertexCount();
    Packed p = pack(g, extent, nodeGap);
    std::vector<double> cross(n), wanted(n), weight(n);
    for (int i = 0; i < n; ++i) cross[i] = crossByVertex[p.vertex[i]];
    auto settle = [&](size_t k) {
        for (size_t v = p.layerAt[k]; v < p.layerAt[k + 1]; ++v) {
            double sum = 0, total = 0;
            for (size_t e = p.firstEnd[v]; e < p.firstEnd[v + 1]; ++e) {
                sum += p.endWeight[e] * cross[p.ends[e]];
                total += p.endWeight[e];
            }
            // A vertex without neighbours keeps its place but yields to any other.
            wanted[v] = total > 0 ? sum / total : cross[v];
            weight[v] = total > 0 ? total : 0.01;
        }
        fitLayer(p, k, wanted.data(), weight.data(), cross.data());
    };
    // The pull of every segment: what each round lowers.
    auto strain = [&](const std::vector<double>& x) {
        double total = 0;
        for (size_t s = 0; s < p.segments.size(); ++s) {
            auto [u, w] = p.segments[s];
            total += p.segmentWeight[s] * (x[u] - x[w]) * (x[u] - x[w]);
        }
        return total;
    };
    // Moves every layer to the nearest arrangement its order and gaps allow.
    std::vector<double> unit(n, 1.0);
    auto project = [&](std::vector<double>& x) {
        for (size_t k = 0; k < g.layers.size(); ++k) fitLayer(p, k, x.data(), unit.data(), x.data());
    };
    // A round moves a long chain of stiff segments only a little, so the drawing would settle
    // only after hundreds of rounds; going on along the last round's move, as far as the strain
    // keeps falling, gets there in a few dozen.
    size_t count = g.layers.size();
    std::vector<double> before, trial;
    double reach = 1;
    // Small drawings settle in the plain rounds.
    constexpr int plainRounds = 8;
    for (int round = 0; round < 60; ++round) {
        before = cross;
        for (size_t k = 0; k < count; ++k) settle(k);
        for (size_t k = count; k-- > 0;) settle(k);
        double moved = 0;
        for (int v = 0; v < n; ++v) moved = std::max(moved, std::abs(cross[v] - before[v]));
        if (moved < 0.1) break;
        if (round < plainRounds) continue;
        double current = strain(cross);
        trial.resize(n);
        for (int v = 0; v < n; ++v) trial[v] = cross[v] + reach * (cross[v] - before[v]);
        project(trial);
        double tried = strain(trial);
        if (tried < current) {
            cross.swap(trial);
            reach = std::min(2 * reach, 256.0);
        } else {
            reach = std::max(1.0, reach / 4);
        }
    }
    for (int i = 0; i < n; ++i) crossByVertex[p.vertex[i]] = cross[i];
}

// Parts of the graph joined to nothing else keep whatever place the alignments gave them, as
// no segment pulls them in: each slides as one piece toward the middle of the largest part, until
// one of its vertices meets a neighbour of its layer.
void slideLooseParts(const LayeredGraph& g, const std::vector<double>& extent, double nodeGap,
                     std::vector<double>& cross) {
    int n = g.vertexCount();
    std::vector<int> part(n);
    for (int v = 0; v < n; ++v) part[v] = v;
    auto find = [&](int v) {
        while (part[v] != v) v = part[v] = part[part[v]];
        return v;
    };
    for (int u = 0; u < n; ++u)
        for (int w : g.lower[u]) part[find(u)] = find(w);
    std::vector<int> size(n, 0), members;
    for (int v = 0; v < n; ++v) ++size[find(v)];
    int largest = find(0);
    for (int v = 0; v < n; ++v)
        if (size[find(v)] > size[largest]) largest = find(v);
    double middle = 0;
    for (int v = 0; v < n; ++v)
        if (find(v) == largest) middle += cross[v];
    middle /= size[largest];
    std::vector<std::vector<int>> parts(n);
    for (int v = 0; v < n; ++v)
        if (find(v) != largest) parts[find(v)].push_back(v);
    for (const auto& vertices : parts) {
        if (vertices.empty()) continue;
        double mean = 0;
        for (int v : vertices) mean += cross[v];
        mean /= static_cast<double>(vertices.size());
        bool left = mean > middle;
        // How far the part may go before a vertex of another part stops it, and no further
        // than the middle.
        double room = std::abs(mean - middle);
        int root = find(vertices.front());
        for (int v : vertices) {
            const auto& list = g.layers[g.layer[v]];
            int p = g.position[v] + (left ? -1 : 1);
            if (p < 0 || p >= static_cast<int>(list.size()) || find(list[p]) == root) continue;
            int other = list[p];
            double gap = left ? cross[v] - cross[other] : cross[other] - cross[v];
            room = std::min(room, gap - separation(g, extent, nodeGap, other, v));
        }
        if (room <= 0) continue;
        for (int v : vertices) cross[v] += left ? -room : room;
    }
}

// Every layer packed at its gaps, the layers centred on each other.
std::vector<double> packedLayers(const LayeredGraph& g, const std::vector<double>& extent, double nodeGap) {
    std::vector<double> x(g.vertexCount(), 0.0);
    for (const auto& list : g.layers) {
        double at = 0;
        for (size_t i = 1; i < list.size(); ++i) {
            at += separation(g, extent, nodeGap, list[i - 1], list[i]);
            x[list[i]] = at;
        }
        for (int v : list) x[v] -= at / 2;
    }
    return x;
}

} // namespace

std::vector<double> balancedCross(const LayeredGraph& g, double nodeGap, bool horizontal) {
    int n = g.vertexCount();
    std::vector<double> extent(n);
    for (int v = 0; v < n; ++v) extent[v] = horizontal ? g.sizes[v].height : g.sizes[v].width;
    auto conflicts = markConflicts(g);

    std::array<std::vector<double>, 4> candidates;
    std::array<double, 4> lo{}, hi{};
    for (int pass = 0; pass < 4; ++pass) {
        bool upward = pass >= 2, rightFirst = pass % 2 == 1;
        View view = makeView(g, upward, rightFirst);
        Blocks blocks = alignVertically(g, view, conflicts);
        auto x = compact(g, view, blocks, extent, nodeGap);
        if (rightFirst)
            for (double& value : x) value = -value;
        lo[pass] = std::numeric_limits<double>::max();
        hi[pass] = std::numeric_limits<double>::lowest();
        for (int v = 0; v < n; ++v) {
            lo[pass] = std::min(lo[pass], x[v] - extent[v] / 2);
            hi[pass] = std::max(hi[pass], x[v] + extent[v] / 2);
        }
        candidates[pass] = std::move(x);
    }
    // Left-first passes share the narrowest one's left edge, right-first ones its right edge.
    int narrowest = 0;
    for (int pass = 1; pass < 4; ++pass)
        if (hi[pass] - lo[pass] < hi[narrowest] - lo[narrowest]) narrowest = pass;
    for (int pass = 0; pass < 4; ++pass) {
        double delta = pass % 2 == 0 ? lo[narrowest] - lo[pass] : hi[narrowest] - hi[pass];
        for (double& value : candidates[pass]) value += delta;
    }
    std::vector<double> cross(n);
    for (int v = 0; v < n; ++v) {
        std::array<double, 4> values{candidates[0][v], candidates[1][v], candidates[2][v], candidates[3][v]};
        std::sort(values.begin(), values.end());
        cross[v] = (values[1] + values[2]) / 2;
    }
    // With many long edges the alignments can come out many times wider than the widest layer
    // (five times and more in drawings of several hundred nodes), and the rounds below would take
    // hundreds of passes to pull them in: packed layers, centred on each other, are a nearer start.
    std::vector<double> packed = packedLayers(g, extent, nodeGap);
    auto width = [&](const std::vector<double>& x) {
        double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
        for (int v = 0; v < n; ++v) {
            left = std::min(left, x[v] - extent[v] / 2);
            right = std::max(right, x[v] + extent[v] / 2);
        }
        return right - left;
    };
    if (width(cross) > 5 * width(packed)) cross = std::move(packed);
    slideLooseParts(g, extent, nodeGap, cross);
    compactLayers(g, extent, nodeGap, cross);
    slideLooseParts(g, extent, nodeGap, cross);
    // The drawing starts at 0 on the cross axis.
    double left = std::numeric_limits<double>::max();
    for (int v = 0; v < n; ++v) left = std::min(left, cross[v] - extent[v] / 2);
    for (double& value : cross) value -= left;
    return cross;
}

} // namespace tarlo::LayeredLayout
