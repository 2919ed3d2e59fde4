/*
 * Checks how weighted trees become tiles, both through DiagramLayout::layoutTreemap, which also
 * picks the canvas size, and through TreemapLayout::layout and squarify with an area given by the
 * test. Values are summed upwards from the leaves, siblings are placed largest first, and children
 * go below their parent's title band. The tiles come back as a flat list with a parent ahead of
 * its children, which is why the tests can index into it.
 */
#include "engine/layout/kinds/TreemapLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace tarlo;

namespace {

Diagram treemap(std::vector<TreemapNode> roots) {
    Diagram d;
    d.kind = DiagramKind::treemap;
    d.treemap = TreemapData{std::move(roots)};
    return d;
}

// Compares with a tolerance because the sides come from dividing areas, which can leave rounding
// in the last digits.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.origin.x, x, 1e-9);
    EXPECT_NEAR(r.origin.y, y, 1e-9);
    EXPECT_NEAR(r.size.width, w, 1e-9);
    EXPECT_NEAR(r.size.height, h, 1e-9);
}

// One infinite or NaN component is enough to make the whole rectangle unusable, so all four are
// tested.
bool finite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

} // namespace

TEST(TreemapLayout, TwoRootsTileLargestFirstAndKeepTheirColourSlots) {
    LaidOutDiagram out =
        DiagramLayout::layoutTreemap(treemap({TreemapNode("a", "A", 5), TreemapNode("b", "B", 10)}),
                                     {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
    // The canvas loses 2 points on every side, which gives the 456 x 316 area used below.
    expectRect(out.bounds, 0, 0, 460, 320);
    ASSERT_TRUE(out.treemapLayout);
    const auto& tiles = out.treemapLayout->nodes;
    ASSERT_EQ(tiles.size(), 2u);
    // 10 takes 2/3 of 456 x 316 as a vertical strip at the left; 5 fills the rest.
    EXPECT_EQ(tiles[0].id, "b");
    // The slot follows the written position, not the size: "b" was written second and keeps slot 1
    // although it is listed first.
    EXPECT_EQ(tiles[0].colorIndex, 1);
    // Its share is 456 * 2/3 = 304 wide, starting at x = 2. Taking 2 points off every side gives x
    // = 4, width 300 and height 316 - 4 = 312.
    expectRect(tiles[0].frame, 4, 4, 300, 312);
    EXPECT_EQ(tiles[1].id, "a");
    EXPECT_EQ(tiles[1].colorIndex, 0);
    // This share starts at 2 + 304 = 306 and is 152 wide, so after the same inset the frame starts
    // at 308 and is 148 wide.
    expectRect(tiles[1].frame, 308, 4, 148, 312);
    EXPECT_TRUE(tiles[0].isLeaf);
    EXPECT_FALSE(tiles[0].headerHeight);
    EXPECT_EQ(tiles[0].depth, 0);
}

TEST(TreemapLayout, ParentsSumTheirChildrenAndNestBelowATitleBand) {
    // The parent's own 100 must be ignored in favour of its children: 3 + 4 = 7. "z" has no value,
    // so it adds nothing and gets no tile.
    TreemapNode parent("p", "P", 100,
                       {TreemapNode("x", "X", 3), TreemapNode("y", "Y", 4), TreemapNode("z", "Z")});
    auto tiles = TreemapLayout::layout({TreemapNode("skip", "S"), parent}, {{0, 0}, {400, 300}});
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].id, "p");
    EXPECT_EQ(tiles[0].value, 7);
    EXPECT_FALSE(tiles[0].isLeaf);
    EXPECT_EQ(tiles[0].headerHeight, 20);
    EXPECT_EQ(tiles[0].colorIndex, 1); // the dropped root still holds slot 0
    EXPECT_EQ(tiles[1].id, "y");       // 4 before 3
    EXPECT_EQ(tiles[2].id, "x");
    // Children take over the slot of their parent, here 1, and must start at least 20 points below
    // its top to leave the title band free.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(tiles[i].depth, 1);
        EXPECT_EQ(tiles[i].colorIndex, 1);
        EXPECT_GE(minY(tiles[i].frame), minY(tiles[0].frame) + 20);
    }
}

TEST(TreemapLayout, BranchesOfALoneRootTakeSlotsOfTheirOwn) {
    TreemapNode branch("b", "B", std::nullopt, {TreemapNode("b1", "B1", 2), TreemapNode("b2", "B2", 1)});
    // A single root would paint the whole chart in one colour, so slots are handed out again one
    // level down: "a" gets 1 and "b" gets 2, and the children of "b" inherit 2.
    auto tiles = TreemapLayout::layout(
        {TreemapNode("r", "R", std::nullopt, {TreemapNode("a", "A", 1), branch})}, {{0, 0}, {400, 300}});
    std::map<std::string, int64_t> slot;
    for (const auto& t : tiles) slot[t.id] = t.colorIndex;
    EXPECT_EQ(slot, (std::map<std::string, int64_t>{{"r", 0}, {"a", 1}, {"b", 2}, {"b1", 2}, {"b2", 2}}));
}

// Sorting by size must be stable, or equal tiles could swap places between layouts.
TEST(TreemapLayout, EqualValuesKeepWrittenOrder) {
    auto tiles =
        TreemapLayout::layout({TreemapNode("a", "A", 2), TreemapNode("b", "B", 2)}, {{0, 0}, {200, 100}});
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].id, "a");
    EXPECT_EQ(tiles[1].id, "b");
}

