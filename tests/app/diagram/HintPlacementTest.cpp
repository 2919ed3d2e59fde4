// Where hint badges sit: edge anchors, the element kinds that carry badges, and the still glyphs
// that drawn images show only while hints are visible.
#include "app/diagram/HintPlacement.h"
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DisplayList.h"
#include "app/diagram/KindEnv.h"
#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tarlo {
namespace {

// Builds an edge with just the fields the anchor depends on. A label without a size stands for one
// that was not measured, which makes edgeHintAnchor() estimate its width.
LaidOutEdge edge(std::vector<Point> path, std::optional<Point> labelPoint = std::nullopt,
                 std::optional<std::string> label = std::nullopt,
                 std::optional<Size> labelSize = std::nullopt) {
    LaidOutEdge e;
    e.id = "a->b";
    e.edge.from = "a";
    e.edge.to = "b";
    e.edge.label = label;
    e.path = std::move(path);
    e.labelPoint = labelPoint;
    e.labelSize = labelSize;
    return e;
}

TEST(HintPlacement, EdgeAnchors) {
    struct Case {
        const char* name;
        LaidOutEdge edge;
        Size offset;
        std::optional<Point> expected;
    } cases[] = {
        {"label-less 3-point edge: point 1", edge({{0, 0}, {10, 5}, {20, 0}}), {}, Point{10, 5}},
        {"label-less 4-point edge: point 2", edge({{0, 0}, {1, 1}, {2, 2}, {3, 3}}), {}, Point{2, 2}},
        {"empty path: none", edge({}), {}, std::nullopt},
        {"label point without text", edge({{0, 0}, {9, 9}}, Point{50, 60}), {}, Point{50, 60}},
        {"measured chip: its top-right corner",
         edge({{0, 0}}, Point{50, 60}, "go", Size{40, 20}),
         {},
         Point{70, 50}},
        {"3 characters estimated 33 wide", edge({{0, 0}}, Point{50, 60}, "abc"), {}, Point{66.5, 50}},
        {"1 character estimated at the minimum 24", edge({{0, 0}}, Point{50, 60}, "a"), {}, Point{62, 50}},
        {"a dropped label carries its badge", edge({{0, 0}}, Point{50, 60}, "go", Size{40, 20}), Size{5, -7},
         Point{75, 43}},
    };
    // Without a label point the anchor is the path point at index size / 2: 1 of 3, 2 of 4. With a
    // label it is the chip's top-right corner: a 40 by 20 chip centred on (50, 60) gives (70, 50),
    // and an estimated width of 33 gives x 50 + 16.5 = 66.5. The offset is added last, so (5, -7)
    // moves (70, 50) to (75, 43).
    for (const Case& c : cases) {
        std::optional<Point> got = edgeHintAnchor(c.edge, c.offset);
        // Asserted rather than expected, because the body below dereferences the expected point
        // whenever one was returned.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_DOUBLE_EQ(got->x, c.expected->x) << c.name;
            EXPECT_DOUBLE_EQ(got->y, c.expected->y) << c.name;
        }
    }
}

// Takes a whole Markdown document, so the hints in a tarlo block are attached to the diagram
// before it is laid out. Only the first diagram is used, and at() throws if the document holds
// none.
LaidOutDiagram layOut(const std::string& document) {
    Diagram d = Tarlo::parse(document).diagrams().at(0);
    return DiagramLayout::layout(d, LayoutConfig::defaults(), textMeasurer());
}

// One group, two nodes and one edge, each with its own hint, so a full set of badges is four. The
// hints are listed in a different order from the one the spots come back in.
const char* kHinted = "```mermaid\nflowchart LR\n  subgraph g [Team]\n    a[Alpha]\n  end\n  a --> b[Beta]\n"
                      "```\n\n```tarlo\nhint a: [About](\"Alpha text\")\nhint b: [Spec](docs/spec.md)\n"
                      "hint g: [Group](\"x\")\nhint a->b: [Edge](\"y\")\n```\n";

