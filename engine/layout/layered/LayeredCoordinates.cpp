#include "engine/layout/layered/LayeredFlatGraph.h"
#include "engine/layout/layered/LayeredGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tarlo::LayeredLayout {

namespace {

struct Gaps {
    double layer = 0;
    double node = 0;
    std::vector<double> room; // label room of the gap below layer k
};

double flowExtent(Size s, bool horizontal) {
    return horizontal ? s.width : s.height;
}

// A graph with a vertex of degree four or more gets the dense gaps. Its boxes stand half the
// dense node gap apart: the full gap made the runs across such graphs nearly twice as long as
// they need to be, and with them the drawing.
constexpr double denseNodeShare = 0.5;

Gaps chooseGaps(const LayeredGraph& g, const LayoutConfig& config) {
    size_t degree = 0;
    for (int v = 0; v < g.vertexCount(); ++v)
        degree = std::max(degree, g.upper[v].size() + g.lower[v].size());
    bool dense = degree >= 4;
    return {dense ? config.layerGapDense : config.layerGapBase,
            dense ? denseNodeShare * config.nodeGapDense : config.nodeGapBase,
            {}};
}

// A label counts in the gap 74 % of the way from its from layer to its to layer. Across layers
// running top to bottom, the labels of edges joining the same two nodes (either way) run side by
// side along the flow, so their gap holds them all one above the other.
void makeLabelRoom(const LayeredGraph& g, const std::vector<EdgeLabelHint>& hints, bool horizontal,
                   Gaps& gaps) {
    gaps.room.assign(static_cast<size_t>(std::max(1, g.lastLayer)), 0.0);
    double maxCross = 0;
    std::map<std::pair<int, int>, double> bundles;
    for (const auto& hint : hints) {
        int a = g.layer[hint.from], b = g.layer[hint.to];
        if (a == b) continue;
        double raw = std::floor(a + 0.74 * (b - a));
        int lo = std::min(a, b), hi = std::max(a, b) - 1;
        int gap = static_cast<int>(std::clamp(raw, static_cast<double>(lo), static_cast<double>(hi)));
        double extent = hint.flowExtent;
        if (!horizontal && std::abs(b - a) == 1)
            extent = bundles[{std::min(hint.from, hint.to), std::max(hint.from, hint.to)}] += hint.flowExtent;
        gaps.room[gap] = std::max(gaps.room[gap], extent);
        maxCross = std::max(maxCross, hint.crossExtent);
    }
    gaps.node = std::max(gaps.node, std::min(2 * gaps.node, maxCross + 8));
}

// The gap below layer k need only be as deep as its edges need to turn: edges running straight
// along the flow sit in a narrow gap, and the gap widens with the longest run across it, up to
// the configured gap. Fixed gaps made a big drawing twice as deep as it needs to be; a gap of
// straight runs keeps about a third of it.
constexpr double leastTurningShare = 0.35;

std::vector<double> turningRoom(const LayeredGraph& g, const std::vector<double>& cross, double layerGap) {
    std::vector<std::vector<double>> runs(static_cast<size_t>(std::max(1, g.lastLayer)));
    for (int u = 0; u < g.vertexCount(); ++u)
        for (int w : g.lower[u])
            runs[static_cast<size_t>(g.layer[u])].push_back(std::abs(cross[w] - cross[u]));
    std::vector<double> room(runs.size(), leastTurningShare * layerGap);
    for (size_t k = 0; k < runs.size(); ++k) {
        auto& list = runs[k];
        if (list.empty()) continue;
        // A few very long runs may lie flat; most of the gap's edges get their room.
        auto mark = list.begin() + static_cast<std::ptrdiff_t>(list.size() * 3 / 4);
        std::nth_element(list.begin(), mark, list.end());
        room[k] = std::clamp(0.2 * *mark, leastTurningShare * layerGap, layerGap);
    }
    return room;
}

std::vector<double> layerPositions(const LayeredGraph& g, const Gaps& gaps,
                                   const std::vector<double>& turning, const LayoutConfig& config,
                                   bool horizontal) {
    int L = g.lastLayer;
    std::vector<double> thickness(L + 1, 0.0);
    for (int v = 0; v < g.vertexCount(); ++v)
        thickness[g.layer[v]] = std::max(thickness[g.layer[v]], flowExtent(g.sizes[v], horizontal));
    std::vector<double> pos(L + 1);
    double cursor = 0;
    for (int k = 0; k <= L; ++k) {
        pos[k] = cursor + thickness[k] / 2;
        if (k < L) {
            double gap = turning[k] + gaps.room[k] + (gaps.room[k] > 0 ? config.labelMargin : 0);
            cursor += thickness[k] + gap;
        }
    }
    return pos;
}

} // namespace

FlatPlacement placeCoordinates(const LayeredGraph& g, const std::vector<EdgeLabelHint>& hints,
                               bool horizontal, const LayoutConfig& config) {
    Gaps gaps = chooseGaps(g, config);
    makeLabelRoom(g, hints, horizontal, gaps);
    std::vector<double> cross = balancedCross(g, gaps.node, horizontal);
    std::vector<double> layerPos =
        layerPositions(g, gaps, turningRoom(g, cross, gaps.layer), config, horizontal);

    auto center = [&](int v) {
        double flow = layerPos[g.layer[v]];
        return horizontal ? Point{flow, cross[v]} : Point{cross[v], flow};
    };
    FlatPlacement result;
    result.centers.reserve(g.realCount);
    for (int v = 0; v < g.realCount; ++v) result.centers.push_back(center(v));
    result.waypoints.resize(g.pairs.size());
    for (size_t e = 0; e < g.pairs.size(); ++e) {
        auto& list = result.waypoints[e];
        for (int d : g.chains[e]) list.push_back(center(d));
        if (g.reversed[e]) std::reverse(list.begin(), list.end());
    }
    routeLanes(g, cross, layerPos, gaps.node / 2, horizontal, result.waypoints);
    return result;
}

} // namespace tarlo::LayeredLayout
