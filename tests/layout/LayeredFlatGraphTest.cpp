// The flat-graph placement: cycle breaking, layering, dummy chains, ordering and coordinates.
#include "engine/layout/layered/LayeredFlatGraph.h"
#include "engine/layout/layered/LayeredGraph.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace tarlo;
using namespace tarlo::LayeredLayout;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

std::vector<Size> boxes(int n, Size s = {100, 40}) {
    return std::vector<Size>(n, s);
}

} // namespace

TEST(LayeredRanking, CyclesLayersAndChains) {
    struct Case {
        const char* name;
        int n;
        Pairs pairs;
        std::vector<char> reversed;
        std::vector<int> layers;              // of the real vertices
        std::vector<std::vector<int>> chains; // per pair
    };
    const Case cases[] = {
        {"triangle reverses its closing pair",
         3,
         {{0, 1}, {1, 2}, {2, 0}},
         {0, 0, 1},
         {0, 1, 2},
         {{}, {}, {3}}},
        {"two-cycle reverses the second pair", 2, {{0, 1}, {1, 0}}, {0, 1}, {0, 1}, {{}, {}}},
        {"long edge gets a dummy per layer",
         4,
         {{0, 1}, {1, 2}, {2, 3}, {0, 3}},
         {0, 0, 0, 0},
         {0, 1, 2, 3},
         {{}, {}, {}, {4, 5}}},
        {"isolated vertices stay in layer 0", 3, {}, {}, {0, 0, 0}, {}},
        {"a source moves down next to its only successor",
         4,
         {{0, 1}, {1, 2}, {3, 2}},
         {0, 0, 0},
         {0, 1, 2, 1},
         {{}, {}, {}}},
        {"reversed long edge",
         4,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}},
         {0, 0, 0, 1},
         {0, 1, 2, 3},
         {{}, {}, {}, {4, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredGraph g = rankGraph(c.n, c.pairs, boxes(c.n));
        EXPECT_EQ(g.reversed, c.reversed);
        EXPECT_EQ(std::vector<int>(g.layer.begin(), g.layer.begin() + c.n), c.layers);
        EXPECT_EQ(g.chains, c.chains);
        for (auto [u, w] : g.segments) EXPECT_EQ(g.layer[w], g.layer[u] + 1);
        for (int d = c.n; d < g.vertexCount(); ++d) EXPECT_EQ(g.sizes[d].width, 1);
    }
}

// The layers make the edges shortest in total: on small graphs no other layering with every
// kept edge pointing down is shorter, whichever pairs the cycle breaking flipped.
TEST(LayeredRanking, EdgesAreShortestInTotal) {
    std::mt19937 rng(5);
    for (int round = 0; round < 150; ++round) {
        int n = 3 + round % 4;
        Pairs pairs;
        for (int e = 0, m = n + static_cast<int>(rng() % (2 * n)); e < m; ++e) {
            int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
            if (a != b) pairs.emplace_back(a, b);
        }
        LayeredGraph g = rankGraph(n, pairs, boxes(n));
        auto length = [&](const std::vector<int>& layer) {
            int total = 0;
            for (size_t e = 0; e < pairs.size(); ++e) {
                auto [a, b] = pairs[e];
                int span = g.reversed[e] ? layer[a] - layer[b] : layer[b] - layer[a];
                if (span < 1) return -1;
                total += span;
            }
            return total;
        };
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<int> ours(g.layer.begin(), g.layer.begin() + n);
        int found = length(ours), fewest = found;
        ASSERT_GE(found, 0);
        std::vector<int> trial(static_cast<size_t>(n), 0);
        for (;;) { // every layering with layers 0..n-1
            int total = length(trial);
            if (total >= 0) fewest = std::min(fewest, total);
            size_t i = 0;
            while (i < trial.size() && ++trial[i] == n) trial[i++] = 0;
            if (i == trial.size()) break;
        }
        EXPECT_EQ(found, fewest);
    }
}

TEST(LayeredOrdering, CountsCrossingsByInversions) {
    // 0->3 and 1->2: one crossing that the first downward sweep removes.
    LayeredGraph g = rankGraph(4, {{0, 3}, {1, 2}}, boxes(4));
    EXPECT_EQ(crossingCount(g.lastLayer, g.vertexCount(), g.lower, g.layer, g.position), 1);
    orderLayers(g);
    EXPECT_EQ(g.layers[1], (std::vector<int>{3, 2}));
    EXPECT_EQ(crossingCount(g.lastLayer, g.vertexCount(), g.lower, g.layer, g.position), 0);

    // Segments sharing an end or joining the same vertices never cross.
    std::vector<std::pair<int, int>> bucket{{0, 1}, {0, 0}, {1, 1}, {1, 1}, {2, 0}};
    EXPECT_EQ(inversionCount(bucket), 3); // (0,1), and (1,1) twice, against (2,0)
}

namespace {

// The plain transposition: every trial swap is judged by counting all crossings again.
void transposeByRecount(LayeredGraph& g) {
    auto count = [&] { return crossingCount(g.lastLayer, g.vertexCount(), g.lower, g.layer, g.position); };
    int64_t current = count();
    for (int pass = 0; pass < 4; ++pass) {
        bool kept = false;
        for (auto& list : g.layers)
            for (size_t i = 0; i + 1 < list.size(); ++i) {
                std::swap(list[i], list[i + 1]);
                refreshPositions(list, g.position);
                int64_t trial = count();
                if (trial < current) {
                    current = trial;
                    kept = true;
                } else {
                    std::swap(list[i], list[i + 1]);
                    refreshPositions(list, g.position);
                }
            }
        if (!kept) return;
    }
}

Pairs randomGraph(std::mt19937& rng, int n, int m, bool acyclic) {
    std::uniform_int_distribution<int> pick(0, n - 1);
    Pairs pairs;
    while (static_cast<int>(pairs.size()) < m) {
        int a = pick(rng), b = pick(rng);
        if (a == b) continue;
        if (acyclic && a > b) std::swap(a, b);
        pairs.emplace_back(a, b);
    }
    return pairs;
}

} // namespace

TEST(LayeredOrdering, IncrementalTranspositionMatchesFullRecount) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        int n = 2 + round % 25;
        Pairs pairs = randomGraph(rng, n, n + static_cast<int>(rng() % (2 * n)), round % 3 != 0);
        LayeredGraph fast = rankGraph(n, pairs, boxes(n));
        // Shuffle the layers so transposition has work to do.
        for (auto& list : fast.layers) std::shuffle(list.begin(), list.end(), rng);
        for (auto& list : fast.layers) refreshPositions(list, fast.position);
        LayeredGraph slow = fast;
        transposeLayers(fast);
        transposeByRecount(slow);
        ASSERT_EQ(fast.layers, slow.layers) << "round " << round;
    }
}

