#include "engine/layout/layered/LayeredGraph.h"

#include <algorithm>
#include <map>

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
// vertices starts long edges across the whole drawing. The layers that make the edges shortest
// in total follow from network simplex over a spanning tree of tight edges: a tree edge whose
// cut value is negative leaves, the least slack arc back across its cut enters, and the
// ranks follow the new tree. Parallel pairs count once per pair.
class ShortestEdges {
  public:
    ShortestEdges(LayeredGraph& g) : rank_(g.layer), n_(g.realCount) {
        std::map<std::pair<int, int>, int> weights;
        for (size_t e = 0; e < g.pairs.size(); ++e) {
            auto [a, b] = flipped(g, e);
            if (a != b) ++weights[{a, b}];
        }
        incident_.assign(n_, {});
        for (const auto& [ends, weight] : weights) {
            incident_[ends.first].push_back(static_cast<int>(arcs_.size()));
            incident_[ends.second].push_back(static_cast<int>(arcs_.size()));
            arcs_.push_back({ends.first, ends.second, weight});
        }
    }

    void run() {
        if (arcs_.empty()) return;
        feasibleTree();
        numberTree();
        // Each exchange lowers the total or keeps it; the cap guards against cycling on ties.
        // Every exchange leaves feasible layers, so on a graph too large to finish within the
        // work budget the rounds stop there, with edges a little longer than they could be.
        const int64_t budget =
            std::max(kLeastWork, kWorkPerElement * (n_ + static_cast<int64_t>(arcs_.size())));
        for (int round = 0, cap = 4 * n_ + 100; round < cap && work_ < budget; ++round) {
            int leaving = -1;
            for (int v = 0; v < n_ && leaving < 0; ++v)
                if (parent_[v] >= 0 && cut_[v] < 0) leaving = v;
            if (leaving < 0) break;
            work_ += leaving + 1;
            markBelow(leaving);
            int entering = enteringArc(leaving);
            if (entering < 0) break;
            exchange(leaving, entering);
        }
    }

  private:
    // Steps of the exchanges (vertices scanned, walked or hung anew, arcs weighed): ordinary
    // graphs finish far below the least budget; one of many thousands of vertices could take
    // minutes, an exchange costing up to the whole graph.
    static constexpr int64_t kLeastWork = 40'000'000, kWorkPerElement = 400;
    mutable int64_t work_ = 0;

    struct Arc {
        int from, to, weight;
    };
    std::vector<int>& rank_;
    int n_;
    std::vector<Arc> arcs_;
    std::vector<std::vector<int>> incident_;
    std::vector<char> inTree_;                    // per arc
    std::vector<int> parent_, parentArc_, depth_; // per vertex; parent -1 at a root
    std::vector<int> below_;                      // per vertex: mark_ when cut off
    std::vector<int> cutOff_;                     // the vertices below_ marks
    int mark_ = 0;
    std::vector<int> cut_;                      // per vertex: of the arc to its parent
    std::vector<std::pair<int, size_t>> stack_; // numbering's depth-first search

    int slack(const Arc& a) const { return rank_[a.to] - rank_[a.from] - 1; }
    int other(const Arc& a, int v) const { return a.from == v ? a.to : a.from; }

    // Grows a tree of tight arcs per connected part, shifting the tree to tighten the least
    // slack arc that leaves it until the part is spanned.
    void feasibleTree() {
        inTree_.assign(arcs_.size(), 0);
        std::vector<char> reached(n_, 0);
        std::vector<int> members, stack;
        for (int root = 0; root < n_; ++root) {
            if (reached[root]) continue;
            members.assign(1, root);
            reached[root] = 1;
            for (;;) {
                stack = members;
                while (!stack.empty()) {
                    int v = stack.back();
                    stack.pop_back();
                    for (int a : incident_[v]) {
                        int w = other(arcs_[a], v);
                        if (reached[w] || slack(arcs_[a]) != 0) continue;
                        reached[w] = 1;
                        inTree_[a] = 1;
                        members.push_back(w);
                        stack.push_back(w);
                    }
                }
                int best = -1;
                for (int v : members)
                    for (int a : incident_[v])
                        if (!reached[other(arcs_[a], v)] &&
                            (best < 0 || slack(arcs_[a]) < slack(arcs_[best])))
                            best = a;
                if (best < 0) break;
                int delta = reached[arcs_[best].from] ? slack(arcs_[best]) : -slack(arcs_[best]);
                for (int v : members) rank_[v] += delta;
            }
        }
    }

