/*
 * Lays out small mind maps and concept maps and checks where topics and links land. The builders
 * turn short node and edge lists into a diagram, the two wrappers run the matching layout with the
 * heuristic measurer and a default config, and the lookups read frames back by id. Positions are
 * mostly compared relative to the root or to a neighbouring frame, because the finished drawing is
 * shifted to fit its canvas. Expected sizes rest on the heuristic's character widths, so a change
 * there moves them too.
 */
#include "engine/layout/kinds/MindMapLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/kinds/ConceptMapLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tarlo;

namespace {

// The id doubles as the label, so both label order and text width follow from the id. An empty
// side leaves the choice to the layout.
Node mindMapNode(std::string id, std::optional<BranchSide> side = std::nullopt) {
    Node n = Node::make(id, id);
    n.branchSide = side;
    return n;
}

// The counter runs on across tests, so each edge gets its own order number. Braced lists are
// evaluated left to right, which makes the numbers rise in the order the edges are written.
Edge joint(std::string from, std::string to, EdgeLine line = EdgeLine::solid) {
    static int64_t order = 0;
    Edge e = Edge::make(std::move(from), std::move(to), order++);
    e.line = line;
    return e;
}

Diagram graph(DiagramKind kind, std::vector<Node> nodes, std::vector<Edge> edges) {
    Diagram d;
    d.kind = kind;
    d.nodes = std::move(nodes);
    d.edges = std::move(edges);
    return d;
}

LaidOutDiagram mindMap(std::vector<Node> nodes, std::vector<Edge> edges) {
    HeuristicTextMeasurer m;
    return DiagramLayout::layoutMindMap(graph(DiagramKind::mindMap, std::move(nodes), std::move(edges)),
                                        {.config = LayoutConfig{}, .measurer = m});
}

LaidOutDiagram conceptMap(std::vector<Node> nodes, std::vector<Edge> edges) {
    HeuristicTextMeasurer m;
    return DiagramLayout::layoutConceptMap(graph(DiagramKind::conceptMap, std::move(nodes), std::move(edges)),
                                           {.config = LayoutConfig{}, .measurer = m});
}

// Returns a reference into the diagram, which must outlive it. An unknown id throws, so a misspelt
// or dropped node fails the test by name.
const LaidOutNode& find(const LaidOutDiagram& out, const std::string& id) {
    for (const auto& n : out.nodes)
        if (n.id == id) return n;
    throw std::runtime_error("no node " + id);
}

// Centre of a node relative to the root's centre.
Point offset(const LaidOutDiagram& out, const std::string& id, const std::string& root = "R") {
    // Taking the difference of two centres cancels the shift that moves the drawing onto its
    // canvas.
    return center(find(out, id).frame) - center(find(out, root).frame);
}

bool finite(const LaidOutDiagram& out) {
    auto ok = [](const Rect& r) {
        // One NaN or infinite term keeps the sum from being finite, so a single check covers the
        // four numbers.
        return std::isfinite(r.origin.x + r.origin.y + r.size.width + r.size.height);
    };
    if (!ok(out.bounds)) return false;
    for (const auto& n : out.nodes)
        if (!ok(n.frame)) return false;
    for (const auto& e : out.edges)
        for (const Point& p : e.path)
            if (!std::isfinite(p.x + p.y)) return false;
    return true;
}

} // namespace

TEST(MindMapLayout, EmptyAndLoneRoot) {
    // Even with no nodes the canvas keeps its margin of 44 on each side, hence 88 by 88.
    EXPECT_EQ(mindMap({}, {}).bounds, (Rect{{0, 0}, {88, 88}}));
    // mindMapRoot measures "R" 8.32 + 28 by 21 + 16; the layout pads by 28 x 16 again.
    LaidOutDiagram out = mindMap({mindMapNode("R")}, {});
    ASSERT_EQ(out.nodes.size(), 1u);
    EXPECT_EQ(out.nodes[0].frame.origin, (Point{44, 44}));
    // 8.32 is one character at 16 * 0.52, and the line height 21 is 16 * 1.3 = 20.8 rounded up.
    // Padding of 28 across and 16 down is then added twice.
    EXPECT_NEAR(out.nodes[0].frame.size.width, 8.32 + 56, 1e-9);
    EXPECT_EQ(out.nodes[0].frame.size.height, 21 + 32);
    EXPECT_EQ(out.bounds.size.width, out.nodes[0].frame.size.width + 88);
    EXPECT_FALSE(out.nodes[0].branch);
    EXPECT_EQ(out.nodes[0].depth, 0);
}