// The passes after the ordering never add a crossing, leave an arrangement they cannot better
// as it was, and over many graphs do find fewer.
TEST(LayeredOrdering, ImprovementKeepsOnlyStrictlyFewerCrossings) {
    std::mt19937 rng(11);
    int64_t before = 0, after = 0;
    for (int round = 0; round < 40; ++round) {
        int n = 8 + static_cast<int>(rng() % 40);
        LayeredGraph g = rankGraph(n, randomGraph(rng, n, 2 * n, true), boxes(n));
        orderLayers(g);
        // From a shuffled arrangement, which the passes can nearly always better.
        LayeredGraph plain = rankGraph(n, g.pairs, boxes(n));
        for (auto& list : plain.layers) std::shuffle(list.begin(), list.end(), rng);
        for (auto& list : plain.layers) refreshPositions(list, plain.position);
        auto count = [](const LayeredGraph& x) {
            return crossingCount(x.lastLayer, x.vertexCount(), x.lower, x.layer, x.position);
        };
        LayeredGraph improved = plain;
        improveOrder(improved);
        SCOPED_TRACE("round " + std::to_string(round));
        if (count(improved) == count(plain)) {
            EXPECT_EQ(improved.layers, plain.layers);
        } else {
            EXPECT_LT(count(improved), count(plain));
        }
        before += count(plain);
        after += count(improved);
        LayeredGraph again = g;
        improveOrder(again);
        EXPECT_LE(count(again), count(g));
    }
    EXPECT_LT(after, before);
}

