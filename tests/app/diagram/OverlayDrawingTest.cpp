// Sequence bands and fragments, notes, mind-map branches and the diff view, drawn from
// hand-made layouts and checked at a few pixels.
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiffContentView.h"
#include "app/theme/Appearance.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Offset from layout coordinates to image pixels at scale 1, which the probes below add through
// at(). The layout point (390, 90), for example, is read at pixel (418, 118).
constexpr double kMargin = 28;

// Holds for drawings at scale 1 whose bounds start at (0, 0), as both layouts here do. Another
// scale or origin would make the probes read the wrong pixels.
QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x + kMargin), static_cast<int>(y + kMargin));
}

// Two lifelines at x 150 and 300 run from y 40 to 280, a band covers y 60 to 120, and a fragment
// spans x 120 to 340 and y 150 to 250. The probes in the tests are worked out from these numbers,
// so moving a shape means moving its probes.
LaidOutDiagram sequenceLayout() {
    LaidOutDiagram laid;
    laid.kind = DiagramKind::sequence;
    laid.bounds = {{0, 0}, {400, 300}};
    Lifeline a{"a", 150, 40, 280, {{110, 10}, {80, 30}}};
    Lifeline b{"b", 300, 40, 280, {{260, 10}, {80, 30}}};
    laid.lifelines = {a, b};
    // The spaces and the capital in the name must not stop it from finding the palette's blue.
    laid.seqBands.push_back({"Phase", std::nullopt, std::string(" Blue "), 60, 120});
    LaidOutFrame frame;
    frame.id = "f";
    frame.kind = SequenceFrameKind::brk;
    frame.rect = {{120, 150}, {220, 100}};
    frame.dividers.push_back({200, std::string("else")});
    laid.frames.push_back(frame);
    return laid;
}

TEST(OverlayDrawing, SequenceBandsAndFragments) {
    Diagram diagram;
    diagram.kind = DiagramKind::sequence;
    QImage image = DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light, 1, sequenceLayout());
    const Appearance& light = Appearance::of(ColorScheme::light);
    // At x 390 the point is right of both lifelines and the fragment, so nothing but the band's
    // tint can colour it.
    QColor band = at(image, 390, 90);
    EXPECT_LT(band.red(), band.blue())
        << "a band named ' Blue ' is tinted with the palette's blue across the width";
    // y 130 lies between the band's end at 120 and the fragment's top at 150.
    EXPECT_EQ(at(image, 390, 130), light.textBackground) << "nothing outside the band";
    EXPECT_NE(at(image, 150, 100), light.textBackground) << "the lifeline's first dash";
    EXPECT_NE(at(image, 200, 150), light.textBackground) << "the fragment's top edge";
    // Three units in from the fragment's left edge at 120, on the divider's y, so that the probe
    // meets a dash and not a gap.
    EXPECT_NE(at(image, 123, 200), light.textBackground) << "the divider's first dash";
}

TEST(OverlayDrawing, DiffCellsAreTintedByKind) {
    // Green is mapped to pure blue so that a tint taken from the theme can be told from a built-in
    // green.
    TarloTheme theme(ColorPalette{{"green", {QColor(0, 0, 255), QColor(0, 0, 255)}}});
    const Appearance& dark = Appearance::of(ColorScheme::dark);
    // A context cell has no background at all, which is an empty optional and not a transparent
    // colour.
    EXPECT_FALSE(diffCellBackground(DiffCellKind::context, theme, dark));
    std::optional<QColor> add = diffCellBackground(DiffCellKind::add, theme, dark);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->blue(), 255) << "the theme's green tints added lines";
    EXPECT_NEAR(add->alphaF(), 0.17, 0.01);
    EXPECT_NEAR(diffCellBackground(DiffCellKind::remove, theme, Appearance::of(ColorScheme::light))->alphaF(),
                0.12, 0.01);

    LaidOutDiagram laid;
    laid.kind = DiagramKind::diff;
    laid.bounds = {{0, 0}, {300, 80}};
    LaidOutDiff diff;
    diff.fileFrames = {{{0, 0}, {300, 80}}};
    diff.headerHeight = 30;
    diff.gutterWidth = 30;
    LaidOutDiffCell header{DiffCellKind::fileHeader, {{0, 0}, {300, 30}}, "a.txt", 10, {}, {}, {}, {}, 3, 0};
    // The added row spans y 30 to 55, directly under the 30-high header.
    LaidOutDiffCell added{DiffCellKind::add, {{0, 30}, {300, 25}}, "new line", 80, {}, 1, 70.0, {}, {}, {}};
    diff.cells = {header, added};
    laid.diff = diff;
    Diagram diagram;
    diagram.kind = DiagramKind::diff;
    QImage image = DiagramExport::render(diagram, theme, "", ColorScheme::light, 1, laid);
    // Near the row's right end, well past the short text that starts at x 80, so the tint is read
    // without any glyph.
    QColor tint = at(image, 290, 50);
    EXPECT_GT(tint.blue(), tint.red()) << "added row tinted with the theme's green";

    // The file frame and the header height stay set. With no cells, a point that was inside the
    // added row must show the plain background.
    laid.diff->cells.clear();
    QImage empty = DiagramExport::render(diagram, theme, "", ColorScheme::light, 1, laid);
    EXPECT_EQ(at(empty, 150, 40), Appearance::of(ColorScheme::light).textBackground)
        << "only the notice is drawn";
}

} // namespace
} // namespace tarlo

