// The three layout quality measures.
#include "engine/layout/LayoutQuality.h"
#include "LayeredTestSupport.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

// The fields are filled by position, so this list must follow the declaration order of
// LaidOutNode. The optional ones stay unset.
LaidOutNode laidNode(const std::string& id, Rect frame) {
    return {id, node(id), frame, std::nullopt, 0, std::nullopt, std::nullopt};
}

// The edge's id comes from Edge::make, and the ends given here are what the measures use to
// recognise an edge's own nodes. Without the last two arguments the edge carries no label.
LaidOutEdge laidEdge(const std::string& from, const std::string& to, std::vector<Point> path,
                     std::optional<Point> labelPoint = std::nullopt,
                     std::optional<Size> labelSize = std::nullopt) {
    Edge e = Edge::make(from, to, 0);
    return {e.id,         e, std::move(path), labelPoint, labelSize, true, std::nullopt, std::nullopt,
            std::nullopt, 0};
}

} // namespace

TEST(LayoutQuality, EdgeCrossings) {
    struct Case {
        const char* name;
        std::vector<LaidOutEdge> edges;
        int64_t crossings;
    };
    // The X pair meets at (50, 50) and counts once. The second case has the same geometry but both
    // edges leave A, so it counts nothing. In the third, one edge starts at (50, 50), on the
    // other's chord, and touching is not crossing. The fourth bends its path widely, yet only the
    // line between its first and last points matters.
    const Case cases[] = {
        {"X of two edges",
         {laidEdge("A", "B", {{0, 0}, {100, 100}}), laidEdge("C", "D", {{100, 0}, {0, 100}})},
         1},
        {"shared end never counts",
         {laidEdge("A", "B", {{0, 0}, {100, 100}}), laidEdge("A", "C", {{100, 0}, {0, 100}})},
         0},
        {"touching chords do not count",
         {laidEdge("A", "B", {{0, 0}, {100, 100}}), laidEdge("C", "D", {{50, 50}, {0, 100}})},
         0},
        {"chord, not curve",
         {laidEdge("A", "B", {{0, 0}, {200, 50}, {-100, 50}, {100, 100}}),
          laidEdge("C", "D", {{100, 0}, {0, 100}})},
         1},
        {"empty path skipped", {laidEdge("A", "B", {}), laidEdge("C", "D", {{100, 0}, {0, 100}})}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutDiagram d;
        // The diagram has no nodes, so the count must come from the edges alone.
        d.edges = c.edges;
        EXPECT_EQ(LayoutQuality::edgeCrossings(d), c.crossings);
    }
}

TEST(LayoutQuality, LabelCollisions) {
    HeuristicTextMeasurer measurer;
    LaidOutDiagram d;
    d.nodes = {laidNode("A", {{0, 0}, {100, 40}}), laidNode("B", {{0, 200}, {100, 40}}),
               laidNode("X", {{120, 100}, {100, 40}})};
    // The group spans y 80 to 380 and encloses X, but only its header strip at the top counts as
    // an obstacle. The label at (99.5, 140) lies inside the group without adding a collision for
    // it.
    d.groups = {{"G", Group::make("G"), {{0, 80}, {400, 300}}}};
    struct Case {
        const char* name;
        Point labelPoint;
        int64_t collisions;
    };
    // A 40 by 20 label centred on (120, 110) covers x 100 to 140 and y 100 to 120, hitting both X
    // and the header. Centred on (99.5, 140) its right side is at 119.5, half a point short of X
    // at 120.
    const Case cases[] = {
        {"over its own ends only", {50, 20}, 0},
        {"third node and header", {120, 110}, 2},
        {"half a point from a node", {99.5, 140}, 1}, // frames grow by 1
        {"clear of everything", {600, 600}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.edges = {laidEdge("A", "B", {{50, 40}, {50, 200}}, c.labelPoint, Size{40, 20})};
        EXPECT_EQ(LayoutQuality::labelCollisions(d, measurer), c.collisions);
    }
    // This is the point that scored 2 above, so only the missing size brings the count to 0.
    d.edges = {laidEdge("A", "B", {{50, 40}, {50, 200}}, Point{120, 110}, std::nullopt)};
    EXPECT_EQ(LayoutQuality::labelCollisions(d, measurer), 0); // no size, no label box
}

TEST(LayoutQuality, EdgesThroughNodes) {
    LaidOutDiagram d;
    // M lies between A and B at y 140 to 180, so a straight link from A to B at x 50 must pass
    // through it.
    d.nodes = {laidNode("A", {{0, 0}, {100, 40}}), laidNode("B", {{0, 300}, {100, 40}}),
               laidNode("M", {{0, 140}, {100, 40}})};
    struct Case {
        const char* name;
        std::vector<Point> path;
        int64_t through;
    };
    // The grazing path runs at x 102, two points outside M's right edge. The single point (50,
    // 160) lies inside M but forms no line, so it is skipped.
    const Case cases[] = {
        {"straight through the middle node", {{50, 40}, {50, 300}}, 1},
        {"grazing within 3 points of the border", {{102, 40}, {102, 300}}, 0},
        {"one point is ignored", {{50, 160}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.edges = {laidEdge("A", "B", c.path)};
        EXPECT_EQ(LayoutQuality::edgesThroughNodes(d, 24), c.through);
    }
    // No samples would divide by zero; it counts as one sample step (both ends).
    d.edges = {laidEdge("A", "B", {{50, 160}, {50, 161}})};
    EXPECT_EQ(LayoutQuality::edgesThroughNodes(d, 0), 1);
}
