/*
 * Checks how a node's box size follows from its shape and its measured texts. A stub measurer
 * returns set sizes per font, so a table can pin each rule to exact numbers. Further tests use the
 * heuristic measurer, to see that the rules hold with real text widths and that member notes add a
 * fixed room whatever their length.
 */
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarlo {
namespace {

// Answers fixed sizes so each rule can be checked by itself.
class FixedMeasurer : public TextMeasuring {
  public:
    // The label has a size by default while the caption has none. The table test overwrites all
    // three before measuring.
    Size label{10, 12}, caption{0, 0}, member{0, 15};
    Size size(std::string_view, MeasuredFont font) const override { return pick(font); }
    // The wrap width is ignored, so a set size comes back unchanged however narrow the limit is.
    Size size(std::string_view, MeasuredFont font, double) const override { return pick(font); }

  private:
    // Fonts other than the caption and member ones fall through to the label's size.
    Size pick(MeasuredFont f) const {
        if (f == MeasuredFont::nodeCaption) return caption;
        if (f == MeasuredFont::classMember) return member;
        return label;
    }
};

// The optional caption lets a case tell an empty caption from none. Notes pair with members by
// position, so {"", "n"} puts a note on the second row.
Node sizedNode(NodeShape shape, std::optional<std::string> caption = {},
               std::vector<std::string> members = {}, std::vector<std::string> notes = {},
               std::string label = "label") {
    Node n = Node::make("n", std::move(label), shape);
    n.caption = std::move(caption);
    n.members = std::move(members);
    n.memberNotes = std::move(notes);
    return n;
}

// Takes its node by value, so it can wrap a sizedNode call directly inside the table.
Node stereotyped(Node n) {
    n.stereotype = "interface";
    return n;
}

struct SizeCase {
    const char* name;
    Node node;
    // What the measurer will answer for this case, not sizes stored on the node. The caption size
    // also serves for the stereotype's text.
    Size label, caption, member;
    Size expected;
};

// The member cases add up from shared parts. One row gives a height of 60 and each further row 16
// more, so three rows give 92; a class box adds kCompartmentGap, an entity doesn't. A stereotype
// adds 14: 38 becomes 52 without members, and 60 becomes 74 with one. The width is the widest
// member plus 14, and 18 more for a note's badge, unless the label or the minimum of 130 is wider:
// 150 + 14 + 18 = 182.
TEST(NodeSizing, Rules) {
    // A rectangle is at least 72 x 38 and its width stops at 360. A caption adds its height: 38 +
    // 19 = 57. The tall cylinder needs 110 - 8 = 102 for text plus 4 x 12 for its caps, 150 in
    // all. For the circle, a 30 x 25 label has a diagonal of about 39, and 47 with the margin is
    // still under the minimum of 64. For the diamond, 25 / 66 of the height leaves 41 / 66 of the
    // width for the label, hence 400 x 66 / 41 + 8, about 652.
    const SizeCase cases[] = {
        {"small rectangle", sizedNode(NodeShape::rectangle), {10, 12}, {}, {}, {72, 38}},
        {"wide rectangle capped", sizedNode(NodeShape::rectangle), {500, 40}, {}, {}, {360, 40}},
        {"caption widens and deepens",
         sizedNode(NodeShape::rounded, "c"),
         {80, 25},
         {120, 19},
         {},
         {120, 57}},
        {"empty caption ignored", sizedNode(NodeShape::rounded, ""), {80, 25}, {120, 19}, {}, {80, 38}},
        {"cylinder is 16 higher", sizedNode(NodeShape::cylinder), {10, 12}, {}, {}, {72, 54}},
        // the text, 8 of padding less, lies below the lid and above the base's rim: four caps of 12
        {"tall cylinder clears lid and base",
         sizedNode(NodeShape::cylinder),
         {100, 110},
         {},
         {},
         {100, 102 + 48}},
        // caps of 0.16 of the height: 0.64 of it is caps
        {"cylinder with smaller caps",
         sizedNode(NodeShape::cylinder),
         {100, 32},
         {},
         {},
         {100, 24 / (1 - 4 * 0.16)}},
        {"subroutine inset", sizedNode(NodeShape::subroutine), {100, 25}, {}, {}, {112, 38}},
        // text as high as the shape reaches both slants: 20 at each side, and 4 of margin
        {"slanted inset", sizedNode(NodeShape::parallelogram), {100, 60}, {}, {}, {144, 60}},
        {"circle at least 64", sizedNode(NodeShape::circle), {30, 25}, {}, {}, {64, 64}},
        // the label's box lies inside the circle: the diameter is its diagonal plus 8
        {"double circle adds 14",
         sizedNode(NodeShape::doubleCircle),
         {90, 25},
         {},
         {},
         {std::hypot(90.0, 25.0) + 8 + 14, std::hypot(90.0, 25.0) + 8 + 14}},
        // the label's box lies inside the diamond: w / W + h / H = 1 less the 8 of margin
        {"diamond holds its label",
         sizedNode(NodeShape::diamond),
         {400, 25},
         {},
         {},
         {400.0 * 66 / 41 + 8, 66}},
        {"stadium leaves its caps free", sizedNode(NodeShape::stadium), {100, 25}, {}, {}, {130, 38}},
        {"hexagon leaves its points free", sizedNode(NodeShape::hexagon), {100, 25}, {}, {}, {144, 38}},
        {"actor", sizedNode(NodeShape::actor), {20, 28}, {}, {}, {44, 52}},
        {"start ignores label", sizedNode(NodeShape::start), {400, 25}, {}, {}, {22, 22}},
        {"class without members", sizedNode(NodeShape::classBox), {50, 25}, {}, {}, {130, 38}},
        {"choice diamond without label",
         sizedNode(NodeShape::diamond, {}, {}, {}, ""),
         {0, 0},
         {},
         {},
         {28, 28}},
        {"fork bar ignores label", sizedNode(NodeShape::bar), {400, 25}, {}, {}, {72, 8}},
        {"stereotype deepens the header",
         stereotyped(sizedNode(NodeShape::classBox, {}, {"a"})),
         {50, 25},
         {100, 15},
         {100, 15},
         {130, 74 + MemberBox::kCompartmentGap}},
        {"stereotype wider than the rest widens the box",
         stereotyped(sizedNode(NodeShape::classBox)),
         {50, 25},
         {200, 15},
         {},
         {200, 52}},
        {"class with three members",
         sizedNode(NodeShape::classBox, {}, {"a", "b", "c"}),
         {50, 25},
         {},
         {150, 15},
         {164, 92 + MemberBox::kCompartmentGap}}, // an empty methods compartment under the attributes
        // a note shows as a badge at its row's end: 18 more for the badge, whatever the note
        {"member note adds the badge's room",
         sizedNode(NodeShape::entity, {}, {"a"}, {"n"}),
         {50, 25},
         {},
         {150, 15},
         {150 + 14 + 18, 60}},
        {"a wide member widens the box, never cut",
         sizedNode(NodeShape::entity, {}, {"a"}, {"n"}),
         {50, 25},
         {},
         {340, 15},
         {340 + 14 + 18, 60}},
        {"note without a member row adds nothing",
         sizedNode(NodeShape::entity, {}, {"a"}, {"", "n"}),
         {50, 25},
         {},
         {150, 15},
         {164, 60}},
        {"empty notes add nothing",
         sizedNode(NodeShape::entity, {}, {"a"}, {"", ""}),
         {50, 25},
         {},
         {150, 15},
         {164, 60}},
        {"label wider than members",
         sizedNode(NodeShape::classBox, {}, {"a"}, {"n"}),
         {300, 25},
         {},
         {100, 15},
         {300, 60 + MemberBox::kCompartmentGap}},
        {"badge room not added to the label's width",
         sizedNode(NodeShape::classBox, {}, {"a"}, {"n"}),
         {140, 25},
         {},
         {100, 15},
         {140, 60 + MemberBox::kCompartmentGap}},
        {"zero-wide members use label",
         sizedNode(NodeShape::classBox, {}, {"", ""}, {"n"}),
         {200, 25},
         {},
         {0, 15},
         {200, 76 + MemberBox::kCompartmentGap}},
    };
    for (const auto& c : cases) {
        // A new measurer for each case, so no size carries over from the one before.
        FixedMeasurer m;
        m.label = c.label;
        m.caption = c.caption;
        m.member = c.member;
        EXPECT_EQ(LayoutMetrics::nodeSize(c.node, m), c.expected) << c.name;
    }
}

TEST(NodeSizing, WithTheHeuristicMeasurer) {
    HeuristicTextMeasurer m;
    // "label": 5 characters x 6.76 + 20 = 53.8 wide, 25 high.
    EXPECT_EQ(LayoutMetrics::nodeSize(sizedNode(NodeShape::rectangle), m), (Size{72, 38}));
    // The same label is measured directly so that the diamond can be checked against its real text
    // size instead of fixed numbers.
    Size text = m.size("label", MeasuredFont::nodeBody, 200);
    Size diamond = LayoutMetrics::nodeSize(sizedNode(NodeShape::diamond), m);
    // A sum of exactly 1 means the corners of the text box touch the slanted sides once the 8 of
    // margin is taken off the width. More than 1 would let the text stick out, and less would
    // waste space.
    EXPECT_NEAR(text.width / (diamond.width - 8) + text.height / diamond.height, 1, 1e-9); // text fits
    EXPECT_LE(diamond.width / diamond.height, 2.5);
    // With an empty label the actor still gets the height a 28 high label gives it in the table,
    // 52.
    Node empty = Node::make("a", "", NodeShape::actor);
    EXPECT_EQ(LayoutMetrics::nodeSize(empty, m), (Size{44, 12 + 16 + 24}));
}

// Notes are never measured: a long note and a short one give the same box, 18 wider than none.
TEST(NodeSizing, MemberNotesAreNotMeasured) {
    HeuristicTextMeasurer m;
    const std::string longNote(200, 'w');
    const std::vector<std::string> members{"customer_identifier uuid", "name string"};
    Size bare = LayoutMetrics::nodeSize(sizedNode(NodeShape::entity, {}, members), m);
    // The short note sits on the first row and the long one on the second, so neither the length
    // nor the row may change the size.
    Size shortNote = LayoutMetrics::nodeSize(sizedNode(NodeShape::entity, {}, members, {"k", ""}), m);
    Size longOne = LayoutMetrics::nodeSize(sizedNode(NodeShape::entity, {}, members, {"", longNote}), m);
    // Below the minimum width, the 18 for the badge could vanish in the slack and the comparison
    // further down would fail for the wrong reason.
    ASSERT_GT(bare.width, 130) << "the members, not the minimum, set the width";
    EXPECT_EQ(shortNote, longOne);
    EXPECT_DOUBLE_EQ(shortNote.width, bare.width + 18);
    EXPECT_DOUBLE_EQ(shortNote.height, bare.height);
}

} // namespace
} // namespace tarlo
