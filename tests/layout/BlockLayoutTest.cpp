/*
 * Lays out block diagrams from text and compares the resulting frames with each other. The tests
 * look blocks up by id and check how they share columns, how composite blocks enclose their
 * contents and titles, and how arrow-shaped blocks grow. Expected sizes are built from other
 * measured frames and the layout's own constants, so they don't depend on how wide the measurer
 * takes a text to be.
 */
#include "engine/layout/kinds/BlockLayout.h"
#include "../parse/Lines.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/BlockParser.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

LaidOutDiagram laidOut(const char* body) {
    const LayoutConfig config{};
    const HeuristicTextMeasurer measurer{};
    return DiagramLayout::layoutBlock(BlockParser::parse(lines(body)),
                                      {.config = config, .measurer = measurer});
}

// Searches nodes before groups, so composite blocks can be asked for in the same way. The
// reference points into laid, which must outlive it. For an unknown id the test is marked as
// failed and an empty static frame is returned, which keeps the reference valid.
const Rect& frameOf(const LaidOutDiagram& laid, std::string_view id) {
    for (const LaidOutNode& n : laid.nodes)
        if (n.id == id) return n.frame;
    for (const LaidOutGroup& g : laid.groups)
        if (g.id == id) return g.frame;
    ADD_FAILURE() << "no block " << id;
    static const Rect none{};
    return none;
}

double right(const Rect& r) {
    return r.origin.x + r.size.width;
}
double bottom(const Rect& r) {
    return r.origin.y + r.size.height;
}

// The comparisons are strict, so boxes that merely touch don't overlap: one ending at x = 40 and
// another starting at 40 count as apart.
bool overlap(const Rect& a, const Rect& b) {
    return a.origin.x < right(b) && b.origin.x < right(a) && a.origin.y < bottom(b) && b.origin.y < bottom(a);
}

// With three columns, a and the double-width b fill the first row; c, an empty cell and d fill the
// second. The wide label is in a, yet every column takes its width, which the checks on b and d
// rely on.
TEST(BlockLayout, CellsFillRowsOfColumnsAndSpansShareTheirWidths) {
    const LaidOutDiagram laid = laidOut("block\ncolumns 3\na[\"A wide label here\"] b:2\nc space d");
    const Rect &a = frameOf(laid, "a"), &b = frameOf(laid, "b"), &c = frameOf(laid, "c"),
               &d = frameOf(laid, "d");
    EXPECT_DOUBLE_EQ(a.origin.x, c.origin.x);
    EXPECT_LT(right(a), b.origin.x);
    EXPECT_DOUBLE_EQ(a.origin.y, b.origin.y);
    EXPECT_GT(c.origin.y, bottom(a));
    EXPECT_DOUBLE_EQ(c.origin.y, d.origin.y);
    // b spans two columns: from the second column's left to the third's right, where d ends.
    EXPECT_DOUBLE_EQ(right(b), right(d));
    // A span also covers the gap between its columns: two columns of 100 with a gap of 8 would
    // make b 208 wide.
    EXPECT_DOUBLE_EQ(b.size.width, 2 * a.size.width + DiagramLayout::kBlockGap);
    // Had the space been dropped, d would start one gap after c; it must start more than a whole
    // column further on.
    EXPECT_GT(d.origin.x, right(c) + a.size.width) << "the space keeps a column empty";
    // The last column ends at the edge of the drawing, so nothing is left over on the right.
    EXPECT_DOUBLE_EQ(right(d), laid.bounds.size.width);
}

