// Every kind drawn into the export image: sizes, and the pixels that show each kind's marks.
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramExport.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/kinds/GanttView.h"
#include "app/kinds/QuadrantView.h"
#include "app/theme/Appearance.h"
#include "charts/ChartPalette.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tarlo {
namespace {

// Wraps the body in a mermaid fence and parses it as a whole document. If nothing is found, the
// failure is recorded and a default diagram is returned, so the caller does not read from an empty
// list.
Diagram parseOne(const std::string& body) {
    std::vector<Diagram> diagrams = Tarlo::parse("```mermaid\n" + body + "\n```\n").diagrams();
    EXPECT_EQ(diagrams.size(), 1u) << body;
    return diagrams.empty() ? Diagram() : diagrams.front();
}

// `render` takes the unlaid diagram, so the image comes from a layout of its own. Tests that look
// up pixels through the frames returned here rely on both layouts giving the same positions.
LaidOutDiagram laidOut(const Diagram& d) {
    return DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer());
}

// At the default scale of 1, one diagram point is one pixel, which `at` depends on.
QImage render(const Diagram& d, ColorScheme scheme = ColorScheme::light, double scale = 1) {
    return DiagramExport::render(d, TarloTheme(), "", scheme, scale);
}

// Compares red, green and blue exactly and masks out alpha. A blended pixel on a smoothed edge
// does not match, so a colour is found where a mark covers at least one pixel completely.
bool hasColor(const QImage& image, const QColor& color) {
    QRgb want = color.rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) return true;
    return false;
}

// An image without pixels counts as uniform, because the loops never reach a comparison.
bool isUniform(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    return true;
}

// Weighs the raw channel values without undoing their gamma, giving 0 for black and 1 for white.
// The weights add up to 1, so a grey keeps its own level: #999999 is 153 / 255 = 0.6.
double luminance(QRgb c) {
    return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255;
}

// This is the light page colour, so comparisons with it make sense for light images; the tests
// that also draw in dark compare with other colours there.
const QColor kBackground = Appearance::of(ColorScheme::light).textBackground;

// Pixel at the diagram point p (the image has a 28-point margin).
QColor at(const QImage& image, double x, double y) {
    // The fixed 28 is right for images at scale 1 only, as the margin grows with the scale. For
    // example, diagram point (189, 100) is read from pixel (217, 128).
    return image.pixelColor(static_cast<int>(std::lround(28 + x)), static_cast<int>(std::lround(28 + y)));
}

TEST(KindImage, EveryKindHasTheSizeOfItsBounds) {
    const char* bodies[] = {
        "pie\n\"A\" : 1\n\"B\" : 2",
        "xychart-beta\nx-axis [a, b, c]\nbar [1, 2, 3]",
        "quadrantChart\nPoint A: [0.5, 0.5]",
        "gitGraph\ncommit\nbranch dev\ncommit",
        "gantt\nA: a1, 2024-01-01, 3d\nB: after a1, 2d",
        "timeline\n2020 : one : two\n2021 : three",
        "journey\nsection S\nStep: 3: Me",
        "treemap-beta\n\"A\": 3\n\"B\": 1",
        "sankey-beta\na,b,1",
        "packet-beta\n0-15: \"Source Port\"\n+16: \"Destination Port\"",
        "C4Context\nPerson(p, \"P\")\nSystem_Boundary(b, \"B\") {\nSystemDb(s, \"S\")\n}\nRel(p, s, "
        "\"Uses\")",
        "architecture-beta\ngroup g(cloud)[G]\nservice d(database)[D] in g\nservice w(internet)[W]\nd:L -- "
        "R:w",
        "kanban\ntodo[Todo]\n  a[Write]@{ ticket: T-1, assigned: me }",
        "radar-beta\naxis a, b, c\ncurve x{1, 2, 3}",
        "block-beta\ncolumns 2\na b\nc<[\"Go\"]>(right)\na --> b",
        "requirementDiagram\nrequirement r {\nid: 1\n}\nelement e {\n}\ne - satisfies -> r",
    };
    for (const char* body : bodies) {
        Diagram d = parseOne(body);
        LaidOutDiagram laid = laidOut(d);
        // The margin of 28 points on both sides adds 56 before scaling, and the product is rounded
        // up. A drawing 100.5 points wide gives 157 pixels at scale 1, from 156.5, and exactly 313
        // at scale 2.
        for (double scale : {1.0, 2.0}) {
            QImage image = render(d, ColorScheme::light, scale);
            EXPECT_EQ(image.width(), std::ceil((laid.bounds.size.width + 56) * scale)) << body;
            EXPECT_EQ(image.height(), std::ceil((laid.bounds.size.height + 56) * scale)) << body;
        }
        // The right size alone could belong to an empty page, so at least one pixel has to differ
        // from the first.
        EXPECT_FALSE(isUniform(render(d))) << body;
    }
}

