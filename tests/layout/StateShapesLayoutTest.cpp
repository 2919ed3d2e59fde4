// Fork bars, choice diamonds and notes beside states, as the layered layout places them.
#include "LayeredTestSupport.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

// One measurer serves each layout in these tests, so differences between cases come from the
// diagram and its direction, not from text sizes.
const HeuristicTextMeasurer shapeMeasurer;

// Searches by id and returns a reference into `laid.nodes`, so the diagram passed in must outlive
// the result. A missing id throws, which fails the test instead of handing back some other node.
const LaidOutNode& laidNode(const LaidOutDiagram& laid, const std::string& id) {
    for (const auto& n : laid.nodes)
        if (n.id == id) return n;
    throw std::runtime_error("no node " + id);
}

// A fork splitting into two states that a join gathers again.
Diagram forkAndJoin(Direction direction) {
    Diagram d = graphDiagram(direction);
    d.kind = DiagramKind::state;
    for (const char* id : {"A", "B", "C", "D"}) d.nodes.push_back(Node::make(id, id, NodeShape::stateNode));
    // Bars carry an empty label, so their size owes nothing to text and only the id finds them
    // again in `laidNode`.
    d.nodes.push_back(Node::make("fork", "", NodeShape::bar));
    d.nodes.push_back(Node::make("join", "", NodeShape::bar));
    // The first entry spells out `std::pair` because the element type of the braced list is
    // deduced from it; the bare braces after it then convert to that type.
    for (auto [from, to] :
         {std::pair{"A", "fork"}, {"fork", "B"}, {"fork", "C"}, {"B", "join"}, {"C", "join"}, {"join", "D"}})
        addEdge(d, from, to);
    return d;
}

TEST(StateShapesLayout, BarsLieAcrossTheFlow) {
    // `wide` is true where the flow runs vertically, since a bar lying across it must then stretch
    // horizontally.
    const struct {
        const char* name;
        Direction direction;
        bool wide;
    } cases[] = {
        {"top to bottom", Direction::topToBottom, true},
        {"bottom to top", Direction::bottomToTop, true},
        {"left to right", Direction::leftToRight, false},
        {"right to left", Direction::rightToLeft, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LaidOutDiagram laid = LayeredLayout::layout(
            forkAndJoin(c.direction), {.config = LayoutConfig{}, .measurer = shapeMeasurer});
        for (const char* id : {"fork", "join"}) {
            const Size s = laidNode(laid, id).frame.size;
            // The two checks together demand a clear shape: a 20 x 20 bar gives false for both
            // comparisons, so one of them fails whichever way `wide` is set.
            EXPECT_EQ(s.width > 3 * s.height, c.wide) << id;
            EXPECT_EQ(s.height > 3 * s.width, !c.wide) << id;
        }
    }
}

// A note beside a state lies on the side it names, clear of every node and of the other note.
TEST(StateShapesLayout, NotesSitBesideTheirState) {
    Diagram d = forkAndJoin(Direction::topToBottom);
    Note right{"n1", "retries at most three times", {"C"}, NotePlacement::rightOf, 0};
    Note left{"n2", "first line\nsecond line", {"A"}, NotePlacement::leftOf, 0};
    // The order matters below, where index 0 is taken as the note right of C and index 1 as the
    // note left of A.
    d.notes = {right, left};
    const LaidOutDiagram laid =
        LayeredLayout::layout(d, {.config = LayoutConfig{}, .measurer = shapeMeasurer});
    ASSERT_EQ(laid.notes.size(), 2u);
    const Rect& c = laidNode(laid, "C").frame;
    const Rect& a = laidNode(laid, "A").frame;
    EXPECT_GE(minX(laid.notes[0].frame), maxX(c));
    EXPECT_LE(maxX(laid.notes[1].frame), minX(a));
    for (const auto& note : laid.notes)
        for (const auto& n : laid.nodes)
            EXPECT_FALSE(intersects(note.frame, n.frame)) << note.id << " " << n.id;
    EXPECT_FALSE(intersects(laid.notes[0].frame, laid.notes[1].frame));
}

// A note tied to no state stands below everything drawn, without a leader, and keeps no anchor.
TEST(StateShapesLayout, FreeNoteStandsBelowTheDrawing) {
    Diagram d = forkAndJoin(Direction::leftToRight);
    // The empty list of node ids is what makes this note free, even though its placement still
    // says `over`.
    d.notes = {Note{"free", "applies to the whole machine", {}, NotePlacement::over, 0}};
    const LaidOutDiagram laid =
        LayeredLayout::layout(d, {.config = LayoutConfig{}, .measurer = shapeMeasurer});
    ASSERT_EQ(laid.notes.size(), 1u);
    const LaidOutNote& note = laid.notes[0];
    EXPECT_TRUE(note.note.nodeIDs.empty());
    EXPECT_FALSE(note.leaderTo);
    // Y grows downwards, so the note's top edge must be at or past the bottom edge of each node,
    // bars included.
    for (const auto& n : laid.nodes) EXPECT_GE(minY(note.frame), maxY(n.frame)) << n.id;
}

} // namespace
