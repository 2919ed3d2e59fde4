// The rules the kind views draw by: palette, names, value texts, axes, geometry and colours.
#include "../../support/ThreadTime.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DisplayList.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/kinds/GitGraphView.h"
#include "app/kinds/JourneyView.h"
#include "app/kinds/PieView.h"
#include "app/kinds/QuadrantView.h"
#include "app/kinds/TimelineView.h"
#include "app/kinds/XYChartView.h"
#include "app/theme/HexColor.h"
#include "charts/ChartPalette.h"
#include "charts/TreemapChart.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QLineF>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

namespace tarlo {
namespace {

// The appearance most tests below measure against; those that cover both schemes fetch their own.
const Appearance& light = Appearance::of(ColorScheme::light);

// The first round has 12 colours, so -1 means 11 and -13 means -13 + 24 = 11. C++'s % alone would
// leave both at -1, before the start of the palette.
TEST(ChartPalette, IndicesWrapBothWays) {
    struct Case {
        int64_t index;
        QColor expected;
    } cases[] = {{0, light.blue},  {1, light.green}, {5, light.red},
                 {11, light.cyan}, {-1, light.cyan}, {-13, light.cyan}};
    for (const Case& c : cases) EXPECT_EQ(ChartPalette::color(c.index), c.expected) << c.index;
}

// CIE76 distance, the plain Euclidean distance in L*a*b* (D65).
double deltaE(const QColor& a, const QColor& b) {
    auto lab = [](const QColor& c) {
        // Undoes the sRGB transfer curve, as the matrix below holds only for linear light.
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        double r = lin(c.redF()), g = lin(c.greenF()), bl = lin(c.blueF());
        // The cube root gives way to a straight line near zero, as L*a*b* defines it.
        auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
        // Each sum is divided by that of the white point, with 1 for y. White therefore gives x =
        // y = z = 1, and so L* = 100 with a* and b* at about 0.
        double x = f((0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047),
               y = f(0.2126 * r + 0.7152 * g + 0.0722 * bl),
               z = f((0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883);
        return std::array<double, 3>{116 * y - 16, 500 * (x - y), 200 * (y - z)};
    };
    auto p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Pies and treemaps with more than 12 items: no slice shares a colour with any other (so none
// with its neighbour, the last included), and legend swatches stay apart at a glance.
TEST(ChartPalette, LaterIndicesNeverRepeat) {
    for (bool dark : {false, true}) {
        for (int64_t i = 0; i < 12; ++i)
            EXPECT_EQ(ChartPalette::color(i, dark), ChartPalette::colors(dark)[i]);
        std::vector<QColor> seen;
        // Ten rounds of the 12 base colours, each index compared with all the earlier ones of the
        // same scheme.
        for (int64_t i = 0; i < 120; ++i) {
            QColor c = ChartPalette::color(i, dark);
            for (size_t j = 0; j < seen.size(); ++j) {
                EXPECT_NE(c, seen[j]) << "index " << i << " repeats " << j << (dark ? " dark" : " light");
                // Only the first three rounds must also look different. Beyond index 35 it is
                // enough that the colours are not equal.
                if (i < 36) {
                    EXPECT_GE(deltaE(c, seen[j]), 9) << i << " vs " << j << (dark ? " dark" : " light");
                }
            }
            seen.push_back(c);
        }
    }
}

TEST(TreemapChart, ValueTextsAndBuilderIDs) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1200, "1,200"},  {0.5, "0.5"},        {-3, "-3"},
                 {0.125, "0.125"}, {2.5e15, "2.5e+15"}, {NAN, "nan"}};
    // The texts are compared, not the numbers, so the NaN row works although NaN equals nothing,
    // itself included.
    for (const Case& c : cases) EXPECT_EQ(TreemapChart{}.valueText(c.value), c.text) << c.text;
    // A format given to the chart replaces the plain number style: here a dollar sign, grouped
    // thousands and exactly two decimals.
    EXPECT_EQ((TreemapChart{{}, "$,.2f"}.valueText(1234.5)), "$1,234.50");

    struct Item {
        std::string name;
        double value;
        std::vector<Item> kids;
    };
    // The parent's own 99 differs from the 3 its children add up to, so it would be noticed if it
    // got into the tree.
    std::vector<Item> items{{"p", 99, {{"a", 1, {}}, {"b", 2, {}}}}, {"q", 3, {}}};
    int parentValueCalls = 0;
    auto roots = TreemapChart::build(
        items,
        [&](const Item& i) {
            // Counts the times the builder asks an item with children for its value. It must not
            // ask at all, because such a root is left without a value of its own.
            if (!i.kids.empty()) ++parentValueCalls;
            return std::optional<double>(i.value);
        },
        [](const Item& i) { return i.name; },
        [](const Item& i) { return std::optional<std::vector<Item>>(i.kids); });
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].id, "0");
    // An ID is the path of positions from the root, joined by dots: "0.1" is the second child of
    // the first root.
    EXPECT_EQ(roots[0].children[0].id, "0.0");
    EXPECT_EQ(roots[0].children[1].id, "0.1");
    EXPECT_FALSE(roots[0].value);
    EXPECT_EQ(roots[1].value, 3);
    EXPECT_EQ(parentValueCalls, 0);
}

TEST(TreemapChart, TileTextStandsOutOnEveryTile) {
    // Relative luminance from linear channels, the measure that the 4.5:1 contrast ratio is
    // defined on.
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Plain source-over blending on an opaque ground. With an alpha of 0.25, a quarter of the
    // result comes from the top colour and the rest from below.
    auto over = [](QColor top, QColor below) {
        double t = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * t + below.redF() * (1 - t)),
                                float(top.greenF() * t + below.greenF() * (1 - t)),
                                float(top.blueF() * t + below.blueF() * (1 - t)));
    };
    // Each tile lies on the tiles of its root above it, all over the page; its text reaches 4.5:1
    // against what shows, at every colour of the palette, past its first round too.
    for (bool dark : {false, true}) {
        QColor page = Appearance::of(dark ? ColorScheme::dark : ColorScheme::light).textBackground;
        for (int64_t colour = 0; colour < 36; ++colour) {
            QColor tile = page;
            for (int64_t depth = 0; depth < 7; ++depth) {
                // `tile` carries over from one depth to the next, so depth 2 is blended over depth
                // 1, which already lies over depth 0 and the page.
                tile = over(TreemapChart::tileFill(colour, depth, dark), tile);
                // seenColor has to arrive at the same stack by itself. Comparing rgb() values
                // keeps the check to 8 bits a channel and leaves alpha out.
                EXPECT_EQ(TreemapChart::seenColor(colour, depth, dark).rgb(), tile.rgb());
                QColor ink = TreemapChart::textInk(tile);
                double a = luminance(ink), b = luminance(tile);
                // The lighter of the two goes on top whichever it is, so the formula serves dark
                // ink and light ink alike. Black on white gives 1.05 / 0.05 = 21.
                EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5)
                    << (dark ? "dark" : "light") << " colour " << colour << " depth " << depth;
            }
        }
    }
}