TEST(KindImage, GitGraphCommitIsABlueDotOnTheAppearanceBackground) {
    Diagram d = parseOne("gitGraph\ncommit");
    QImage light = render(d);
    // The pixel positions below are fixed numbers that hold for this size alone, so the test stops
    // here if the layout changes. Without the margins the drawing is 112 by 56 points.
    ASSERT_EQ(light.size(), QSize(168, 112));
    // Pixel (106, 58) is diagram point (78, 30), on the commit's dot. The checks ask for a clear
    // lead of blue over red and green instead of one exact shade.
    QColor dot = light.pixelColor(106, 58);
    EXPECT_GT(dot.blue(), dot.red() + 60);
    EXPECT_GT(dot.blue(), dot.green() + 30);
    // Pixel (2, 2) lies in the margin, where no mark reaches, so it shows the bare page.
    EXPECT_EQ(light.pixelColor(2, 2), kBackground);
    EXPECT_LT(luminance(render(d, ColorScheme::dark).pixel(2, 2)), 0.2);
}

TEST(KindImage, RequirementBoxesShowTheirStyleAndTheirRelation) {
    Diagram d =
        parseOne("requirementDiagram\nrequirement r {\nid: 1\ntext: fast\n}\nelement e {\ntype: test\n}\n"
                 "e - verifies -> r\nstyle r fill:#ffaa00");
    const LaidOutDiagram laid = laidOut(d);
    // The lookups below index both lists directly, so the counts have to be right before going on.
    ASSERT_EQ(laid.nodes.size(), 2u);
    ASSERT_EQ(laid.edges.size(), 1u);
    const QImage image = render(d);
    // The boxes are found by id, so the test does not depend on the order in which the layout
    // returns them.
    const LaidOutNode& r = laid.nodes[0].id == "r" ? laid.nodes[0] : laid.nodes[1];
    // The member rows lie on the box's own fill, below the header band.
    EXPECT_EQ(at(image, r.frame.origin.x + 3, r.frame.origin.y + r.frame.size.height - 3), QColor("#ffaa00"));
    // The relation's label is drawn, and the plain element keeps the theme's fill.
    EXPECT_TRUE(laid.edges[0].labelPoint.has_value());
    // Samples the same inner corner as for `r`, so the two boxes differ here through the `style`
    // line, which names `r` alone.
    const LaidOutNode& e = laid.nodes[0].id == "e" ? laid.nodes[0] : laid.nodes[1];
    EXPECT_NE(at(image, e.frame.origin.x + 3, e.frame.origin.y + e.frame.size.height - 3), QColor("#ffaa00"));
}