// A topic with an icon is wider by the icon's room, so the mark and the label both fit.
TEST(MindMapLayout, IconsWidenTheirTopics) {
    Node plain = mindMapNode("a"), marked = mindMapNode("b");
    // Giving both topics the same label leaves the icon as the only cause of a difference in
    // width.
    marked.label = "a";
    marked.icon = "fa fa-book";
    LaidOutDiagram out = mindMap({mindMapNode("R"), plain, marked}, {joint("R", "a"), joint("R", "b")});
    EXPECT_DOUBLE_EQ(find(out, "b").frame.size.width - find(out, "a").frame.size.width,
                     drawing::mindIconSize + drawing::mindIconGap);
    EXPECT_EQ(find(out, "b").frame.size.height, find(out, "a").frame.size.height);
}

TEST(MindMapLayout, UnmarkedBranchesBalanceAndMarkedOnesStay) {
    LaidOutDiagram out =
        mindMap({mindMapNode("R"), mindMapNode("a"), mindMapNode("b"), mindMapNode("c"), mindMapNode("d")},
                {joint("R", "a"), joint("R", "b"), joint("R", "c"), joint("R", "d")});
    // Equal branches alternate, starting on the right: with both sides level the next one goes
    // right, and the one after it goes to the lighter left.
    EXPECT_GT(offset(out, "a").x, 0);
    EXPECT_LT(offset(out, "b").x, 0);
    EXPECT_GT(offset(out, "c").x, 0);
    EXPECT_LT(offset(out, "d").x, 0);

    // A heavy left branch stays left; the unmarked ones then both go right.
    out = mindMap({mindMapNode("R"), mindMapNode("L", BranchSide::left), mindMapNode("x"), mindMapNode("y"),
                   mindMapNode("z"), mindMapNode("u"), mindMapNode("v")},
                  {joint("R", "L"), joint("L", "x"), joint("L", "y"), joint("L", "z"), joint("R", "u"),
                   joint("R", "v")});
    EXPECT_LT(offset(out, "L").x, 0);
    // When v is placed, the right holds only u against L and its three children, so v follows u.
    EXPECT_GT(offset(out, "u").x, 0);
    EXPECT_GT(offset(out, "v").x, 0);
}

TEST(MindMapLayout, ColumnsStacksAndLinks) {
    // The right side holds A with three children and the leaf B; the left holds L with one child.
    // One-letter labels keep frames of the same depth equally wide, so a column's edge can be read
    // from any frame in it.
    LaidOutDiagram out = mindMap({mindMapNode("R"), mindMapNode("A", BranchSide::right), mindMapNode("x"),
                                  mindMapNode("y"), mindMapNode("z"), mindMapNode("B", BranchSide::right),
                                  mindMapNode("L", BranchSide::left), mindMapNode("w")},
                                 {joint("R", "A"), joint("A", "x"), joint("A", "y"), joint("A", "z"),
                                  joint("R", "B"), joint("R", "L"), joint("L", "w")});
    const Rect& root = find(out, "R").frame;
    // A parent is level with its middle child; branches are a row gap plus a branch gap apart.
    EXPECT_EQ(midY(find(out, "A").frame), midY(find(out, "y").frame));
    // The gap starts at z, A's lowest child, because branches are kept apart by their whole
    // subtrees and not by their own frames.
    EXPECT_EQ(minY(find(out, "B").frame) - maxY(find(out, "z").frame), 30 + 34);
    EXPECT_DOUBLE_EQ(minX(find(out, "A").frame) - maxX(root), 90);
    EXPECT_DOUBLE_EQ(minX(find(out, "x").frame), maxX(find(out, "A").frame) + 90);
    // The left side is mirrored: right edges touch the columns' inner edges.
    EXPECT_DOUBLE_EQ(minX(root) - maxX(find(out, "L").frame), 90);
    EXPECT_EQ(find(out, "w").depth, 2);
    for (const auto& e : out.edges) {
        // Links are cubic curves of two ends and two control points. The assertion stops the test
        // before the ends of a malformed path are read.
        ASSERT_EQ(e.path.size(), 4u);
        EXPECT_TRUE(e.curved);
        if (e.edge.to != "L") continue;
        // The link to L leaves the middle of the root's left edge and arrives at L's right edge.
        // It takes its depth and branch from the topic it leads to.
        EXPECT_EQ(e.path.front(), (Point{minX(root), midY(root)}));
        EXPECT_EQ(e.path.back().x, maxX(find(out, "L").frame));
        EXPECT_EQ(e.depth, 1);
        EXPECT_EQ(e.branch, find(out, "L").branch);
    }
}