// Graphs whose fewest crossings are known, numbered so that the first arrangement is poor.
TEST(LayeredOrdering, ReachesTheFewestCrossingsOfKnownGraphs) {
    struct Case {
        const char* name;
        int n;
        Pairs pairs;
        int64_t fewest;
    };
    // A binary tree of 31 vertices numbered in a scrambled order: planar, so no crossing.
    Pairs tree;
    for (int child = 1; child < 31; ++child)
        tree.emplace_back((((child - 1) / 2) * 17) % 31, (child * 17) % 31);
    // A ladder of five rungs whose sides are named crosswise.
    Pairs ladder;
    for (int i = 0; i + 1 < 5; ++i) {
        ladder.emplace_back(2 * i, 2 * i + 3);
        ladder.emplace_back(2 * i + 1, 2 * i + 2);
    }
    Pairs complete33;
    for (int a = 0; a < 3; ++a)
        for (int b = 3; b < 6; ++b) complete33.emplace_back(a, b);
    // Found by trying every arrangement: a layer holds a vertex without upper neighbours.
    Pairs deepSources{{0, 7}, {0, 7}, {3, 6}, {3, 8}, {0, 4}, {4, 6}, {3, 5},
                      {2, 5}, {4, 8}, {2, 7}, {5, 6}, {1, 5}, {0, 1}};
    // A planar strip of six layers numbered at random, where sweeps and local moves keep one
    // crossing: only turning the lower layers around as a whole removes it.
    Pairs strip{{7, 4},   {24, 20}, {15, 9},  {21, 23}, {24, 19}, {23, 14}, {8, 4},   {8, 24},
                {11, 5},  {11, 9},  {23, 18}, {20, 23}, {22, 0},  {20, 12}, {23, 9},  {3, 16},
                {8, 1},   {13, 4},  {24, 6},  {22, 16}, {2, 4},   {0, 4},   {24, 21}, {6, 23},
                {20, 11}, {1, 6},   {20, 15}, {17, 13}, {4, 6},   {19, 23}, {22, 2},  {12, 9},
                {3, 8},   {22, 7},  {17, 0},  {16, 4},  {10, 13}};
    const Case cases[] = {
        {"scrambled tree", 31, tree, 0},
        {"crosswise ladder", 10, ladder, 0},
        {"two layers of three, all joined", 6, complete33, 9},
        {"sources in lower layers", 9, deepSources, 0},
        {"planar strip with a mirrored lower part", 25, strip, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredGraph g = rankGraph(c.n, c.pairs, boxes(c.n));
        orderLayers(g);
        EXPECT_EQ(crossingCount(g.lastLayer, g.vertexCount(), g.lower, g.layer, g.position), c.fewest);
        LayeredGraph again = rankGraph(c.n, c.pairs, boxes(c.n));
        orderLayers(again);
        EXPECT_EQ(again.layers, g.layers); // the same input always gives the same order
    }
}

TEST(LayeredCoordinates, GapsAndLabelRoom) {
    LayoutConfig config;
    struct Case {
        const char* name;
        int n;
        Pairs pairs;
        std::vector<Size> sizes;
        std::vector<EdgeLabelHint> hints;
        std::vector<Point> centers;
    };
    const Case cases[] = {
        // A gap whose edges run straight is 0.35 of the configured one: 46.9.
        {"chain of two", 2, {{0, 1}}, {{100, 40}, {80, 60}}, {}, {{50, 20}, {50, 40 + 46.9 + 30}}},
        {"single layer stands nodeGap apart",
         3,
         {},
         {{100, 40}, {60, 40}, {20, 40}},
         {},
         {{50, 20}, {188, 20}, {286, 20}}},
        {"label widens the gap and the node gap",
         3,
         {{0, 1}, {0, 2}},
         boxes(3),
         {{0, 1, 30, 150}},
         // the gap grows to 46.9 + 30 + 18; the node gap to 116; the parent sits over its children
         {{158, 20}, {50, 20 + 20 + 94.9 + 20}, {266, 20 + 20 + 94.9 + 20}}},
        {"hint within one layer does nothing", 2, {}, boxes(2), {{0, 1, 30, 150}}, {{50, 20}, {208, 20}}},
        {"degree four is dense",
         5,
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}},
         boxes(5),
         {},
         // layer gap 110 (38.5 for runs of at most 192), half the dense node gap (26); the
         // parent follows the median of its children
         {{239, 20}, {50, 98.5}, {176, 98.5}, {302, 98.5}, {428, 98.5}}},

    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = layoutFlatGraph(c.n, c.pairs, c.sizes, false, c.hints, config);
        ASSERT_EQ(r.centers.size(), c.centers.size());
        for (size_t i = 0; i < c.centers.size(); ++i) {
            EXPECT_DOUBLE_EQ(r.centers[i].x, c.centers[i].x) << i;
            EXPECT_DOUBLE_EQ(r.centers[i].y, c.centers[i].y) << i;
        }
    }
}

// The gap below a layer is a fifth of the longest run across it (of three in four edges),
// between 0.35 of the configured gap and all of it.
TEST(LayeredCoordinates, GapGrowsWithTheRunAcross) {
    LayoutConfig config;
    struct Case {
        const char* name;
        double wide;
        double room;
    };
    const Case cases[] = {{"short runs keep a third of the gap", 100, 46.9},
                          {"a long run widens it", 1600, -1},
                          {"never past the configured gap", 6000, 134}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r =
            layoutFlatGraph(3, {{0, 1}, {0, 2}}, {{100, 40}, {c.wide, 40}, {100, 40}}, false, {}, config);
        double run =
            std::max(std::abs(r.centers[1].x - r.centers[0].x), std::abs(r.centers[2].x - r.centers[0].x));
        double room = c.room >= 0 ? c.room : 0.2 * run;
        if (c.room < 0) {
            EXPECT_GT(room, 46.9);
        }
        EXPECT_DOUBLE_EQ(r.centers[1].y, 20 + 20 + room + 20);
    }
}

