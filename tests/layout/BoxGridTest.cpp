/*
 * Checks a spatial grid of boxes against brute force: the boxes a query visits are counted and
 * held against a plain intersects test over the same list. A visited box that the query misses is
 * accepted, so the grid may report too much but may not skip or repeat. One test builds grids from
 * ordinary and extreme sets, the other changes boxes through update. The plain vector is the
 * reference, so it has to change together with the grid.
 */
#include "engine/layout/geometry/BoxGrid.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

namespace tarlo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The same seed gives the same boxes on a given standard library, so a failing box index can be
// reproduced. Braced lists evaluate left to right, which fixes the order of the four draws.
std::vector<Rect> scattered(unsigned seed, int count, double spread, double largest) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> at(-spread, spread), side(0, largest);
    std::vector<Rect> boxes;
    for (int i = 0; i < count; ++i) boxes.push_back({{at(rng), at(rng)}, {side(rng), side(rng)}});
    return boxes;
}

// Every box a query meets is visited, and none twice.
void expectVisitsCover(BoxGrid& grid, const std::vector<Rect>& boxes, const Rect& query, const char* name) {
    std::map<size_t, int> visits;
    grid.visit(query, [&](size_t i) { ++visits[i]; });
    for (const auto& [i, n] : visits) EXPECT_EQ(n, 1) << name << " box " << i;
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(!intersects(boxes[i], query) || visits.count(i)) << name << " box " << i;
}

struct Case {
    const char* name;
    std::vector<Rect> boxes;
    std::vector<Rect> queries;
};

TEST(BoxGrid, VisitsEveryBoxAQueryMeets) {
    std::vector<Rect> odd = scattered(7, 40, 500, 60);
    // For NaN and infinite boxes the expected answer is whatever intersects says, so the grid has
    // to visit at least those.
    odd.push_back({{nan, 0}, {10, 10}});
    odd.push_back({{-inf, -inf}, {inf, inf}});
    odd.push_back({{300, 300}, {-200, -200}}); // inside out: meets what spans it
    odd.push_back({{400, 400}, {2200, 2200}});
    odd.push_back({{-5000, -5000}, {10000, 10000}});
    // Twenty zero-sized boxes at (5, 5) span no width or height, and the empty set has no extent
    // at all; both must still take queries.
    const std::vector<Case> cases{
        {"scattered", scattered(1, 300, 1000, 80), scattered(2, 60, 1100, 200)},
        {"one long box among small ones",
         [] {
             auto b = scattered(3, 100, 300, 20);
             b.push_back({{-300, 0}, {600, 1}});
             return b;
         }(),
         scattered(4, 40, 320, 50)},
        {"all in one spot",
         std::vector<Rect>(20, Rect{{5, 5}, {0, 0}}),
         {{{0, 0}, {10, 10}}, {{5, 5}, {0, 0}}}},
        {"odd boxes and queries", odd,
         [&] {
             auto q = scattered(5, 30, 700, 300);
             q.push_back({{nan, nan}, {1, 1}});
             q.push_back({{-inf, -inf}, {inf, inf}});
             q.push_back({{2500, 2500}, {-2000, -2000}});
             q.push_back({{1e9, 1e9}, {5, 5}});
             return q;
         }()},
        {"no boxes", {}, {{{0, 0}, {10, 10}}}},
    };
    for (const Case& c : cases) {
        BoxGrid grid(c.boxes);
        for (const Rect& q : c.queries) expectVisitsCover(grid, c.boxes, q, c.name);
    }
}

// A box that grows past the cells it was bucketed in is still found where it now lies.
TEST(BoxGrid, FindsABoxWhereItGrewTo) {
    std::vector<Rect> boxes = scattered(9, 100, 400, 30);
    BoxGrid grid(boxes);
    // The other boxes start within 400 of the origin and are at most 30 wide, so this one now lies
    // outside the area the grid was built for.
    boxes[0] = {{900, 900}, {20, 20}};
    grid.update(0, boxes[0]);
    boxes[1] = {{minX(boxes[1]) + 1, minY(boxes[1]) + 1}, {1, 1}}; // shrinking keeps its cells
    grid.update(1, boxes[1]);
    for (const Rect& q : {Rect{{905, 905}, {2, 2}}, grown(boxes[1], 0.5), Rect{{-410, -410}, {830, 830}}})
        expectVisitsCover(grid, boxes, q, "after update");
}

} // namespace
} // namespace tarlo
