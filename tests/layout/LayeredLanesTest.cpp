// Long edges past the dummy budget: which pairs keep their chains, and the lanes the others
// take beside the layers.
#include "../support/ThreadTime.h"
#include "LayeredTestSupport.h"
#include "engine/layout/LayoutQuality.h"
#include "engine/layout/layered/LayeredFlatGraph.h"
#include "engine/layout/layered/LayeredGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tarlo;
using namespace tarlo::LayeredLayout;

namespace {

using LanePairs = std::vector<std::pair<int, int>>;

// A chain with a pair from every fifth vertex to one far along it or back (those back pairs are
// reversed): spans of every length up to the whole chain.
LanePairs farReaching(int n) {
    LanePairs pairs;
    for (int i = 0; i + 1 < n; ++i) {
        pairs.emplace_back(i, i + 1);
        if (i % 5 == 0 && (i * 7 + 13) % n != i) pairs.emplace_back(i, (i * 7 + 13) % n);
    }
    return pairs;
}

// A chain with `count` pairs of one span hanging from its start: ties all round.
LanePairs equalSpans(int n, int count, int span) {
    LanePairs pairs;
    for (int i = 0; i + 1 < n; ++i) pairs.emplace_back(i, i + 1);
    for (int k = 0; k < count; ++k) pairs.emplace_back(k, k + span);
    return pairs;
}

int laneSpanOf(const LayeredGraph& g, size_t e) {
    auto [a, b] = g.pairs[e];
    return std::abs(g.layer[b] - g.layer[a]);
}

} // namespace

TEST(LayeredRanking, LongEdgesPastTheBudgetKeepNoChain) {
    struct Case {
        const char* name;
        int n;
        LanePairs pairs;
        bool overBudget;
    };
    const Case cases[] = {
        {"spans of every length", 1500, farReaching(1500), true},
        {"equal spans, the first pairs keep their chains", 600, equalSpans(600, 100, 500), true},
        {"within the budget every chain stays", 120, farReaching(120), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredGraph g = rankGraph(c.n, c.pairs, std::vector<Size>(static_cast<size_t>(c.n), Size{80, 40}));
        int64_t dummies = g.vertexCount() - c.n;
        EXPECT_LE(dummies, dummyBudget(c.n, c.pairs.size()));
        int longestChained = 0, shortestLaned = INT32_MAX;
        size_t lastChained = 0, firstLaned = SIZE_MAX, laned = 0;
        for (size_t e = 0; e < g.pairs.size(); ++e) {
            int span = laneSpanOf(g, e);
            if (g.laned[e]) {
                ++laned;
                EXPECT_TRUE(g.chains[e].empty());
                EXPECT_GE(span, 2);
                shortestLaned = std::min(shortestLaned, span);
            } else {
                EXPECT_EQ(g.chains[e].size(), static_cast<size_t>(std::max(0, span - 1)));
                longestChained = std::max(longestChained, span);
            }
        }
        EXPECT_EQ(laned > 0, c.overBudget);
        // The shortest keep their chains; among equal spans, the earlier pairs.
        EXPECT_LE(longestChained, shortestLaned);
        for (size_t e = 0; e < g.pairs.size(); ++e) {
            if (laneSpanOf(g, e) != shortestLaned) continue;
            if (g.laned[e])
                firstLaned = std::min(firstLaned, e);
            else
                lastChained = std::max(lastChained, e);
        }
        if (laned > 0 && longestChained == shortestLaned) {
            EXPECT_LT(lastChained, firstLaned);
        }
        for (auto [u, w] : g.segments) EXPECT_EQ(g.layer[w], g.layer[u] + 1);
    }
}

// Every lane lies beyond every box and chain point of the layers between its pair's ends, two lanes
// whose spans overlap never share a line, and the bend points run from the pair's from end.
TEST(LayeredLanes, LanesPassBesideEverythingBetweenTheirEnds) {
    const int n = 1500;
    const Size box{80, 40};
    for (bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "left to right" : "top to bottom");
        LayeredGraph g = rankGraph(n, farReaching(n), std::vector<Size>(n, box));
        orderLayers(g);
        FlatPlacement placed = placeCoordinates(g, {}, horizontal, LayoutConfig{});
        auto cross = [&](Point p) { return horizontal ? p.y : p.x; };
        auto flow = [&](Point p) { return horizontal ? p.x : p.y; };
        const double half = (horizontal ? box.height : box.width) / 2;
        // The extent across the flow of every layer: its boxes and chain points.
        std::vector<double> lo(static_cast<size_t>(g.lastLayer) + 1, 1e300), hi(lo.size(), -1e300);
        auto take = [&](int layer, double c, double h) {
            lo[static_cast<size_t>(layer)] = std::min(lo[static_cast<size_t>(layer)], c - h);
            hi[static_cast<size_t>(layer)] = std::max(hi[static_cast<size_t>(layer)], c + h);
        };
        for (int v = 0; v < n; ++v) take(g.layer[v], cross(placed.centers[v]), half);
        for (size_t e = 0; e < g.pairs.size(); ++e)
            if (!g.laned[e] && !g.chains[e].empty()) {
                std::vector<Point> list = placed.waypoints[e];
                if (g.reversed[e]) std::reverse(list.begin(), list.end());
                for (size_t k = 0; k < list.size(); ++k) take(g.layer[g.chains[e][k]], cross(list[k]), 0.5);
            }
        struct Lane {
            int top, bottom;
            double at;
        };
        std::vector<Lane> lanes;
        for (size_t e = 0; e < g.pairs.size(); ++e) {
            if (!g.laned[e]) continue;
            const auto& list = placed.waypoints[e];
            ASSERT_FALSE(list.empty());
            ASSERT_LE(list.size(), 2u);
            EXPECT_EQ(cross(list.front()), cross(list.back()));
            auto [a, b] = g.pairs[e];
            Point from = placed.centers[a], to = placed.centers[b];
            EXPECT_LT(std::abs(flow(list.front()) - flow(from)), std::abs(flow(list.front()) - flow(to)));
            int top = std::min(g.layer[a], g.layer[b]) + 1, bottom = std::max(g.layer[a], g.layer[b]) - 1;
            double at = cross(list.front());
            for (int k = top; k <= bottom; ++k)
                EXPECT_TRUE(at > hi[static_cast<size_t>(k)] || at < lo[static_cast<size_t>(k)])
                    << "pair " << e << " layer " << k;
            for (const Lane& other : lanes)
                if (other.top <= bottom && top <= other.bottom) {
                    EXPECT_NE(other.at, at) << "pair " << e;
                }
            lanes.push_back({top, bottom, at});
        }
        EXPECT_FALSE(lanes.empty());
    }
}

