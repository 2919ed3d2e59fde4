// Placement through layout units: the flat path, label hints, padding and the grouped path.
#include "LayeredTestSupport.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;
using namespace tarlo::testing;
using namespace tarlo::LayeredLayout;

namespace {

const HeuristicTextMeasurer unitMeasurer;

UnitPlacement place(const Diagram& d, const std::vector<Size>& sizes) {
    IndexByID index;
    for (size_t i = 0; i < d.nodes.size(); ++i) index[d.nodes[i].id] = static_cast<int>(i);
    bool horizontal = d.direction == Direction::leftToRight || d.direction == Direction::rightToLeft;
    return layoutUnits(d.nodes, sizes, d.edges, d.groups, horizontal, index, LayoutConfig{}, unitMeasurer);
}

void expectRect(const Rect& r, Rect want) {
    EXPECT_DOUBLE_EQ(r.origin.x, want.origin.x);
    EXPECT_DOUBLE_EQ(r.origin.y, want.origin.y);
    EXPECT_DOUBLE_EQ(r.size.width, want.size.width);
    EXPECT_DOUBLE_EQ(r.size.height, want.size.height);
}

} // namespace

TEST(LayeredUnits, FlatPathFrames) {
    Diagram d = graphDiagram();
    d.nodes = {node("a"), node("b")};
    addEdge(d, "a", "b");
    auto placed = place(d, {{100, 40}, {80, 60}});
    expectRect(placed.framesByNodeID.at("a"), {{44, 44}, {100, 40}});
    expectRect(placed.framesByNodeID.at("b"), {{54, 44 + 40 + 46.9}, {80, 60}});

    Diagram single = graphDiagram();
    single.nodes = {node("only")};
    expectRect(place(single, {{120, 50}}).framesByNodeID.at("only"), {{44, 44}, {120, 50}});
}

TEST(LayeredUnits, LongEdgesSelfLoopsAndUnknownEnds) {
    Diagram d = graphDiagram();
    d.nodes = {node("a"), node("b"), node("c"), node("d")};
    addEdge(d, "a", "b");
    addEdge(d, "b", "c");
    addEdge(d, "c", "d");
    addEdge(d, "a", "d");     // layer 0 to 3: two bend points
    addEdge(d, "b", "b");     // self-loop: no part in the placement
    addEdge(d, "a", "ghost"); // unknown end: skipped
    auto placed = place(d, std::vector<Size>(4, {100, 40}));
    ASSERT_EQ(placed.waypointsByEdgeID.size(), 1u);
    const auto& bends = placed.waypointsByEdgeID.at(d.edges[3].id);
    ASSERT_EQ(bends.size(), 2u);
    // Shifted with the frames: the bends lie on the layer centre lines of b and c.
    EXPECT_DOUBLE_EQ(bends[0].y, placed.framesByNodeID.at("b").origin.y + 20);
    EXPECT_DOUBLE_EQ(bends[1].y, placed.framesByNodeID.at("c").origin.y + 20);
}

TEST(LayeredUnits, HintsAndPadding) {
    Diagram d = graphDiagram();
    d.nodes = {node("a"), node("b")};
    addEdge(d, "a", "b", "short");
    addEdge(d, "a", "b", "a much longer label text");
    addEdge(d, "a", "a", "loop");
    addEdge(d, "a", "b");
    IndexByID index{{"a", 0}, {"b", 1}};
    auto vertical = edgeLabelHints(d.edges, index, false, LayoutConfig{}, unitMeasurer);
    ASSERT_EQ(vertical.size(), 2u); // no hint for the self-loop or the unlabelled edge
    EXPECT_LT(vertical[0].crossExtent, vertical[1].crossExtent);
    auto horizontal = edgeLabelHints(d.edges, index, true, LayoutConfig{}, unitMeasurer);
    EXPECT_DOUBLE_EQ(horizontal[1].flowExtent, vertical[1].crossExtent);

    auto empty = translateToPadding({}, {}, {}, 44);
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_DOUBLE_EQ(empty.size.width, 88);
    // A waypoint beyond the boxes widens the extent.
    auto padded = translateToPadding({{0, 0}}, {{10, 10}}, {{-20, 30}}, 5);
    expectRect(padded.frames[0], {{20, 5}, {10, 10}});
    EXPECT_DOUBLE_EQ(padded.size.width, 5 + 25 + 5);
    EXPECT_DOUBLE_EQ(padded.size.height, 5 + 35 + 5);
}