TEST(LayeredCoordinates, WaypointsRunFromTheFromEnd) {
    LayoutConfig config;
    // 3 -> 0 closes the cycle, spans layers 3..0 and gets its bend points in reverse chain order.
    auto r = layoutFlatGraph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, boxes(4), false, {}, config);
    ASSERT_EQ(r.waypoints.size(), 4u);
    EXPECT_TRUE(r.waypoints[0].empty());
    ASSERT_EQ(r.waypoints[3].size(), 2u);
    EXPECT_GT(r.waypoints[3][0].y, r.waypoints[3][1].y);
    EXPECT_GT(r.centers[3].y, r.waypoints[3][0].y);
    // Horizontal: the flow runs along x.
    auto h = layoutFlatGraph(2, {{0, 1}}, {{100, 40}, {80, 60}}, true, {}, config);
    EXPECT_DOUBLE_EQ(h.centers[0].x, 50);
    EXPECT_DOUBLE_EQ(h.centers[1].x, 100 + 46.9 + 40);
}

namespace {

// A layered graph like a big flowchart: every vertex below the first layer hangs from one in an
// earlier layer (mostly the one just above, else far above, which makes long edges), plus edges
// across one to three layers; and a short chain joined to nothing else, numbered last.
struct BigGraph {
    int n = 0;
    Pairs pairs;
    std::vector<int> loose;
};

BigGraph bigGraph(int mainCount, unsigned seed) {
    std::mt19937 rng(seed);
    const int layers = 38;
    std::vector<std::vector<int>> byLayer(layers);
    std::vector<int> layerOf(mainCount);
    for (int v = 0; v < mainCount; ++v) {
        layerOf[v] = v < layers ? v : static_cast<int>(rng() % layers);
        byLayer[layerOf[v]].push_back(v);
    }
    BigGraph g;
    auto pick = [&](int layer) { return byLayer[layer][rng() % byLayer[layer].size()]; };
    for (int v = 0; v < mainCount; ++v) {
        int l = layerOf[v];
        if (l == 0) continue;
        int from = rng() % 5 != 0 ? l - 1 : static_cast<int>(rng() % l);
        g.pairs.push_back({pick(from), v});
    }
    for (int k = 0; k < mainCount / 2; ++k) {
        int u = static_cast<int>(rng() % mainCount);
        int to = std::min(layers - 1, layerOf[u] + 1 + static_cast<int>(rng() % 3));
        if (to > layerOf[u]) g.pairs.push_back({u, pick(to)});
    }
    g.n = mainCount + 3;
    g.loose = {mainCount, mainCount + 1, mainCount + 2};
    g.pairs.push_back({mainCount, mainCount + 1});
    g.pairs.push_back({mainCount + 1, mainCount + 2});
    return g;
}

} // namespace

// Many long edges once made the balanced alignments many times wider than the widest layer, and
// the drawing kept most of that width; it now stays about as wide as its widest layer, long edges
// and loose parts included.
TEST(LayeredCoordinates, ManyLongEdgesKeepTheDrawingNarrow) {
    LayoutConfig config;
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const BigGraph g = bigGraph(1000, seed);
        const Size box{72, 54};
        auto r = layoutFlatGraph(g.n, g.pairs, std::vector<Size>(g.n, box), false, {}, config);
        std::map<double, int> rows;
        double left = 1e300, right = -1e300, mainLeft = 1e300, mainRight = -1e300;
        for (int v = 0; v < g.n; ++v) {
            ++rows[r.centers[v].y];
            left = std::min(left, r.centers[v].x - box.width / 2);
            right = std::max(right, r.centers[v].x + box.width / 2);
            if (v < g.loose.front()) {
                mainLeft = std::min(mainLeft, r.centers[v].x);
                mainRight = std::max(mainRight, r.centers[v].x);
            }
        }
        for (const auto& list : r.waypoints)
            for (Point p : list) left = std::min(left, p.x), right = std::max(right, p.x);
        int widest = 0;
        for (auto [y, count] : rows) widest = std::max(widest, count);
        // The widest row with a full node gap between its boxes.
        const double row = widest * (box.width + config.nodeGapDense);
        EXPECT_LT(right - left, 1.6 * row);
        for (int v : g.loose) {
            EXPECT_GT(r.centers[v].x, mainLeft - box.width - config.nodeGapDense) << v;
            EXPECT_LT(r.centers[v].x, mainRight + box.width + config.nodeGapDense) << v;
        }
    }
}