TEST(TreemapLayout, CanvasHeightFollowsLeafCount) {
    struct Case {
        const char* name;
        // The expected heights fit 20 points a leaf, held between 320 and 640: 5 leaves would give
        // 100 and are raised to 320, 20 give 400, and 40 would give 800 and are cut to 640.
        int leaves;
        double height;
    } cases[] = {{"few", 5, 320}, {"twenty", 20, 400}, {"capped", 40, 640}};
    for (const auto& c : cases) {
        std::vector<TreemapNode> roots;
        for (int i = 0; i < c.leaves; ++i) roots.emplace_back("n" + std::to_string(i), "N", 1);
        LaidOutDiagram out = DiagramLayout::layoutTreemap(
            treemap(roots), {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
        EXPECT_EQ(out.bounds.size.height, c.height) << c.name;
        EXPECT_EQ(out.bounds.size.width, 460) << c.name;
    }
}

// Zero, negative, infinite and NaN values all count as nothing, and so does a parent with its own
// value of 9 whose child has none. The layout record is still present, with an empty tile list.
TEST(TreemapLayout, NothingToTileGivesTheSmallCanvas) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<TreemapNode> roots;
    } cases[] = {
        {"empty", {}},
        {"zero and negative", {TreemapNode("a", "A", 0), TreemapNode("b", "B", -3)}},
        {"not numbers", {TreemapNode("a", "A", inf), TreemapNode("b", "B", std::nan(""))}},
        {"parent of nothing", {TreemapNode("p", "P", 9, {TreemapNode("c", "C")})}},
    };
    for (const auto& c : cases) {
        LaidOutDiagram out = DiagramLayout::layoutTreemap(
            treemap(c.roots), {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
        ASSERT_TRUE(out.treemapLayout) << c.name;
        EXPECT_TRUE(out.treemapLayout->nodes.empty()) << c.name;
        expectRect(out.bounds, 0, 0, 240, 80);
    }
}

TEST(TreemapLayout, NonFiniteValuesNeverReachTheFrames) {
    const double inf = std::numeric_limits<double>::infinity();
    // Two values of this size add up to infinity in a double, so a plain sum of the siblings would
    // spoil the shares although the values themselves are finite.
    const double big = std::numeric_limits<double>::max();
    auto tiles = TreemapLayout::layout({TreemapNode("inf", "I", inf), TreemapNode("nan", "N", std::nan("")),
                                        TreemapNode("big1", "B", big), TreemapNode("big2", "B", big),
                                        TreemapNode("one", "O", 1)},
                                       {{0, 0}, {300, 200}});
    ASSERT_FALSE(tiles.empty());
    for (const auto& t : tiles) {
        EXPECT_NE(t.id, "inf");
        EXPECT_NE(t.id, "nan");
        EXPECT_TRUE(finite(t.frame)) << t.id;
        EXPECT_TRUE(std::isfinite(t.value)) << t.id;
    }
}

TEST(TreemapLayout, SmallTilesAndShortParentsDropWhatHasNoRoom) {
    // 4 points high: the tile shrinks to nothing and is not listed.
    EXPECT_TRUE(TreemapLayout::layout({TreemapNode("a", "A", 1)}, {{0, 0}, {100, 8}}).empty());
    // A parent 15 high keeps a 15-point band and no room for its child.
    auto tiles = TreemapLayout::layout({TreemapNode("p", "P", std::nullopt, {TreemapNode("c", "C", 1)})},
                                       {{0, 0}, {100, 23}});
    // The 23 points of height lose 4 to the outer margin and 4 to the tile's own inset, leaving
    // 15. The band shrinks from its usual 20 to fit.
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].headerHeight, 15);
}

TEST(TreemapLayout, SquarifyStartsWithAVerticalStripInASquare) {
    // squarify works on the bare area without margins. Equal weights get 2500 square points
    // apiece, so the first strip is 50 wide and holds two rectangles, one above the other, and the
    // rest go to its right.
    auto rects = TreemapLayout::squarify({1, 1, 1, 1}, {{0, 0}, {100, 100}});
    ASSERT_EQ(rects.size(), 4u);
    expectRect(rects[0], 0, 0, 50, 50);
    expectRect(rects[1], 0, 50, 50, 50);
    expectRect(rects[2], 50, 0, 50, 50);
    EXPECT_TRUE(TreemapLayout::squarify({}, {{0, 0}, {10, 10}}).empty());
    // An area without width still yields one rectangle per value, here an empty one at the area's
    // centre, so results can be matched to values by index.
    expectRect(TreemapLayout::squarify({1}, {{0, 0}, {0, 10}})[0], 0, 5, 0, 0);
}

TEST(TreemapLayout, DeepChainLaysOutWithoutRecursion) {
    TreemapNode chain("leaf", "L", 1);
    // Wraps the chain from the inside out. Moving the child into its new parent avoids copying the
    // growing chain at every one of the 100,000 steps.
    for (int i = 0; i < 100000; ++i) {
        TreemapNode parent("n" + std::to_string(i), "N");
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    auto tiles = TreemapLayout::layout({chain}, {{0, 0}, {460, 640}});
    ASSERT_FALSE(tiles.empty());
    // The leaf's value has to climb through all the valueless parents to reach the outermost tile.
    EXPECT_EQ(tiles[0].value, 1);
    // In a chain a level has one tile at most, so index and depth must agree for as long as there
    // is room for tiles.
    for (size_t i = 1; i < tiles.size(); ++i) EXPECT_EQ(tiles[i].depth, static_cast<int64_t>(i));
}