// Values show six significant digits, so 1234567.5 becomes 1.23457e+06, while 42 gets no decimals.
// Infinity and 2^63 are there because neither fits an int64_t: a name built by casting the value
// to one would be undefined.
TEST(PieView, SliceNamesShowValuesWhenAsked) {
    struct Case {
        double value;
        bool showData;
        const char* name;
    } cases[] = {{42, true, "Cats (42)"},
                 {12.5, true, "Cats (12.5)"},
                 {1234567.5, true, "Cats (1.23457e+06)"},
                 {-4, true, "Cats (-4)"},
                 {42, false, "Cats"},
                 {INFINITY, true, "Cats (inf)"},
                 {0x1p63, true, "Cats (9.22337e+18)"}};
    for (const Case& c : cases) EXPECT_EQ(pieSliceName({"Cats", c.value}, c.showData), c.name) << c.name;
}

// A number is added only where a kind occurs more than once, and each kind counts for itself: bar,
// line, bar gives "Bar 1", "Line", "Bar 2", not "Bar 3".
TEST(XYChartView, SeriesNamesNumberRepeatedKinds) {
    using K = ChartSeriesKind;
    struct Case {
        std::vector<K> kinds;
        std::vector<std::string> names;
    } cases[] = {{{K::bar}, {"Bar"}},
                 {{K::bar, K::line, K::bar}, {"Bar 1", "Line", "Bar 2"}},
                 {{K::line, K::line, K::bar}, {"Line 1", "Line 2", "Bar"}}};
    for (const Case& c : cases) {
        XYChartData chart;
        for (K k : c.kinds) chart.series.push_back({k, {}});
        EXPECT_EQ(xySeriesNames(chart), c.names);
    }
    XYChartData chart;
    chart.xAxisLabels = {"A", "B"};
    EXPECT_EQ(xyCategoryLabel(chart, 1), "B");
    // Past the end of the labels the category shows its position counted from one, so index 2
    // reads "3".
    EXPECT_EQ(xyCategoryLabel(chart, 2), "3");
}

