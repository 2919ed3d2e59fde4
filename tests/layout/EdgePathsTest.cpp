/*
 * Checks the path geometry in LayoutMetrics against numbers worked out by hand: points along a
 * path, label offsets, arrow trims, arc length, self loops and connectors. The tests share no
 * state and need no layout run. LayoutMetrics::point is checked first, and a few later
 * expectations use it as their reference.
 */
#include "engine/layout/geometry/LayoutMetrics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarlo {
namespace {

using Path = std::vector<Point>;

// The text names the table row in a failure, as all rows of a table share one call.
void expectNear(Point a, Point b, const std::string& what, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
}

// The number of points selects the curve. None gives the origin, one gives itself, two a line that
// t may overrun, four a single cubic, and three or five a curve through more pieces. The cubic's
// middle is (0 + 3 * 0 + 3 * 10 + 10) / 8 = 5 across and (3 * 10 + 3 * 10) / 8 = 7.5 down.
TEST(EdgePaths, PointAtT) {
    const Path five{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 10}};
    struct Case {
        const char* name;
        Path path;
        double t;
        Point expected;
    } cases[] = {
        {"empty", {}, 0.3, {0, 0}},
        {"single point", {{4, 5}}, 0.7, {4, 5}},
        {"segment extrapolates", {{0, 0}, {10, 0}}, 1.5, {15, 0}},
        {"cubic midpoint", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 0.5, {5, 7.5}},
        {"three points pass the middle", {{0, 0}, {10, 10}, {20, 0}}, 0.5, {10, 10}},
        {"spline clamps", five, 1.5, LayoutMetrics::point(five, 1)},
    };
    for (const auto& c : cases) expectNear(LayoutMetrics::point(c.path, c.t), c.expected, c.name);
    // The clamped end lies a millionth of the last piece short of the last point.
    Point end = LayoutMetrics::point(five, 1);
    // Together these bound the end from both sides: it is close to (40, 10) but not equal to it.
    // Code that needs the exact end should read the path's last point.
    EXPECT_LT(std::hypot(end.x - 40, end.y - 10), 1e-4);
    EXPECT_GT(std::hypot(end.x - 40, end.y - 10), 0);
    // Three points are a curve, not a polyline.
    EXPECT_GT(LayoutMetrics::point(Path{{0, 0}, {10, 10}, {20, 0}}, 0.25).y, 5);
}

// Along an axis the offset runs along the line, left or up, whichever way the edge travels. On a
// slope it stands at a right angle to the line: (1, 1) gives (-h, h). With three points only the
// first and last count, so the peak at y = 50 has no effect.
TEST(EdgePaths, LabelOffsetDirection) {
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        Path path;
        Point expected;
    } cases[] = {
        {"right", {{0, 0}, {10, 0}}, {-1, 0}},
        {"left", {{10, 0}, {0, 0}}, {-1, 0}},
        {"down", {{0, 0}, {0, 10}}, {0, -1}},
        {"up", {{0, 10}, {0, 0}}, {0, -1}},
        {"right and down", {{0, 0}, {10, 10}}, {-h, h}},
        {"three points use the chord", {{0, 0}, {5, 50}, {10, 0}}, {-1, 0}},
        {"empty", {}, {0, 0}},
    };
    for (const auto& c : cases)
        expectNear(LayoutMetrics::labelOffsetDirection(c.path, 0.3), c.expected, c.name);
}

// The trims fit a length for each arrow kind plus half the last argument: 10 + 1.6 / 2 = 10.8 for
// open, 11 + 1.5 for async and 8 + 1.5 for circle. An end without an arrow has no value, rather
// than 0.
TEST(EdgePaths, ArrowTrims) {
    auto trims = LayoutMetrics::arrowTrims(ArrowKind::open, ArrowKind::none, 20, 1.6);
    EXPECT_NEAR(*trims.head, 10.8, 1e-9);
    EXPECT_FALSE(trims.tail);
    // With 10 instead of 20 as the third argument the full 10.8 no longer fits, and the trim drops
    // to 6.
    trims = LayoutMetrics::arrowTrims(ArrowKind::open, ArrowKind::none, 10, 1.6);
    EXPECT_NEAR(*trims.head, 6, 1e-9);
    trims = LayoutMetrics::arrowTrims(ArrowKind::async, ArrowKind::circle, 100, 3);
    EXPECT_NEAR(*trims.head, 12.5, 1e-9);
    EXPECT_NEAR(*trims.tail, 9.5, 1e-9);
    trims = LayoutMetrics::arrowTrims(ArrowKind::none, ArrowKind::none, 1, 1);
    EXPECT_FALSE(trims.head || trims.tail);
}