TEST(KindImage, C4PersonShowsItsGlyphAboveItsNameAndExternalBoxesAreGrey) {
    const Diagram d =
        parseOne("C4Context\nPerson(p, \"Customer\")\nSystem_Ext(s, \"Mail\")\nRel(p, s, \"Uses\")");
    const LaidOutDiagram laid = laidOut(d);
    ASSERT_EQ(laid.nodes.size(), 2u);
    const LaidOutNode& p = laid.nodes[0].id == "p" ? laid.nodes[0] : laid.nodes[1];
    const LaidOutNode& s = laid.nodes[0].id == "s" ? laid.nodes[0] : laid.nodes[1];
    // The expected fills are the same constants in both passes: these boxes keep their colours
    // whatever the appearance.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QImage image = render(d, scheme);
        // The person's box is C4's dark blue; the head, near its top, is drawn in the light text colour.
        const QColor fill = at(image, p.frame.origin.x + 4, p.frame.origin.y + p.frame.size.height / 2);
        EXPECT_EQ(fill, QColor("#08427B"));
        // The sample lies on the box's vertical centre line, 6 + 4.6 = 10.6 points below its top
        // edge.
        const QColor head = at(image, p.frame.origin.x + p.frame.size.width / 2, p.frame.origin.y + 6 + 4.6);
        EXPECT_GT(luminance(head.rgb()), 0.9);
        // The texts sit below the glyph: the band beside the head holds only the fill.
        for (double x = p.frame.origin.x + 6; x < p.frame.origin.x + p.frame.size.width / 2 - 14; x += 1)
            EXPECT_EQ(at(image, x, p.frame.origin.y + 12), fill) << x;
        EXPECT_EQ(at(image, s.frame.origin.x + 4, s.frame.origin.y + s.frame.size.height / 2),
                  QColor("#999999"));
    }
}

TEST(KindImage, SankeyBarsTakePaletteColoursAndBandsJoinThem) {
    // Power is the target of the first row and the source of the second, so two rows give three
    // bars and not four.
    const Diagram d = parseOne("sankey-beta\nCoal,Power,30\nPower,Homes,30");
    const LaidOutDiagram laid = laidOut(d);
    ASSERT_TRUE(laid.sankeyLayout.has_value());
    const QImage image = render(d);
    const LaidOutSankey& s = *laid.sankeyLayout;
    ASSERT_EQ(s.nodes.size(), 3u);
    // The expected colour comes from the index the layout stored in the bar, so layout and drawing
    // have to agree on it. The sample sits 3 points below the bar's top edge, half way across.
    for (const LaidOutSankeyNode& n : s.nodes) {
        const Rect& f = n.frame;
        EXPECT_EQ(at(image, f.origin.x + f.size.width / 2, f.origin.y + 3), ChartPalette::color(n.colorIndex))
            << n.id;
    }
    // Half way along a band, its colour shows, tinted on the background.
    const LaidOutSankeyLink& band = s.links[0];
    const QColor middle = at(image, (band.from.x + band.to.x) / 2, (band.from.y + band.to.y) / 2);
    // Two limits hold the band's look: it must differ from the page, so that it is visible, and it
    // must stay bright enough to be see-through.
    EXPECT_NE(middle, kBackground);
    EXPECT_GT(luminance(middle.rgb()), 0.3) << "a band is a light wash, not a solid fill";
}

TEST(KindImage, PacketFieldsAreWashedBoxesWithTheirBitsAbove) {
    // `+16` means sixteen bits after the previous field, so the second box covers bits 16 to 31
    // and the number above its left end is 16.
    const Diagram d = parseOne("packet-beta\n0-15: \"Source Port\"\n+16: \"Destination Port\"");
    const LaidOutDiagram laid = laidOut(d);
    ASSERT_TRUE(laid.packetLayout.has_value());
    ASSERT_EQ(laid.packetLayout->blocks.size(), 2u);
    const QImage image = render(d);
    const Rect& f = laid.packetLayout->blocks[1].frame;
    // Inside a box, off its name: the wash, darker than the page.
    const QColor inside = at(image, f.origin.x + 4, f.origin.y + 4);
    // The wash is held between two limits: darker than the page, yet above 0.8, so that a solid
    // fill would fail.
    EXPECT_LT(luminance(inside.rgb()), luminance(kBackground.rgb()));
    EXPECT_GT(luminance(inside.rgb()), 0.8);
    // The first bit's number shows above the box's left end.
    bool inked = false;
    // The exact shape of a digit depends on the font, so no single pixel is relied on. The loops
    // search a strip from 2 to 9 points right of the box's left end and from 3 to 11 points above
    // its top, and one dark pixel is enough.
    for (int x = 0; x < 8; ++x)
        for (int y = 3; y < 12; ++y)
            if (luminance(at(image, f.origin.x + 2 + x, f.origin.y - y).rgb()) < 0.7) inked = true;
    EXPECT_TRUE(inked);
}