// A given domain counts only if both bounds are finite and the upper one is greater; then it stays
// as it is, even with a value of 500 outside 0 to 100. Otherwise the finite values decide, rounded
// outwards: 30 and 70 end at 80 for bars, which start from zero, but stay 30 to 70 for lines.
// Without a finite value the axis is 0 to 1.
TEST(XYChartView, ValueAxisIsRoundAndFinite) {
    struct Case {
        const char* name;
        std::optional<double> yMin, yMax;
        std::vector<double> values;
        bool bars;
        double low, high;
    } cases[] = {
        {"domain kept", 0, 100, {5, 500}, true, 0, 100},
        {"equal bounds ignored", 100, 100, {10, 40}, true, 0, 40},
        {"reversed bounds ignored", 100, 0, {10, 40}, true, 0, 40},
        {"infinite bound ignored", 0, INFINITY, {10, 40}, true, 0, 40},
        {"bars include zero", {}, {}, {30, 70}, true, 0, 80},
        {"lines fit the data", {}, {}, {30, 70}, false, 30, 70},
        {"non-finite values skipped", {}, {}, {NAN, INFINITY, 5, -INFINITY}, true, 0, 6},
        {"nothing finite", {}, {}, {NAN}, true, 0, 1},
    };
    for (const Case& c : cases) {
        XYChartData chart;
        chart.yMin = c.yMin;
        chart.yMax = c.yMax;
        chart.series.push_back({c.bars ? ChartSeriesKind::bar : ChartSeriesKind::line, c.values});
        ValueAxis axis = xyValueAxis(chart, c.bars);
        EXPECT_DOUBLE_EQ(axis.low, c.low) << c.name;
        EXPECT_DOUBLE_EQ(axis.high, c.high) << c.name;
        EXPECT_GE(axis.ticks.size(), 2u) << c.name;
        EXPECT_LE(axis.ticks.size(), 12u) << c.name;
        // Tests whether a lower bound was given, not whether it is zero: the rows with a yMin of 0
        // are left out too. The others must have a tick exactly at zero, the line the bars stand
        // on.
        if (c.bars && !c.yMin) {
            EXPECT_NE(std::find(axis.ticks.begin(), axis.ticks.end(), 0.0), axis.ticks.end()) << c.name;
        }
    }
    XYChartData huge;
    // Both values are finite, yet their distance of 3.4e308 is beyond the largest double, about
    // 1.8e308. An axis running from one to the other would have an infinite span, and positions
    // scaled by it would be useless.
    huge.series.push_back({ChartSeriesKind::bar, {-1.7e308, 1.7e308}});
    ValueAxis axis = xyValueAxis(huge, true);
    EXPECT_TRUE(std::isfinite(axis.high - axis.low));
    EXPECT_LE(axis.ticks.size(), 12u);
}

