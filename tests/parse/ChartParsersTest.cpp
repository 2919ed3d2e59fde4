// Pie, xy chart, quadrant and treemap parsers.
#include <cmath>
#include <gtest/gtest.h>

#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/PieParser.h"
#include "engine/parse/QuadrantParser.h"
#include "engine/parse/TreemapParser.h"
#include "engine/parse/XYChartParser.h"

using namespace tarlo;

TEST(PieParser, ReadsHeaderTitleAndSlices) {
    // The header carries both the flag and the title. The comment line holds a colon and a number,
    // so it would become a slice if comments were not skipped first.
    auto body = lines("pie showData title Pets adopted\n  \"Dogs\" : 386\n%% a comment: 4\n\"Cats\" : 85\r");
    Diagram d = PieParser::parse(body);
    EXPECT_EQ(d.kind, DiagramKind::pie);
    EXPECT_EQ(d.title, "Pets adopted");
    ASSERT_TRUE(d.pie);
    EXPECT_TRUE(d.pie->showData);
    // The carriage return left on the last line is not white space, so "85\r" is no number.
    ASSERT_EQ(d.pie->slices.size(), 1u);
    EXPECT_EQ(d.pie->slices[0], (PieSlice{"Dogs", 386}));
    // The source is kept exactly as given, with the comment and the carriage return that the
    // slices leave out.
    EXPECT_EQ(d.rawSource,
              "pie showData title Pets adopted\n  \"Dogs\" : 386\n%% a comment: 4\n\"Cats\" : 85\r");
    // No front matter stands before the header, so the body begins at the very first line.
    EXPECT_EQ(d.bodyStartLine, 0);
    // A pie fills only its own part of the diagram and leaves the xy chart's data unset.
    EXPECT_FALSE(d.chart);
}

TEST(PieParser, SliceValues) {
    struct Case {
        const char* name;
        const char* line;
        // Empty when the line must add no slice at all.
        std::optional<double> value;
    };
    // Zero is a valid size but a negative number is not. `1e999` is too large for a double and
    // counts as no number, like `nan` and `inf`. `Pie crust` begins like the header and must still
    // be read as a label.
    const Case cases[] = {
        {"integer", "A : 5", 5},
        {"zero", "A : 0", 0},
        {"exponent", "A : 1e3", 1000},
        {"negative", "A : -5", {}},
        {"nan", "A : nan", {}},
        {"inf", "A : inf", {}},
        {"infinity", "A : -Infinity", {}},
        {"percent", "A : 12%", {}},
        {"thousands", "A : 1,000", {}},
        {"missing", "A :", {}},
        {"no colon", "A 5", {}},
        {"empty quoted label", "\"\" : 5", {}},
        {"overflow", "A : 1e999", {}},
        {"header-like label", "Pie crust : 3", {}},
    };
    for (const Case& c : cases) {
        Diagram d = PieParser::parse({"pie", c.line});
        if (c.value) {
            ASSERT_EQ(d.pie->slices.size(), 1u) << c.name;
            EXPECT_EQ(d.pie->slices[0].value, *c.value) << c.name;
        } else {
            EXPECT_TRUE(d.pie->slices.empty()) << c.name;
        }
    }
}

TEST(PieParser, QuotedLabelKeepsColonsAndTitleLinesOverride) {
    // The slice comes before the header and still counts. `showData` after `title` belongs to the
    // title text, so the flag stays off. Of the title lines that follow, the last one with text
    // wins, whatever the case of its keyword, and loses its quotes.
    Diagram d = PieParser::parse(lines("\"a:b\" : 5\npie title X showData\ntitle\nTITLE \"Final\""));
    EXPECT_EQ(d.title, "Final");
    EXPECT_FALSE(d.pie->showData);
    ASSERT_EQ(d.pie->slices.size(), 1u);
    EXPECT_EQ(d.pie->slices[0].label, "a:b");
    // Without a title the field is unset, not an empty string.
    EXPECT_FALSE(PieParser::parse({"pie"}).title);
}