namespace {

Diagram farReachingDiagram(int n, Direction direction) {
    Diagram d = tarlo::testing::graphDiagram(direction);
    for (int i = 0; i < n; ++i) d.nodes.push_back(tarlo::testing::node("n" + std::to_string(i)));
    for (auto [a, b] : farReaching(n))
        tarlo::testing::addEdge(d, "n" + std::to_string(a), "n" + std::to_string(b));
    return d;
}

} // namespace

// The whole layout of such a graph: no drawn edge runs through a node that is not its end.
TEST(LayeredLayout, EdgesPastTheDummyBudgetCrossNoNode) {
    for (Direction direction : {Direction::topToBottom, Direction::leftToRight, Direction::bottomToTop}) {
        Diagram d = farReachingDiagram(1200, direction);
        LaidOutDiagram laid = tarlo::testing::lay(d);
        ASSERT_EQ(laid.edges.size(), d.edges.size());
        EXPECT_EQ(LayoutQuality::edgesThroughNodes(laid, 64), 0) << static_cast<int>(direction);
    }
}

// Four times the graph costs about four times the processor time, not sixteen: neither the dummy
// points nor the checks of edges against nodes grow with the square of it.
TEST(LayeredLayout, FarReachingGraphsCostAboutLinearTime) {
    auto cost = [](int n) {
        Diagram d = farReachingDiagram(n, Direction::topToBottom);
        double started = tarlo::testing::threadSeconds();
        LaidOutDiagram laid = tarlo::testing::lay(d);
        EXPECT_EQ(laid.nodes.size(), static_cast<size_t>(n));
        return std::max(tarlo::testing::threadSeconds() - started, 0.01);
    };
    double small = cost(1000), large = cost(4000);
    EXPECT_LT(large / small, 8) << small << " s, then " << large << " s";
}

// The layering of a large sparse graph stops at its work budget with every kept pair still
// pointing down, and four times the graph costs about four times the processor time, not sixteen.
TEST(LayeredRanking, LargeGraphsRankInAboutLinearTime) {
    auto cost = [](int n) {
        std::mt19937 rng(static_cast<unsigned>(n));
        LanePairs pairs;
        for (int k = 0; k < n; ++k) {
            int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
            if (a != b) pairs.emplace_back(std::min(a, b), std::max(a, b));
        }
        double started = tarlo::testing::threadSeconds();
        LayeredGraph g = rankGraph(n, pairs, std::vector<Size>(static_cast<size_t>(n), Size{80, 40}));
        double seconds = std::max(tarlo::testing::threadSeconds() - started, 0.01);
        for (size_t e = 0; e < pairs.size(); ++e) {
            auto [a, b] = pairs[e];
            EXPECT_GE(g.reversed[e] ? g.layer[a] - g.layer[b] : g.layer[b] - g.layer[a], 1) << "pair " << e;
        }
        return seconds;
    };
    double small = cost(5000), large = cost(20000);
    EXPECT_LT(large / small, 8) << small << " s, then " << large << " s";
}