// Category labels are drawn whole: beside the plot of a horizontal chart, under their band of
// a vertical one; the plot keeps room for its bars.
TEST(XYChartView, CategoryLabelsFitTheirPlace) {
    const std::string longest = "/api/v1/customers/{id}/invoices/search";
    struct Case {
        const char* name;
        bool horizontal;
        std::optional<std::string> axisTitle;
        std::vector<std::string> labels;
    } cases[] = {
        {"horizontal, long labels", true, {}, {"/health", longest}},
        {"horizontal with axis title", true, "Endpoint", {longest, "b"}},
        {"vertical, many long labels", false, {}, std::vector<std::string>(14, "Notifications (push)")},
        {"vertical, short labels", false, {}, {"Q1", "Q2"}},
    };
    QFont font = diagramFont(10);
    for (const Case& c : cases) {
        XYChartData chart;
        chart.isHorizontal = c.horizontal;
        chart.xAxisLabel = c.axisTitle;
        chart.xAxisLabels = c.labels;
        // One value for each label, so that the number of bands equals the number of labels that
        // `room` divides by.
        chart.series.push_back({ChartSeriesKind::bar, std::vector<double>(c.labels.size(), 5)});
        Diagram d;
        d.kind = DiagramKind::xychart;
        d.chart = chart;
        LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer());
        QRectF bounds(0, 0, laid.bounds.size.width, laid.bounds.size.height);
        QRectF plot = xyPlotRect(*laid.chart, xyValueAxis(*laid.chart, true), bounds);
        // Horizontal charts have the strip left of the plot for their labels, less the gap and, if
        // there is one, the axis title. Vertical ones share the plot's width evenly: 300 units for
        // two labels leave 300 / 2 - 2 = 148 each.
        double room = c.horizontal ? plot.left() - XYChartGeometry::labelGap - 12 - (c.axisTitle ? 18 : 0)
                                   : plot.width() / static_cast<double>(c.labels.size()) - 2;
        for (const std::string& label : c.labels)
            EXPECT_LE(lineWidth(label, font), room) << c.name << ": " << label;
        // Long labels may push the plot aside but not squeeze it below its minimum width.
        EXPECT_GE(plot.width(), XYChartGeometry::minPlotWidth) << c.name;
    }
}

// Dots, widths and the returned boxes go by the same index. The reserved rectangles stand for text
// already on the canvas, which labels must avoid just as they avoid each other. The row of width
// 900 can't fit in 478 units, so its box has to come out narrower than the text.
TEST(QuadrantView, PointLabelsStayInsideAndApart) {
    struct Case {
        const char* name;
        std::vector<QPointF> dots;
        std::vector<double> widths;
        std::vector<QRectF> reserved;
    } cases[] = {
        {"long label at the right edge", {{475, 30}}, {220}, {}},
        {"long label at the left edge", {{82, 200}}, {160}, {}},
        {"wider than the canvas", {{270, 200}}, {900}, {}},
        {"two dots nearly together", {{270, 208}, {277, 205}}, {90, 110}, {}},
        {"three in a column", {{200, 100}, {200, 112}, {200, 124}}, {60, 60, 60}, {}},
        {"title above the dot", {{175, 118}}, {80}, {{140, 98, 70, 16}}},
        {"axis label beside a corner dot", {{80, 398}}, {120}, {{0, 382, 70, 16}}},
        {"both axis labels at a corner dot", {{80, 398}}, {110}, {{0, 366, 70, 48}, {83, 400, 184, 32}}},
        {"dot on a title's line, nothing clear beside it", {{156, 303}}, {40}, {{88, 295, 174, 16}}},
    };
    constexpr double canvas = 478;
    for (const Case& c : cases) {
        std::vector<QRectF> boxes = quadrantLabelRects(c.dots, c.widths, c.reserved, canvas);
        ASSERT_EQ(boxes.size(), c.dots.size()) << c.name;
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_GE(boxes[i].left(), 0) << c.name;
            EXPECT_LE(boxes[i].right(), canvas) << c.name;
            // QRectF doesn't count rectangles that merely touch as intersecting, so a label may
            // lie flush against a title or another label.
            for (const QRectF& r : c.reserved) EXPECT_FALSE(boxes[i].intersects(r)) << c.name;
            for (size_t k = 0; k < i; ++k) EXPECT_FALSE(boxes[i].intersects(boxes[k])) << c.name;
            // A label must leave the other dots uncovered; its own dot is exempt from the check.
            for (size_t k = 0; k < c.dots.size(); ++k)
                EXPECT_TRUE(k == i || !boxes[i].contains(c.dots[k])) << c.name << " dot " << k;
        }
    }
}