namespace tarlo {
namespace {

LaidOutEdge halfMessage(std::string id, double y, ArrowKind head, ArrowKind tail) {
    LaidOutEdge e;
    // Copied here first because the same string is moved into the inner edge below; the other
    // order would leave this id unspecified.
    e.id = id;
    e.edge = Edge::make("a", "b", 0);
    e.edge.id = std::move(id);
    e.edge.arrow = head;
    e.edge.tailArrow = tail;
    // Drawn left to right between the two lifelines, so the head is at x 300 and the tail at x
    // 150.
    e.path = {{150, y}, {300, y}};
    return e;
}

// A half head keeps its one barb above a message drawn left to right when it is a top one, at
// whichever end it was written; boxes and highlights tint what they hold.
TEST(OverlayDrawing, SequenceHalfHeadsBoxesAndHighlights) {
    LaidOutDiagram laid = sequenceLayout();
    // Bands and fragments go, as their tints and edges would fall under the probes for ink and
    // colour.
    laid.seqBands.clear();
    laid.frames.clear();
    laid.edges = {halfMessage("top", 60, ArrowKind::halfTop, ArrowKind::none),
                  halfMessage("bottom", 90, ArrowKind::halfBottom, ArrowKind::none),
                  halfMessage("tailTop", 120, ArrowKind::none, ArrowKind::halfTop),
                  halfMessage("stick", 150, ArrowKind::stickBottom, ArrowKind::none)};
    laid.boxes =
        std::vector<LaidOutSequenceBox>{{std::string("Team"), std::string("Blue"), {{100, 2}, {100, 290}}}};
    laid.highlights = std::vector<LaidOutSequenceBox>{
        {std::nullopt, std::string("rgb(255, 0, 0)"), {{200, 200}, {150, 60}}}};
    Diagram diagram;
    diagram.kind = DiagramKind::sequence;
    QImage image = DiagramExport::render(diagram, TarloTheme(), "", ColorScheme::light, 1, laid);
    // Ink means dark. The probes at x 155 lie inside the tinted box, so its tint has to stay at a
    // lightness of 200 or more for the checks that expect none.
    auto ink = [&](double x, double y) {
        QColor c = at(image, x, y);
        return c.lightness() < 200;
    };
    // Five units before the head at x 300 keeps the probe off the lifeline. The message is at y
    // 60, so 58 is above its line and 63 below.
    EXPECT_TRUE(ink(295, 58)) << "top half: ink above the line at the head";
    EXPECT_FALSE(ink(295, 63)) << "top half: none below";
    EXPECT_FALSE(ink(295, 87)) << "bottom half: none above";
    EXPECT_TRUE(ink(295, 92)) << "bottom half: ink below";
    // Turning a head round to point left would also swap its upper and lower side, so the sender's
    // end needs its own check.
    EXPECT_TRUE(ink(155, 118)) << "a top half at the sender's end: above the line too";
    EXPECT_FALSE(ink(155, 123));
    EXPECT_TRUE(ink(293, 154)) << "bottom stick: its barb below";
    EXPECT_FALSE(ink(293, 146));
    // The box spans x 100 to 200 and the highlight x 200 to 350; both points avoid the lifelines
    // at 150 and 300.
    QColor box = at(image, 120, 250), lit = at(image, 330, 250);
    EXPECT_LT(box.red(), box.blue()) << "the box is tinted with its colour";
    EXPECT_GT(lit.red(), lit.blue()) << "the highlight is tinted with its colour";
    EXPECT_EQ(at(image, 380, 230), Appearance::of(ColorScheme::light).textBackground) << "nothing beside";
}

} // namespace
} // namespace tarlo
