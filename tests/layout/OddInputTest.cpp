/*
 * Feeds the layout engine duplicate ids, edges to missing nodes, extreme integers, infinities and
 * empty texts, and checks that the result can still be written as JSON. Each builder returns its
 * own Diagram by value, and the test lays them out with a default LayoutConfig and one shared
 * measurer. A second loop does the same for a Diagram that has a kind and nothing else. The
 * builders share no state, so a new case needs just a builder and a row in the table.
 */
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarlo;

namespace {

// Signed overflow is undefined behaviour, so kMax + 1, -kMin or kMax - kMin must not be computed
// in int64_t by code that receives these.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Diagram blank(DiagramKind kind) {
    Diagram d;
    d.kind = kind;
    return d;
}

Diagram oddSequence() {
    Diagram d = blank(DiagramKind::sequence);
    // "A" appears twice, so a lookup by id meets a duplicate, while the edge from "Z" below has no
    // node at all.
    d.nodes = {Node::make("A"), Node::make("A"), Node::make("B")};
    d.edges = {Edge::make("A", "B", 0), Edge::make("B", "B", kMax), Edge::make("Z", "A", kMin)};
    SequenceFrame wide;
    wide.sections = {{std::nullopt, kMin}, {"x", kMax}};
    wide.endEdge = kMax;
    // This is -2^62: negative, yet doubling it still fits in int64_t.
    wide.depth = kMin / 2;
    d.frames = {wide};
    d.notes = {{"n", "", {"A", "Z"}, NotePlacement::leftOf, 0}, {"m", "x", {"B"}, NotePlacement::over, kMin}};
    d.sequenceBands = {{"b", std::nullopt, std::nullopt, kMin, std::nullopt},
                       {"c", std::nullopt, std::nullopt, kMax, std::nullopt}};
    return d;
}

Diagram oddGraph(DiagramKind kind) {
    Diagram d = blank(kind);
    d.nodes = {Node::make("a"), Node::make("b"), Node::make("a"), Node::make("c", "")};
    // a to b to a is a cycle, c to c a self loop, and "zz" names no node.
    d.edges = {Edge::make("a", "b", 0), Edge::make("b", "a", 1), Edge::make("c", "c", 2),
               Edge::make("a", "zz", 3)};
    d.edges[1].label = "back";
    d.nodes[3].position = Point{-1e9, 1e9};
    return d;
}

Diagram oddTable() {
    Diagram d = blank(DiagramKind::table);
    // The rows hold zero, four and one cells against two header entries, so no row matches the
    // header.
    d.table = TableData{{{""}, {"b"}}, {{}, {"", "", "", ""}, {"1"}}};
    d.tableColumnWidths = std::vector<double>{std::numeric_limits<double>::infinity(), -5};
    d.tableCellRules = std::vector<TableCellRule>{{"", TableCellRule::Comparison::contains, "", "red"}};
    d.tableCellOverrides = std::vector<TableCellOverride>{{kMin, kMax, "blue"}, {-1, 0, "none"}};
    return d;
}

// Fills both the chart and the git data whatever the kind, so one builder serves two rows of the
// table.
Diagram oddCharts(DiagramKind kind) {
    Diagram d = blank(kind);
    d.chart = XYChartData{std::vector<std::string>(100000, "x"), std::nullopt, -1, -2, true, {}};
    GitGraphData git;
    GitCommitNode far;
    far.column = kMax;
    git.commits = {far};
    // The commit sits at kMax and the branch at kMin, so the distance between them does not fit in
    // int64_t.
    git.branches = {{"main", kMin}};
    d.gitGraph = git;
    return d;
}

Diagram oddTimeline() {
    Diagram d = blank(DiagramKind::timeline);
    TimelineData t;
    for (int i = 0; i < 2000; ++i) t.periods.push_back(TimelinePeriod::make(std::to_string(i)));
    // Must follow the loop, since periods[0] does not exist before it.
    t.periods[0].events = {"", std::string(5000, 'x')};
    d.timeline = t;
    d.notes = {{"n", "", {"0", "1999"}, NotePlacement::rightOf, 0}};
    return d;
}

