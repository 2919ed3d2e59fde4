/*
 * Checks how radar chart source becomes a Diagram and which lines are reported on the way. The
 * first three tests hand lines straight to RadarParser::parse with a LineReports to fill, then
 * look at the axes, curves and settings in the diagram's radar data. The last test goes through
 * parseDiagramBody and lineReports instead, so that front matter and init directives count too.
 * Line numbers in the reports start at 0 with the first line of the text, front matter included.
 */
#include "engine/parse/RadarParser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarlo {
namespace {

// Quoted and bare axis labels, curves with and without a label, and values given by position and
// by axis name are mixed in one chart, which must be read without a single report.
TEST(RadarParser, StatementsSetTheChart) {
    LineReports reports;
    const Diagram d = RadarParser::parse(lines("radar-beta\n"
                                               "  title Grades\n"
                                               "  axis m[\"Math\"], s[\"Science\"]\n"
                                               "  axis e[English]\n"
                                               "  curve a[\"Alice\"]{85, 90, 80}, b{1,2,3}\n"
                                               "  curve c{ e: 30, m: 20 }\n"
                                               "  max 100\n"
                                               "  min 10\n"
                                               "  ticks 4\n"
                                               "  graticule polygon\n"
                                               "  showLegend false"),
                                         &reports);
    EXPECT_TRUE(reports.empty());
    // Stops the test here if the kind is wrong, because the radar data is dereferenced just below.
    ASSERT_EQ(d.kind, DiagramKind::radar);
    EXPECT_EQ(d.title, "Grades");
    const RadarData& r = *d.radar;
    const std::vector<RadarAxis> axes = {{"m", "Math"}, {"s", "Science"}, {"e", "English"}};
    EXPECT_EQ(r.axes, axes);
    // Values are stored in axis order (m, s, e), whatever order they are written in. Curve c gives
    // e: 30 and m: 20 and nothing for s, so it becomes 20, 0, 30. Curve b has no label and shows
    // its id instead.
    const std::vector<RadarCurve> curves = {
        {"a", "Alice", {85, 90, 80}}, {"b", "b", {1, 2, 3}}, {"c", "c", {20, 0, 30}}};
    EXPECT_EQ(r.curves, curves);
    EXPECT_EQ(r.max, 100);
    EXPECT_EQ(r.min, 10);
    EXPECT_EQ(r.ticks, 4);
    EXPECT_EQ(r.graticule, RadarGraticule::polygon);
    EXPECT_FALSE(r.showLegend);
}

// A curve whose values run over several lines is one curve; a brace left open never swallows the
// next statement.
TEST(RadarParser, ACurveOverSeveralLinesIsOneCurve) {
    LineReports reports;
    const Diagram d = RadarParser::parse(lines("radar-beta\n"
                                               "  axis a, b, c, d\n"
                                               "  curve one[\"One\"]{\n"
                                               "    1, 2,\n"
                                               "    3, 4\n"
                                               "  }\n"
                                               "  curve two{4, 3,\n"
                                               "  axis e\n"
                                               "  max 10"),
                                         &reports);
    // The axis read after it leaves the curve 0 there.
    const std::vector<RadarCurve> curves = {{"one", "One", {1, 2, 3, 4, 0}}};
    // Curve two is left out altogether rather than kept with the 4 and 3 it had before its line
    // ended.
    EXPECT_EQ(d.radar->curves, curves);
    // `axis e` comes after the open brace and is still read, which makes four axes plus one.
    EXPECT_EQ(d.radar->axes.size(), 5u);
    EXPECT_EQ(d.radar->max, 10);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].line, 6u) << "the open curve is reported on its own line";
}