// The marks of the kanban, radar and block drawings in both palettes: a priority stripe in its
// colour, a radar curve's wash inside its polygon, a block's own fill.
TEST(KindImage, KanbanRadarAndBlockShowTheirMarks) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Names the appearance in each failure message, since the same checks run twice.
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        const bool dark = scheme == ColorScheme::dark;
        const Diagram kanban = parseOne("kanban\ntodo[Todo]\n  a[Write]@{ priority: 'Very High' }");
        const LaidOutDiagram board = laidOut(kanban);
        const Rect& card = board.kanbanLayout->cards[0].frame;
        // Three points in from the card's left edge, at half its height, falls on the priority
        // stripe.
        const QColor stripe =
            at(render(kanban, scheme), card.origin.x + 3, card.origin.y + card.size.height / 2);
        EXPECT_EQ(stripe.rgb(), ChartPalette::color(5, dark).rgb()) << "very high is red";

        // Every value equals the maximum, so the curve reaches the end of all four axes and its
        // polygon is as large as it can be around the centre.
        const Diagram radar = parseOne("radar-beta\naxis a, b, c, d\ncurve x{5, 5, 5, 5}\nmax 5");
        const LaidOutDiagram chart = laidOut(radar);
        const Point c = chart.radarLayout->centre;
        const QImage image = render(radar, scheme);
        // The offset of 20 and 30 points keeps the sample off the horizontal and vertical lines
        // through the centre, where an axis would hide the wash. The page colour is read from the
        // image itself, so the check works in both appearances.
        const QColor inside = at(image, c.x + 20, c.y + 30), page = at(image, 1, 1);
        const QColor curve = ChartPalette::color(0, dark);
        // The wash leans from the page toward the curve's colour.
        EXPECT_LT(std::abs(inside.blue() - curve.blue()), std::abs(page.blue() - curve.blue()) + 1);
        // The comparison above allows one level for rounding and would accept an untouched page,
        // so this check makes sure that a wash is there at all.
        EXPECT_NE(inside.rgb(), page.rgb());

        const Diagram block = parseOne("block-beta\na[\"A\"] b\nstyle a fill:#ff0000");
        const LaidOutDiagram blocks = laidOut(block);
        const Rect& a = blocks.nodes[0].frame;
        // Six points inside the top left corner is past the border and away from the label. The
        // fill given in the text must come out unchanged in dark as well as in light.
        EXPECT_EQ(at(render(block, scheme), a.origin.x + 6, a.origin.y + 6).rgb(), QColor(255, 0, 0).rgb());
    }
}

TEST(KindImage, QuadrantPointAtTheCentreIsAccent) {
    QImage image = render(parseOne("quadrantChart\nPoint A: [0.5, 0.5]"));
    // Pixel (298, 236) below is diagram point (270, 208), the middle of the plot in an image of
    // exactly this size. Another size would move the point, so the test ends here in that case.
    ASSERT_EQ(image.size(), QSize(534, 488));
    EXPECT_EQ(image.pixelColor(298, 236), Appearance::of(ColorScheme::light).accent);
}

// A quadrant's title keeps its colour's hue and reads at 4.5:1 on the cell that colour tints,
// over the page and the window colour, for every palette colour, light and dark.
TEST(KindImage, QuadrantTitlesReadOnTheirTintedCells) {
    // The names are resolved through the theme for each appearance, so one name can stand for two
    // different colours in the two passes.
    const char* names[] = {"red",  "orange", "yellow", "green", "mint",  "teal", "cyan",
                           "blue", "indigo", "purple", "pink",  "brown", "gray"};
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Appearance& a = Appearance::of(scheme);
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + (scheme == ColorScheme::dark ? " dark" : " light"));
            std::optional<QColor> fill = TarloTheme().color(name, scheme);
            ASSERT_TRUE(fill);
            QColor title = quadrantTitleColor(*fill, a);
            // The tint is see-through, so the colour behind the title depends on what lies under
            // the cell. `over` works out that mix for each of the two surfaces, and the contrast
            // is measured against the result.
            for (const QColor& under : {a.textBackground, a.windowBackground}) // image, card
                EXPECT_GE(
                    ChartPalette::contrast(title, ChartPalette::over(withAlpha(*fill, kQuadrantTint), under)),
                    4.5);
            EXPECT_NE(title.rgb(), a.primary.rgb()); // still the quadrant's colour, not the text's
            // Moved toward the text: darker on light, lighter on dark, or not at all.
            double moved = ChartPalette::luminance(title) - ChartPalette::luminance(*fill);
            // The unchanged colour is tested first, because `moved` is then 0 and would fail both
            // strict comparisons.
            EXPECT_TRUE(title.rgb() == fill->rgb() || (scheme == ColorScheme::dark ? moved > 0 : moved < 0));
        }
    }
}