Diagram oddJourney() {
    Diagram d = blank(DiagramKind::journey);
    d.journey =
        JourneyData{{JourneyStep::make("a", kMax), JourneyStep::make("b", kMin), JourneyStep::make("a", 0)}};
    d.notes = {{"n", "note", {"a"}, NotePlacement::leftOf, 0}};
    return d;
}

Diagram oddDiff() {
    Diagram d = blank(DiagramKind::diff);
    DiffFile f;
    // The text is one character long, so of the three pairs only {0, 1} stays within it.
    DiffLine line{DiffLineKind::add, kMax, kMin, "x", {{kMax, kMax}, {1, kMax}, {0, 1}}};
    f.hunks = {{"", {}}, {"@@", {line, DiffLine{}, DiffLine{}, DiffLine{}}}};
    d.diff = DiffData{{f, f}, true, kMin};
    return d;
}

Diagram oddGantt() {
    Diagram d = blank(DiagramKind::gantt);
    d.tasks = {{"a", "", "", kMax, kMin, GanttTaskStatus::milestone, std::nullopt}};
    // Far outside the int64_t range, so converting it to an integer without a range check is
    // undefined.
    d.ganttEpoch = Date{-1e300};
    d.ganttOptions->tickInterval = GanttTickInterval{kMin, GanttTickUnit::week};
    d.ganttOptions->weekdayAnchor = 9;
    d.ganttOptions->axisFormat = "'unclosed";
    return d;
}

Diagram oddTreemap() {
    Diagram d = blank(DiagramKind::treemap);
    const double inf = std::numeric_limits<double>::infinity();
    // Two values of 1e308 are finite but add up to infinity, and 1 / 1e-320 overflows too, so
    // finite input alone does not keep the results finite.
    d.treemap = TreemapData{
        {TreemapNode("a", "", inf, {TreemapNode("b", "", std::nan("")), TreemapNode("c", "", 1e-320)}),
         TreemapNode("d", "", -1), TreemapNode("e", "", 1e308), TreemapNode("f", "", 1e308)}};
    return d;
}

} // namespace

// Every kind, empty or fed odd values, lays out to numbers JSON can hold: the writer refuses NaN
// and infinity, so one write checks every field at once.
TEST(OddInput, EveryKindLaysOutFinite) {
    struct Case {
        const char* name;
        Diagram diagram;
    } cases[] = {
        {"odd sequence", oddSequence()},
        {"odd mind map", oddGraph(DiagramKind::mindMap)},
        {"odd concept map", oddGraph(DiagramKind::conceptMap)},
        {"odd table", oddTable()},
        {"odd xy chart", oddCharts(DiagramKind::xychart)},
        {"odd git graph", oddCharts(DiagramKind::gitGraph)},
        {"odd timeline", oddTimeline()},
        {"odd journey", oddJourney()},
        {"odd diff", oddDiff()},
        {"odd gantt", oddGantt()},
        {"odd treemap", oddTreemap()},
    };
    HeuristicTextMeasurer m;
    for (const auto& c : cases) {
        LaidOutDiagram out = DiagramLayout::layout(c.diagram, LayoutConfig{}, m);
        EXPECT_EQ(out.kind, c.diagram.kind) << c.name;
        // The expectations do not stop the loop, so one failing case leaves the others to run, and
        // the name tells which it was.
        EXPECT_NO_THROW(writeJson(Json(out))) << c.name;
    }
    // Relies on the enumerators running from 0 without gaps and on unknown being the last; a kind
    // declared after it would not be tried.
    for (int k = 0; k <= static_cast<int>(DiagramKind::unknown); ++k) {
        Diagram d = blank(static_cast<DiagramKind>(k));
        LaidOutDiagram out = DiagramLayout::layout(d, LayoutConfig{}, m);
        EXPECT_NO_THROW(writeJson(Json(out))) << k;
        EXPECT_GT(out.bounds.size.width, 0) << k;
    }
}
