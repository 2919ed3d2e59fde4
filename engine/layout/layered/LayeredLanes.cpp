#include "engine/layout/layered/LayeredGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo::LayeredLayout {

namespace {

constexpr double kNone = std::numeric_limits<double>::lowest();

// The farthest thing out across a run of layers: a tree of maxima over the layers, where raising
// a whole run marks only the nodes that cover it, so both asks cost log L.
class Farthest {
  public:
    explicit Farthest(const std::vector<double>& perLayer)
        : size_(static_cast<int>(perLayer.size())), most_(4 * perLayer.size(), kNone),
          raised_(4 * perLayer.size(), kNone) {
        if (size_ > 0) build(1, 0, size_ - 1, perLayer);
    }
    double over(int lo, int hi) const { return over(1, 0, size_ - 1, lo, hi); }
    void raise(int lo, int hi, double value) { raise(1, 0, size_ - 1, lo, hi, value); }

  private:
    int size_;
    std::vector<double> most_;   // per tree node: the most of its run
    std::vector<double> raised_; // per tree node: a value its whole run was raised to

    void build(int at, int l, int r, const std::vector<double>& perLayer) {
        if (l == r) {
            most_[at] = perLayer[static_cast<size_t>(l)];
            return;
        }
        int m = (l + r) / 2;
        build(2 * at, l, m, perLayer);
        build(2 * at + 1, m + 1, r, perLayer);
        most_[at] = std::max(most_[2 * at], most_[2 * at + 1]);
    }
    double over(int at, int l, int r, int lo, int hi) const {
        if (hi < l || r < lo) return kNone;
        if (lo <= l && r <= hi) return most_[at];
        int m = (l + r) / 2;
        return std::max({raised_[at], over(2 * at, l, m, lo, hi), over(2 * at + 1, m + 1, r, lo, hi)});
    }
    void raise(int at, int l, int r, int lo, int hi, double value) {
        if (hi < l || r < lo) return;
        most_[at] = std::max(most_[at], value);
        if (lo <= l && r <= hi) {
            raised_[at] = std::max(raised_[at], value);
            return;
        }
        int m = (l + r) / 2;
        raise(2 * at, l, m, lo, hi, value);
        raise(2 * at + 1, m + 1, r, lo, hi, value);
    }
};

} // namespace

// A laned edge runs along the flow in a lane of its own beyond every box and bend point of the
// layers between its ends, on the side nearer its ends, and turns into the lane and out of it in
// the gaps next to its end layers, so it crosses no node however the layers lie. Shorter edges
// take the inner lanes, so a longer one passes around them.
void routeLanes(const LayeredGraph& g, const std::vector<double>& cross, const std::vector<double>& layerPos,
                double laneGap, bool horizontal, std::vector<std::vector<Point>>& waypoints) {
    std::vector<size_t> laned;
    for (size_t e = 0; e < g.laned.size(); ++e)
        if (g.laned[e]) laned.push_back(e);
    if (laned.empty()) return;
    auto ends = [&](size_t e) {
        auto [a, b] = g.pairs[e];
        return g.reversed[e] ? std::pair{b, a} : std::pair{a, b};
    };
    auto span = [&](size_t e) {
        auto [a, b] = ends(e);
        return g.layer[b] - g.layer[a];
    };
    std::stable_sort(laned.begin(), laned.end(), [&](size_t x, size_t y) { return span(x) < span(y); });

    // Both sides as maxima: the right side's far edges, and the left side's negated.
    const size_t layerCount = static_cast<size_t>(g.lastLayer) + 1;
    std::vector<double> right(layerCount, kNone), left(layerCount, kNone);
    for (int v = 0; v < g.vertexCount(); ++v) {
        double half = (horizontal ? g.sizes[v].height : g.sizes[v].width) / 2;
        size_t k = static_cast<size_t>(g.layer[v]);
        right[k] = std::max(right[k], cross[v] + half);
        left[k] = std::max(left[k], -(cross[v] - half));
    }
    Farthest rightmost(right), leftmost(left);

    for (size_t e : laned) {
        auto [upper, lower] = ends(e);
        int lo = g.layer[upper] + 1, hi = g.layer[lower] - 1;
        double toRight = rightmost.over(lo, hi) + laneGap;
        double toLeft = -(leftmost.over(lo, hi) + laneGap);
        auto detour = [&, from = cross[upper], to = cross[lower]](double lane) {
            return std::abs(lane - from) + std::abs(lane - to);
        };
        bool rightSide = detour(toRight) <= detour(toLeft);
        double lane = rightSide ? toRight : toLeft;
        (rightSide ? rightmost : leftmost).raise(lo, hi, rightSide ? lane : -lane);
        auto at = [&](int layer) {
            double flow = layerPos[static_cast<size_t>(layer)];
            return horizontal ? Point{flow, lane} : Point{lane, flow};
        };
        auto& list = waypoints[e];
        list = {at(lo)};
        if (hi > lo) list.push_back(at(hi));
        if (g.reversed[e]) std::reverse(list.begin(), list.end());
    }
}

} // namespace tarlo::LayeredLayout