TEST(HintPlacement, ElementsInDrawingOrderAtTheirCorners) {
    LaidOutDiagram laid = layOut(kHinted);
    std::vector<HintSpot> spots = hintSpots(laid);
    ASSERT_EQ(spots.size(), 4u);
    using E = HintSpot::Element;
    EXPECT_EQ(spots[0].element, E::group);
    EXPECT_EQ(spots[1].element, E::node);
    EXPECT_EQ(spots[2].element, E::node);
    EXPECT_EQ(spots[3].element, E::edge);
    // Nodes are matched by id, so the check does not depend on the order of the two node spots.
    // Each badge is centred on the top-right corner of its node's frame.
    for (const LaidOutNode& n : laid.nodes)
        for (const HintSpot& s : spots)
            if (s.element == E::node && s.id == n.id) {
                EXPECT_DOUBLE_EQ(s.centre.x, n.frame.origin.x + n.frame.size.width) << n.id;
                EXPECT_DOUBLE_EQ(s.centre.y, n.frame.origin.y) << n.id;
            }
    // The group badge follows its title on the title row, inside the frame.
    const Rect& g = laid.groups.at(0).frame;
    EXPECT_GT(spots[0].centre.x, g.origin.x + 6 + 12);
    EXPECT_LT(spots[0].centre.x, g.origin.x + g.size.width);
    EXPECT_DOUBLE_EQ(spots[0].centre.y, g.origin.y + 6 + 12);
    EXPECT_EQ(spots[0].hint.title, "Group");
}

TEST(HintPlacement, KindMarksMemberRowsAndHiddenPoints) {
    LaidOutDiagram quadrant = layOut("```mermaid\nquadrantChart\n  P: [0.25, 0.75]\n```\n\n```tarlo\n"
                                     "hint P: [Point](\"p\")\n```\n");
    std::vector<HintSpot> q = hintSpots(quadrant);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].element, HintSpot::Element::quadrantPoint);
    EXPECT_TRUE(q[0].hidden) << "the point is its own marker";

    LaidOutDiagram timeline = layOut("```mermaid\ntimeline\n  2020 : one\n  2021 : two\n```\n\n```tarlo\n"
                                     "hint 2021: [Year](\"y\")\n```\n");
    std::vector<HintSpot> t = hintSpots(timeline);
    ASSERT_EQ(t.size(), 1u);
    // The hint names 2021, the second period, hence index 1.
    const Rect& label = timeline.timelineLaid->periods[1].labelFrame;
    EXPECT_DOUBLE_EQ(t[0].centre.x, label.origin.x + label.size.width);
    EXPECT_DOUBLE_EQ(t[0].centre.y, label.origin.y);

    LaidOutDiagram members = layOut("```mermaid\nclassDiagram\n  class Shape {\n    +area() double\n"
                                    "    +name string\n  }\n```\n");
    ASSERT_FALSE(members.nodes.empty());
    // Notes are set directly on the laid-out node and are matched to member rows by index. The
    // empty first entry keeps the second note on row 1.
    members.nodes[0].node.memberNotes = {"", "the display name"};
    std::vector<HintSpot> m = hintSpots(members);
    ASSERT_EQ(m.size(), 1u) << "an empty note carries no badge";
    EXPECT_EQ(m[0].element, HintSpot::Element::memberRow);
    EXPECT_EQ(m[0].row, 1);
    EXPECT_TRUE(m[0].compact);
    EXPECT_EQ(m[0].hint.text, "the display name");
    // A member note is plain text, so the hint made from it has neither a title nor a link target.
    EXPECT_FALSE(m[0].hint.title || m[0].hint.target);
}