TEST(XYChartParser, ReadsTheMonthlyRevenueExample) {
    Diagram d = XYChartParser::parse(
        lines("xychart-beta\n  title \"Monthly revenue\"\n  x-axis [jan, feb, mar, apr]\n"
              "  y-axis \"Revenue (USD)\" 0 --> 12000\n  bar [5000, 6000, 7500, 8200]\n"
              "  line [4800, 6100, 7300, 9000]"));
    EXPECT_EQ(d.kind, DiagramKind::xychart);
    EXPECT_EQ(d.title, "Monthly revenue");
    ASSERT_TRUE(d.chart);
    const XYChartData& c = *d.chart;
    EXPECT_EQ(c.xAxisLabels, (std::vector<std::string>{"jan", "feb", "mar", "apr"}));
    EXPECT_EQ(c.yAxisLabel, "Revenue (USD)");
    EXPECT_EQ(c.yMin, 0);
    EXPECT_EQ(c.yMax, 12000);
    EXPECT_FALSE(c.isHorizontal);
    ASSERT_EQ(c.series.size(), 2u);
    // Series keep the order in which they were written, and each stores its own kind beside its
    // values.
    EXPECT_EQ(c.series[0], (ChartSeries{ChartSeriesKind::bar, {5000, 6000, 7500, 8200}}));
    EXPECT_EQ(c.series[1], (ChartSeries{ChartSeriesKind::line, {4800, 6100, 7300, 9000}}));
}

TEST(XYChartParser, SeriesKeepUnreadableValuesAsNaN) {
    // Of the six series lines, those without a single readable number add nothing: `[a, b]`, `[]`
    // and the bare `bar`. `barrel [1, 2]` passes as a bar series and is the second one kept. A
    // quoted name before the bracket does not disturb the values.
    Diagram d = XYChartParser::parse(lines(
        "xychart-beta\nbar [1, x, 3]\nbar [a, b]\nbar []\nbar\nbarrel [1, 2]\nline \"s\" [inf, 2, nan]"));
    const auto& s = d.chart->series;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].values[0], 1);
    // NaN is unequal even to itself, so it needs `isnan` and these values are compared one at a
    // time. It holds the place of `x`, which keeps 3 on the third category instead of letting it
    // slide to the second.
    EXPECT_TRUE(std::isnan(s[0].values[1]));
    EXPECT_EQ(s[0].values[2], 3);
    EXPECT_EQ(s[1], (ChartSeries{ChartSeriesKind::bar, {1, 2}}));
    // Infinities are not numbers here either: they would break every axis scale.
    EXPECT_EQ(s[2].kind, ChartSeriesKind::line);
    EXPECT_TRUE(std::isnan(s[2].values[0]));
    EXPECT_EQ(s[2].values[1], 2);
    EXPECT_TRUE(std::isnan(s[2].values[2]));
}