TEST(BlockLayout, CompositeBlocksHoldTheirGridAndLinksEndAtOutlines) {
    const LaidOutDiagram laid =
        laidOut("block\ncolumns 1\ndb((\"DB\"))\nblock:ID\n  A\n  B[\"A wide one in the "
                "middle\"]\n  C\nend\nspace\nD\nID --> D\nC -- \"to D\" --> D");
    const Rect &group = frameOf(laid, "ID"), &a = frameOf(laid, "A"), &b = frameOf(laid, "B"),
               &c = frameOf(laid, "C");
    const Rect &db = frameOf(laid, "db"), &d = frameOf(laid, "D");
    for (const Rect* inner : {&a, &b, &c}) {
        // The sides are held to the full padding, while top and bottom only have to stay within
        // the group's frame.
        EXPECT_GE(inner->origin.x, group.origin.x + DiagramLayout::kBlockPadding);
        EXPECT_LE(right(*inner), right(group) - DiagramLayout::kBlockPadding + 1e-9);
        EXPECT_GE(inner->origin.y, group.origin.y);
        EXPECT_LE(bottom(*inner), bottom(group));
    }
    EXPECT_FALSE(overlap(a, b));
    EXPECT_FALSE(overlap(b, c));
    EXPECT_FALSE(overlap(group, d));
    // The grid would stretch the circle to the width of the single column, but it must stay as
    // wide as it is high.
    EXPECT_DOUBLE_EQ(db.size.width, db.size.height) << "a circle keeps its shape";
    ASSERT_EQ(laid.edges.size(), 2u);
    // The group's link leaves its foot and ends on D's top.
    EXPECT_NEAR(laid.edges[0].path.front().y, bottom(group), 1e-6);
    // With the check above, this shows that a link from a composite block starts at the group's
    // own border and not at a block inside it.
    EXPECT_NEAR(laid.edges[0].path.back().y, d.origin.y, 1e-6);
    // Only the second link carries a text, so its label needs both a place and a size.
    ASSERT_TRUE(laid.edges[1].labelPoint.has_value());
    EXPECT_TRUE(laid.edges[1].labelSize.has_value());
}

TEST(BlockLayout, ATitledCompositeKeepsItsTitleClearOfItsBlocks) {
    const HeuristicTextMeasurer measurer{};
    struct Case {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"short title", "block\ncolumns 1\nblock:G[\"Store\"]\n  a b\nend\nc"},
        {"title wider than the grid", "block\nblock:G[\"A title far wider than its one block\"]\n  a\nend"},
        {"nested titles", "block\nblock:G[\"Outer\"]\n  block:H[\"Inner\"]\n    a\n  end\nend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LaidOutDiagram laid = laidOut(c.body);
        for (const LaidOutGroup& g : laid.groups) {
            // The title's box is rebuilt from the measured label and its inset, since the layout
            // gives only the group's frame.
            const Size title = measurer.size(g.group.label, MeasuredFont::groupLabel);
            const Rect titleBox{{g.frame.origin.x + DiagramLayout::kBlockTitleInset, g.frame.origin.y + 6},
                                title};
            EXPECT_LE(right(titleBox), right(g.frame)) << g.id << ": the title fits across";
            // Every node is checked against every title, so in the nested case the innermost block
            // must also keep clear of the outer title.
            for (const LaidOutNode& n : laid.nodes)
                EXPECT_FALSE(overlap(titleBox, n.frame)) << n.id << " under the title of " << g.id;
            for (const LaidOutGroup& inner : laid.groups)
                if (inner.group.parent == g.id) {
                    EXPECT_FALSE(overlap(titleBox, inner.frame)) << inner.id;
                }
        }
    }
}

TEST(BlockLayout, BlockArrowsLeaveRoomForTheirHeads) {
    // Each frame is copied into a Rect within the statement that makes the layout. Keeping the
    // reference instead would leave it dangling once that temporary layout is gone.
    const Rect plain = frameOf(laidOut("block\nr[\"Go\"]"), "r");
    const Rect right = frameOf(laidOut("block\nr<[\"Go\"]>(right)"), "r");
    const Rect both = frameOf(laidOut("block\nr<[\"Go\"]>(x)"), "r");
    const Rect down = frameOf(laidOut("block\nr<[\"Go\"]>(down)"), "r");
    EXPECT_DOUBLE_EQ(right.size.width, plain.size.width + DiagramLayout::kBlockArrowHead);
    // The x direction points both ways, left and right, so the width grows by two heads. A
    // downward arrow adds its head to the height instead.
    EXPECT_DOUBLE_EQ(both.size.width, plain.size.width + 2 * DiagramLayout::kBlockArrowHead);
    EXPECT_DOUBLE_EQ(down.size.height, plain.size.height + DiagramLayout::kBlockArrowHead);
}

} // namespace