// Lines that are wrong only in part keep what could be read: c and d stay as curves, while e
// (mixed values) and f (no values) are dropped.
TEST(RadarParser, EveryLineIsReadOrReported) {
    LineReports reports;
    const Diagram d = RadarParser::parse(lines("radar-beta\n"            // 0
                                               "axis a, b\n"             // 1
                                               "curve c{1, 2, 3}\n"      // 2
                                               "curve d{ a: 1, z: 2 }\n" // 3
                                               "curve e{1, x}\n"         // 4
                                               "curve f[\"F\"]\n"        // 5
                                               "graticule hexagon\n"     // 6
                                               "ticks 0\n"               // 7
                                               "max lots\n"              // 8
                                               "legend off"),            // 9
                                         &reports);
    // The comparison below goes by position, so without sorting it would depend on the order in
    // which the parser files its reports. Sorting by line lets the expected list follow the source
    // from top to bottom, and a stable sort leaves reports on the same line in the order they were
    // made.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const auto& a, const auto& b) { return a.line < b.line; });
    const LineReports expected = {
        {2, LineReportKind::unread, "no more values than the 2 axes"},
        {3, LineReportKind::unread, "an axis named `z`"},
        {4, LineReportKind::unread, "values all plain (`{1, 2}`) or all by axis (`{a: 1, b: 2}`)"},
        {5, LineReportKind::unread, "curves such as `curve c[\"Label\"]{1, 2, 3}`"},
        {6, LineReportKind::unread, "`circle` or `polygon` after `graticule`"},
        {7, LineReportKind::unread, "a number of ticks from 1 to 50"},
        {8, LineReportKind::unread, "a number after `max`"},
        {9, LineReportKind::unread,
         "`axis`, `curve`, `title`, `max`, `min`, `ticks`, `graticule` or `showLegend`"},
    };
    EXPECT_EQ(reports, expected);
    ASSERT_EQ(d.radar->curves.size(), 2u);
    EXPECT_EQ(d.radar->curves[0].values, (std::vector<double>{1, 2}))
        << "the values past the axes are dropped";
    // Curve d says nothing for b, so b is 0, and the unknown z adds no value.
    EXPECT_EQ(d.radar->curves[1].values, (std::vector<double>{1, 0}));
}

TEST(RadarParser, ConfigurationSetsTheSizesAndReportsTheRest) {
    using O = std::optional<double>;
    struct Case {
        const char* name;
        const char* text;
        // Left empty where nothing must be set: a setting that is missing or refused gives an
        // empty optional, not a default size.
        O width, marginTop, axisScale, curveTension;
        LineReports reports;
    };
    const Case cases[] = {
        {"frontMatter",
         "---\nconfig:\n  radar:\n    width: 400\n    marginTop: 20\n    axisScaleFactor: 0.25\n"
         "    curveTension: 0.1\n---\nradar-beta\naxis a, b, c",
         400,
         20,
         0.25,
         0.1,
         {}},
        {"initDirective",
         "%%{init: {\"radar\": {\"width\": 300, \"curveTension\": 0.3}}}%%\nradar-beta\naxis a, b, c",
         300,
         {},
         {},
         0.3,
         {}},
        {"themeVariableNotDrawn",
         "---\nconfig:\n  themeVariables:\n    radar:\n      curveOpacity: 0\n---\nradar-beta\naxis a",
         {},
         {},
         {},
         {},
         {{1, LineReportKind::notDrawn, "`config` is read, and nothing in it is applied"},
          {2, LineReportKind::notDrawn,
           "`themeVariables` is read, and nothing in it is applied — Tarlo uses its own theme (set colors "
           "with `style` / `classDef`, or a `tarlo.config`)"},
          {3, LineReportKind::notDrawn, "`themeVariables.radar` is read, and nothing in it is applied"},
          {4, LineReportKind::notDrawn,
           "the setting `themeVariables.radar.curveOpacity` is read and not applied"}}},
        // A radar setting Tarlo does not size by is named too.
        {"unknownRadarSetting",
         "---\nconfig:\n  radar:\n    width: 400\n    graticule: polygon\n---\nradar-beta\naxis a",
         400,
         {},
         {},
         {},
         {{4, LineReportKind::notDrawn, "the setting `radar.graticule` is read and not applied"}}},
        {"outOfRange",
         "---\nconfig:\n  radar:\n    width: -5\n    curveTension: much\n---\nradar-beta\naxis a",
         {},
         {},
         {},
         {},
         {{3, LineReportKind::unread, "a number from 50 to 4000 for `width`"},
          {4, LineReportKind::unread, "a number from 0 to 1 for `curveTension`"}}},
        {"noConfiguration", "radar-beta\naxis a", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a variable because the same lines are read twice, once for the diagram and once
        // for its reports.
        const std::vector<std::string> written = lines(c.text);
        const Diagram d = parseDiagramBody(written);
        ASSERT_EQ(d.kind, DiagramKind::radar);
        EXPECT_EQ(d.radar->width, c.width);
        EXPECT_EQ(d.radar->marginTop, c.marginTop);
        EXPECT_EQ(d.radar->axisScaleFactor, c.axisScale);
        EXPECT_EQ(d.radar->curveTension, c.curveTension);
        EXPECT_EQ(lineReports(written), c.reports);
    }
}

} // namespace
} // namespace tarlo
