#include "engine/layout/LayeredGraph.h"

#include <algorithm>

namespace tarlo::LayeredLayout {

namespace {

enum : char { Unvisited = 0, Active = 1, Finished = 2 };

// Pair positions closing a cycle, found by depth-first searches in vertex and pair order.
std::vector<char> breakCycles(int n, const std::vector<std::pair<int, int>>& pairs) {
    std::vector<std::vector<int>> out(n);
    for (size_t e = 0; e < pairs.size(); ++e) out[pairs[e].first].push_back(static_cast<int>(e));
    std::vector<char> state(n, Unvisited);
    std::vector<char> reversed(pairs.size(), 0);
    for (int v = 0; v < n; ++v)
        if (state[v] == Unvisited) markBackEdges(v, out, pairs, state, reversed);
    return reversed;
}

std::pair<int, int> flipped(const LayeredGraph& g, size_t e) {
    auto [a, b] = g.pairs[e];
    return g.reversed[e] ? std::pair{b, a} : std::pair{a, b};
}

// Longest-path layers over the acyclic orientation (Kahn's queue, vertices in number order).
void assignLayers(LayeredGraph& g) {
    int n = g.realCount;
    std::vector<std::vector<int>> succ(n);
    std::vector<int> inDegree(n, 0);
    for (size_t e = 0; e < g.pairs.size(); ++e) {
        auto [a, b] = flipped(g, e);
        succ[a].push_back(b);
        ++inDegree[b];
    }
    g.layer.assign(n, 0);
    std::vector<int> queue;
    queue.reserve(n);
    for (int v = 0; v < n; ++v)
        if (inDegree[v] == 0) queue.push_back(v);
    for (size_t head = 0; head < queue.size(); ++head) {
        int a = queue[head];
        for (int b : succ[a]) {
            g.layer[b] = std::max(g.layer[b], g.layer[a] + 1);
            if (--inDegree[b] == 0) queue.push_back(b);
        }
    }
    g.lastLayer = n > 0 ? *std::max_element(g.layer.begin(), g.layer.end()) : 0;
}

// Longest path puts every vertex in its earliest layer, so a source that feeds only deep
// vertices starts long edges across the whole drawing. A vertex with more edges below than
// above moves down as far as its successors allow; each move shortens the edges in total, so
// the loop ends. Layer 0 may empty out; the layers are renumbered from the first used one.
void tightenLayers(LayeredGraph& g) {
    int n = g.realCount;
    std::vector<std::vector<int>> succ(n), pred(n);
    for (size_t e = 0; e < g.pairs.size(); ++e) {
        auto [a, b] = flipped(g, e);
        succ[a].push_back(b);
        pred[b].push_back(a);
    }
    for (int round = 0; round < n; ++round) {
        bool moved = false;
        for (int v = n - 1; v >= 0; --v) {
            if (succ[v].size() <= pred[v].size()) continue;
            int lowest = g.lastLayer + 1;
            for (int w : succ[v]) lowest = std::min(lowest, g.layer[w]);
            if (lowest - 1 > g.layer[v]) {
                g.layer[v] = lowest - 1;
                moved = true;
            }
        }
        if (!moved) break;
    }
    int first = n > 0 ? *std::min_element(g.layer.begin(), g.layer.end()) : 0;
    for (int& k : g.layer) k -= first;
    g.lastLayer = n > 0 ? *std::max_element(g.layer.begin(), g.layer.end()) : 0;
}

// Every edge spanning more than one layer becomes a chain of 1 x 1 dummy points.
void splitLongEdges(LayeredGraph& g) {
    g.chains.assign(g.pairs.size(), {});
    for (size_t e = 0; e < g.pairs.size(); ++e) {
        auto [a, b] = flipped(g, e);
        int previous = a;
        for (int k = g.layer[a] + 1; k < g.layer[b]; ++k) {
            int d = g.vertexCount();
            g.sizes.push_back(Size{1, 1});
            g.layer.push_back(k);
            g.chains[e].push_back(d);
            g.segments.emplace_back(previous, d);
            previous = d;
        }
        g.segments.emplace_back(previous, b);
    }
}

void buildInitialOrder(LayeredGraph& g) {
    int count = g.vertexCount();
    g.layers.assign(g.lastLayer + 1, {});
    for (int v = 0; v < count; ++v) g.layers[g.layer[v]].push_back(v);
    g.lower.assign(count, {});
    g.upper.assign(count, {});
    for (auto [u, w] : g.segments) g.lower[u].push_back(w);
    for (int u = 0; u < count; ++u)
        for (int w : g.lower[u]) g.upper[w].push_back(u);
    g.position.assign(count, 0);
    for (const auto& list : g.layers) refreshPositions(list, g.position);
}

} // namespace

void markBackEdges(int start, const std::vector<std::vector<int>>& out,
                   const std::vector<std::pair<int, int>>& pairs, std::vector<char>& state,
                   std::vector<char>& reversed) {
    std::vector<std::pair<int, size_t>> stack;
    state[start] = Active;
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
        auto& [u, k] = stack.back();
        if (k < out[u].size()) {
            int e = out[u][k++];
            int w = pairs[e].second;
            if (state[w] == Unvisited) {
                state[w] = Active;
                stack.emplace_back(w, 0); // invalidates u and k; read again next round
            } else if (state[w] == Active) {
                reversed[e] = 1;
            }
        } else {
            state[u] = Finished;
            stack.pop_back();
        }
    }
}

void refreshPositions(const std::vector<int>& layerList, std::vector<int>& position) {
    for (size_t i = 0; i < layerList.size(); ++i) position[layerList[i]] = static_cast<int>(i);
}

LayeredGraph rankGraph(int vertexCount, const std::vector<std::pair<int, int>>& pairs,
                       const std::vector<Size>& sizes) {
    LayeredGraph g;
    g.realCount = vertexCount;
    g.pairs = pairs;
    g.sizes.assign(sizes.begin(), sizes.begin() + vertexCount);
    g.reversed = breakCycles(vertexCount, pairs);
    assignLayers(g);
    tightenLayers(g);
    splitLongEdges(g);
    buildInitialOrder(g);
    return g;
}

} // namespace tarlo::LayeredLayout