// A dot just left of a quadrant's title: its label keeps off the title's line, so that the two
// never read as one phrase.
TEST(QuadrantView, PointLabelKeepsOffTheTitleLine) {
    // Goes through the whole path from Markdown to recorded primitives, so the titles' places come
    // from the real drawing and not from rectangles written by hand. Gallery falls in the lower
    // left quadrant with "Skip", Export in the upper left with "Do now".
    std::vector<Diagram> parsed =
        Tarlo::parse("```mermaid\nquadrantChart\nquadrant-3 Skip\nGallery: [0.2, 0.25]\n"
                     "Export: [0.3, 0.8]\nquadrant-2 Do now\n```\n")
            .diagrams();
    ASSERT_EQ(parsed.size(), 1u);
    const Diagram& d = parsed.front();
    LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer());
    std::vector<DrawnPrimitive> drawn = recordDiagram(laid, TarloTheme(), light);
    auto textBox = [&](const char* text) {
        for (const DrawnPrimitive& p : drawn)
            if (p.kind == DrawnPrimitive::Kind::text && p.text == text) return p.box;
        // The failure must be recorded here: the empty rectangle returned next spans no height at
        // 0, so the line check below would pass for a text that was never drawn.
        ADD_FAILURE() << "no text " << text;
        return QRectF();
    };
    for (auto [label, title] : {std::pair{"Gallery", "Skip"}, std::pair{"Export", "Do now"}}) {
        const QRectF l = textBox(label), t = textBox(title);
        // Only the vertical spans are compared. Sharing a line is wrong here however far apart the
        // two texts are sideways.
        EXPECT_FALSE(l.top() < t.bottom() && t.top() < l.bottom())
            << label << " shares a line with " << title << ": " << l.top() << ".." << l.bottom();
    }
}

// With no clear place left, a label goes where the least of it is covered.
TEST(QuadrantView, CrowdedLabelTakesTheLeastCoveredPlace) {
    // The first rectangle surrounds the dot at (100, 100). The other two fill the space to its
    // left except for a slot from y 94 to 104.
    const std::vector<QRectF> reserved{{78, 70, 80, 58}, {40, 70, 38, 24}, {40, 104, 38, 24}};
    std::vector<QRectF> boxes = quadrantLabelRects({{100, 100}}, {40}, reserved, 478);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_LT(boxes[0].right(), 100); // left of the dot, where only its edge is covered
    // One unit above the slot's upper end at 94, so the label does overlap what is reserved, but
    // only by its edge.
    EXPECT_EQ(boxes[0].top(), 93);
}

