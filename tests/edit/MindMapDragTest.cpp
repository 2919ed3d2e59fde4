/*
 * Checks the geometry and the text side of dragging a mind-map branch: which parent and slot a
 * pointer position picks, whether that drop would change anything, where siblings move to open a
 * gap, and which side pins have to be written. The first three tests share one small hand-built
 * map whose round coordinates let the expected numbers be worked out by hand. The last test needs
 * sides chosen by the real layout, so it parses and lays out whole documents instead.
 */
#include <gtest/gtest.h>

#include "engine/edit/MindMapDrag.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/parse/MarkdownScanner.h"

namespace tarlo {
namespace {

using namespace MindMapEditor;

LaidOutNode mindNode(std::string id, Rect frame) {
    LaidOutNode n;
    n.id = std::move(id);
    n.frame = frame;
    return n;
}

LaidOutEdge link(std::string from, std::string to, EdgeLine line = EdgeLine::solid) {
    LaidOutEdge e;
    e.edge.from = std::move(from);
    e.edge.to = std::move(to);
    e.edge.line = line;
    return e;
}

// root (0,0,100,40), A (200,-60,80,30), B (200,40,80,30), C under A (320,-60,60,30).
LaidOutDiagram map() {
    LaidOutDiagram d;
    d.kind = DiagramKind::mindMap;
    d.nodes = {mindNode("root", {{0, 0}, {100, 40}}), mindNode("A", {{200, -60}, {80, 30}}),
               mindNode("B", {{200, 40}, {80, 30}}), mindNode("C", {{320, -60}, {60, 30}})};
    // The dashed link from B to A must not count as a parent link. If it did, A would be B's
    // child, and a drop at B's outer side would no longer get slot 0 as a first child.
    d.edges = {link("root", "A"), link("root", "B"), link("A", "C"), link("B", "A", EdgeLine::dashed)};
    return d;
}

// The source lines that match map(), where indentation gives the nesting: C sits deeper than A,
// and B is back at A's level.
const std::vector<std::string> outline = {"mindmap", "  root", "    A", "      C", "    B"};

TEST(MindMapDrag, DropTargets) {
    LaidOutDiagram d = map();
    struct Case {
        const char* name;
        std::string node;
        Point at;
        std::optional<DropTarget> expected;
    };
    // Branch centres decide the slot: A's is at y -45 and B's at y 55. A pointer at y 0 therefore
    // falls between them (slot 1), and one at y 60 falls after B (slot 2). B's outer edge is x 200
    // + 80 = 280, and x 280 itself still picks a sibling slot, while x 300 picks B as the parent.
    const Case cases[] = {
        {"near the root", "C", {120, 0}, DropTarget{"root", 1, BranchSide::right}},
        {"left of the root", "C", {-50, 20}, DropTarget{"root", 2, BranchSide::left}},
        {"above every right branch", "C", {110, -100}, DropTarget{"root", 0, BranchSide::right}},
        {"beyond B's outer side", "C", {300, 50}, DropTarget{"B", 0, std::nullopt}},
        {"on B's outer edge", "C", {280, 60}, DropTarget{"root", 2, BranchSide::right}},
        {"inside B above its centre", "C", {240, 45}, DropTarget{"root", 1, BranchSide::right}},
        {"own subtree is no candidate", "A", {340, -50}, DropTarget{"B", 0, std::nullopt}},
        {"root", "root", {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dropTarget(c.node, c.at, d), c.expected) << c.name;
    EXPECT_EQ(dropTarget("A", {0, 0}, LaidOutDiagram{}), std::nullopt);
    EXPECT_EQ(rootID(d), "root");
    EXPECT_EQ(side("A", d), BranchSide::right);
    EXPECT_EQ(side("root", d), std::nullopt);
}

// Slots are counted with the dragged branch still in the list. B is root's child 1, so slot 1
// (before itself) and slot 2 (after itself) both leave it where it is. The same slot on the other
// side of the root is a real change.
TEST(MindMapDrag, NoOpDrops) {
    LaidOutDiagram d = map();
    EXPECT_TRUE(isNoOpDrop({"root", 1, BranchSide::right}, "B", outline, d));
    EXPECT_TRUE(isNoOpDrop({"root", 2, BranchSide::right}, "B", outline, d));
    EXPECT_FALSE(isNoOpDrop({"root", 1, BranchSide::left}, "B", outline, d));
    EXPECT_FALSE(isNoOpDrop({"root", 0, BranchSide::right}, "B", outline, d));
    EXPECT_FALSE(isNoOpDrop({"A", 1, std::nullopt}, "B", outline, d));
    EXPECT_TRUE(isNoOpDrop({"A", 0, std::nullopt}, "C", outline, d));
}

TEST(MindMapDrag, MakeRoom) {
    LaidOutDiagram d = map();
    // Before B: B moves down by C's height plus the gap; the slot takes its place.
    EXPECT_EQ(makeRoom("C", {"root", 1, BranchSide::right}, d, 30),
              (MakeRoom{{{"B", {240, 115}}}, {{200, 40}, {60, 30}}}));
    // Below the last sibling: nothing moves; the slot comes a gap below B's subtree.
    EXPECT_EQ(makeRoom("C", {"root", 2, BranchSide::right}, d, 30), (MakeRoom{{}, {{200, 100}, {60, 30}}}));
    // A first child: 40 points beyond the parent's outer side, centred on it.
    EXPECT_EQ(makeRoom("C", {"B", 0, std::nullopt}, d, 30), (MakeRoom{{}, {{320, 40}, {60, 30}}}));
    // On the left the slot ends 40 points before the root's edge: x is 0 - 40 - 60 = -100, and y
    // is the root's centre 20 less half of C's height, 5.
    EXPECT_EQ(makeRoom("C", {"root", 0, BranchSide::left}, d, 30), (MakeRoom{{}, {{-100, 5}, {60, 30}}}));
    // Both an unknown dragged node and an unknown parent give no result.
    EXPECT_EQ(makeRoom("X", {"root", 0, BranchSide::left}, d, 30), std::nullopt);
    EXPECT_EQ(makeRoom("C", {"nowhere", 0, std::nullopt}, d, 30), std::nullopt);
}

// Going through the scanner lets a tarlo block after the diagram take part in the layout, which is
// how the pins reach it. The document must hold at least one diagram, since front() on an empty
// list is undefined.
LaidOutDiagram laidOut(const std::string& document) {
    HeuristicTextMeasurer measurer;
    return DiagramLayout::layout(MarkdownScanner::parse(document).diagrams().front(), LayoutConfig{},
                                 measurer);
}

TEST(MindMapDrag, SidePins) {
    auto heuristic = std::make_shared<HeuristicTextMeasurer>();
    const std::vector<std::string> body = {"mindmap", "  root",    "    One",
                                           "    Two", "    Three", "    Four"};
    LaidOutDiagram before =
        laidOut("```mermaid\nmindmap\n  root\n    One\n    Two\n    Three\n    Four\n```\n");
    auto sideBefore = side("One", before);
    ASSERT_TRUE(sideBefore);
    BranchSide across = *sideBefore == BranchSide::left ? BranchSide::right : BranchSide::left;
    // A branch dragged across at its own place: every top-level branch is pinned.
    SidePins pins = sidePins(body, "One", across, before, heuristic);
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[0], (std::pair<std::string, BranchSide>{"One", across}));
    for (size_t i = 1; i < pins.size(); ++i)
        EXPECT_EQ(pins[i].second, side(pins[i].first, before)) << pins[i].first;
    // Dropped on its own side: nothing to pin.
    EXPECT_TRUE(sidePins(body, "One", *sideBefore, before, heuristic).empty());

    // A branch pinned left and dropped right gets its pins written.
    LaidOutDiagram pinned = laidOut("```mermaid\nmindmap\n  root\n    One\n    Two\n```\n"
                                    "```tarlo\nside One left\nside Two right\n```\n");
    // Confirms that the written pin beat the layout's own choice; otherwise the move to the right
    // below would prove nothing.
    ASSERT_EQ(side("One", pinned), BranchSide::left);
    SidePins moved =
        sidePins({"mindmap", "  root", "    One", "    Two"}, "One", BranchSide::right, pinned, heuristic);
    EXPECT_EQ(moved, (SidePins{{"One", BranchSide::right}, {"Two", BranchSide::right}}));
}

} // namespace
} // namespace tarlo
