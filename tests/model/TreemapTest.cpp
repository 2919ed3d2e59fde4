/*
 * Exercises the treemap's tree of nodes, where each node owns its children by value: counting
 * leaves, comparing, copying, assigning and converting to and from JSON. Small hand-built trees
 * pin the results. A chain of 100,000 nested nodes then puts the same operations through a depth
 * at which one call per level could exhaust the stack.
 */
#include "engine/model/Diagram.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

constexpr int kDepth = 100'000;

// t0 -> t1 -> ... -> t<depth-1>, built bottom-up without recursion.
TreemapNode chain(int depth, double leafValue) {
    // Starts from the deepest node and wraps it in one parent per step, so depth must be at least
    // 1. For a depth of 3 it makes t2, then t1 around it, then t0.
    TreemapNode node("t" + std::to_string(depth - 1), "leaf", leafValue);
    for (int i = depth - 2; i >= 0; --i) {
        TreemapNode parent("t" + std::to_string(i), "n");
        // Moving keeps each step cheap. Copying here would duplicate the whole chain built so far
        // at every level.
        parent.children.push_back(std::move(node));
        node = std::move(parent);
    }
    return node;
}

} // namespace

TEST(TreemapTest, LeafCount) {
    TreemapNode root("t1", "r", std::nullopt,
                     {TreemapNode("t2", "a", std::nullopt,
                                  {TreemapNode("t3", "x"), TreemapNode("t4", "y"), TreemapNode("t5", "z")}),
                      TreemapNode("t6", "b", 1)});
    // The leaves are x, y, z and b. A root without children counts as a leaf itself, so adding t7
    // below gives 5.
    EXPECT_EQ(treemapLeafCount({root}), 4);
    EXPECT_EQ(treemapLeafCount({}), 0);
    EXPECT_EQ(treemapLeafCount({root, TreemapNode("t7", "c")}), 5);
}

TEST(TreemapTest, EqualityLooksAtEveryNodeInOrder) {
    TreemapNode a("t1", "r", std::nullopt, {TreemapNode("t2", "a", 1), TreemapNode("t3", "b", 2)});
    TreemapNode b = a;
    EXPECT_EQ(a, b);
    b.children[1].value = 3;
    EXPECT_NE(a, b);
    TreemapNode swapped("t1", "r", std::nullopt, {TreemapNode("t3", "b", 2), TreemapNode("t2", "a", 1)});
    EXPECT_NE(a, swapped);
    TreemapNode extra = a;
    // The values still match here and just the number of children differs, one level down.
    extra.children[0].children.push_back(TreemapNode("t9", "z"));
    EXPECT_NE(a, extra);
}

TEST(TreemapTest, CopyIsIndependent) {
    TreemapNode a("t1", "r", std::nullopt, {TreemapNode("t2", "a", 1, {TreemapNode("t3", "b")})});
    TreemapNode b = a;
    b.children[0].children[0].label = "changed";
    EXPECT_EQ(a.children[0].children[0].label, "b");
    b = a;
    EXPECT_EQ(b, a);
    // Assigning a node its own descendant keeps the descendant intact.
    b = std::move(b.children[0]);
    EXPECT_EQ(b.id, "t2");
    ASSERT_EQ(b.children.size(), 1u);
    EXPECT_EQ(b.children[0].id, "t3");
    // The source lives inside the destination, so the old children must outlive the copying of the
    // source.
    b = b.children[0];
    EXPECT_EQ(b.id, "t3");
}

TEST(TreemapTest, DeepChainNeverOverflowsTheStack) {
    Diagram d = Diagram::blank(DiagramKind::treemap, "treemap-beta");
    d.treemap = TreemapData{{chain(kDepth, 1)}};

    // Copies of the chain are also destroyed when the test ends, so destruction has to cope with
    // the same depth.
    Diagram copy = d;
    EXPECT_EQ(copy, d);
    Diagram other = d;
    other.treemap = TreemapData{{chain(kDepth, 2)}}; // differs only at the deepest node
    EXPECT_NE(other, d);
    EXPECT_EQ(treemapLeafCount(d.treemap->roots), 1);

    std::string text = writeJson(d);
    Diagram back = readJson(text).get<Diagram>();
    EXPECT_EQ(back, d);
    // Follows a pointer down instead of recursing. The count starts at 1 for the root.
    const TreemapNode* node = &back.treemap->roots[0];
    int depth = 1;
    while (!node->children.empty()) node = &node->children[0], ++depth;
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(node->value, 1);
}

TEST(TreemapTest, DeepChainWithAMissingKeyFailsCleanly) {
    Json j = chain(kDepth, 1);
    Json* node = &j;
    while (!(*node)["children"].empty()) node = &(*node)["children"][0];
    // The missing key sits at the deepest level, so the error has to surface from the bottom of
    // the nesting.
    node->erase("children");
    EXPECT_THROW(j.get<TreemapNode>(), JsonError);
}