// Draws the diagram with a margin of 10 on each side, hence the 20 added to both dimensions. The
// translation means a diagram point (x, y) lands on pixel (x + 10, y + 10), which callers must add
// when they sample.
QImage draw(const LaidOutDiagram& laid, bool hintsVisible) {
    QImage image(static_cast<int>(laid.bounds.size.width) + 20,
                 static_cast<int>(laid.bounds.size.height) + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(10, 10);
    drawDiagram(p, laid, TarloTheme(), Appearance::of(ColorScheme::light), KindSettings{hintsVisible, true});
    return image;
}

TEST(HintPlacement, StillGlyphsOnlyWhileHintsAreVisible) {
    LaidOutDiagram hinted = layOut(kHinted);
    LaidOutDiagram plain = layOut("```mermaid\nflowchart LR\n  subgraph g [Team]\n    a[Alpha]\n  end\n"
                                  "  a --> b[Beta]\n```\n");
    // Hints must not change the layout here. QImage comparison also needs equal dimensions, so
    // differing bounds would make the next check fail for another reason.
    ASSERT_EQ(hinted.bounds, plain.bounds);
    EXPECT_EQ(draw(hinted, false), draw(plain, false)) << "hints off: nothing of them is drawn";
    // With the margin of 10 in draw(), the pixel sampled below at (x + 10, y + 16) lies on the
    // badge's vertical centre line, 6 below its centre.
    QImage shown = draw(hinted, true);
    // Below the symbol, inside the disc.
    for (const HintSpot& s : hintSpots(hinted))
        EXPECT_NE(shown.pixelColor(static_cast<int>(s.centre.x) + 10, static_cast<int>(s.centre.y) + 16),
                  QColor(Qt::white))
            << "a glyph at " << s.id;
}

// Three members, the second without a note: the image draws no note text, and one compact glyph
// at the trailing end of each row that has a note, clear of the member texts.
TEST(HintPlacement, MemberNotesAreCompactGlyphsAtTheRowEnds) {
    LaidOutDiagram laid = layOut("```mermaid\nerDiagram\n  USER {\n    string name \"the display name\"\n"
                                 "    int age\n    string email \"lower-cased\"\n  }\n```\n");
    ASSERT_EQ(laid.nodes.size(), 1u);
    const LaidOutNode& n = laid.nodes[0];
    // Both values are optional and are dereferenced below to find the row centres, so the test
    // stops here if either is unset.
    ASSERT_TRUE(n.memberHeaderHeight && n.memberRowPitch);
    std::vector<HintSpot> spots = hintSpots(laid);
    ASSERT_EQ(spots.size(), 2u);
    const double right = n.frame.origin.x + n.frame.size.width;
    // Row indices count members without a note too, so the second badge is on row 2, not 1.
    const int rows[] = {0, 2};
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(spots[k].row, rows[k]);
        EXPECT_TRUE(spots[k].compact);
        // The row's trailing edge is 8 inside the box; the badge is 18 square.
        EXPECT_DOUBLE_EQ(spots[k].centre.x, right - 8 - 9);
        // The badge is centred in its row: half a pitch below the header for row 0, two and a half
        // pitches for row 2.
        EXPECT_DOUBLE_EQ(spots[k].centre.y,
                         n.frame.origin.y + *n.memberHeaderHeight + *n.memberRowPitch * (rows[k] + 0.5));
    }

    // Records the drawing as a list of primitives, so that texts and shapes can be checked by
    // content and position instead of by pixels.
    std::vector<DrawnPrimitive> drawn = recordDiagram(laid, TarloTheme(), Appearance::of(ColorScheme::light));
    double membersEnd = 0;
    for (const DrawnPrimitive& d : drawn) {
        if (d.kind != DrawnPrimitive::Kind::text) continue;
        // Each of these words occurs in one of the two notes and in no member name or type, so
        // finding either means note text was drawn.
        EXPECT_FALSE(d.text.contains("display") || d.text.contains("lower")) << d.text.toStdString();
        // Text of size 11 is taken as the member rows; the furthest right edge among them is what
        // the glyphs must stay clear of.
        if (d.size == 11) membersEnd = std::max(membersEnd, d.box.right());
    }
    // Without this, finding no member text would leave the end at 0 and the clearance check below
    // would pass without testing anything.
    ASSERT_GT(membersEnd, 0) << "the member rows are drawn";
    for (const HintSpot& s : spots) {
        int discs = 0;
        // Counts shapes centred on the badge to within half a point and at most 18 wide, which
        // leaves out the node's box and other large shapes. A glyph may be built from several
        // shapes, so one or more is enough.
        for (const DrawnPrimitive& d : drawn)
            if (d.kind == DrawnPrimitive::Kind::shape && std::abs(d.box.center().x() - s.centre.x) < 0.5 &&
                std::abs(d.box.center().y() - s.centre.y) < 0.5 && d.box.width() <= 18)
                ++discs;
        EXPECT_GE(discs, 1) << "a glyph on row " << s.row;
        // The longest member text must end at least 6.5 to the left of the badge centre: 7, less
        // half a point of tolerance.
        EXPECT_LE(membersEnd, s.centre.x - 7 + 0.5) << "the 18 points the box gained hold the glyph";
    }
}

} // namespace
} // namespace tarlo