    // Parents, depths, ranks along the tree from each root, and the cut value of every tree
    // arc, children before parents.
    void numberTree() {
        parent_.assign(n_, -1);
        parentArc_.assign(n_, -1);
        depth_.assign(n_, -1);
        below_.assign(n_, 0);
        std::vector<int> postorder;
        postorder.reserve(n_);
        for (int root = 0; root < n_; ++root)
            if (depth_[root] < 0) {
                depth_[root] = 0;
                hangFrom(root, &postorder);
            }
        cut_.assign(n_, 0);
        for (int v : postorder)
            if (parent_[v] >= 0) cut_[v] = cutValue(v);
    }

    // Walks the tree below top depth first: enter(child, parent, arc) on the way down, leave(v)
    // once v's subtree is done.
    template <class Enter, class Leave> void walkBelow(int top, Enter enter, Leave leave) {
        stack_.emplace_back(top, 0);
        while (!stack_.empty()) {
            ++work_;
            auto& [v, k] = stack_.back();
            if (k < incident_[v].size()) {
                int a = incident_[v][k++];
                int w = other(arcs_[a], v);
                if (!inTree_[a] || w == parent_[v]) continue;
                enter(w, v, a);
                stack_.emplace_back(w, 0); // invalidates v and k
            } else {
                leave(v);
                stack_.pop_back();
            }
        }
    }

    // Sets parents, depths and ranks below top from top's own.
    void hangFrom(int top, std::vector<int>* postorder) {
        walkBelow(
            top,
            [&](int w, int v, int a) {
                parent_[w] = v;
                parentArc_[w] = a;
                depth_[w] = depth_[v] + 1;
                rank_[w] = rank_[v] + (arcs_[a].from == v ? 1 : -1);
            },
            [&](int v) {
                if (postorder) postorder->push_back(v);
            });
    }

    // Marks and lists the subtree under child, which the leaving arc would cut off.
    void markBelow(int child) {
        ++mark_;
        below_[child] = mark_;
        cutOff_.assign(1, child);
        walkBelow(
            child,
            [&](int w, int, int) {
                below_[w] = mark_;
                cutOff_.push_back(w);
            },
            [](int) {});
    }

    // Trades child's tree arc (its subtree marked) for the entering one. Only the cut-off part
    // hangs anew, and only the arcs on the cycle the entering arc closes change cut values.
    void exchange(int child, int entering) {
        const Arc& f = arcs_[entering];
        int inside = below_[f.from] == mark_ ? f.from : f.to;
        int outside = other(f, inside);
        int oldParent = parent_[child];
        // The common ancestor of both ends outside the cut-off part, by depth.
        int top = outside, side = oldParent;
        while (depth_[top] > depth_[side]) top = parent_[top];
        while (depth_[side] > depth_[top]) side = parent_[side];
        while (top != side) top = parent_[top], side = parent_[side];
        inTree_[parentArc_[child]] = 0;
        inTree_[entering] = 1;
        parent_[inside] = outside;
        parentArc_[inside] = entering;
        depth_[inside] = depth_[outside] + 1;
        rank_[inside] = rank_[outside] + (f.from == outside ? 1 : -1);
        hangFrom(inside, nullptr);
        // Children before parents: the cut-off part from its old root up to where it now hangs,
        // then both old paths up to the common ancestor.
        for (int v = child;; v = parent_[v]) {
            cut_[v] = cutValue(v);
            if (v == inside) break;
        }
        for (int start : {outside, oldParent})
            for (int v = start; v != top; v = parent_[v]) cut_[v] = cutValue(v);
    }