TEST(MindMapLayout, BranchNumbersFollowLabelOrder) {
    LaidOutDiagram out =
        mindMap({mindMapNode("R"), mindMapNode("beta"), mindMapNode("alpha"), mindMapNode("Alpha"),
                 mindMapNode("leaf")},
                {joint("R", "beta"), joint("R", "alpha"), joint("R", "Alpha"), joint("beta", "leaf")});
    // Numbers come from the sorted labels, not from the order of the nodes: beta is listed first
    // but gets 2. Its leaf inherits that number, and the root has none.
    EXPECT_EQ(find(out, "Alpha").branch, 0);
    EXPECT_EQ(find(out, "alpha").branch, 1);
    EXPECT_EQ(find(out, "beta").branch, 2);
    EXPECT_EQ(find(out, "leaf").branch, 2);
    EXPECT_FALSE(find(out, "R").branch);
}

TEST(MindMapLayout, LooseNodesDashedLinksAndStoredPositions) {
    Node pinned = mindMapNode("p");
    // Stored positions are relative to the root's centre, so this puts p 500 to the left and 300
    // along y.
    pinned.position = Point{-500, 300};
    std::vector<Edge> edges{joint("R", "a"), joint("R", "loose", EdgeLine::dashed), joint("a", "p")};
    // Only this edge gets text, which lets the checks below tell a labelled link from an
    // unlabelled one.
    edges[0].label = "owns";
    LaidOutDiagram out = mindMap({mindMapNode("R"), mindMapNode("a"), mindMapNode("loose"), pinned}, edges);
    // Labels are measured and placed once any edge has text.
    EXPECT_TRUE(out.edges[0].labelSize);
    EXPECT_TRUE(out.edges[0].labelPoint);
    const LaidOutNode& loose = find(out, "loose");
    // A dashed edge does not make its target a child, so the node gets no branch and keeps depth
    // 0.
    EXPECT_EQ(loose.depth, 0);
    EXPECT_FALSE(loose.branch);
    // Loose nodes stand to the right of the tree. The comparison allows equality because the loop
    // also meets the loose node itself.
    for (const auto& n : out.nodes) EXPECT_LE(midX(n.frame), midX(loose.frame));
    // The dashed edge is a straight cross link in cubic form.
    const LaidOutEdge& cross = out.edges[1];
    // A cubic is a straight line when its control points lie at the thirds of the chord, so the
    // first one must have covered a third of the rise.
    EXPECT_NEAR(cross.path[1].y - cross.path[0].y, (cross.path[3].y - cross.path[0].y) / 3, 1e-9);
    EXPECT_TRUE(cross.labelPoint);
    EXPECT_FALSE(cross.labelSize);
    // The pinned node keeps its centre relative to the root, and its link attaches to it.
    EXPECT_EQ(offset(out, "p"), (Point{-500, 300}));
    // p lies to the left, so its link ends on its right edge; the path must follow the moved frame
    // and not the place the column would have given it.
    EXPECT_EQ(out.edges[2].path.back().x, maxX(find(out, "p").frame));
}

