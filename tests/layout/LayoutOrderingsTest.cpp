/*
 * Checks the helpers that order units, frames, branches and labels for the layout, and a few that
 * build tables or shift points. Inputs are small enough to sort by hand, and they are usually
 * given out of order, so a pass shows that sorting took place. Ties get special attention, because
 * some helpers must keep the incoming order while others fall back to the ids. Where ids repeat,
 * the expected results show whether the first entry wins or duplicates survive.
 */
#include "engine/layout/geometry/LayoutOrderings.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

using namespace LayoutOrderings;

// Makes each unit 10 by 10 around its centre, so a centre of (0, 50) gives a frame with origin
// (-5, 45) and a midY of exactly 50. The cases can then be read as centre distances.
std::vector<Rect> unitsAt(std::vector<Point> centers) {
    std::vector<Rect> frames;
    for (Point c : centers) frames.push_back({{c.x - 5, c.y - 5}, {10, 10}});
    return frames;
}

// Starts from plain index order and sorts before gathering, since the layers are expected to
// follow the sorted flow centres. The result holds indexes into frames, not the frames themselves.
std::vector<std::vector<size_t>> layersOf(const std::vector<Rect>& frames, bool horizontal) {
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    sortUnitsByFlowCenter(order, horizontal, frames);
    return gatherLayers(order, horizontal, frames);
}

TEST(LayoutOrderings, UnitsGatherIntoLayersWithinOnePoint) {
    using Layers = std::vector<std::vector<size_t>>;
    // Sorted by midY the order is 1, 2, 0. Centres 10 and 11 are exactly one point apart and share
    // a layer, while 50 opens the next.
    EXPECT_EQ(layersOf(unitsAt({{0, 50}, {0, 10}, {0, 11}}), false), (Layers{{1, 2}, {0}}));
    // A gap of 1.01 is just past the limit, so it splits the layer.
    EXPECT_EQ(layersOf(unitsAt({{0, 10}, {0, 11.01}}), false), (Layers{{0}, {1}}));
    // Centres 10, 11 and 12 chain into one layer although the outer two are 2 apart: each is
    // compared with its neighbour, not with the first of the layer.
    EXPECT_EQ(layersOf(unitsAt({{0, 12}, {0, 10}, {0, 11}}), false), (Layers{{1, 2, 0}}));
    // Horizontal flow orders by midX; ties keep index order.
    EXPECT_EQ(layersOf(unitsAt({{30, 0}, {10, 5}, {10, 1}}), true), (Layers{{1, 2}, {0}}));
    // The centres differ only in y. Vertically 0 precedes 1 and not the reverse; horizontally both
    // have midX 0, and a tie must give false for the comparison to stay a strict ordering.
    auto frames = unitsAt({{0, 0}, {0, 5}});
    EXPECT_TRUE(centerPrecedes(0, 1, false, frames));
    EXPECT_FALSE(centerPrecedes(1, 0, false, frames));
    EXPECT_FALSE(centerPrecedes(0, 1, true, frames));
}

TEST(LayoutOrderings, CrossCentersSortStably) {
    // The layer's values index into cross, so unit 1 with centre 1 moves to the front. Units 3, 0
    // and 2 tie at 5 and keep their incoming order, not index order.
    std::vector<size_t> layer{3, 0, 2, 1};
    std::vector<double> cross{5, 1, 5, 5};
    sortByCrossCenter(layer, cross);
    EXPECT_EQ(layer, (std::vector<size_t>{1, 3, 0, 2}));
    EXPECT_EQ(offsetPoints(std::vector<Point>{{1, 2}}, {10, 20}), (std::vector<Point>{{11, 22}}));
    // An edge without points drops out of the result, so two entries go in and one comes out.
    auto moved = movedWaypoints({{"e1", {{0, 0}}}, {"e2", {}}}, {1, 1});
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved["e1"], (std::vector<Point>{{1, 1}}));
}

TEST(LayoutOrderings, FramesByDepth) {
    std::vector<SequenceFrame> frames(4);
    frames[0].depth = 1;
    frames[1].depth = 0;
    frames[2].depth = 1;
    frames[3].depth = 0;
    // Both sorts keep index order within a depth. Descending is therefore not the ascending list
    // reversed, which would be 2, 0, 3, 1.
    std::vector<size_t> opening{0, 1, 2, 3}, closing{0, 1, 2, 3};
    sortFramesByDepthAscending(opening, frames);
    sortFramesByDepthDescending(closing, frames);
    EXPECT_EQ(opening, (std::vector<size_t>{1, 3, 0, 2}));
    EXPECT_EQ(closing, (std::vector<size_t>{0, 2, 1, 3}));
}

