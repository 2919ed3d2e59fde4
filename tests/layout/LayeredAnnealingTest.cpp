// Annealing over the layer order: its running count matches a full recount, it never leaves
// more crossings than it was given, and it repeats itself exactly.
#include "engine/layout/layered/LayeredAnnealing.h"

#include <gtest/gtest.h>

#include <random>

using namespace tarlo;
using namespace tarlo::LayeredLayout;

namespace {

int64_t recount(const LayeredGraph& g) {
    return crossingCount(g.lastLayer, g.vertexCount(), g.lower, g.layer, g.position);
}

// A ranked random graph (parallel pairs and long edges included) with shuffled layers.
LayeredGraph shuffledGraph(std::mt19937& rng, int n, int m) {
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<std::pair<int, int>> pairs;
    while (static_cast<int>(pairs.size()) < m) {
        int a = pick(rng), b = pick(rng);
        if (a != b) pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
    LayeredGraph g = rankGraph(n, pairs, std::vector<Size>(static_cast<size_t>(n), Size{80, 40}));
    for (auto& list : g.layers) {
        std::shuffle(list.begin(), list.end(), rng);
        refreshPositions(list, g.position);
    }
    return g;
}

} // namespace

TEST(LayeredAnnealing, KeepsTheFewestCrossingsItCounted) {
    std::mt19937 rng(5);
    int64_t given = 0, left = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int n = 4 + round % 30;
        LayeredGraph g = shuffledGraph(rng, n, n + static_cast<int>(rng() % (2 * n)));
        const LayeredGraph start = g;
        int64_t before = recount(g);
        int64_t after = annealOrder(g, 40 * g.vertexCount(), 3);
        EXPECT_EQ(after, recount(g)); // the running count follows every move it took
        for (const auto& list : g.layers)
            for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(g.position[list[i]], static_cast<int>(i));
        EXPECT_LE(after, before);
        if (after == before) {
            EXPECT_EQ(g.layers, start.layers);
        }
        given += before;
        left += after;
    }
    EXPECT_LT(left, given);
}

TEST(LayeredAnnealing, LeavesAnOrderNoMoveCanBetter) {
    // Two layers of three, all joined: every order has nine crossings.
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a < 3; ++a)
        for (int b = 3; b < 6; ++b) pairs.emplace_back(a, b);
    LayeredGraph g = rankGraph(6, pairs, std::vector<Size>(6, Size{80, 40}));
    const auto start = g.layers;
    EXPECT_EQ(annealOrder(g, 5'000, 1), 9);
    EXPECT_EQ(g.layers, start);
}

TEST(LayeredAnnealing, SameSeedSameOrder) {
    std::mt19937 rng(9);
    const LayeredGraph start = shuffledGraph(rng, 40, 70);
    LayeredGraph a = start, b = start, c = start;
    int64_t countA = annealOrder(a, 20'000, 1);
    EXPECT_EQ(annealOrder(b, 20'000, 1), countA);
    EXPECT_EQ(a.layers, b.layers);
    annealOrder(c, 20'000, 2);
    EXPECT_NE(c.layers, a.layers); // the seed steers the search
}