// Labels of thousands of points are placed against their neighbours only: 20,000 took minutes
// when each place was measured against every dot and label. The limit is generous for a busy
// machine; the placement takes well under a second.
TEST(QuadrantView, TwentyThousandPointLabelsArePlacedInSeconds) {
    std::vector<QPointF> dots;
    std::vector<double> widths;
    uint32_t seed = 7;
    // A small generator with a fixed seed, so that each run places the same points. The unsigned
    // product wraps by definition; the shift binds before the mask, so 16 middle bits are taken
    // and scaled to 0 to 1.
    auto next = [&] { return double((seed = seed * 1103515245 + 12345) >> 8 & 0xFFFF) / 65535.0; };
    for (int i = 0; i < 20'000; ++i) {
        dots.emplace_back(80 + 380 * next(), 18 + 380 * next());
        widths.push_back(30 + 60 * next());
    }
    // Processor time of this thread: what the placement costs, however busy the machine.
    const double started = testing::threadSeconds();
    std::vector<QRectF> boxes = quadrantLabelRects(dots, widths, {{140, 98, 174, 16}}, 478);
    EXPECT_LT(testing::threadSeconds() - started, 30.0);
    ASSERT_EQ(boxes.size(), dots.size());
    // Overlaps are not checked, as they can't be avoided: 20,000 labels at least 30 wide would
    // need 600,000 square units even at a height of 1, and a square of 478 has about 228,000.
    for (const QRectF& box : boxes) {
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), 478);
    }
}

TEST(GitGraphView, CommitsSitOnTheirLanesAndLinksCurveAcross) {
    GitGraphData g;
    // "main" is listed twice, on lanes 0 and 4. Commits go by the first entry, while the canvas
    // must make room for both.
    g.branches = {{"main", 0}, {"dev", 1}, {"main", 4}};
    GitCommitNode a{"a", "main", 0}, b{"b", "dev", 2}, lost{"c", "nowhere", 1};
    EXPECT_EQ(gitCommitPosition(g, a), QPointF(78, 30));
    // Columns are 58 apart from x 78 and lanes 46 apart from y 30, so column 2 on lane 1 is at 78
    // + 2 * 58 = 194 and 30 + 46 = 76.
    EXPECT_EQ(gitCommitPosition(g, b), QPointF(194, 76));
    EXPECT_EQ(gitCommitPosition(g, lost), QPointF(136, 30)) << "no lane: lane 0";
    // Both control points lie halfway across, at (78 + 194) / 2 = 136, each at the height of its
    // own end. The curve therefore leaves and arrives level.
    auto controls = gitLinkControls(QPointF(78, 30), QPointF(194, 76), false);
    ASSERT_TRUE(controls);
    EXPECT_EQ(controls->first, QPointF(136, 30));
    EXPECT_EQ(controls->second, QPointF(136, 76));
    EXPECT_FALSE(gitLinkControls(QPointF(78, 30), QPointF(194, 30), false)) << "same lane: straight";
    EXPECT_FALSE(gitLinkControls(QPointF(78, 30), QPointF(78, 76), false)) << "same column: straight";
    Rect canvas = GitGraphGeometry::canvasSize({a, GitCommitNode{"d", "dev", 4}}, g.branches, false);
    EXPECT_EQ(canvas.size.width, 344);
    EXPECT_EQ(canvas.size.height, 148 + 2 * 46) << "the duplicate name still widens the canvas to lane 4";
    // Lane colours wrap at both ends, so a lane of 6 or -1 still has one.
    EXPECT_EQ(gitLaneColor(6, light), light.blue);
    EXPECT_EQ(gitLaneColor(-1, light), light.teal);
}