TEST(XYChartParser, AxesAndOrientation) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> labels;
        // Unset means that the chart gave no such title or bound, which differs from an empty
        // title or a bound of 0.
        std::optional<std::string> xLabel, yLabel;
        std::optional<double> yMin, yMax;
        bool horizontal;
    };
    // A later line changes only what it states: a second header without an orientation keeps the
    // horizontal one, and an empty list clears the labels before it. The numeric axis takes its
    // label count from the longest series: five values from 400 to 5000 give steps of (5000 - 400)
    // / 4 = 1150. A reversed range is kept as written, so `yMin` may exceed `yMax`, and a range
    // with an infinite end sets neither bound.
    const Case cases[] = {
        {"horizontal header", "xychart-beta horizontal", {}, {}, {}, {}, {}, true},
        {"vertical line resets", "xychart-beta horizontal\nvertical", {}, {}, {}, {}, {}, false},
        {"plain header keeps", "xychart-beta horizontal\nxychart", {}, {}, {}, {}, {}, true},
        {"quoted label unquoted",
         "xychart\nx-axis [Jan, \"Feb\", Mar]",
         {"Jan", "Feb", "Mar"},
         {},
         {},
         {},
         {},
         false},
        {"empty list", "xychart\nx-axis [a]\nx-axis []", {}, {}, {}, {}, {}, false},
        // A numeric x axis places each value at its number, evenly from end to end.
        {"numeric x axis",
         "xychart\nx-axis \"Price\" 400 --> 5000\nbar [1, 2, 3, 4, 5]\nline [1, 2]",
         {"400", "1550", "2700", "3850", "5000"},
         "Price",
         {},
         {},
         {},
         false},
        {"one value stands at the low end",
         "xychart\nx-axis 0 --> 10\nbar [3]",
         {"0"},
         {},
         {},
         {},
         {},
         false},
        {"quoted axis title",
         "xychart\nx-axis \"Month [UTC]\" [a, b]",
         {"a", "b"},
         "Month [UTC]",
         {},
         {},
         {},
         false},
        {"unquoted axis title",
         "xychart\nX-AXIS Quarter of 2024 [q1, q2]",
         {"q1", "q2"},
         "Quarter of 2024",
         {},
         {},
         {},
         false},
        {"axis title alone", "xychart\nx-axis Month", {}, "Month", {}, {}, {}, false},
        {"reversed range", "xychart\ny-axis \"T\" 100 --> 0", {}, {}, "T", 100, 0, false},
        {"extra range piece", "xychart\ny-axis \"T\" 0 --> 10 --> 20", {}, {}, "T", 0, 10, false},
        {"range only", "xychart\nY-AXIS 0 --> 100", {}, {}, {}, 0, 100, false},
        {"negative range only", "xychart\ny-axis -50 --> 50", {}, {}, {}, -50, 50, false},
        {"unquoted title", "xychart\ny-axis Revenue in € 0 --> 100", {}, {}, "Revenue in €", 0, 100, false},
        {"infinite range", "xychart\ny-axis 0 --> inf", {}, {}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        // The chart is copied out by value, because the parsed diagram is a temporary that is gone
        // after this statement.
        const XYChartData chart = *XYChartParser::parse(lines(c.body)).chart;
        EXPECT_EQ(chart.xAxisLabels, c.labels) << c.name;
        EXPECT_EQ(chart.xAxisLabel, c.xLabel) << c.name;
        EXPECT_EQ(chart.yAxisLabel, c.yLabel) << c.name;
        EXPECT_EQ(chart.yMin, c.yMin) << c.name;
        EXPECT_EQ(chart.yMax, c.yMax) << c.name;
        EXPECT_EQ(chart.isHorizontal, c.horizontal) << c.name;
    }
}