TEST(LayoutOrderings, BranchNumberingAndSides) {
    std::vector<Node> nodes{Node::make("b1", "beta"), Node::make("b2", "Alpha"), Node::make("b3", "alpha"),
                            Node::make("b1", "later duplicate")};
    // The kept label is checked directly because the sort below could not reveal a wrong one:
    // "later duplicate" would also put b1 last.
    auto labels = labelsByIDKeepingFirst(nodes);
    EXPECT_EQ(labels["b1"], "beta");
    std::vector<std::string> ids{"b1", "b2", "b3"};
    sortBranchesByLabel(ids, labels);
    EXPECT_EQ(ids, (std::vector<std::string>{"b2", "b3", "b1"}));

    // An id with no entry in the label map sorts ahead of the labelled ones. "z" and "m" tie on
    // the label "x", so their ids decide.
    std::vector<std::string> same{"z", "m", "unlabelled"};
    sortBranchesByLabel(same, {{"z", "x"}, {"m", "x"}});
    EXPECT_EQ(same, (std::vector<std::string>{"unlabelled", "m", "z"}));
    // Canonically equivalent labels tie and fall back to the ids.
    std::vector<std::string> accents{"2", "1"};
    sortBranchesByLabel(accents, {{"2", "caf\xC3\xA9"}, {"1", "cafe\xCC\x81"}});
    EXPECT_EQ(accents, (std::vector<std::string>{"1", "2"}));

    // The positions need not be consecutive: 0 comes before 2 with nothing at 1.
    std::vector<std::string> side{"pinned", "balanced"};
    sortBranchesByPosition(
        side, branchIndexByID(std::vector<std::pair<std::string, size_t>>{{"balanced", 0}, {"pinned", 2}}));
    EXPECT_EQ(side, (std::vector<std::string>{"balanced", "pinned"}));

    auto sides = branchSidesByIDKeepingFirst(std::vector<std::pair<std::string, std::optional<BranchSide>>>{
        {"a", BranchSide::left}, {"a", BranchSide::right}});
    EXPECT_EQ(sides["a"], BranchSide::left);
    // Unlike the tables keyed by id, this list keeps duplicates, so b1 appears twice.
    EXPECT_EQ(nodeIDsInOrder(nodes), (std::vector<std::string>{"b1", "b2", "b3", "b1"}));
}

TEST(LayoutOrderings, LabelPlacementGoesShortestFirst) {
    std::vector<LaidOutEdge> edges(4);
    edges[0].labelSize = Size{50, 34}; // two lines
    edges[1].labelSize = Size{50, 19};
    edges[2].labelSize = Size{80, 19};
    edges[3].labelSize = std::nullopt;
    std::unordered_map<size_t, double> preferred{{0, 0.5}, {1, 0.5}, {2, 0.74}, {3, 0.5}};
    std::vector<size_t> order{0, 1, 2, 3};
    // The two labels of height 19 go before the one of height 34, and the edge without a label
    // size goes last whatever its preferred value.
    sortEdgeLabelsForPlacement(order, edges, preferred, LayoutConfig{});
    EXPECT_EQ(order, (std::vector<size_t>{1, 2, 0, 3}));
}

TEST(LayoutOrderings, TablesAndExtremes) {
    EXPECT_EQ(largestX({}), 0);
    // The 0 for an empty table is not a floor: a maximum that started from 0 would give 0 here
    // instead of -2.
    EXPECT_EQ(largestX({{"a", {-5, 0}}, {"b", {-2, 0}}}), -2);
    EXPECT_EQ(largestRadius({{"a", {3, 4}}, {"b", {1, 0}}}), 5);
    auto sizes = conceptMapSizesByID(std::vector<std::pair<std::string, Size>>{{"a", {1, 1}}, {"a", {2, 2}}});
    EXPECT_EQ(sizes["a"], (Size{1, 1}));

    std::vector<Node> nodes{Node::make("root"), Node::make("x"), Node::make("orphan")};
    // "orphan" has no frame and is left out, so three nodes give two results. "root" has a frame
    // but no branch or depth entry, which leaves its branch unset and its depth 0.
    auto laid = laidOutMindMapNodes(nodes, {{"root", {{0, 0}, {10, 10}}}, {"x", {{20, 0}, {10, 10}}}},
                                    {{"x", 1}}, {{"x", 2}});
    ASSERT_EQ(laid.size(), 2u);
    EXPECT_FALSE(laid[0].branch);
    EXPECT_EQ(laid[0].depth, 0);
    EXPECT_EQ(laid[1].branch, 1);
    EXPECT_EQ(laid[1].depth, 2);
    EXPECT_FALSE(laid[1].memberHeaderHeight);
}

} // namespace
} // namespace tarlo