TEST(LayeredUnits, GroupedPath) {
    struct Case {
        const char* name;
        std::optional<Point> groupPosition;
        Rect member;
    };
    // One member of 100 x 40: the unit is 150 x 114, the member 25 in and 46 down.
    const Case cases[] = {
        {"unit at the canvas padding", std::nullopt, {{44 + 25, 44 + 46}, {100, 40}}},
        {"pinned group centred on its position",
         Point{500, 500},
         {{500 - 75 + 25, 500 - 57 + 46}, {100, 40}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = graphDiagram();
        d.nodes = {node("m", "G")};
        d.groups = {Group::make("G", std::nullopt, {"m"})};
        d.groups[0].position = c.groupPosition;
        expectRect(place(d, {{100, 40}}).framesByNodeID.at("m"), c.member);
    }
}

TEST(LayeredUnits, UnitGraph) {
    // Three edges from group A into group B make one unit pair whose gap holds the tallest label.
    Diagram d = graphDiagram();
    d.nodes = {node("a", "A"), node("b1", "B"), node("b2", "B"), node("b3", "B")};
    d.groups = {Group::make("A", std::nullopt, {"a"}), Group::make("B", std::nullopt, {"b1", "b2", "b3"})};
    addEdge(d, "a", "b1", "one line");
    addEdge(d, "a", "b2", "two\nlines"); // 2 x 15 + 4 high
    addEdge(d, "a", "b3");
    auto placed = place(d, std::vector<Size>(4, {100, 40}));
    double gap = minY(placed.framesByNodeID.at("b1")) - maxY(placed.framesByNodeID.at("a"));
    EXPECT_DOUBLE_EQ(gap, 28 + 46.9 + 34 + 18 + 46); // bottom pad, straight gap, label room, margin, top pad

    // Two loose nodes pulled to the same target stay unitGap apart, the first at the target.
    Diagram pulled = graphDiagram();
    pulled.nodes = {node("g", "G"), node("y"), node("z")};
    pulled.groups = {Group::make("G", std::nullopt, {"g"})};
    addEdge(pulled, "g", "y");
    addEdge(pulled, "g", "z");
    placed = place(pulled, std::vector<Size>(3, {100, 40}));
    const Rect &g = placed.framesByNodeID.at("g"), &y = placed.framesByNodeID.at("y"),
               &z = placed.framesByNodeID.at("z");
    EXPECT_DOUBLE_EQ(minX(z) - maxX(y), 50);
    EXPECT_DOUBLE_EQ(midX(y), midX(g));
}

TEST(LayeredUnits, PathChoiceAndGroupRows) {
    // Groups that no node names, or groupIDs without groups: the flat path.
    Diagram flat = graphDiagram();
    flat.nodes = {node("a"), node("b", "nowhere")};
    auto byFlat = place(flat, {{100, 40}, {100, 40}});
    EXPECT_DOUBLE_EQ(byFlat.framesByNodeID.at("b").origin.x, 44 + 100 + 58);
    flat.groups = {Group::make("G")};
    flat.nodes[1].groupID.reset();
    EXPECT_DOUBLE_EQ(place(flat, {{100, 40}, {100, 40}}).framesByNodeID.at("b").origin.x, 44 + 100 + 58);

    // Unconnected members of one group stand side by side, nodeGap apart; a node naming no
    // group becomes its own unit after the group units, beside it in the one layer.
    Diagram d = graphDiagram();
    d.nodes = {node("a", "G"), node("b", "G"), node("c", "missing")};
    d.groups = {Group::make("G", std::nullopt, {"a", "b"})};
    auto placed = place(d, std::vector<Size>(3, {100, 40}));
    Rect a = placed.framesByNodeID.at("a"), b = placed.framesByNodeID.at("b"),
         c = placed.framesByNodeID.at("c");
    EXPECT_DOUBLE_EQ(b.origin.x - (a.origin.x + 100), 58);
    EXPECT_DOUBLE_EQ(a.origin.y, b.origin.y);
    EXPECT_DOUBLE_EQ(c.origin.x, a.origin.x - 25 + 308 + 58); // group box 308 wide, then nodeGap
}