TEST(QuadrantParser, ReadsAxesTitlesAndPoints) {
    // Keywords are matched in any case, and quotes around a name or an axis end are dropped.
    Diagram d = QuadrantParser::parse(lines("quadrantChart\n  Title Reach and engagement\n"
                                            "  X-AXIS Low Reach --> High Reach\n  y-axis \"Low\" --> High\n"
                                            "  quadrant-1 We should expand\n  quadrant-3 \"Re-evaluate\"\n"
                                            "  Campaign A: [0.3, 0.6]\n  \"Campaign B\": [1.5, -2]\n"
                                            "  Campaign C: [0.45, about, 0.23]"));
    EXPECT_EQ(d.title, "Reach and engagement");
    ASSERT_TRUE(d.quadrant);
    const QuadrantData& q = *d.quadrant;
    EXPECT_EQ(q.xAxisLeft, "Low Reach");
    EXPECT_EQ(q.xAxisRight, "High Reach");
    EXPECT_EQ(q.yAxisBottom, "Low");
    EXPECT_EQ(q.yAxisTop, "High");
    // Quadrant n is stored at index n - 1. All four places exist from the start, and those without
    // a title stay unset.
    EXPECT_EQ(q.quadrantTitles, (std::vector<std::optional<std::string>>{"We should expand", std::nullopt,
                                                                         "Re-evaluate", std::nullopt}));
    EXPECT_EQ(q.quadrantStyles.size(), 4u);
    ASSERT_EQ(q.points.size(), 3u);
    EXPECT_EQ(q.points[0].label, "Campaign A");
    EXPECT_EQ(q.points[0].x, 0.3);
    EXPECT_EQ(q.points[0].y, 0.6);
    EXPECT_EQ(q.points[1].label, "Campaign B");
    // Coordinates are held between 0 and 1, so 1.5 becomes 1 and -2 becomes 0 instead of the point
    // being lost.
    EXPECT_EQ(q.points[1].x, 1);
    EXPECT_EQ(q.points[1].y, 0);
    // A piece that is no number is passed over, so `[0.45, about, 0.23]` still leaves exactly two
    // coordinates.
    EXPECT_EQ(q.points[2].x, 0.45);
    EXPECT_EQ(q.points[2].y, 0.23);
}

TEST(QuadrantParser, PointStylesAndClasses) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> fill, stroke;
        std::optional<double> width;
        // The default lets rows that expect no radius leave the field out.
        std::optional<double> radius = std::nullopt;
    };
    // A point's `color` is its fill and `stroke-color` its outline. Styles merge property by
    // property: in `ownOverClass` the fill and the radius come from the point, and the outline it
    // does not set comes from the class. A class may be defined below its point, and an unknown
    // one leaves the point unstyled. A radius of 500 is cut to 40.
    const Case cases[] = {
        {"own", "A: [0.1, 0.2] radius: 12, color: #ff3300", "#ff3300", std::nullopt, std::nullopt, 12},
        {"outline", "A: [0.1, 0.2] stroke-color: #111, stroke-width: 3px", std::nullopt, "#111", 3.0},
        {"classBelow", "A:::hot: [0.1, 0.2]\nclassDef hot color: #109060, radius : 10", "#109060",
         std::nullopt, std::nullopt, 10},
        {"ownOverClass",
         "classDef hot color: #109060, stroke-color: #222, radius: 9\nA:::hot: [0.1, 0.2] color: #f00, "
         "radius: 3",
         "#f00", "#222", std::nullopt, 3},
        {"unknownClass", "A:::cold: [0.1, 0.2]", std::nullopt, std::nullopt, std::nullopt},
        {"radiusKeptInReach", "A: [0.1, 0.2] radius: 500px", std::nullopt, std::nullopt, std::nullopt, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = QuadrantParser::parse(lines(std::string("quadrantChart\n") + c.text));
        // Exactly one point also shows that a `classDef` line is never taken for a point.
        ASSERT_EQ(d.quadrant->points.size(), 1u);
        const QuadrantPoint& p = d.quadrant->points[0];
        EXPECT_EQ(p.label, "A");
        EXPECT_EQ(p.x, 0.1);
        EXPECT_EQ(p.style.fill, c.fill);
        EXPECT_EQ(p.style.stroke, c.stroke);
        EXPECT_EQ(p.style.strokeWidth, c.width);
        EXPECT_EQ(p.radius, c.radius);
    }
}

TEST(QuadrantParser, LinesThatAddNoPoint) {
    // Each line breaks one condition for a point: exactly two numbers, a label, a colon between
    // label and bracket, and no stray text behind it. Three real numbers are refused, unlike three
    // pieces of which only two are numbers. An infinite coordinate is no number, so it is not
    // pulled back to 1 as 1.5 would be.
    const char* cases[] = {
        "One: [0.5]",          "Three: [0.1, 0.2, 0.3]",  ": [0.1, 0.2]",        "Trail: [0.1, 0.2] see [x]",
        "No colon [0.1, 0.2]", "Bad order [0.1, 0.2]: x", "quadrant-5 X: [0.1]", "NaN: [nan, 0.2]",
        "Inf: [0.1, inf]",
    };
    for (const char* line : cases)
        EXPECT_TRUE(QuadrantParser::parse({"quadrantChart", line}).quadrant->points.empty()) << line;
}

