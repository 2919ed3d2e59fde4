#include "engine/layout/layered/GapRouting.h"
#include "engine/layout/geometry/LayoutGeometry.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tarlo