    // The weight of arcs crossing the cut of v's tree arc in its direction, less those against.
    int cutValue(int child) const {
        const Arc& own = arcs_[parentArc_[child]];
        bool childIsTail = own.from == child;
        int value = own.weight;
        for (int a : incident_[child]) {
            ++work_;
            if (a == parentArc_[child]) continue;
            const Arc& arc = arcs_[a];
            int w = other(arc, child);
            bool pointsToHead = (arc.from == child) == childIsTail;
            value += pointsToHead ? arc.weight : -arc.weight;
            if (inTree_[a] && parent_[w] == child) value += pointsToHead ? -cut_[w] : cut_[w];
        }
        return value;
    }

    // The least slack arc that crosses the leaving arc's cut in the same direction, the first
    // such arc among equals; every crossing arc has an end in the cut-off part.
    int enteringArc(int child) const {
        const Arc& leaving = arcs_[parentArc_[child]];
        // The entering arc runs from the leaving arc's head side to its tail side.
        bool tailBelow = leaving.from == child;
        int best = -1;
        for (int v : cutOff_)
            for (int a : incident_[v]) {
                ++work_;
                const Arc& arc = arcs_[a];
                if ((below_[arc.from] == mark_) == tailBelow || (below_[arc.to] == mark_) != tailBelow)
                    continue;
                if (best < 0 || slack(arc) < slack(arcs_[best]) ||
                    (slack(arc) == slack(arcs_[best]) && a < best))
                    best = a;
            }
        return best;
    }
};

void tightenLayers(LayeredGraph& g) {
    int n = g.realCount;
    ShortestEdges(g).run();
    int first = n > 0 ? *std::min_element(g.layer.begin(), g.layer.end()) : 0;
    for (int& k : g.layer) k -= first;
    g.lastLayer = n > 0 ? *std::max_element(g.layer.begin(), g.layer.end()) : 0;
}

// Which pairs get a chain of dummy points: all while their total stays in budget, else the
// shortest first, so that the ordering sees the local structure and the longest edges go round.
std::vector<char> lanedPairs(const LayeredGraph& g) {
    std::vector<char> laned(g.pairs.size(), 0);
    auto dummies = [&](size_t e) {
        auto [a, b] = flipped(g, e);
        return static_cast<int64_t>(std::max(0, g.layer[b] - g.layer[a] - 1));
    };
    int64_t total = 0;
    for (size_t e = 0; e < g.pairs.size(); ++e) total += dummies(e);
    const int64_t budget = dummyBudget(g.realCount, g.pairs.size());
    if (total <= budget) return laned;
    std::vector<size_t> order(g.pairs.size());
    for (size_t e = 0; e < order.size(); ++e) order[e] = e;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return dummies(x) < dummies(y); });
    size_t k = 0;
    for (int64_t spent = 0; k < order.size(); ++k)
        if ((spent += dummies(order[k])) > budget) break;
    for (; k < order.size(); ++k) laned[order[k]] = 1;
    return laned;
}

// Every edge spanning more than one layer becomes a chain of 1 x 1 dummy points, unless the
// budget routes it beside the layers instead.
void splitLongEdges(LayeredGraph& g) {
    g.chains.assign(g.pairs.size(), {});
    g.laned = lanedPairs(g);
    for (size_t e = 0; e < g.pairs.size(); ++e) {
        auto [a, b] = flipped(g, e);
        if (g.laned[e]) continue;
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

int64_t dummyBudget(int vertexCount, size_t pairCount) {
    return std::max(kLeastDummyBudget, kDummiesPerElement * (static_cast<int64_t>(vertexCount) +
                                                             static_cast<int64_t>(pairCount)));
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