TEST(QuadrantParser, QuadrantLinesAndOneSidedAxes) {
    // The second x axis replaces the first as a whole, so its missing right end clears `Right`. A
    // `quadrant-2` without text, in contrast, leaves the title it already has. There is no
    // quadrant 5, and a colon right after `quadrant-2` makes it a label, so both of those lines
    // become points.
    Diagram d = QuadrantParser::parse(
        lines("quadrantChart\nx-axis Left --> Right\nx-axis Only\nquadrant-2 Second\nquadrant-2\n"
              "quadrant-5 Five: [0.1, 0.2]\nquadrant-2: [0.5, 0.5]"));
    const QuadrantData& q = *d.quadrant;
    EXPECT_EQ(q.xAxisLeft, "Only");
    EXPECT_FALSE(q.xAxisRight);
    EXPECT_EQ(q.quadrantTitles[1], "Second");
    ASSERT_EQ(q.points.size(), 2u);
    EXPECT_EQ(q.points[0].label, "quadrant-5 Five");
    EXPECT_EQ(q.points[1].label, "quadrant-2");

    // A body without even a header still yields quadrant data with its four title places, so a
    // reader of the diagram can index them.
    Diagram empty = QuadrantParser::parse({});
    EXPECT_FALSE(empty.title);
    EXPECT_EQ(empty.quadrant->quadrantTitles.size(), 4u);
    EXPECT_TRUE(empty.quadrant->points.empty());
}

TEST(TreemapParser, NestsByIndentation) {
    // The title line sets the title and makes no node. `B` has both a value and a child, and keeps
    // them both. `Third` is indented by one and `Second` by two, so `Third` cannot be its child
    // and becomes a root.
    Diagram d = TreemapParser::parse(lines("treemap-beta\ntitle \"Budget\"\n  Root\n    A: 10\n    B: 5\n"
                                           "      B1: 2\n  Second\n\tThird: 1e400"));
    EXPECT_EQ(d.kind, DiagramKind::treemap);
    EXPECT_EQ(d.title, "Budget");
    ASSERT_TRUE(d.treemap);
    const auto& roots = d.treemap->roots;
    ASSERT_EQ(roots.size(), 3u);
    // Ids count nodes in the order of their lines, not by level: `B1` is t4 although it is deeper
    // than `Second`, which is t5.
    EXPECT_EQ(roots[0].id, "t1");
    EXPECT_EQ(roots[0].label, "Root");
    ASSERT_EQ(roots[0].children.size(), 2u);
    EXPECT_EQ(roots[0].children[0], TreemapNode("t2", "A", 10));
    EXPECT_EQ(roots[0].children[1], TreemapNode("t3", "B", 5, {TreemapNode("t4", "B1", 2)}));
    EXPECT_EQ(roots[1], TreemapNode("t5", "Second"));
    // A tab counts one, like a space; an overflowing value is no value.
    EXPECT_EQ(roots[2], TreemapNode("t6", "Third: 1e400"));
}