TEST(KindImage, AYellowQuadrantTitleIsDrawnInItsReadableColour) {
    // The `tarlo` block styles the chart before it and is not a diagram itself, so one diagram is
    // expected. Point A at (0.2, 0.2) lies in the lower left, away from the styled quadrant in the
    // upper right.
    const std::string doc = "```mermaid\nquadrantChart\nquadrant-1 Do now\nA: [0.2, 0.2]\n```\n"
                            "```tarlo\nstyle quadrant-1 fill:yellow\n```\n";
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Appearance& a = Appearance::of(scheme);
        std::vector<Diagram> diagrams = Tarlo::parse(doc).diagrams();
        ASSERT_EQ(diagrams.size(), 1u);
        QImage image = render(diagrams.front(), scheme);
        QColor yellow = *TarloTheme().color("yellow", scheme);
        // The match is exact, so the title's strokes have to cover at least one pixel fully in the
        // adjusted colour.
        EXPECT_TRUE(hasColor(image, quadrantTitleColor(yellow, a)));
        // On light the bare yellow was the unreadable title; on dark it reads as it is.
        if (scheme == ColorScheme::light) {
            // The tinted cell does not count as bare yellow, because its see-through fill mixes
            // with the page.
            EXPECT_FALSE(hasColor(image, yellow));
        }
    }
}

TEST(KindImage, PieSlicesTakePaletteColoursInOrder) {
    QImage image = render(parseOne("pie\n\"A\" : 3\n\"B\" : 2\n\"C\" : 1"));
    // The palette index is the slice's place in the text, counted from zero. The search covers the
    // whole image, including the swatches in the legend.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(hasColor(image, ChartPalette::color(i))) << "slice " << i;
    // All zero: no sectors, but the legend still shows each slice's swatch.
    QImage zero = render(parseOne("pie\n\"A\" : 0\n\"B\" : 0"));
    // With a total of zero there is no share to turn into an angle, so these colours can come from
    // the legend alone.
    EXPECT_TRUE(hasColor(zero, ChartPalette::color(0)));
    EXPECT_TRUE(hasColor(zero, ChartPalette::color(1)));
}

TEST(KindImage, PieStartsAtTwelveOClockAndRunsClockwise) {
    // A quarter and three quarters: the first slice holds the top-right quadrant only. The pie
    // of a 380 x 300 card with short names is centred at (139, 150), radius 119.
    QImage image = render(parseOne("pie\n\"A\" : 1\n\"B\" : 3"));
    // Each sample is 50 points across and 50 up or down from the centre, about 71 points away and
    // so inside the radius of 119. On the diagonal it is also as far as possible from the borders
    // between quarters. Smaller y is higher up.
    struct Case {
        const char* name;
        double x, y;
        int slice;
    } cases[] = {{"top right", 139 + 50, 150 - 50, 0},
                 {"bottom right", 139 + 50, 150 + 50, 1},
                 {"top left", 139 - 50, 150 - 50, 1}};
    for (const Case& c : cases) EXPECT_EQ(at(image, c.x, c.y), ChartPalette::color(c.slice)) << c.name;
}

TEST(KindImage, SeriesLessChartShowsNoPaletteColour) {
    // Categories without a `bar` or `line` row leave the chart with nothing to plot.
    QImage image = render(parseOne("xychart-beta\nx-axis [a, b]"));
    EXPECT_FALSE(isUniform(image)) << "the placeholder text";
    // A palette colour would mean that a series was drawn, so the first twelve indexes must all be
    // missing from the image.
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(hasColor(image, ChartPalette::color(i))) << i;
}