TEST(EdgePaths, ArcLength) {
    // An empty path must still answer every query: t is clamped to 1, and a fraction that cannot
    // be determined is the neutral 0.5.
    EdgeArcLength empty(Path{}, 64);
    EXPECT_EQ(empty.totalLength, 0);
    EXPECT_EQ(empty.t(1.7), 1);
    EXPECT_EQ(empty.fraction({3, 3}), 0.5);
    EXPECT_EQ(LayoutMetrics::pathLength(Path{}), 0);

    // One step is raised to two, hence three points, so the table has a sample between the ends.
    EdgeArcLength few(Path{{0, 0}, {10, 0}}, 1);
    EXPECT_EQ(few.points.size(), 3u);

    // A polyline-shaped spline is not uniform in t, so fractions must go through the table.
    const Path line{{0, 0}, {100, 0}};
    EdgeArcLength table(line, 64);
    EXPECT_NEAR(table.totalLength, 100, 1e-9);
    EXPECT_NEAR(table.t(0.25), 0.25, 1e-9);
    expectNear(table.point(0.5), {50, 0}, "midpoint");
    // The answer snaps to a sample: 0.74 * 64 = 47.36, so the nearest is number 47. The point's
    // distance of 30 from the line plays no part.
    EXPECT_NEAR(table.fraction({74, 30}), 47.0 / 64, 1e-9); // nearest of 64 samples
    EXPECT_EQ(LayoutMetrics::arcFraction({1, 1}, Path{{0, 0}}, 8), 0.5);
    EXPECT_EQ(LayoutMetrics::arcFraction({1, 1}, line, 0), 0.5);

    const Path curve{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    // Adds up the straight legs between the given points, 100 + 100 + 100. The curve they control
    // is shorter, 200, so this is not the length along the curve.
    EXPECT_NEAR(LayoutMetrics::pathLength(curve), 300, 1e-9);
    Point mid = LayoutMetrics::pointAtArcFraction(0.5, curve);
    expectNear(mid, {50, 75}, "symmetric curve", 1e-6);
}

// The loop leaves and re-enters on the right side, reaching 26 past it. Both controls are level
// with their ends, and the label sits 10 beyond the reach.
TEST(EdgePaths, SelfLoop) {
    auto loop = LayoutMetrics::selfLoopPath({{0, 0}, {100, 40}}, NodeShape::participant);
    ASSERT_EQ(loop.path.size(), 4u);
    EXPECT_NEAR(loop.path[1].x, 126, 1e-9);
    // Ends aim 11.2 above and below the middle at the loop's reach, clipped to the outline.
    EXPECT_NEAR(loop.path[0].y, 20 - 11.2 * 50 / 76, 1e-9);
    // The ray from the centre (50, 20) runs 76 across to x = 126 and meets the side after 50, so
    // the aim of 11.2 shrinks to about 7.37.
    EXPECT_NEAR(loop.path[3].y, 20 + 11.2 * 50 / 76, 1e-9);
    EXPECT_EQ(loop.path[1].y, loop.path[0].y);
    EXPECT_EQ(loop.path[2].y, loop.path[3].y);
    EXPECT_NEAR(loop.path[0].x, 100, 1e-9);
    expectNear(loop.labelPoint, {136, 20}, "label");
    auto tall = LayoutMetrics::selfLoopPath({{0, 0}, {100, 200}}, NodeShape::participant);
    // At five times the height the loop reaches 64 past the side, but its ends aim only 26 from
    // the middle.
    EXPECT_NEAR(tall.path[1].x, 164, 1e-9);
    EXPECT_NEAR(tall.path[0].y, 100 - 26 * 50 / 114.0, 1e-9);
}

// Controls lie at least 30 out from their ends. In a gap of 20 they pass each other, 100 + 30 =
// 130 and 120 - 30 = 90, which keeps the curve level at both nodes.
TEST(EdgePaths, Connector) {
    const Rect a{{0, 0}, {100, 40}}, b{{120, 0}, {100, 40}};
    auto c = LayoutMetrics::connectorPath(true, a, NodeShape::participant, b, NodeShape::participant);
    ASSERT_EQ(c.path.size(), 4u);
    expectNear(c.path[0], {100, 20}, "start");
    expectNear(c.path[3], {120, 20}, "end");
    expectNear(c.path[1], {130, 20}, "overshooting control");
    expectNear(c.path[2], {90, 20}, "second control");
    expectNear(c.labelPoint, LayoutMetrics::point(c.path, 0.74), "label");

    auto down = LayoutMetrics::connectorPath(false, a, NodeShape::participant, {{0, 200}, {100, 40}},
                                             NodeShape::participant, {30, 0});
    // The gap from y = 40 to 200 is 160 and half of it, 80, is the control's distance; the last
    // argument then shifts it 30 to the right.
    expectNear(down.path[1], {80, 40 + 80}, "moved control");
    EXPECT_NEAR(down.path[0].y, 40, 1e-9); // re-clipped toward the moved control, still on the bottom
    // The ray from the centre (50, 20) to (80, 120) crosses y = 40 a fifth of the way, at x = 56.
    EXPECT_GT(down.path[0].x, 50);
}

} // namespace
} // namespace tarlo