TEST(TreemapParser, NodeLines) {
    struct Case {
        const char* line;
        const char* label;
        std::optional<double> value;
    };
    // An unquoted line is split at its last colon, so `Q3: 2024: 7` has the value 7. If what
    // follows is not a positive number, the whole line stays the label, as with `A: 0`. A quoted
    // name ends at its closing quote and what cannot be read after it is dropped. The class part
    // is taken off first, so the 3 in `A ::: big : 3` is no value. `title` without text is an
    // ordinary node.
    const Case cases[] = {
        {"\"Q: 3\": 7", "Q: 3", 7}, {"Q3: 2024: 7", "Q3: 2024", 7}, {"A: 0", "A: 0", {}},
        {"B: -3", "B: -3", {}},     {"C: abc", "C: abc", {}},       {"A ::: big : 3", "A", {}},
        {"\"x\" 5", "x", {}},       {"\" open", "open", {}},        {"\"A\": 5 ::: cls", "A", 5},
        {"N: nan", "N: nan", {}},   {"title", "title", {}},
    };
    for (const Case& c : cases) {
        const auto roots = TreemapParser::parse({"treemap", c.line}).treemap->roots;
        ASSERT_EQ(roots.size(), 1u) << c.line;
        EXPECT_EQ(roots[0].label, c.label) << c.line;
        EXPECT_EQ(roots[0].value, c.value) << c.line;
    }
    // A line without a name keeps its place as written, so nothing under it moves to another parent.
    const auto nameless = TreemapParser::parse({"treemap", "::: cls", "\"\""}).treemap->roots;
    // Both lines stay as roots: neither the bare class nor the empty quotes may be skipped.
    ASSERT_EQ(nameless.size(), 2u);
    EXPECT_EQ(nameless[0].label, "::: cls");
    EXPECT_EQ(nameless[1].label, "\"\"");
}

TEST(TreemapParser, DeepNestingStaysCheap) {
    std::vector<std::string> body{"treemap"};
    // Line i is indented by i spaces, from 0 to 2999, so each node becomes the only child of the
    // one before it.
    for (int i = 0; i < 3000; ++i) body.push_back(std::string(size_t(i), ' ') + "n");
    Diagram d = TreemapParser::parse(body);
    // `at` throws when there is no root, which fails the test cleanly instead of reading past the
    // end.
    const TreemapNode* node = &d.treemap->roots.at(0);
    // The root is already level 1, and each step down adds one. Following a pointer keeps the walk
    // itself free of recursion over 3000 levels.
    int depth = 1;
    while (!node->children.empty()) node = &node->children[0], ++depth;
    EXPECT_EQ(depth, 3000);
    // The last id equals the number of lines, so no node was skipped or numbered twice.
    EXPECT_EQ(node->id, "t3000");
}