// Merge-heavy graphs (the fixture the page's test draws too): no link passes within a dot's
// radius and 2 of a commit it does not join.
TEST(GitGraphView, LinksNeverCrossACommitTheyDoNotJoin) {
    std::ifstream in(std::string(QT_TESTCASE_SOURCEDIR) + "/web/fixtures/gitlinks.tarlo.md");
    const std::string doc{std::istreambuf_iterator<char>(in), {}};
    std::vector<Diagram> diagrams = Tarlo::parse(doc).diagrams();
    // If the fixture can't be opened, the stream yields an empty text and the test stops here
    // instead of passing with nothing checked.
    ASSERT_EQ(diagrams.size(), 4u);
    int bent = 0;
    for (size_t k = 0; k < diagrams.size(); ++k) {
        ASSERT_TRUE(diagrams[k].gitGraph) << k;
        const GitGraphData& g = *diagrams[k].gitGraph;
        std::vector<QPointF> dots;
        for (const GitCommitNode& c : g.commits) dots.push_back(gitCommitPosition(g, c));
        const std::vector<GitLink> links = gitLinks(g);
        ASSERT_GE(links.size(), 3u) << k;
        for (const GitLink& link : links) {
            // A painter path starts with its move element and its current position is where the
            // last segment ended, so these are the two commits the link joins.
            const QPointF from = link.path.elementAt(0), to = link.path.currentPosition();
            // A single cubic curve takes four path elements, one for the move and three for the
            // curve. More than four means extra segments, a link led round a commit.
            if (link.path.elementCount() > 4) ++bent;
            for (const QPointF& dot : dots) {
                // The commits at either end are touched on purpose. The half unit allows for
                // rounding in the comparison of positions.
                if (QLineF(dot, from).length() < 0.5 || QLineF(dot, to).length() < 0.5) continue;
                double nearest = 1e9;
                // The distance is sampled at 2,001 points along the path, which spares working out
                // the nearest point of a curve exactly.
                for (int i = 0; i <= 2000; ++i)
                    nearest = std::min(nearest, QLineF(dot, link.path.pointAtPercent(i / 2000.0)).length());
                EXPECT_GE(nearest, GitGraphGeometry::commitRadius + 2)
                    << "graph " << k << ": the link " << from.x() << "," << from.y() << " to " << to.x()
                    << "," << to.y() << " passes over the commit at " << dot.x() << "," << dot.y();
            }
        }
    }
    // Without at least one detour the fixture would no longer exercise the routing, and the
    // distances above could hold by luck of the layout.
    EXPECT_GT(bent, 0) << "some links had to go round";
}

// Branch names read at 4.5:1 on the page and on a card, keep their lane's hue, and stay put
// where the lane's colour already reads.
TEST(GitGraphView, BranchNamesReadOnWhatTheyLieOn) {
    for (const Appearance* a : {&Appearance::of(ColorScheme::light), &Appearance::of(ColorScheme::dark)})
        for (int64_t lane = 0; lane < 6; ++lane) {
            QColor name = gitBranchNameColor(lane, *a), hue = gitLaneColor(lane, *a);
            EXPECT_GE(ChartPalette::contrast(name, a->textBackground), 4.5) << lane;
            EXPECT_GE(ChartPalette::contrast(name, a->windowBackground), 4.5) << lane;
            // Falling back to the ordinary text colour would pass both contrast checks but lose
            // the link between a name and its lane.
            EXPECT_NE(name, a->primary) << lane << ": the hue is kept";
            // One colour serves on both grounds, so the lane's own is kept only if it reads on
            // both; failing on either one allows a change.
            if (ChartPalette::contrast(hue, a->textBackground) >= 4.5 &&
                ChartPalette::contrast(hue, a->windowBackground) >= 4.5) {
                EXPECT_EQ(name, hue) << lane;
            }
        }
}

// A score's digit reads at 4.5:1 on its marker, whatever the score's colour and the scheme.
TEST(JourneyView, ScoresReadOnTheirMarkers) {
    for (const Appearance* a : {&Appearance::of(ColorScheme::light), &Appearance::of(ColorScheme::dark)}) {
        const KindEnv env{TarloTheme(), *a, {}};
        for (int64_t score = 1; score <= 5; ++score) {
            QColor marker = journeyMarkerColor(score, std::nullopt, env);
            // Markers coloured by score are translucent, so the digit is judged against the marker
            // blended with the page, which is what the eye sees, not against the marker's raw
            // colour.
            QColor seen = ChartPalette::over(marker, a->textBackground);
            EXPECT_GE(ChartPalette::contrast(journeyScoreInk(marker, *a), seen), 4.5) << score;
        }
    }
}

