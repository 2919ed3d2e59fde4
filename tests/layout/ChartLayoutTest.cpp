/*
 * Pins the canvas sizes and plotted points that the chart, quadrant and git graph layouts give for
 * small diagrams built by hand, and checks that the chart data reaches the output unchanged. Most
 * expectations are literal numbers, so a changed margin or spacing in the layout shows up here.
 * The git graph tests also hold commit points against the canvas from the same geometry, so that
 * the two cannot drift apart.
 */
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// Labels and series lengths are set apart so that they can disagree: xy(3, {5, 2}) has three
// labels, one series of five values and one of two. The values are all 1, since the canvas test is
// about counts.
Diagram xy(size_t labels, std::vector<size_t> seriesLengths, bool horizontal = false) {
    Diagram d;
    d.kind = DiagramKind::xychart;
    XYChartData data;
    data.xAxisLabels.assign(labels, "x");
    data.isHorizontal = horizontal;
    for (size_t n : seriesLengths) data.series.push_back({ChartSeriesKind::bar, std::vector<double>(n, 1)});
    d.chart = data;
    return d;
}

// Commits take columns 0 to columns - 1 and get just an id and a column. Lanes come from the
// branches, one each, so either count can be zero without the other.
Diagram git(int64_t columns, int64_t lanes, bool vertical) {
    Diagram d;
    d.kind = DiagramKind::gitGraph;
    GitGraphData data;
    for (int64_t c = 0; c < columns; ++c) {
        GitCommitNode commit;
        commit.id = "c" + std::to_string(c);
        commit.column = c;
        data.commits.push_back(commit);
    }
    for (int64_t l = 0; l < lanes; ++l) data.branches.push_back({"b" + std::to_string(l), l});
    data.isVertical = vertical;
    d.gitGraph = data;
    return d;
}

} // namespace

// Two categories and no data at all both give 380 by 300, the least canvas. Five values beat three
// labels and widen it to 420. In the horizontal case the width stays at 380 and the ten labels,
// with no series, stretch the height to 700 instead.
TEST(ChartLayout, XYChartCanvasGrowsWithCategories) {
    Diagram noData;
    noData.kind = DiagramKind::xychart;
    struct Case {
        const char* name;
        Diagram diagram;
        Size expected;
    } cases[] = {
        {"longest series wins", xy(3, {5, 2}), {420, 300}},
        {"least width wins", xy(2, {2}), {380, 300}},
        {"horizontal grows down", xy(10, {}, true), {380, 700}},
        {"no data", noData, {380, 300}},
    };
    for (const auto& c : cases) {
        LaidOutDiagram out = DiagramLayout::layoutChart(
            c.diagram, {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
        EXPECT_EQ(out.kind, DiagramKind::xychart) << c.name;
        EXPECT_EQ(out.bounds, (Rect{{0, 0}, c.expected})) << c.name;
        // Output always carries chart data here, even when the input had none, in which case it
        // equals a default XYChartData. The assertion comes first because the next check
        // dereferences the optional.
        ASSERT_TRUE(out.chart) << c.name;
        EXPECT_EQ(*out.chart, c.diagram.chart.value_or(XYChartData{})) << c.name;
    }
}

TEST(ChartLayout, PieAndQuadrantPassTheirDataThrough) {
    Diagram pie;
    pie.kind = DiagramKind::pie;
    pie.title.emplace("Pets");
    LaidOutDiagram out =
        DiagramLayout::layoutChart(pie, {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
    EXPECT_EQ(out.kind, DiagramKind::pie);
    EXPECT_EQ(out.title, "Pets");
    // An optional equals a plain value only when it is filled, so this also shows that a pie
    // without data comes out with default data rather than none.
    EXPECT_EQ(out.pie, PieData{});
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {380, 300}}));
    EXPECT_FALSE(out.chart);

    Diagram quadrant;
    quadrant.kind = DiagramKind::quadrant;
    out = DiagramLayout::layoutQuadrant(quadrant,
                                        {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
    EXPECT_EQ(out.quadrant, QuadrantData{});
    EXPECT_EQ(out.quadrant->quadrantTitles.size(), 4u);
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {478, 432}}));
    // The centre is 190 right of the origin point (270 - 80) and 190 above it (398 - 208). The y
    // coordinate falls as the value rises, because page y runs downward.
    EXPECT_EQ(QuadrantGeometry::plotPoint(0.5, 0.5), (Point{270, 208}));
    EXPECT_EQ(QuadrantGeometry::plotPoint(0, 0), (Point{80, 398}));
}

