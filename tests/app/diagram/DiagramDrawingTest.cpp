// Geometry and colour rules of the diagram drawing: outlines, edge paths and markers, node
// colours, and the export image.
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DisplayList.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/NodeOutlinePath.h"
#include "app/diagram/NodeView.h"
#include "app/diagram/UnsupportedDiagramCard.h"
#include "app/theme/HexColor.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/LaidOutLabels.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarlo {
namespace {

// Pins the drawing code to exact numbers, from single path corners up to pixels of an exported
// image. Path tests read elements by index through this helper, so the order in which a path adds
// its points is part of what they check. The export tests skip the layout step and pass a
// hand-made laid-out diagram, which makes image sizes and probe positions computable. The mind map
// test at the end runs the whole chain instead: parse, layout, recorded primitives, then the
// contrast of one stroke.
QPointF element(const QPainterPath& path, int i) {
    return {path.elementAt(i).x, path.elementAt(i).y};
}

// The slanted corners move in with the width, up to a cap. A hexagon 100 wide is inset by 18 and
// one 300 wide by only 20; the alternate parallelogram 50 wide has skew 8, which puts its top
// right corner at 50 - 8 = 42. The diamond's frame starts at (10, 10), so its top is at x = 10 +
// 80 / 2 = 50, which also shows that the frame's origin is respected.
TEST(NodeOutlinePath, FittedCornersFollowTheWidth) {
    struct Case {
        const char* name;
        NodeShape shape;
        QRectF rect;
        int index;
        QPointF expected;
    } cases[] = {
        {"hexagon 100 inset 18", NodeShape::hexagon, {0, 0, 100, 40}, 0, {18, 0}},
        {"hexagon 300 slant capped at 20", NodeShape::hexagon, {0, 0, 300, 40}, 4, {20, 40}},
        {"banner notch capped at 14", NodeShape::asymmetric, {0, 0, 200, 40}, 4, {14, 20}},
        {"banner 100 notch 12", NodeShape::asymmetric, {0, 0, 100, 40}, 4, {12, 20}},
        {"parallelogram 300 skew 20", NodeShape::parallelogram, {0, 0, 300, 40}, 0, {20, 0}},
        {"parallelogram alt 50 skew 8", NodeShape::parallelogramAlt, {0, 0, 50, 40}, 1, {42, 0}},
        {"trapezoid wide bottom", NodeShape::trapezoid, {0, 0, 300, 40}, 1, {280, 0}},
        {"trapezoid alt narrow bottom", NodeShape::trapezoidAlt, {0, 0, 50, 40}, 2, {42, 40}},
        {"diamond top", NodeShape::diamond, {10, 10, 80, 40}, 0, {50, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(element(nodeOutlinePath(c.shape, c.rect), c.index), c.expected) << c.name;
}

TEST(NodeOutlinePath, RoundShapesKeepTheirProportions) {
    // The diameter is the shorter side, centred in the frame: 40 across, starting at x = (100 -
    // 40) / 2 = 30. The double circle below is 60 across and starts at (80 - 60) / 2 = 10.
    EXPECT_EQ(nodeOutlinePath(NodeShape::circle, {0, 0, 100, 40}).boundingRect(), QRectF(30, 0, 40, 40));
    QPainterPath doubleCircle = nodeOutlinePath(NodeShape::doubleCircle, {0, 0, 80, 60});
    EXPECT_EQ(doubleCircle.boundingRect(), QRectF(10, 0, 60, 60));
    // The centre lies inside both rings; under the odd-even rule it would count as outside and the
    // middle would stay unfilled.
    EXPECT_TRUE(doubleCircle.contains(QPointF(40, 30))) << "non-zero fill makes one disc";
    EXPECT_EQ(doubleCircle.fillRule(), Qt::WindingFill);
    // 9.6 is 0.16 of 60. The same share of 100 would be 16, but the result is 12, so the cap
    // height has an upper limit.
    EXPECT_DOUBLE_EQ(cylinderCapHeight(60), 9.6);
    EXPECT_DOUBLE_EQ(cylinderCapHeight(100), 12);
    const QPainterPath cylinder = nodeOutlinePath(NodeShape::cylinder, {0, 0, 100, 60});
    EXPECT_EQ(cylinder.boundingRect(), QRectF(0, 0, 100, 60));
    EXPECT_TRUE(cylinder.contains(QPointF(50, 9.6))) << "the lid is filled with the body, not a hole";
    EXPECT_TRUE(cylinder.contains(QPointF(50, 40)));
}

// Every process symbol drawn with a label holds it: the corners of the measured text lie inside
// its filled outline (inside the frame for the symbols drawn as open marks). The hourglass and
// the bolt are pinched where the text sits, and are left out.
TEST(NodeOutlinePath, ProcessSymbolsHoldTheirLabels) {
    for (NodeShape shape : allCases<NodeShape>()) {
        // Only part outlines that show a label are tested, so a newly added shape of that sort is
        // covered here without a change to the test.
        if (!isPartOutline(shape) || !outlineShowsLabel(shape) || shape == NodeShape::hourglass ||
            shape == NodeShape::bolt)
            continue;
        // The failure text below gives only coordinates, so the trace adds which shape was being
        // tested.
        SCOPED_TRACE(std::string(rawValue(shape)));
        const Node node = Node::make("n", "Check the order twice", shape);
        const Size size = LayoutMetrics::nodeSize(node, textMeasurer());
        // The frame starts at (0, 0), so the label's position and the outline built further down
        // share one coordinate system.
        const LaidOutNode laid{.id = "n", .node = node, .frame = {{0, 0}, size}};
        const LabelLines label = nodeTexts(laid, DiagramKind::flowchart, textMeasurer()).label;
        // The rectangle takes the measured text's own width, centred in the frame, and not the
        // width of the label's box, which need not be equal.
        const QRectF text(size.width / 2 - label.size.width / 2, label.box.origin.y, label.size.width,
                          label.size.height);
        const QPainterPath outline = nodeOutlinePath(shape, QRectF(0, 0, size.width, size.height));
        for (QPointF corner : {text.topLeft(), text.topRight(), text.bottomLeft(), text.bottomRight()})
            EXPECT_TRUE(outline.contains(corner))
                << corner.x() << "," << corner.y() << " in " << size.width << "x" << size.height;
    }
}

// A stack's back layers reach beyond its front one; an edge ends on the farthest.
TEST(NodeOutlinePath, EdgesEndOnTheOutlineOfProcessSymbols) {
    const Rect frame{{0, 0}, {100, 60}};
    // The target is straight above the apex, so the edge meets the outline at the very top, y = 0.
    // The flipped triangle is approached from below and is met at y = 60.
    EXPECT_NEAR(boundaryPoint(NodeShape::triangle, frame, {50, -100}).y, 0, 1e-6);
    EXPECT_NEAR(boundaryPoint(NodeShape::flippedTriangle, frame, {50, 200}).y, 60, 1e-6);
    EXPECT_NEAR(boundaryPoint(NodeShape::stackedRectangle, frame, {300, 30}).x, 100, 1e-6);
    EXPECT_NEAR(boundaryPoint(NodeShape::delay, frame, {300, 30}).x, 100, 0.5);
    // The target lies within the frame, 6 in from the left and from the top, and is expected back
    // unchanged because it is on the slanted cut. An edge that ran on to the plain frame would end
    // at x = 0 or y = 0.
    const Point notch = boundaryPoint(NodeShape::notchedRectangle, frame, {6, 6});
    EXPECT_NEAR(notch.x, 6, 1e-6) << "on the cut corner, not the frame's";
    EXPECT_NEAR(notch.y, 6, 1e-6);
    // A text block has no outline pieces to meet, so the edge ends on the frame itself.
    EXPECT_EQ(boundaryPoint(NodeShape::textBlock, frame, {300, 30}), (Point{100, 30}));
    EXPECT_TRUE(nodeOutlinePieces(NodeShape::textBlock, QRectF(0, 0, 100, 60)).empty());
    // Braces are open marks; filling the first piece would paint a shape the symbol does not have.
    EXPECT_FALSE(nodeOutlinePieces(NodeShape::braces, QRectF(0, 0, 100, 60))[0].filled);
}

// A node's label is drawn in the lines the layout measured, so it fits the frame sized for it.
TEST(NodeView, LabelsDrawInTheLinesTheLayoutMeasured) {
    struct Case {
        const char* name;
        NodeShape shape;
        const char* label;
    } cases[] = {
        {"rectangle wraps at its width", NodeShape::rectangle,
         "Check the payment service before retrying the order a second time and then once more"},
        {"hexagon", NodeShape::hexagon,
         "Validate the incoming request headers and the signature of the body"},
        {"stadium", NodeShape::stadium, "a stadium label long enough to need a second line of its own"},
        {"circle wraps narrower", NodeShape::circle, "a circle with quite a few words inside it"},
        {"diamond", NodeShape::diamond, "is the cart empty or has it expired already?"},
        {"line feeds", NodeShape::rounded, "one\ntwo\r\nthree"},
        {"mixed scripts", NodeShape::rectangle,
         "Übergrößenträger straße 日本語のテキストを折り返す and more"},
        {"actor keeps one line", NodeShape::actor, "Customer service agent"},
    };
    FontTextMeasurer measurer;
    const Appearance light = Appearance::of(ColorScheme::light);
    for (const Case& c : cases) {
        Node node = Node::make("n", c.label, c.shape);
        // Actor labels are measured in a font of their own; the line count and the drawn size
        // below must use the same one, or the comparison would mix two fonts.
        MeasuredFont font = c.shape == NodeShape::actor ? MeasuredFont::actor : MeasuredFont::nodeBody;
        Size frame = LayoutMetrics::nodeSize(node, measurer);
        // nodeLook is not handed the measurer or the frame, so its line breaks have to agree with
        // the layout's on their own account.
        NodeLook look = nodeLook(node, TarloTheme(), light);
        size_t measured = measurer.lines(c.label, font, LayoutMetrics::labelWrapWidth(c.shape)).size();
        // Separators stand between lines, so n lines hold n - 1 of them; hence the 1 added to the
        // count.
        EXPECT_EQ(static_cast<size_t>(look.label.count(QChar::LineSeparator)) + 1, measured) << c.name;
        QSizeF drawn = linesSize(look.label, measuredFont(font));
        // One point absorbs the rounding between the measurer's shaping and the painter's.
        EXPECT_LE(drawn.width(), frame.width - fontStyle(font).padWidth + 1) << c.name;
        // The height is compared with the full frame, with no padding taken off, so this catches
        // only text taller than its whole node.
        EXPECT_LE(drawn.height(), frame.height) << c.name;
    }
}

// The endpoint (10, 0) moves toward the guide (0, 0), 10 away. A trim of 4 leaves x = 6, and a
// trim of 50 stops at the guide instead of passing it, which would turn the edge's end around. A
// negative trim is not clamped: -3 lengthens the edge to x = 13.
TEST(EdgeRendering, TrimsStopAtTheGuidePoint) {
    struct Case {
        const char* name;
        std::optional<double> trim;
        QPointF expected;
    } cases[] = {{"absent", std::nullopt, {10, 0}},
                 {"zero", 0.0, {10, 0}},
                 {"partial", 4.0, {6, 0}},
                 {"past the guide", 50.0, {0, 0}},
                 {"negative", -3.0, {13, 0}}};
    for (const Case& c : cases) EXPECT_EQ(trimmedEndpoint({10, 0}, {0, 0}, c.trim), c.expected) << c.name;
}

TEST(EdgeRendering, PathShapeFollowsPointCount) {
    std::vector<QPointF> three{{0, 0}, {50, 0}, {50, 50}};
    // The end is trimmed by 10 along the last segment, from (50, 50) to (50, 40). The head's tip
    // keeps the untrimmed point, so the marker fills the gap the shortened line leaves.
    EdgeStrokePath poly = edgeStrokePath(three, true, 10.0, std::nullopt);
    ASSERT_EQ(poly.line.elementCount(), 3) << "three curved points draw a polyline";
    EXPECT_EQ(element(poly.line, 2), QPointF(50, 40));
    EXPECT_EQ(poly.headTip, QPointF(50, 50));
    EXPECT_EQ(poly.headApproach, QPointF(50, 0));

    std::vector<QPointF> five{{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}};
    EdgeStrokePath smooth = edgeStrokePath(five, true, std::nullopt, std::nullopt);
    // QPainterPath stores a cubic as three elements and the starting move as one, so five points
    // give 1 + 4 * 3 = 13.
    EXPECT_EQ(smooth.line.elementCount(), 1 + 4 * 3) << "four cubic segments";
    // Each control point lies a sixth of the way along the line between its point's neighbours. At
    // the start there is no earlier point, so the first one stands in for it: (10 - 0) / 6 on both
    // axes. The second is (10, 10) less a sixth of (20, 0) - (0, 0), which changes x only.
    auto [c1, c2] = smoothingControlPoints(0, five);
    EXPECT_EQ(c1, QPointF(10.0 / 6, 10.0 / 6));
    EXPECT_EQ(c2, QPointF(10 - 20.0 / 6, 10));

    // One point has no direction and no length, so the result is marked empty for callers to test.
    EXPECT_TRUE(edgeStrokePath({{1, 1}}, false, std::nullopt, std::nullopt).empty);
}

TEST(EdgeRendering, MarkersSitOnTheTip) {
    // The edge runs along x, so the numbers show the marker's size directly: the base corners are
    // 10 behind the tip and 5 to either side.
    QPainterPath triangle = triangleArrowheadPath({100, 0}, {0, 0});
    EXPECT_EQ(element(triangle, 0), QPointF(100, 0));
    EXPECT_EQ(element(triangle, 1), QPointF(90, 5));
    EXPECT_EQ(element(triangle, 2), QPointF(90, -5));
    QPainterPath open = openArrowheadPath({0, 100}, {0, 0});
    // The open head is one stroke from wing to tip to wing, so the tip is element 1. The wings are
    // 11 back and 4.5 to the side.
    EXPECT_EQ(element(open, 1), QPointF(0, 100));
    EXPECT_EQ(element(open, 0), QPointF(-4.5, 89));
    QPainterPath cross = crossMarkPath({100, 0}, {0, 0});
    // The first stroke of the cross runs from one side at the tip to the other side 10 further
    // back, so the mark lies wholly behind the tip.
    EXPECT_EQ(element(cross, 0), QPointF(100, 5));
    EXPECT_EQ(element(cross, 1), QPointF(90, -5));
    // Tip and approach coincide here, as on an edge of no length. Dividing by that zero length
    // would put NaN into the path, so the bounds must stay finite.
    QPainterPath degenerate = triangleArrowheadPath({5, 5}, {5, 5});
    EXPECT_TRUE(std::isfinite(degenerate.boundingRect().width()));
}

// Empty pieces between separators and words that are no numbers are dropped one by one, and the
// numbers around them are kept: "3 x 1" still gives 3 and 1. Absent text and text without numbers
// both give an empty list.
TEST(EdgeRendering, DashTextReadsNumbersOnly) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::vector<double> expected;
    } cases[] = {{"absent", std::nullopt, {}},
                 {"comma and space", std::string("4, 2"), {4, 2}},
                 {"two commas", std::string("4,,2"), {4, 2}},
                 {"no numbers", std::string("dash dot"), {}},
                 {"word skipped", std::string("3 x 1"), {3, 1}}};
    for (const Case& c : cases) EXPECT_EQ(dashLengths(c.text), c.expected) << c.name;
}

// A tilde opens or closes a parameter list depending on where it stands. In "List~List~int~~" the
// first two open and the last two close, giving two closing brackets. Text before and after the
// list, such as a visibility sign or a member name, is kept.
TEST(NodeView, ClassGenericsShowInAngleBrackets) {
    const std::pair<const char*, const char*> cases[] = {
        {"List~int~", "List<int>"},   {"+List~Item~ items", "+List<Item> items"},
        {"Map~K, V~", "Map<K, V>"},   {"List~List~int~~", "List<List<int>>"},
        {"Box~T", "Box~T"},           // unclosed: as written
        {"~Destroy()", "~Destroy()"}, // a destructor is no parameter list
        {"Plain", "Plain"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(classTextShown(text), shown) << text;
}

// A classifier counts at the end of the member or directly after the closing parenthesis, and is
// then taken out of the shown text. A star within the parameters, as in "char* buf", or a dollar
// sign followed by more text stays as written. A lone "*" also stays, since removing it would
// leave nothing to show.
TEST(NodeView, ClassMemberClassifiersAreShownAsStyles) {
    struct Case {
        const char* name;
        const char* member;
        const char* shown;
        bool isStatic, isAbstract;
    };
    const Case cases[] = {
        {"staticField", "+MAX_ITEMS: int$", "+MAX_ITEMS: int", true, false},
        {"staticMethod", "+create()$ Order", "+create() Order", true, false},
        {"abstractMethod", "+area() double*", "+area() double", false, true},
        {"abstractBeforeType", "+process(o: Order)* Result", "+process(o: Order) Result", false, true},
        {"trailingSpace", "+count()$  ", "+count()", true, false},
        {"priceInText", "+price: $ amount", "+price: $ amount", false, false},
        {"pointerParameter", "+read(char* buf) int", "+read(char* buf) int", false, false},
        {"loneSign", "*", "*", false, false},
        {"plain", "-double radius", "-double radius", false, false},
    };
    for (const Case& c : cases) {
        const ClassMember m = classMember(c.member);
        EXPECT_EQ(m.text, c.shown) << c.name;
        EXPECT_EQ(m.isStatic, c.isStatic) << c.name;
        EXPECT_EQ(m.isAbstract, c.isAbstract) << c.name;
    }
}

TEST(NodeView, StyleColoursFollowTheFill) {
    TarloTheme theme;
    const Appearance& light = Appearance::of(ColorScheme::light);
    // Only the fill is set, so the stroke and text colours that come back are derived from it or
    // from the appearance.
    auto colors = [&](std::optional<std::string> fill) {
        NodeStyle style;
        style.fill = fill;
        return nodeColors(style, theme, light);
    };
    NodeColors black = colors("#000000");
    // Black cannot get any darker, so the derived stroke equals the fill.
    EXPECT_EQ(hexString(black.stroke), "#000000");
    EXPECT_EQ(black.text, QColor(Qt::white));
    NodeColors white = colors("#fff");
    // The stroke is the fill darkened to 70 percent: 255 * 0.7 = 178.5, rounded to 179, which is
    // B3.
    EXPECT_EQ(hexString(white.stroke), "#B3B3B3");
    EXPECT_EQ(white.text, QColor(Qt::black));
    NodeColors unknown = colors("leafy");
    // A name that gives no colour falls back to the appearance's own colours rather than to black
    // or to an invalid QColor.
    EXPECT_EQ(unknown.fill, light.controlBackground);
    EXPECT_EQ(unknown.text, light.primary);
    EXPECT_NEAR(unknown.stroke.alphaF(), 0.55, 0.01);
    // Linear luminance 0.179 is the threshold; this grey sits just below it.
    EXPECT_EQ(colors("#757575").text, QColor(Qt::white));
    // One step lighter crosses the line: the luminance is about 0.181, against 0.178 for #757575.
    EXPECT_EQ(colors("#767676").text, QColor(Qt::black));
}

// A language drawn elsewhere keeps the banner; a word that is no language is called unknown.
TEST(UnsupportedDiagramCard, NoticeTellsAMissingLanguageFromAnUnknownWord) {
    const std::string elsewhere = "Renders on GitHub \u2014 native Tarlo support isn\u2019t here yet.";
    const std::string noClue = "The first line names the diagram type, as in \u201cflowchart TD\u201d.";
    // The order of the checks shows in the results. No keyword, or an empty one, gives the plain
    // notice; a known language is named as unsupported, whatever its letter case; only then is a
    // near name looked for, by a small slip or as the start of a longer name. The suggestion may
    // itself be a language drawn elsewhere, as with kanban. A 40-letter word is cut to 31 letters
    // and an ellipsis, 32 characters in all.
    const struct {
        const char* name;
        std::optional<std::string> keyword;
        UnsupportedNotice notice;
    } cases[] = {
        {"no keyword", std::nullopt, {"Unsupported diagram type", elsewhere}},
        {"empty keyword", std::string(), {"Unsupported diagram type", elsewhere}},
        {"a language drawn elsewhere", "venn-beta", {"Unsupported diagram: venn-beta", elsewhere}},
        {"its name without the beta", "venn", {"Unsupported diagram: venn", elsewhere}},
        {"any letter case", "EventModeling", {"Unsupported diagram: EventModeling", elsewhere}},
        {"a letter missing", "flowchat", {"Unknown diagram type 'flowchat'", "Did you mean 'flowchart'?"}},
        {"letters swapped", "gnatt", {"Unknown diagram type 'gnatt'", "Did you mean 'gantt'?"}},
        {"the start of a name",
         "sequence",
         {"Unknown diagram type 'sequence'", "Did you mean 'sequenceDiagram'?"}},
        {"a slip of a missing language",
         "kanbam",
         {"Unknown diagram type 'kanbam'", "Did you mean 'kanban'?"}},
        {"nothing close", "hello", {"Unknown diagram type 'hello'", noClue}},
        {"a long word shows its start",
         std::string(40, 'z'),
         {"Unknown diagram type '" + std::string(31, 'z') + "\u2026'", noClue}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unsupportedDiagramNotice(c.keyword), c.notice)
            << c.name; // Newer languages are named as languages too, never taken for a slip of another name.
    for (const char* language : {"venn-beta", "ishikawa-beta", "wardley-beta", "eventmodeling", "wardley"})
        EXPECT_EQ(unsupportedDiagramNotice(language),
                  (UnsupportedNotice{"Unsupported diagram: " + std::string(language), elsewhere}))
            << language;
}

// The bounds are set freely and need not fit the one node, so a test can ask for any image size,
// even a huge one, without laying out a real diagram. The node's centre is at (10 + 30, 10 + 19) =
// (40, 29), which the background test relies on.
LaidOutDiagram flowchartOfSize(double w, double h) {
    LaidOutDiagram laid;
    laid.kind = DiagramKind::flowchart;
    LaidOutNode node;
    node.id = "a";
    node.node = Node::make("a", "A");
    node.frame = {{10, 10}, {60, 38}};
    laid.nodes.push_back(node);
    laid.bounds = {{0, 0}, {w, h}};
    return laid;
}

// The margin is 28 on each side: 200 + 56 = 256 and 100 + 56 = 156 at scale 1. The margins are
// scaled too: (100.5 + 56) * 1.5 = 234.75, which becomes 235 whole pixels.
TEST(DiagramExport, ImageIsBoundsPlusMarginsTimesScale) {
    Diagram diagram;
    diagram.kind = DiagramKind::flowchart;
    struct Case {
        const char* name;
        double w, h, scale;
        QSize expected;
    } cases[] = {{"scale 1", 200, 100, 1, {256, 156}},
                 {"scale 2", 200, 100, 2, {512, 312}},
                 {"fractional", 100.5, 50, 1.5, {235, 159}}};
    for (const Case& c : cases) {
        QImage image = DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light, c.scale,
                                             flowchartOfSize(c.w, c.h));
        EXPECT_EQ(image.size(), c.expected) << c.name;
    }
    // The title is set on the diagram, not on the laid-out copy, and the export has to make room
    // for it beyond the bounds.
    diagram.title = "Title";
    QImage titled =
        DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light, 1, flowchartOfSize(200, 100));
    EXPECT_GT(titled.height(), 156 + 12) << "the title block and its spacing add height";
}

TEST(DiagramExport, BackgroundFollowsTheAppearance) {
    Diagram diagram;
    diagram.kind = DiagramKind::flowchart;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QImage image = DiagramExport::render(diagram, TarloTheme(), "", scheme, 1, flowchartOfSize(100, 60));
        // (2, 2) lies in the 28-wide margin, where nothing but the background is painted.
        EXPECT_EQ(image.pixelColor(2, 2), Appearance::of(scheme).textBackground);
        // The probe is the node's centre, (40, 29) in the layout, moved by the margin.
        EXPECT_NE(image.pixelColor(28 + 40, 28 + 29), Appearance::of(scheme).textBackground)
            << "the node is drawn";
    }
    // If both schemes had the same background, the loop above would pass even for an export that
    // ignored the scheme.
    EXPECT_NE(Appearance::of(ColorScheme::light).textBackground,
              Appearance::of(ColorScheme::dark).textBackground);
}

TEST(DiagramExport, RefusesImagesTooLargeToMake) {
    Diagram diagram;
    diagram.kind = DiagramKind::flowchart;
    // At scale 16 each side would be (100000 + 56) * 16, about 1.6 million pixels. The caller must
    // get an exception here, not an empty image.
    EXPECT_THROW(
        DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light, 16, flowchartOfSize(1e5, 1e5)),
        ExportError);
}

// The regions of a composite state draw no frame of their own; a dashed line halfway between
// two regions parts them, down to the composite's bottom.
TEST(DiagramExport, RegionsArePartedByADashedLine) {
    Diagram diagram;
    diagram.kind = DiagramKind::state;
    LaidOutDiagram laid;
    laid.kind = DiagramKind::state;
    // Groups are added by hand so that the gap between the regions is known: the first ends at x =
    // 120 and the second starts at 160, which puts the divider at 140.
    auto group = [&](const char* id, std::optional<std::string> parent, const char* label, Rect frame) {
        Group g = Group::make(id, std::string(label));
        g.parent = std::move(parent);
        laid.groups.push_back({id, g, frame});
    };
    group("A", std::nullopt, "A", {{0, 0}, {300, 200}});
    group("A region 1", "A", "", {{20, 50}, {100, 120}});
    group("A region 2", "A", "", {{160, 50}, {100, 120}});
    laid.bounds = {{0, 0}, {300, 200}};
    const QImage image = DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light, 1, laid);
    // At scale 1 a layout position becomes a pixel by adding the margin alone.
    const double margin = 28;
    auto at = [&](double x, double y) {
        return image.pixelColor(static_cast<int>(margin + x), static_cast<int>(margin + y));
    };
    // This sample is right of the second region, which ends at x = 260, and so gives the
    // composite's plain fill for the comparisons that follow.
    const QColor inside = at(280, 100);
    EXPECT_NE(inside, Appearance::of(ColorScheme::light).textBackground) << "the composite is filled";
    // The regions start at y = 50, so a dashed line that begins there is inked at 51. A pattern
    // that began with a gap would fail here.
    EXPECT_NE(at(140, 51), inside) << "the divider's first dash";
    // The regions end at y = 170 and the composite at 200, so a divider only as tall as the
    // regions would miss this point.
    EXPECT_NE(at(140, 195), inside) << "the divider reaches the bottom";
    EXPECT_EQ(at(140, 30), inside) << "the divider starts where the regions do";
    // These are the left and right sides of both regions, sampled at half their height, 50 + 60.
    for (double x : {20.0, 120.0, 160.0, 260.0}) EXPECT_EQ(at(x, 110), inside) << "no region border at " << x;
}

} // namespace
} // namespace tarlo