TEST(KindImage, GanttBarsShowTheirStatus) {
    Diagram d =
        parseOne("gantt\nDone :done, a, 2024-01-01, 4d\nCrit :crit, b, after a, 4d\nPlain :c, after b, 3d\n"
                 "Ship :milestone, m, after c, 0d");
    LaidOutDiagram laid = laidOut(d);
    QImage image = render(d);
    ASSERT_EQ(laid.bars.size(), 4u);
    // The milestone lasts 0 days but still gets a frame in the layout, and its mark must cover the
    // middle of that frame like any bar.
    for (const GanttBar& bar : laid.bars) {
        Point c{bar.barFrame.origin.x + bar.barFrame.size.width / 2,
                bar.barFrame.origin.y + bar.barFrame.size.height / 2};
        EXPECT_NE(at(image, c.x, c.y), kBackground) << bar.task.title;
    }
    // Reads the colour in the middle of bar `i`, with the bars in the order of the text: 0 is the
    // finished task and 1 the critical one.
    auto centre = [&](size_t i) {
        const Rect& r = laid.bars[i].barFrame;
        return at(image, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    };
    QColor done = centre(0), crit = centre(1);
    // A finished task is grey: its channels may differ from their neighbours by less than 12
    // levels. The critical bar has to lead clearly in red instead.
    EXPECT_LT(std::abs(done.red() - done.green()), 12);
    EXPECT_LT(std::abs(done.green() - done.blue()), 12);
    EXPECT_GT(crit.red(), crit.green() + 60);
    EXPECT_GT(crit.red(), crit.blue() + 60);
}

TEST(KindImage, CriticalTasksKeepTheirStateInsideARedOutline) {
    // A and B combine `crit` with another state, written in either order, while C is active
    // without `crit` and shows what a bar looks like without the outline.
    Diagram d = parseOne("gantt\nA :crit, active, a, 2024-01-01, 6d\nB :done, crit, b, after a, 6d\n"
                         "C :active, c, after b, 6d");
    LaidOutDiagram laid = laidOut(d);
    QImage image = render(d);
    ASSERT_EQ(laid.bars.size(), 3u);
    // Red has to lead both other channels by more than 60 levels, so a pale or greyish tint does
    // not pass as the outline.
    auto isRed = [](QColor c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; };
    for (size_t i = 0; i < laid.bars.size(); ++i) {
        const Rect& r = laid.bars[i].barFrame;
        double midY = r.origin.y + r.size.height / 2;
        QColor centre = at(image, r.origin.x + r.size.width / 2, midY);
        bool redRim = false; // the 2-point outline straddles the left edge
        // Positions are rounded to whole pixels, so the outline is looked for one point to either
        // side of the edge as well as on it; one red pixel is enough.
        for (double dx : {-1.0, 0.0, 1.0}) redRim = redRim || isRed(at(image, r.origin.x + dx, midY));
        EXPECT_FALSE(isRed(centre)) << laid.bars[i].task.title << ": the state's fill";
        // The first two bars are the critical ones. For C, at index 2, the same search must find
        // no red.
        EXPECT_EQ(redRim, i < 2) << laid.bars[i].task.title;
    }
}

TEST(KindImage, JourneyMarkersAreColouredByScore) {
    // The scores 1 and 5 are the two ends of the scale, where the colours lie furthest apart: red
    // for the worst and green for the best.
    Diagram d = parseOne("journey\nsection A\nBad: 1: Me\nGood: 5: Me");
    LaidOutDiagram laid = laidOut(d);
    ASSERT_TRUE(laid.journeyLaid);
    QImage image = render(d);
    const auto& steps = laid.journeyLaid->steps;
    ASSERT_EQ(steps.size(), 2u);
    // The centre may fall on the score's digit, so here it only has to differ from the page; the
    // hue is read beside it.
    for (const auto& s : steps) EXPECT_NE(at(image, s.markerPoint.x, s.markerPoint.y), kBackground);
    // 6 points right of the centre: inside the disc, clear of the score digit.
    QColor bad = at(image, steps[0].markerPoint.x + 6, steps[0].markerPoint.y);
    QColor good = at(image, steps[1].markerPoint.x + 6, steps[1].markerPoint.y);
    EXPECT_GT(bad.red(), bad.green() + 60);
    EXPECT_GT(good.green(), good.red() + 60);
}

TEST(KindImage, TimelineDrawsItsAxisAndDots) {
    Diagram d = parseOne("timeline\n2020 : one\n2021 : two");
    LaidOutDiagram laid = laidOut(d);
    ASSERT_TRUE(laid.timelineLaid);
    QImage image = render(d);
    // Each period must have its dot on the axis, at the point the layout gives for it.
    for (const auto& p : laid.timelineLaid->periods)
        EXPECT_NE(at(image, p.axisPoint.x, p.axisPoint.y), kBackground) << p.period.label;
    const LaidOutTimeline& t = *laid.timelineLaid;
    // The dots alone would satisfy the loop above, so the line itself is sampled too, one point
    // past the middle of its length.
    EXPECT_NE(at(image, (t.axisMinX + t.axisMaxX) / 2 + 1, t.axisY), kBackground);
}

TEST(KindImage, HintBadgesFollowTheirSetting) {
    // The diagram is put together by hand, so the layout gets exactly one period carrying a hint,
    // with no parsing involved.
    Diagram d = Diagram::blank(DiagramKind::timeline, "");
    TimelinePeriod period = TimelinePeriod::make("2020", {"one"});
    period.hint = Hint{"About", "More", std::nullopt};
    d.timeline = TimelineData{{period}};
    LaidOutDiagram laid = laidOut(d);
    ASSERT_TRUE(laid.timelineLaid);
    // Draws the finished layout directly instead of through the export, so there is no margin here
    // and diagram points are pixels without the added 28. Both calls share one layout, and
    // `hintsVisible` is the one thing that changes.
    auto draw = [&](bool hintsVisible) {
        QImage image(static_cast<int>(laid.bounds.size.width), static_cast<int>(laid.bounds.size.height),
                     QImage::Format_RGB32);
        prepareDiagramImage(image);
        // A new QImage holds undefined pixels. Without this fill, two drawings could differ by
        // chance and the comparison below would mean nothing.
        image.fill(Qt::white);
        QPainter p(&image);
        drawDiagram(p, laid, TarloTheme(), Appearance::of(ColorScheme::light),
                    KindSettings{hintsVisible, true});
        return image;
    };
    const Rect& label = laid.timelineLaid->periods[0].labelFrame;
    // The top right corner of the period's label, where the badge is drawn over the label's edge.
    QPoint corner(static_cast<int>(label.origin.x + label.size.width), static_cast<int>(label.origin.y));
    EXPECT_NE(draw(true).pixelColor(corner), draw(false).pixelColor(corner))
        << "the badge sits on the corner";
}

TEST(KindImage, TableTintsItsCellsAndShadesItsHeader) {
    // The `tarlo` block belongs to the table above it and adds no diagram. Its `@1,1` counts from
    // one and leaves out the header, so it names the cell holding `a`.
    std::vector<Diagram> diagrams =
        Tarlo::parse(
            "| Name | Size |\n|---|---|\n| a | 1 |\n| b | 2 |\n\n```tarlo\ncellstyle @1,1: red\n```\n")
            .diagrams();
    ASSERT_EQ(diagrams.size(), 1u);
    LaidOutDiagram laid = laidOut(diagrams[0]);
    ASSERT_TRUE(laid.table);
    QImage image = render(diagrams[0]);
    double header = laid.table->headerHeight, row = laid.table->rowHeight;
    // Column 32 is 28 points of margin plus 4, just inside the first column and left of most of
    // its text. The height is the middle of the first row below the header.
    QColor tinted = image.pixelColor(32, static_cast<int>(28 + header + row / 2));
    EXPECT_GT(tinted.red() - tinted.blue(), 20);
    QColor headerPixel = image.pixelColor(32, static_cast<int>(28 + header / 2));
    // The second cell of the same row has no style, so it gives the plain colour that the header
    // is compared with.
    QColor plainRow = image.pixelColor(static_cast<int>(28 + laid.table->columnEdges[1] + 4),
                                       static_cast<int>(28 + header + row / 2));
    // The header is shaded, so its grey level must be lower than that of an ordinary cell.
    EXPECT_LT(qGray(headerPixel.rgb()), qGray(plainRow.rgb()));
}

} // namespace
} // namespace tarlo
