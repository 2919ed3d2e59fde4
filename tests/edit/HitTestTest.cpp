/*
 * Checks which source element a point on a laid-out diagram resolves to, and which source line
 * that element came from. Most diagrams are assembled by hand from small helpers, so every
 * distance can be worked out from the numbers in the test; the line lookups parse real text
 * instead. The cases fix the order of preference between overlapping elements, the fallback to the
 * nearest one, and the empty answer where there is nothing to hit. Elements with equal titles are
 * told apart by a rank, which hit testing produces and the line lookup consumes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Tarlo.h"
#include "engine/edit/SourceTarget.h"
#include "engine/layout/records/LaidOutDiagram.h"

namespace tarlo {
namespace {

// The last two values are a width and a height, not a far corner: rect(20, 100, 400, 300) reaches
// to x 420 and y 400.
Rect rect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

LaidOutNode node(std::string id, Rect frame) {
    LaidOutNode n;
    n.id = std::move(id);
    n.frame = frame;
    return n;
}

LaidOutGroup group(std::string id, Rect frame) {
    LaidOutGroup g;
    g.id = std::move(id);
    g.frame = frame;
    return g;
}

// The depth is the nesting level: the outer frame in these tests has 0 and the one inside it has
// 1.
LaidOutFrame frame(SequenceFrameKind kind, std::string label, Rect r, int64_t depth) {
    LaidOutFrame f;
    f.kind = kind;
    f.label = std::move(label);
    f.rect = r;
    f.depth = depth;
    return f;
}

SourceTarget nodeTarget(std::string id) {
    return {SourceTarget::Node{std::move(id)}};
}

// A group (100..300, 100..300) holding node A (120..170, 120..150), node B outside at (400..450, 100..130),
// and an edge from A to B.
LaidOutDiagram graph() {
    LaidOutDiagram d;
    d.kind = DiagramKind::flowchart;
    d.nodes = {node("A", rect(120, 120, 50, 30)), node("B", rect(400, 100, 50, 30))};
    d.groups = {group("g1", rect(100, 100, 200, 200))};
    LaidOutEdge e;
    e.edge.from = "A";
    e.edge.to = "B";
    e.edge.order = 0;
    // Runs from the middle of A's right side to the middle of B's left side.
    e.path = {{170, 135}, {400, 115}};
    d.edges = {e};
    return d;
}

TEST(HitTest, GraphCases) {
    LaidOutDiagram d = graph();
    struct Case {
        const char* name;
        Point point;
        std::optional<SourceTarget> expected;
    };
    // The edge case is halfway along the path: x 285 is 115 of 230 across, so y is 135 - 10 = 125.
    // That point also lies inside the group, which ends at x 300, so the edge must win over the
    // group. The far point is 150 to the right of B and still resolves to it, as the fallback has
    // no distance limit here.
    const Case cases[] = {
        {"inside a node", {130, 130}, nodeTarget("A")},
        {"inside the group, in no node", {200, 250}, SourceTarget{SourceTarget::Group{"g1"}}},
        {"on the edge", {285, 125}, SourceTarget{SourceTarget::Edge{"A", "B", 0}}},
        {"far away gives the nearest", {600, 115}, nodeTarget("B")},
        {"not finite", {std::nan(""), 0}, std::nullopt},
        {"infinite", {std::numeric_limits<double>::infinity(), 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourceTarget::hitTest(c.point, d), c.expected) << c.name;
        // The public entry point takes its arguments the other way round and must give the same
        // answer.
        EXPECT_EQ(Tarlo::hitTest(d, c.point), c.expected) << c.name;
    }
}

// The group ends at x 100 and the node starts at 113, so x 108 is 8 from one and 5 from the other.
// The point is inside neither, and the smaller distance decides.
TEST(HitTest, NodeFiveAwayBeatsGroupEightAway) {
    LaidOutDiagram d;
    d.kind = DiagramKind::flowchart;
    d.groups = {group("g", rect(0, 0, 100, 100))};
    d.nodes = {node("N", rect(113, 0, 40, 40))};
    EXPECT_EQ(SourceTarget::hitTest({108, 20}, d), nodeTarget("N"));
}

// The first point lies in both nodes and in the note, which covers 40 to 120 each way. The 40 by
// 40 node wins over the 200 by 200 one, and the note does not hide it. The second point is inside
// the outer node alone.
TEST(HitTest, SmallestContainingNodeWinsOverNoteOnTop) {
    LaidOutDiagram d;
    d.kind = DiagramKind::state;
    d.nodes = {node("Outer", rect(0, 0, 200, 200)), node("Inner", rect(50, 50, 40, 40))};
    LaidOutNote note;
    note.note.text = "on top";
    note.frame = rect(40, 40, 80, 80);
    d.notes = {note};
    EXPECT_EQ(SourceTarget::hitTest({60, 60}, d), nodeTarget("Inner"));
    EXPECT_EQ(SourceTarget::hitTest({150, 150}, d), nodeTarget("Outer"));
}

TEST(HitTest, SequenceFramesAndBands) {
    LaidOutDiagram d;
    d.kind = DiagramKind::sequence;
    d.nodes = {node("A", rect(0, 0, 60, 30)), node("B", rect(400, 0, 60, 30))};
    d.frames = {frame(SequenceFrameKind::alt, "outer", rect(20, 100, 400, 300), 0),
                frame(SequenceFrameKind::loop, "inner", rect(60, 150, 300, 150), 1)};
    LaidOutBand band;
    band.label = "Phase";
    band.minY = 500;
    band.maxY = 600;
    d.seqBands = {band};
    // This point is inside both frames and goes to the inner one. The next point, at y 350, is
    // below the loop, which ends at 300, but still inside the alt, which ends at 400.
    EXPECT_EQ(SourceTarget::hitTest({200, 200}, d),
              (SourceTarget{SourceTarget::SequenceFrame{"loop", "inner"}}));
    EXPECT_EQ(SourceTarget::hitTest({200, 350}, d),
              (SourceTarget{SourceTarget::SequenceFrame{"alt", "outer"}}));
    EXPECT_EQ(SourceTarget::hitTest({200, 550}, d), (SourceTarget{SourceTarget::PhaseBand{"Phase"}}));
    // Outside every fragment and band, 30 points below A: the nearest element.
    EXPECT_EQ(SourceTarget::hitTest({30, 60}, d), nodeTarget("A"));
    // The new frame covers y 40 to 80 and so contains the point at 75. Being inside a frame beats
    // being near a node, so A, 45 away, no longer wins. The target names the kind as the source
    // spells it, break rather than brk.
    d.frames.push_back(frame(SequenceFrameKind::brk, "", rect(0, 40, 100, 40), 0));
    EXPECT_EQ(SourceTarget::hitTest({30, 75}, d), (SourceTarget{SourceTarget::SequenceFrame{"break", ""}}));
}

TEST(HitTest, TableRows) {
    LaidOutDiagram d;
    d.kind = DiagramKind::table;
    // Without table data there is no row to name, so the answer is empty rather than row 0.
    EXPECT_EQ(SourceTarget::hitTest({0, 0}, d), std::nullopt);
    LaidOutTable table;
    table.data = TableData{{}, {{"a"}, {"b"}, {"c"}, {"d"}}};
    table.headerHeight = 30;
    table.rowHeight = 20;
    d.table = table;
    struct Case {
        double y;
        int64_t row;
    };
    // The row is the offset below the header divided by the row height, held to the existing rows:
    // y 80 gives 50 / 20 = 2.5 and so row 2, points in or above the header give row 0, and y 1000
    // gives the last row, 3. The x of -5000 shows that only the height matters.
    for (Case c : {Case{30 + 2.5 * 20, 2}, Case{-100, 0}, Case{10, 0}, Case{1000, 3}, Case{30, 0}})
        EXPECT_EQ(SourceTarget::hitTest({-5000, c.y}, d), (SourceTarget{SourceTarget::TableRow{c.row}}))
            << c.y;
    // A row height of zero leaves nothing to divide by, so the result must be empty.
    d.table->rowHeight = 0;
    EXPECT_EQ(SourceTarget::hitTest({0, 40}, d), std::nullopt);
}

TEST(HitTest, GanttTimelineAndJourneyTakeTheNearest) {
    LaidOutDiagram gantt;
    gantt.kind = DiagramKind::gantt;
    EXPECT_EQ(SourceTarget::hitTest({0, 0}, gantt), std::nullopt);
    GanttBar first, second;
    first.task.title = "Design";
    first.barFrame = rect(0, 0, 100, 20);
    first.labelFrame = rect(500, 0, 50, 20);
    second.task.title = "Build";
    second.barFrame = rect(0, 40, 100, 20);
    second.labelFrame = rect(0, 40, 100, 20);
    gantt.bars = {first, second};
    // A task is as near as the closer of its bar and its label. The point is 15 below the first
    // label but 420 from the second bar, so Design wins although its own bar is far off.
    EXPECT_EQ(SourceTarget::hitTest({520, 35}, gantt), (SourceTarget{SourceTarget::GanttTask{"Design"}}));
    // The point is 10 from each bar; on equal distances the earlier task is kept.
    EXPECT_EQ(SourceTarget::hitTest({50, 30}, gantt),
              (SourceTarget{SourceTarget::GanttTask{"Design"}})); // tie
    EXPECT_EQ(SourceTarget::hitTest({-50, 58}, gantt), (SourceTarget{SourceTarget::GanttTask{"Build"}}));

    LaidOutDiagram timeline;
    timeline.kind = DiagramKind::timeline;
    EXPECT_EQ(SourceTarget::hitTest({0, 0}, timeline), std::nullopt);
    LaidOutTimeline laid;
    LaidOutTimeline::Period p1, p2;
    p1.period.label = "2020";
    p1.axisPoint = {0, 0};
    p2.period.label = "2021";
    p2.axisPoint = {100, 0};
    p2.eventFrames = {rect(200, 200, 10, 10)};
    laid.periods = {p1, p2};
    timeline.timelineLaid = laid;
    // The event frame counts towards its period: it is 190 away, against about 210 for the axis
    // point of 2020. By axis points alone 2020 would win, as that of 2021 is about 228 away.
    EXPECT_EQ(SourceTarget::hitTest({10, 210}, timeline),
              (SourceTarget{SourceTarget::TimelinePeriod{"2021"}}));

    LaidOutDiagram journey;
    journey.kind = DiagramKind::journey;
    LaidOutJourney steps;
    LaidOutJourney::Step s1, s2;
    s1.step.label = "Wake";
    s1.markerPoint = {0, 0};
    s2.step.label = "Work";
    s2.markerPoint = {100, 0};
    s2.actorFrame = rect(0, 300, 10, 10);
    steps.steps = {s1, s2};
    journey.journeyLaid = steps;
    EXPECT_EQ(SourceTarget::hitTest({40, 0}, journey), (SourceTarget{SourceTarget::JourneyStep{"Wake"}}));
    // The actor frame is 10 below the point and the marker of Wake about 290 above it, so a step
    // can be hit through its actor as well as its marker.
    EXPECT_EQ(SourceTarget::hitTest({5, 290}, journey), (SourceTarget{SourceTarget::JourneyStep{"Work"}}));
}

// Elements that share a title are named with which of them they are, and that one's line is found.
TEST(HitTest, LookAlikesAreNamedByTheirRankAmongTheSameTitle) {
    struct Case {
        const char* name;
        std::string source;
        SourceTarget second; // the second element titled alike
        int64_t line;        // its 1-based line in the source
    } cases[] = {
        {"gantt task",
         "gantt\ndateFormat YYYY-MM-DD\nsection A\nReview :a, 2024-01-01, 1d\nsection B\nReview :b, "
         "2024-01-02, 1d",
         SourceTarget{SourceTarget::GanttTask{"Review", 1}}, 7},
        {"journey step", "journey\nsection A\nTravel: 3: Me\nsection B\nTravel: 4: Me",
         SourceTarget{SourceTarget::JourneyStep{"Travel", 1}}, 6},
        {"timeline period", "timeline\nsection A\nSpring : x\nsection B\nSpring : y",
         SourceTarget{SourceTarget::TimelinePeriod{"Spring", 1}}, 6},
        {"note", "sequenceDiagram\nA->>B: hi\nNote over A,B: check\nB->>A: yo\nNote over A,B: check",
         SourceTarget{SourceTarget::Note{"check", 1}}, 6},
        {"frame", "sequenceDiagram\nloop retry\nA->>B: hi\nend\nloop retry\nB->>A: yo\nend",
         SourceTarget{SourceTarget::SequenceFrame{"loop", "retry", 1}}, 6},
    };
    for (const Case& c : cases) {
        TarloDocument doc = Tarlo::parse("```mermaid\n" + c.source + "\n```\n");
        ASSERT_EQ(doc.blocks.size(), 1u) << c.name;
        // Refers into the parsed document, which must therefore outlive it.
        const Diagram& d = *doc.blocks[0].diagram();
        EXPECT_EQ(Tarlo::sourceLines(c.second, d), c.line) << c.name;
        SourceTarget first = c.second;
        std::visit(
            [](auto& t) {
                // The visitor is compiled for every kind of target, and the constraint skips those
                // that have no rank.
                if constexpr (requires { t.rank; }) t.rank = 0;
            },
            first.value);
        // A lookup that finds nothing falls back to the second element's line, which is not less
        // than itself, so a missing answer fails too.
        EXPECT_LT(Tarlo::sourceLines(first, d).value_or(c.line), c.line) << c.name << ": the first";
    }

    // Frames are drawn as they close: of two nested alike, the inner comes first.
    TarloDocument nested =
        Tarlo::parse("```mermaid\nsequenceDiagram\nloop retry\nloop retry\nA->>B: hi\nend\nend\n```\n");
    const Diagram& frames = *nested.blocks[0].diagram();
    ASSERT_EQ(frames.frames.size(), 2u);
    EXPECT_GT(frames.frames[0].depth, frames.frames[1].depth) << "inner first";
    EXPECT_EQ(Tarlo::sourceLines(SourceTarget{SourceTarget::SequenceFrame{"loop", "retry", 0}}, frames), 4);
    EXPECT_EQ(Tarlo::sourceLines(SourceTarget{SourceTarget::SequenceFrame{"loop", "retry", 1}}, frames), 3);

    LaidOutDiagram gantt;
    gantt.kind = DiagramKind::gantt;
    GanttBar a, b, c;
    // The Build task sits between the two alike, so the last bar has index 2 but rank 1: only
    // equal titles are counted.
    a.task.title = c.task.title = "Review";
    b.task.title = "Build";
    a.barFrame = a.labelFrame = rect(0, 0, 100, 20);
    b.barFrame = b.labelFrame = rect(0, 40, 100, 20);
    c.barFrame = c.labelFrame = rect(0, 80, 100, 20);
    gantt.bars = {a, b, c};
    EXPECT_EQ(SourceTarget::hitTest({50, 90}, gantt), (SourceTarget{SourceTarget::GanttTask{"Review", 1}}));
    EXPECT_EQ(SourceTarget::hitTest({50, 10}, gantt), (SourceTarget{SourceTarget::GanttTask{"Review", 0}}));
}

// Covers the edges of both overloads. A point inside a rectangle is at 0, and one 3 across and 4
// down from a corner is at 5. An empty path gives the largest double, so it loses to any real
// distance. Beyond the end of a segment the distance is to the end point, and a segment of zero
// length is treated as a point, avoiding a division by zero.
TEST(HitTest, Distances) {
    EXPECT_EQ(SourceTarget::distance({5, 5}, rect(0, 0, 10, 10)), 0);
    EXPECT_DOUBLE_EQ(SourceTarget::distance({13, 14}, rect(0, 0, 10, 10)), 5);
    EXPECT_EQ(SourceTarget::distance({1, 1}, std::vector<Point>{}), std::numeric_limits<double>::max());
    EXPECT_DOUBLE_EQ(SourceTarget::distance({3, 4}, std::vector<Point>{{0, 0}}), 5);
    EXPECT_DOUBLE_EQ(SourceTarget::distance({5, 3}, std::vector<Point>{{0, 0}, {10, 0}}), 3);
    EXPECT_DOUBLE_EQ(SourceTarget::distance({-3, 4}, std::vector<Point>{{0, 0}, {10, 0}}), 5);
    EXPECT_DOUBLE_EQ(SourceTarget::distance({3, 4}, std::vector<Point>{{0, 0}, {0, 0}}), 5);
}

} // namespace
} // namespace tarlo
