/*
 * Checks the point where a line from a node's centre towards a target leaves the node's outline. A
 * table gives exact points for chosen shapes, including degenerate frames and targets. A sweep
 * then sends lines out in 32 directions for each shape in the enum and checks only that the point
 * is finite, within the frame and away from the centre.
 */
#include "engine/layout/geometry/NodeOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarlo {
namespace {

struct OutlineCase {
    const char* name;
    NodeShape shape;
    Rect frame;
    Point target;
    Point expected;
};

TEST(NodeOutline, BoundaryPoints) {
    // The rounded corner has radius 4 and its centre at (96, 4). On the diagonal the arc is 4 /
    // sqrt(2) = 2 * sqrt(2), about 2.83, from that centre on each axis, so the point is near
    // (98.83, 1.17).
    const double r2 = 2 * std::sqrt(2.0);
    const double inf = std::numeric_limits<double>::infinity();
    // In the stadium case the line from (60, 20) towards (160, -80) climbs at 45 degrees and meets
    // the top at x = 80, on its straight part. A target at the centre, a frame of zero width and a
    // non-finite target all give the frame's centre.
    const OutlineCase cases[] = {
        {"rectangle straight right", NodeShape::rectangle, {{0, 0}, {100, 40}}, {200, 20}, {100, 20}},
        {"rectangle corner arc", NodeShape::rectangle, {{0, 0}, {100, 100}}, {200, -100}, {96 + r2, 4 - r2}},
        {"participant keeps sharp corner",
         NodeShape::participant,
         {{0, 0}, {100, 100}},
         {200, -100},
         {100, 0}},
        {"circle radius 20",
         NodeShape::circle,
         {{0, 0}, {40, 40}},
         {40, 40},
         {20 + 20 / std::sqrt(2.0), 20 + 20 / std::sqrt(2.0)}},
        {"wide circle uses short side", NodeShape::circle, {{0, 0}, {80, 40}}, {200, 20}, {60, 20}},
        {"diamond up", NodeShape::diamond, {{0, 0}, {100, 60}}, {50, -50}, {50, 0}},
        {"diamond right", NodeShape::diamond, {{0, 0}, {100, 60}}, {300, 30}, {100, 30}},
        {"stadium through straight top", NodeShape::stadium, {{0, 0}, {120, 40}}, {160, -80}, {80, 0}},
        {"stadium tip", NodeShape::stadium, {{0, 0}, {120, 40}}, {500, 20}, {120, 20}},
        {"cylinder up", NodeShape::cylinder, {{0, 0}, {100, 80}}, {50, -100}, {50, 0}},
        {"cylinder left", NodeShape::cylinder, {{0, 0}, {100, 80}}, {-100, 40}, {0, 40}},
        {"hexagon right tip", NodeShape::hexagon, {{0, 0}, {100, 40}}, {300, 20}, {100, 20}},
        {"asymmetric notch", NodeShape::asymmetric, {{0, 0}, {100, 40}}, {-300, 20}, {12, 20}},
        {"trapezoid top", NodeShape::trapezoid, {{0, 0}, {100, 40}}, {50, -300}, {50, 0}},
        {"target at centre", NodeShape::rectangle, {{0, 0}, {100, 40}}, {50, 20}, {50, 20}},
        {"zero-wide frame", NodeShape::diamond, {{10, 10}, {0, 40}}, {300, 30}, {10, 30}},
        {"non-finite target", NodeShape::rounded, {{0, 0}, {100, 40}}, {inf, 0}, {50, 20}},
    };
    for (const auto& c : cases) {
        Point p = boundaryPoint(c.shape, c.frame, c.target);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.name;
    }
}

TEST(NodeOutline, EveryShapeEndsInsideItsFrame) {
    const Rect frame{{10, 20}, {90, 50}};
    for (NodeShape shape : allCases<NodeShape>())
        for (int i = 0; i < 32; ++i) {
            // Steps of 11.25 degrees go once round the circle. The 0.1 radian offset keeps the
            // lines off the exact axes.
            double a = i * M_PI / 16 + 0.1;
            // The centre of the frame is (55, 45), and a distance of 500 puts each target well
            // outside it.
            Point p = boundaryPoint(shape, frame, {55 + 500 * std::cos(a), 45 + 500 * std::sin(a)});
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << rawValue(shape);
            EXPECT_GE(p.x, 10 - 1e-9) << rawValue(shape);
            EXPECT_LE(p.x, 100 + 1e-9) << rawValue(shape);
            EXPECT_GE(p.y, 20 - 1e-9) << rawValue(shape);
            EXPECT_LE(p.y, 70 + 1e-9) << rawValue(shape);
            // The centre itself would pass the bounds above, so this makes sure that no shape
            // falls back to it for an ordinary target.
            EXPECT_GT(std::hypot(p.x - 55, p.y - 45), 1) << rawValue(shape);
        }
}

} // namespace
} // namespace tarlo
