// Re-routing an edge between moved rectangles, and the memo of a label's place along its edge.
#include "app/diagram/EdgeGeometry.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

Rect rect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

// The tolerance absorbs floating-point rounding alone; the label names the case or the end of the
// curve that failed.
void expectNear(Point a, Point b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

TEST(EdgeGeometry, BorderPointLeavesTheRectangleTowardThePoint) {
    Rect r = rect(0, 0, 100, 40); // centre (50, 20)
    struct Case {
        const char* name;
        Point toward, expected;
    } cases[] = {
        {"straight above", {50, -100}, {50, 0}},
        {"to the right", {500, 20}, {100, 20}},
        {"diagonal hits the side first", {150, 120}, {70, 40}},
        {"the centre itself", {50, 20}, {50, 20}},
    };
    // In the diagonal case the ray from (50, 20) runs by (100, 100). The half height 20 is used up
    // at a fifth of it, before the half width 50, which gives (70, 40).
    for (const Case& c : cases) expectNear(rectBorderPoint(r, c.toward), c.expected, c.name);
}

TEST(EdgeGeometry, CurvesAreClassifiedAndRefitted) {
    // Control points may stray slightly from the axis of their end: 0.2 and 0.3 here, 0.5 in the
    // next case, still count as aligned.
    EXPECT_EQ(curveOrientation({{0, 0}, {30, 0.2}, {70, 50.3}, {100, 50}}), CurveOrientation::horizontalS);
    EXPECT_EQ(curveOrientation({{0, 0}, {0.5, 30}, {100, 70}, {100, 100}}), CurveOrientation::verticalS);
    EXPECT_EQ(curveOrientation({{0, 0}, {20, 40}, {60, 80}, {100, 100}}), CurveOrientation::free);

    // Control offsets: at least 30, else half the gap.
    std::vector<Point> near = sCurvePoints(rect(0, 0, 20, 20), rect(30, 0, 20, 20), false);
    // The facing sides are 10 apart, so half the gap would be 5 and the minimum of 30 applies.
    EXPECT_NEAR(near[1].x - near[0].x, 30, 1e-9);
    std::vector<Point> far = sCurvePoints(rect(0, 0, 20, 20), rect(0, 120, 20, 20), true);
    expectNear(far[0], {10, 20}, "starts at the bottom face");
    expectNear(far[3], {10, 120}, "ends at the top face");
    // From y 20 to y 120 the gap is 100, so the offset is its half, 50.
    EXPECT_NEAR(far[1].y - far[0].y, 50, 1e-9);
    std::vector<Point> up = sCurvePoints(rect(0, 120, 20, 20), rect(0, 0, 20, 20), true);
    EXPECT_NEAR(up[1].y - up[0].y, -50, 1e-9) << "upward curves bend upward";

    // A strong bulge is clamped to 80 from the new chord.
    std::vector<Point> bulging = {{0, 0}, {33, -400}, {67, -400}, {100, 0}};
    // The new rectangles are centred on (0, 0) and (200, 0), so the chord lies on y = 0 and |y| is
    // the distance from it.
    std::vector<Point> fitted = refittedCurvePoints(bulging, rect(-10, -10, 20, 20), rect(190, -10, 20, 20));
    EXPECT_NEAR(std::abs(fitted[1].y), 80, 1e-9);
    EXPECT_NEAR(std::abs(fitted[2].y), 80, 1e-9);
}

TEST(EdgeGeometry, StraightEdgesJoinTheBordersOfTheMovedNodes) {
    LaidOutEdge e;
    e.path = {{0, 0}, {50, 0}, {100, 0}};
    // The old path's middle point is dropped. The centres are (20, 20) and (220, 20), so the line
    // leaves at x 40 and arrives at x 200.
    EdgePathGeometry g = edgeEndpointsAvoidingNodes(e, rect(0, 0, 40, 40), rect(200, 0, 40, 40));
    EXPECT_FALSE(g.curved);
    EXPECT_EQ(g.points, (std::vector<Point>{{40, 20}, {200, 20}}));
}

TEST(EdgeGeometry, LabelFractionIsComputedOnceUntilTheRestingPlaceChanges) {
    LaidOutEdge e;
    e.id = "a->b#0";
    e.path = {{0, 0}, {200, 0}};
    e.labelPoint = Point{50, 0};
    LabelTrackingCache cache;
    // This ask computes the fraction, 50 / 200 = 0.25; the next one must find it stored.
    ASSERT_TRUE(cache.labelT(e));
    EXPECT_NEAR(*cache.labelT(e), 0.25, 0.02);
    EXPECT_EQ(cache.computed(), 1) << "the second ask is answered from the memo";
    // A changed label point makes the stored fraction stale. The point lies just off the path, and
    // its nearest place is 150 / 200 = 0.75 along.
    e.labelPoint = Point{150, 0.001};
    EXPECT_NEAR(*cache.labelT(e), 0.75, 0.02);
    EXPECT_EQ(cache.computed(), 2);
    // Without a label point there is no fraction, even though one was stored before.
    e.labelPoint.reset();
    EXPECT_FALSE(cache.labelT(e));
}

} // namespace
} // namespace tarlo