TEST(ConceptMapLayout, RingsAndWedges) {
    EXPECT_EQ(conceptMap({}, {}).bounds, (Rect{{0, 0}, {88, 88}}));
    const double pi = std::numbers::pi;
    // Turns a radius and an angle in radians into an offset from the root. The tolerance absorbs
    // rounding in the sine and cosine.
    auto expectPolar = [&](const LaidOutDiagram& out, const std::string& id, double r, double angle) {
        Point p = offset(out, id);
        EXPECT_NEAR(p.x, r * std::cos(angle), 1e-6) << id;
        EXPECT_NEAR(p.y, r * std::sin(angle), 1e-6) << id;
    };
    LaidOutDiagram four =
        conceptMap({mindMapNode("R"), mindMapNode("a"), mindMapNode("b"), mindMapNode("c"), mindMapNode("d")},
                   {joint("R", "a"), joint("R", "b"), joint("R", "c"), joint("R", "d")});
    // Four equal topics get a quarter turn each and sit in the middle of it: a at pi/4, and d,
    // three quarters further, at 7pi/4.
    expectPolar(four, "a", 200, pi / 4);
    expectPolar(four, "d", 200, 7 * pi / 4);

    LaidOutDiagram wedges = conceptMap(
        {mindMapNode("R"), mindMapNode("big"), mindMapNode("x"), mindMapNode("y"), mindMapNode("z"),
         mindMapNode("small")},
        {joint("R", "big"), joint("big", "x"), joint("big", "y"), joint("big", "z"), joint("R", "small")});
    // Wedges are shared out by leaves. With three of the four, "big" spans 0 to 3pi/2 and sits at
    // 3pi/4, while "small" has the last quarter, centred on 7pi/4. The children split big's wedge
    // into quarter turns on the second ring, so x is at pi/4 and z at 5pi/4.
    expectPolar(wedges, "big", 200, 3 * pi / 4);
    expectPolar(wedges, "small", 200, 7 * pi / 4);
    expectPolar(wedges, "x", 400, pi / 4);
    expectPolar(wedges, "z", 400, 5 * pi / 4);

    // Unlinked or dashed-only nodes go on the outer ring, from angle 0.
    LaidOutDiagram loose =
        conceptMap({mindMapNode("R"), mindMapNode("s")}, {joint("R", "s", EdgeLine::dashed)});
    expectPolar(loose, "s", 200, 0);
}

TEST(ConceptMapLayout, LinkShapes) {
    // Two equal topics sit at pi/2 and 3pi/2, directly opposite each other. A straight link
    // between them would run through the root, which is why the bow matters.
    LaidOutDiagram out = conceptMap({mindMapNode("R"), mindMapNode("a"), mindMapNode("b")},
                                    {joint("R", "a"), joint("R", "b"), joint("a", "b", EdgeLine::dashed)});
    const LaidOutEdge& tree = out.edges[0];
    EXPECT_EQ(tree.path.size(), 2u);
    EXPECT_FALSE(tree.curved);
    // The cross link between the two ring nodes bows away from the root by 0.09 of its length.
    const LaidOutEdge& cross = out.edges[2];
    ASSERT_EQ(cross.path.size(), 4u);
    EXPECT_TRUE(cross.curved);
    Point chord = cross.path[3] - cross.path[0];
    double length = std::hypot(chord.x, chord.y);
    // Measures how far the first control point lies from the chord's one-third point; on a
    // straight link this would be zero.
    Point bow = cross.path[1] - (cross.path[0] + (1.0 / 3) * chord);
    // The cap of 55 takes over for chords longer than about 611 points. Here the centres are 400
    // apart, so the bow is at most 36 and the 0.09 share decides.
    EXPECT_NEAR(std::hypot(bow.x, bow.y), std::min(0.09 * length, 55.0), 1e-9);
    Point root = center(find(out, "R").frame);
    Point mid = 0.5 * (cross.path[0] + cross.path[3]);
    EXPECT_GT(distance(mid + bow, root), distance(mid, root));

    // A self-loop on a diamond ends on the diamond, inside its frame's right edge.
    Node diamond = Node::make("D", "D", NodeShape::diamond);
    LaidOutDiagram loop = conceptMap({diamond}, {joint("D", "D")});
    // Attached to the frame instead of the outline, the loop would start at maxX. A diamond
    // reaches that edge only at its corner, so away from the corner the start must lie further in.
    EXPECT_LT(loop.edges[0].path.front().x, maxX(loop.nodes[0].frame) - 1);
    EXPECT_TRUE(loop.edges[0].curved);
}

TEST(MindMapLayout, DeepChainsLayOutWithoutRecursion) {
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    // Each node is the only child of the one before, so node i has depth i. A layout that called
    // itself once per level would need 100000 nested calls and could exhaust the stack.
    for (int i = 0; i < 100000; ++i) {
        nodes.push_back(mindMapNode("n" + std::to_string(i)));
        if (i > 0) edges.push_back(joint("n" + std::to_string(i - 1), "n" + std::to_string(i)));
    }
    LaidOutDiagram mind = mindMap(nodes, edges);
    EXPECT_EQ(mind.nodes.size(), nodes.size());
    // The last input node must still be last in the output, with a depth of one less than the
    // number of nodes.
    EXPECT_EQ(mind.nodes.back().depth, 99999);
    EXPECT_TRUE(finite(mind));
    LaidOutDiagram radial = conceptMap(nodes, edges);
    EXPECT_TRUE(finite(radial));
}