// Breaks come only after separators, and neighbouring pieces share a line while they fit. With at
// most three lines, the last one takes all that remains, even if it is too wide. An empty name
// gives no lines at all, not one empty line.
TEST(GitGraphView, LongBranchNamesBreakAfterTheirSeparators) {
    const QFont font = diagramFont(10, FontWeight::semibold);
    const double width = 64;
    struct Case {
        const char* name;
        std::string branch;
        int lines; // expected line count
    };
    const Case cases[] = {
        {"fits", "main", 1},
        {"twoPieces", "feature/auth-fix", 2},
        {"manyPiecesKeepToThree", "feature/auth-flow-with-oauth2-token-refresh-and-more", 3},
        {"unbreakable", "averyveryverylongbranchnamewithoutseparators", 1},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        const QStringList lines = gitBranchNameLines(c.branch, font, width, 3);
        EXPECT_EQ(lines.size(), c.lines) << c.name;
        // Joined with nothing in between, the lines must give the name back. This holds only if
        // each separator stays at the end of its piece.
        EXPECT_EQ(lines.join(QString()), QString::fromStdString(c.branch)) << c.name << ": nothing lost";
        // Every line but the last of a capped list, and but a lone unbreakable piece, fits.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_LE(lineWidth(lines[i].toStdString(), font), width) << c.name << " line " << i;
    }
    // Pieces that fit together share a line.
    EXPECT_EQ(gitBranchNameLines("a/b/c", font, width, 3), QStringList{"a/b/c"});
}

// Without a usable fill the score decides: up to 2 is red, 3 and 4 are orange, 5 and above are
// green, and scores outside 1 to 5 join the nearest group. A colour name counts despite capitals
// and surrounding spaces, and an unknown name falls back to the score. A text starting with # does
// not: "#zz" gets whatever colorFromHex makes of it, even with a score of 5.
TEST(JourneyView, MarkerColourFollowsFillThenScore) {
    TarloTheme theme;
    KindEnv env{theme, light, {}};
    struct Case {
        int64_t score;
        std::optional<std::string> fill;
        QColor expected;
    } cases[] = {
        {0, {}, withAlpha(light.red, 0.85)},   {2, {}, withAlpha(light.red, 0.85)},
        {-3, {}, withAlpha(light.red, 0.85)},  {3, {}, withAlpha(light.orange, 0.9)},
        {4, {}, withAlpha(light.orange, 0.9)}, {5, {}, withAlpha(light.green, 0.85)},
        {9, {}, withAlpha(light.green, 0.85)}, {1, "purple", light.purple},
        {1, " Purple ", light.purple},         {5, "nonsense", withAlpha(light.green, 0.85)},
        {5, "#zz", colorFromHex("#zz")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(journeyMarkerColor(c.score, c.fill, env), c.expected)
            << c.score << " " << c.fill.value_or("-");
}

TEST(TimelineView, EventColoursFallBackFromStrokeToFillToAccent) {
    TarloTheme theme;
    KindEnv env{theme, light, {}};
    // In `filled` the stroke is a name that no colour has, so the outline must come from the fill,
    // at 0.5. `stroked` has both, and there the stroke wins, at 0.6. With neither, fill and
    // outline are both tints of the accent.
    NodeStyle none, filled{"#FF0000", "unknown", {}, {}, {}}, stroked{"red", "blue", {}, {}, {}};
    EXPECT_EQ(timelineEventColors(none, env).fill, withAlpha(light.accent, 0.12));
    EXPECT_EQ(timelineEventColors(none, env).outline, withAlpha(light.accent, 0.35));
    EXPECT_EQ(timelineEventColors(filled, env).fill, withAlpha(QColor(255, 0, 0), 0.18));
    EXPECT_EQ(timelineEventColors(filled, env).outline, withAlpha(QColor(255, 0, 0), 0.5));
    EXPECT_EQ(timelineEventColors(stroked, env).outline, withAlpha(light.blue, 0.6));
}

} // namespace
} // namespace tarlo