// The headers and series of the syntax page, each read into the model.
TEST(XYChartParser, PageHeadersAndSeries) {
    struct Case {
        const char* name;
        const char* text;
        bool horizontal;
        std::vector<ChartSeriesKind> series;
    };
    // The first row mixes signs and numbers without a leading zero. Only the kinds and their order
    // are compared here, not the values, so a misread single number would pass unnoticed.
    const Case cases[] = {
        {"plain", "xychart\n  line [+1.3, .6, 2.4, -.34]", false, {ChartSeriesKind::line}},
        {"beta", "xychart-beta\n  bar [1, 2]", false, {ChartSeriesKind::bar}},
        {"horizontal", "xychart horizontal\n  bar [1, 2]", true, {ChartSeriesKind::bar}},
        {"betaHorizontal", "xychart-beta horizontal\n  bar [1, 2]", true, {ChartSeriesKind::bar}},
        {"severalSeries",
         "xychart\n  line [10,20]\n  bar [20,30]\n  bar [15,25]\n  line [5,15]",
         false,
         {ChartSeriesKind::line, ChartSeriesKind::bar, ChartSeriesKind::bar, ChartSeriesKind::line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XYChartData chart = *XYChartParser::parse(lines(c.text)).chart;
        EXPECT_EQ(chart.isHorizontal, c.horizontal);
        std::vector<ChartSeriesKind> kinds;
        for (const ChartSeries& s : chart.series) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.series);
    }
}

// Classes style the nodes that name them, whether defined before or after; they are no nodes.
TEST(TreemapParser, ClassesStyleTheirNodes) {
    // `cool` is defined above its node and `hot` below, so styles can only be settled once all
    // lines are read. `cool big` still gets the style of `cool` although `big` is not defined.
    const TreemapData data =
        *TreemapParser::parse(lines("treemap-beta\nclassDef cool stroke:#333,stroke-width:2px\n"
                                    "\"A\":::hot\n  \"B\": 20:::cool big\n  \"C\": 5:::nothing\n"
                                    "classDef hot fill:red,color:blue;"))
             .treemap;
    // One root means that neither `classDef` line was taken for a node.
    ASSERT_EQ(data.roots.size(), 1u);
    const TreemapNode& a = data.roots[0];
    EXPECT_EQ(a.label, "A");
    // The semicolon that ends the definition must not become part of the colour. Comparing the
    // whole style also proves that nothing else was set.
    EXPECT_EQ(a.style, (NodeStyle{.fill = "red", .color = "blue"}));
    ASSERT_EQ(a.children.size(), 2u);
    EXPECT_EQ(a.children[0].label, "B");
    EXPECT_EQ(a.children[0].value, 20);
    EXPECT_EQ(a.children[0].style, (NodeStyle{.stroke = "#333", .strokeWidth = 2}));
    // An undefined class leaves the style unset rather than giving the node an empty one.
    EXPECT_FALSE(a.children[1].style);
    // The style survives a copy and a round trip through JSON.
    const TreemapData copy = data;
    EXPECT_EQ(copy, data);
    // Equality covers the whole tree, so styled children and the unstyled one must both come back
    // unchanged.
    EXPECT_EQ(Json(data).get<TreemapData>(), data);
}

// The settings a chart's page lists that the drawing now applies are read, not reported as
// left undrawn; a value that does not read is left unset.
TEST(ChartSettings, FrontMatterSettingsReachTheCharts) {
    // Builds a chart with front matter before its header. The config has to end with a newline,
    // since the closing dashes follow it directly, and its lines are indented to sit under
    // `config:`.
    auto body = [](const std::string& config, const std::string& rest) {
        return lines("---\nconfig:\n" + config + "---\n" + rest);
    };
    const auto pie = body("  pie:\n    textPosition: 0.5\n", "pie\n\"A\" : 1");
    EXPECT_EQ(parseDiagramBody(pie).pie->textPosition, 0.5);
    // A setting that is applied must leave no report, or the user would be told that it is not
    // drawn.
    EXPECT_TRUE(lineReports(pie).empty());
    // A number out of range is moved to the nearest limit, so 7 becomes 1.0 and is not thrown
    // away.
    EXPECT_EQ(parseDiagramBody(body("  pie:\n    textPosition: 7\n", "pie\n\"A\" : 1")).pie->textPosition,
              1.0);

    const auto treemap = body("  treemap:\n    valueFormat: '$,.2f'\n", "treemap-beta\n\"A\": 1");
    // The quotes belong to the front matter's syntax and are not part of the format.
    EXPECT_EQ(parseDiagramBody(treemap).treemap->valueFormat, "$,.2f");
    EXPECT_TRUE(lineReports(treemap).empty());
    // A format that cannot be read is dropped, unlike the text position above, which is brought
    // into range.
    EXPECT_FALSE(parseDiagramBody(body("  treemap:\n    valueFormat: 'q%'\n", "treemap-beta\n\"A\": 1"))
                     .treemap->valueFormat);

    const auto xy = body("  xyChart:\n    chartOrientation: horizontal\n    showDataLabel: true\n"
                         "    showDataLabelOutsideBar: true\n",
                         "xychart\n  x-axis [a, b]\n  bar [1, 2]");
    const XYChartData chart = *parseDiagramBody(xy).chart;
    // The header says nothing of orientation, so the horizontal layout can come only from the
    // front matter.
    EXPECT_TRUE(chart.isHorizontal);
    EXPECT_EQ(chart.showsDataLabels, true);
    EXPECT_EQ(chart.dataLabelsOutside, true);
    EXPECT_TRUE(lineReports(xy).empty());
}
