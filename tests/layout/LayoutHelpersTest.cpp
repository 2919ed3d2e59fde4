/*
 * Tests the LayoutMetrics helpers on hand-made data, without running a layout: fitting content to
 * the canvas, choosing a tree from the edges, collecting pinned positions and counting leaves.
 * Several helpers write into containers owned by the caller, so what one call leaves behind is
 * part of what the next one sees, and the order of calls inside a test matters.
 */
#include "engine/layout/geometry/LayoutMetrics.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarlo {
namespace {

// Keeps together the lists that fitToCanvas shifts in place, so a test can call fit and then read
// the moved frames from the same object.
struct Drawing {
    std::vector<LaidOutNode> nodes;
    std::vector<LaidOutEdge> edges;
    std::vector<LaidOutGroup> groups;
    std::vector<LaidOutNote> notes;
    std::vector<Lifeline> lifelines;
    Rect fit(double pad = 44) {
        return LayoutMetrics::fitToCanvas(nodes, edges, groups, notes, lifelines, pad);
    }
    void addNode(Rect frame) {
        LaidOutNode n;
        n.frame = frame;
        nodes.push_back(n);
    }
};

TEST(FitToCanvas, Cases) {
    Drawing empty;
    // With no content only the padding is left, 44 on both sides.
    EXPECT_EQ(empty.fit(), (Rect{{0, 0}, {88, 88}}));

    Drawing one;
    one.addNode({{100, 50}, {80, 40}});
    // The canvas is the content plus twice the padding: 80 + 88 by 40 + 88.
    EXPECT_EQ(one.fit(), (Rect{{0, 0}, {168, 128}}));
    EXPECT_EQ(one.nodes[0].frame, (Rect{{44, 44}, {80, 40}}));
    EXPECT_EQ(one.fit(), (Rect{{0, 0}, {168, 128}})); // fitting again changes nothing
    EXPECT_EQ(one.nodes[0].frame, (Rect{{44, 44}, {80, 40}}));

    Drawing labels;
    labels.addNode({{0, 0}, {100, 100}});
    LaidOutEdge sized, pointOnly;
    sized.path = {{0, 0}, {100, 0}};
    sized.labelPoint = Point{100, 50};
    sized.labelSize = Size{60, 20};
    // Without a size this label does not widen the canvas, though it still moves by 44. The sized
    // one, 60 wide around x 100, reaches 130 and sets the width.
    pointOnly.labelPoint = Point{500, 500};
    labels.edges = {sized, pointOnly};
    EXPECT_EQ(labels.fit(), (Rect{{0, 0}, {130 + 88, 100 + 88}}));
    EXPECT_EQ(labels.edges[1].labelPoint, (Point{544, 544}));

    Drawing odd;
    odd.addNode({{10, 10}, {20, 20}});
    // A frame that is not finite is left out of the extent as a whole: its y of 0 would otherwise
    // be the top instead of 5.
    odd.addNode({{std::numeric_limits<double>::infinity(), 0}, {20, 20}});
    LaidOutNote note;
    note.frame = {{0, 40}, {10, 10}};
    note.anchorFrame = {{-500, -500}, {1, 1}}; // moved, not measured
    note.leaderTo = Point{1, 1};
    odd.notes.push_back(note);
    Lifeline line{"p", 15, 30, 200, {{5, 5}, {20, 20}}};
    odd.lifelines.push_back(line);
    // Content spans x 0 (note) to 30 (node), y 5 (head) to 200 (lifeline end): offset (44, 39).
    EXPECT_EQ(odd.fit(), (Rect{{0, 0}, {30 + 88, 195 + 88}}));
    // Every part takes the same offset, measured or not: -500 + 44 and -500 + 39 here, 15 + 44 for
    // the lifeline.
    EXPECT_EQ(odd.notes[0].anchorFrame.origin, (Point{-456, -461}));
    EXPECT_EQ(odd.notes[0].leaderTo, (Point{45, 40}));
    EXPECT_EQ(odd.lifelines[0].x, 59);
    EXPECT_EQ(odd.lifelines[0].bottom, 239);
}

Edge solid(std::string id, std::string from, std::string to, EdgeLine line = EdgeLine::solid) {
    Edge e = Edge::make(std::move(from), std::move(to), 0);
    e.id = std::move(id);
    e.line = line;
    return e;
}

TEST(TreeLinks, FirstSolidEdgeMakesTheParent) {
    // Edges 1, 6 and 7 build the tree. Edge 2 comes too late because a already has a parent, 3 is
    // dashed, 4 leads to an id outside the given set, and 5 is a self-loop.
    std::vector<Edge> edges{
        solid("1", "r", "a"), solid("2", "b", "a"), solid("3", "r", "b", EdgeLine::dashed),
        solid("4", "r", "x"), solid("5", "r", "r"), solid("6", "r", "c"),
        solid("7", "a", "d")};
    auto links = LayoutMetrics::treeLinks(edges, {"r", "a", "b", "c", "d"});
    EXPECT_EQ(links.children["r"], (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(links.parent["a"], "r");
    EXPECT_FALSE(links.parent.contains("b"));
    EXPECT_EQ(links.treeEdgeIDs, (std::unordered_set<std::string>{"1", "6", "7"}));
    std::vector<Node> listed{Node::make("a"), Node::make("d"), Node::make("r"), Node::make("b")};
    // a and d come first in the list but have parents; b has none either but stands after r.
    EXPECT_EQ(LayoutMetrics::treeRoot(listed, links), "r") << "the first node without a parent";
    auto cycle =
        LayoutMetrics::treeLinks(std::vector<Edge>{solid("1", "a", "d"), solid("2", "d", "a")}, {"a", "d"});
    // With a and d pointing at each other no node qualifies, so the first one listed is the root.
    EXPECT_EQ(LayoutMetrics::treeRoot(std::span(listed).first(2), cycle), "a") << "every node has a parent";

    std::unordered_map<std::string, Point> pins;
    std::vector<Node> nodes{Node::make("a"), Node::make("b"), Node::make("a")};
    nodes[0].position = Point{1, 1};
    nodes[2].position = Point{2, 2};
    // b has no position and gets no entry; the later of the two nodes named a wins.
    LayoutMetrics::pinnedPositions(nodes, pins);
    EXPECT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins["a"], (Point{2, 2}));
}

TEST(LeafCount, CountsMemoisesAndTerminates) {
    std::unordered_map<std::string, std::vector<std::string>> children{
        {"r", {"a", "b"}}, {"a", {"x", "y", "z"}}, {"loop", {"back"}}, {"back", {"loop"}}};
    std::unordered_map<std::string, int64_t> memo;
    std::unordered_set<std::string> visited;
    EXPECT_EQ(LayoutMetrics::leafCount("a", children, memo, visited), 3);
    EXPECT_EQ(LayoutMetrics::leafCount("x", children, memo, visited), 1);
    // The 3 leaves under a plus b itself, which has no children entry and so counts as a leaf.
    EXPECT_EQ(LayoutMetrics::leafCount("r", children, memo, visited), 4);
    visited.clear(); // a memoised answer needs no walk
    EXPECT_EQ(LayoutMetrics::leafCount("r", children, memo, visited), 4);
    EXPECT_TRUE(visited.empty());
    // The walk comes back to loop by way of back and must stop there; the pair counts as one leaf.
    EXPECT_EQ(LayoutMetrics::leafCount("loop", children, memo, visited), 1);
    EXPECT_FALSE(memo.contains("loop") && memo.contains("back") && memo["back"] != 1);
}

TEST(LeafCount, DeepChainDoesNotOverflowTheStack) {
    std::unordered_map<std::string, std::vector<std::string>> children;
    const int depth = 100000;
    // Each level adds one leaf and one deeper node, so recursion would need 100000 nested calls.
    // The last node has no children and is the extra 1 in the expected count.
    for (int i = 0; i < depth; ++i)
        children[std::to_string(i)] = {std::to_string(i + 1), "leaf" + std::to_string(i)};
    std::unordered_map<std::string, int64_t> memo;
    std::unordered_set<std::string> visited;
    EXPECT_EQ(LayoutMetrics::leafCount("0", children, memo, visited), depth + 1);
}

TEST(LeafCount, SharedSubtreesSaturate) {
    // 80 stacked diamonds double the count each level: more than 64 bits can hold.
    std::unordered_map<std::string, std::vector<std::string>> children;
    // n80 is a leaf, n79 counts 2 and n78 counts 4, so n0 would reach 2 to the power of 80 and is
    // held at the int64_t maximum. A child listed twice counts twice, and the memo spares walking
    // each path.
    for (int i = 0; i < 80; ++i)
        children["n" + std::to_string(i)] = {"n" + std::to_string(i + 1), "n" + std::to_string(i + 1)};
    std::unordered_map<std::string, int64_t> memo;
    std::unordered_set<std::string> visited;
    EXPECT_EQ(LayoutMetrics::leafCount("n0", children, memo, visited), std::numeric_limits<int64_t>::max());
}

} // namespace
} // namespace tarlo
