#include "engine/layout/layered/GapRouting.h"
#include "engine/layout/geometry/LayoutGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarlo {
namespace {

struct Problem {
    const char* name;
    Point start;
    Rect from;
    Point end;
    Rect to;
    std::vector<Rect> obstacles;
};

// A wall between two boxes, a crowded row, a small detour after the large searches, and walls
// wider than the search window whose gaps lie on no line an end or a box edge gives alone.
const std::vector<Problem>& problems() {
    static const std::vector<Problem> list{
        {"wall", {50, 40}, {{0, 0}, {100, 40}}, {50, 300}, {{0, 300}, {100, 40}}, {{{-20, 150}, {140, 40}}}},
        {"row",
         {200, 40},
         {{150, 0}, {100, 40}},
         {600, 400},
         {{550, 400}, {100, 40}},
         {{{100, 200}, {80, 40}}, {{250, 200}, {80, 40}}, {{400, 200}, {80, 40}}, {{550, 200}, {80, 40}}}},
        {"small", {10, 20}, {{0, 0}, {20, 20}}, {10, 120}, {{0, 120}, {20, 20}}, {{{-5, 60}, {30, 20}}}},
        {"slalom",
         {50, 40},
         {{0, 0}, {100, 40}},
         {50, 500},
         {{0, 500}, {100, 40}},
         {{{-2000, 150}, {1830, 30}},
          {{-100, 150}, {2100, 30}},
          {{-2000, 300}, {2180, 30}},
          {{250, 300}, {1750, 30}}}},
    };
    return list;
}

TEST(GapRouting, PathsStayClearOfObstacles) {
    for (const Problem& p : problems()) {
        auto path = GapRouting::routeAround(p.start, p.from, p.end, p.to, p.obstacles);
        ASSERT_TRUE(path) << p.name;
        EXPECT_EQ(path->front(), p.start) << p.name;
        EXPECT_EQ(path->back(), p.end) << p.name;
        for (const Rect& o : p.obstacles)
            for (Point q : *path) EXPECT_FALSE(contains(o, q)) << p.name;
    }
}

// Tables kept from earlier, larger searches must not leak into a later one.
TEST(GapRouting, ReusedWorkspaceRoutesLikeAFreshOne) {
    GapRouting::Workspace shared;
    for (int round = 0; round < 2; ++round)
        for (const Problem& p : problems()) {
            auto fresh = GapRouting::routeAround(p.start, p.from, p.end, p.to, p.obstacles);
            auto reused = GapRouting::routeAround(p.start, p.from, p.end, p.to, p.obstacles, shared);
            EXPECT_EQ(fresh, reused) << p.name << " round " << round;
        }
}

// Obstacles shared by many routings are sorted once; what a routing around them gives must be
// what the one list gives, also where the window is about as crowded as a search may take, where
// sides lie within the merging distance of each other, an obstacle straddles the window's edge,
// equals an end's frame or is not a number; and a window is crowded by the obstacles' sides alone
// only where the search refuses.
TEST(GapRouting, SharedObstaclesRouteAsOneList) {
    const Rect from{{0, 0}, {100, 40}}, to{{0, 1000}, {100, 40}};
    const Point start{50, 40}, end{50, 1000};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool routed = false, refused = false, crowded = false;
    GapRouting::Workspace a, b;
    for (int count = 190; count <= 205; ++count) {
        // A staircase of small boxes left of the way, each adding two lines along both axes.
        std::vector<Rect> shared{from, to, {{-450, 300}, {40, 20}}, {{nan, 0}, {10, 10}}};
        for (int i = 0; i < count; ++i) shared.push_back({{-400 + 1.5 * i, -400 + 9.0 * i}, {2, 2}});
        shared.push_back({{-399.996, 1450}, {2, 2}}); // sides 0.004 from the first box's
        // Within the window's width, far below it.
        for (int i = 0; i < 20; ++i) shared.push_back({{-300 + 7.3 * i, 5000}, {3, 3}});
        const std::vector<Rect> extra{{{300, 1450}, {50, 40}}, {{200, 600}, {30, 30}}, to};
        std::vector<Rect> all = shared;
        all.insert(all.end(), extra.begin(), extra.end());
        auto viaShared =
            GapRouting::routeAround(start, from, end, to, GapRouting::SharedObstacles(shared), extra, a);
        auto viaList = GapRouting::routeAround(start, from, end, to, all, b);
        EXPECT_EQ(viaShared, viaList) << count << " boxes";
        (viaList ? routed : refused) = true;
        // A window crowded by the obstacles' sides alone makes the search refuse.
        const Rect window = GapRouting::searchWindow(start, from, end, to);
        if (GapRouting::SharedObstacles(shared).crowds(window, from, to, extra, a)) {
            crowded = true;
            EXPECT_FALSE(viaList) << count << " boxes";
        }
    }
    EXPECT_TRUE(routed && refused && crowded) << "the sweep should cross the crowding limit";
    for (const Problem& p : problems()) {
        const size_t half = p.obstacles.size() / 2;
        const std::span<const Rect> all(p.obstacles);
        EXPECT_EQ(GapRouting::routeAround(p.start, p.from, p.end, p.to,
                                          GapRouting::SharedObstacles(all.first(half)), all.subspan(half), a),
                  GapRouting::routeAround(p.start, p.from, p.end, p.to, all, b))
            << p.name;
    }
}

} // namespace
} // namespace tarlo