namespace tarlo {
namespace {

// The WCAG relative luminance: each sRGB channel is made linear, then weighted by how bright the
// eye finds it. Alpha is ignored, so a translucent colour must be blended with what lies behind it
// first.
double relativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The mind map's root capsule keeps an outline a reader sees: 3:1 against the dark page.
TEST(MindMapRoot, DarkOutlineStandsOutFromThePage) {
    std::vector<Diagram> parsed =
        Tarlo::parse("```mermaid\nmindmap\n  root((Plan))\n    Build\n    Ship\n```\n").diagrams();
    ASSERT_EQ(parsed.size(), 1u);
    LaidOutDiagram laid = DiagramLayout::layout(parsed.front(), LayoutConfig{}, FontTextMeasurer());
    const LaidOutNode* root = nullptr;
    for (const LaidOutNode& n : laid.nodes)
        if (!n.branch) root = &n;
    ASSERT_NE(root, nullptr);
    const Appearance& dark = Appearance::of(ColorScheme::dark);
    std::optional<QColor> stroke;
    // The outline is recognised by its size, within 2 of the root's frame in both directions. If
    // several stroked shapes match, the last one recorded counts, which is the one painted on top.
    for (const DrawnPrimitive& p : recordDiagram(laid, TarloTheme(), dark))
        if (p.kind == DrawnPrimitive::Kind::shape && p.stroke &&
            std::abs(p.box.width() - root->frame.size.width) < 2 &&
            std::abs(p.box.height() - root->frame.size.height) < 2)
            stroke = p.stroke;
    ASSERT_TRUE(stroke);
    const QColor page = dark.textBackground;
    const double t = stroke->alphaF();
    // Blends the stroke over the page by its alpha, because the contrast a reader sees is that of
    // the mixed colour and not of the stroke's own.
    const QColor seen = QColor::fromRgbF(static_cast<float>(stroke->redF() * t + page.redF() * (1 - t)),
                                         static_cast<float>(stroke->greenF() * t + page.greenF() * (1 - t)),
                                         static_cast<float>(stroke->blueF() * t + page.blueF() * (1 - t)));
    const double a = relativeLuminance(seen), b = relativeLuminance(page);
    // The WCAG contrast ratio. Taking the larger luminance as the numerator makes the ratio at
    // least 1 whichever colour is lighter.
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0);
}

} // namespace
} // namespace tarlo