// The canvas ends 34 right of and 26 below the last commit point: column 9 in lane 2 lies at (600,
// 122), giving 634 by 148. The empty graph is sized as if it had one column and one lane, 78 + 34
// by 30 + 26.
TEST(ChartLayout, GitGraphCanvasAndCommitPoints) {
    struct Case {
        const char* name;
        Diagram diagram;
        Size expected;
    } cases[] = {
        {"ten columns, three lanes", git(10, 3, false), {634, 148}},
        {"the same top to bottom", git(10, 3, true), {204, 594}},
        {"empty", git(0, 0, false), {112, 56}},
    };
    for (const auto& c : cases) {
        LaidOutDiagram out = GitGraphGeometry::layout(
            c.diagram, {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
        EXPECT_EQ(out.kind, DiagramKind::gitGraph) << c.name;
        EXPECT_EQ(out.bounds, (Rect{{0, 0}, c.expected})) << c.name;
        EXPECT_EQ(out.gitGraph, c.diagram.gitGraph) << c.name;
    }
    // Columns are 58 apart and lanes 46. Column 3 in lane 1 is therefore 78 + 174 = 252 across and
    // 30 + 46 = 76 down; running vertically it is 78 + 46 = 124 across and 46 + 174 = 220 down.
    EXPECT_EQ(GitGraphGeometry::commitPoint(0, 0, false), (Point{78, 30}));
    EXPECT_EQ(GitGraphGeometry::commitPoint(0, 0, true), (Point{78, 46}));
    EXPECT_EQ(GitGraphGeometry::commitPoint(3, 1, false), (Point{252, 76}));
    EXPECT_EQ(GitGraphGeometry::commitPoint(3, 1, true), (Point{124, 220}));
    EXPECT_EQ(GitGraphGeometry::commitPoint(9, 2, false), (Point{600, 122}));
    EXPECT_EQ(GitGraphGeometry::commitPoint(9, 2, true), (Point{170, 568}));
}

TEST(ChartLayout, GitGraphRunsTheWayItsHeaderSays) {
    struct Case {
        const char* name;
        bool vertical, upward;
        Point along, across; // the step from one column, and from one lane, to the next
    } cases[] = {
        {"left to right", false, false, {58, 0}, {0, 46}},
        {"top to bottom", true, false, {0, 58}, {46, 0}},
        {"bottom to top", true, true, {0, -58}, {46, 0}},
    };
    for (const auto& c : cases) {
        Diagram d = git(4, 3, c.vertical);
        // Set before both layout and flowOf read the graph, as the points and the canvas must come
        // from the same direction to be comparable.
        if (c.upward) d.gitGraph->isBottomToTop = true;
        const Rect bounds =
            GitGraphGeometry::layout(d, {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}})
                .bounds;
        const auto flow = GitGraphGeometry::flowOf(*d.gitGraph);
        const Point first = GitGraphGeometry::commitPoint(0, 0, flow);
        const Point next = GitGraphGeometry::commitPoint(1, 0, flow),
                    beside = GitGraphGeometry::commitPoint(0, 1, flow);
        EXPECT_EQ((Point{next.x - first.x, next.y - first.y}), c.along) << c.name;
        EXPECT_EQ((Point{beside.x - first.x, beside.y - first.y}), c.across) << c.name;
        // Columns 0 and 3 with lanes 0 and 2 are the extreme corners of this graph of four columns
        // and three lanes. The whole circle, not just its centre, must stay strictly inside the
        // canvas.
        for (int64_t column : {0, 3})
            for (int64_t lane : {0, 2}) {
                const Point p = GitGraphGeometry::commitPoint(column, lane, flow);
                const double r = GitGraphGeometry::commitRadius;
                EXPECT_TRUE(p.x - r > 0 && p.y - r > 0 && p.x + r < bounds.size.width &&
                            p.y + r < bounds.size.height)
                    << c.name << " column " << column << " lane " << lane;
            }
        // Down the page, two rows of branch names fit between column 0 and the canvas edge.
        if (c.vertical) {
            // Running upward, column 0 is at the bottom, so the room is measured from the lower
            // edge. Top to bottom it is 46, against the 42 needed.
            EXPECT_GE(c.upward ? bounds.size.height - first.y : first.y, 18 + 16 + 8) << c.name;
        }
    }
}

TEST(ChartLayout, PieCanvasHoldsEveryLegendRow) {
    const HeuristicTextMeasurer measurer;
    PieData data;
    data.showData = true;
    // With the long name added after the loop there are 21 rows, and the longest comes last, where
    // back() finds it and the later resize drops it.
    for (int i = 0; i < 20; ++i) data.slices.push_back({"Slice " + std::to_string(i), 1.5 * i});
    data.slices.push_back({"A category with a rather long name, as budgets have", 1240.5});
    auto canvas = [&](const PieData& slices) {
        Diagram pie = Diagram::blank(DiagramKind::pie, "");
        pie.pie.emplace(slices);
        return DiagramLayout::layoutChart(pie, {.config = LayoutConfig{}, .measurer = measurer}).bounds.size;
    };
    const Size size = canvas(data);
    // The legend keeps at most half the width inside 12-pt margins, less its swatch; rows are 22 apart.
    const double longest =
        measurer.size(pieSliceName(data.slices.back(), true), MeasuredFont::edgeLabelPlain).width -
        fontStyle(MeasuredFont::edgeLabelPlain).padWidth;
    // 24 is both side margins and 26 the swatch. The measured width includes the font's padding,
    // which was taken off above so that bare text is compared with the room left for it.
    EXPECT_GE((size.width - 24) / 2 - 26, longest);
    // 22 * 21 + 24 = 486, well past the usual height of 300, so the canvas has to grow for this to
    // hold.
    EXPECT_GE(size.height, 22.0 * 21 + 24);

    data.slices.resize(3); // a few short names keep the set canvas
    EXPECT_EQ(canvas(data), (Size{380, 300}));
}
