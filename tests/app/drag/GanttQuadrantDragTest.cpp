// The gantt bar and quadrant point layers on laid-out charts without a window: whole-day
// rounding, readouts and ghosts, the day width read off the bars, task occurrences, and points
// clamped on drop and held only while the document takes the edit.
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/drag/GanttDragLayer.h"
#include "app/drag/QuadrantDragLayer.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace tarlo {
namespace {

using std::chrono::January;
using std::chrono::year;
using Edge = GanttEditor::ResizeEdge;

// Wraps the body in a mermaid fence and lays out the one diagram in it with the default
// configuration. A body must therefore not hold a line that closes the fence; at() throws if no
// diagram is found.
LaidOutDiagram layOutGanttOrQuadrant(const std::string& body) {
    Diagram d = Tarlo::parse("```mermaid\n" + body + "\n```\n").diagrams().at(0);
    return DiagramLayout::layout(d, LayoutConfig::defaults(), CachingTextMeasurer());
}

// Day 0 for the tests with dates: day numbers count from here, so day 2 is Jan 3. The year is a
// leap year, which one of the readouts relies on.
const Date kJan1 = Date::fromDay(std::chrono::sys_days(year(2024) / January / 1));

// Builds a bar by hand with only the values the layer's calculations need. The start day is part
// of the id, so bars with the same title and different starts stay distinct; y and height are
// fixed because the tests using it compare horizontal values only.
GanttBar bar(const std::string& title, int64_t start, int64_t end, double x, double width,
             GanttTaskStatus status = GanttTaskStatus::normal) {
    GanttBar b;
    b.id = title + std::to_string(start);
    b.task.title = title;
    b.task.startDay = start;
    b.task.endDay = end;
    b.task.status = status;
    b.barFrame = Rect{{x, 40}, {width, 20}};
    return b;
}

TEST(GanttDrag, TranslationsRoundToWholeDaysHalvesAwayFromZero) {
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        double widths;
        int64_t days;
    } cases[] = {
        {"1.4 widths", 1.4, 1},        {"1.5 widths", 1.5, 2},
        {"-1.5 widths", -1.5, -2},     {"0.4 widths", 0.4, 0},
        {"0.49 widths", 0.49, 0},      {"a million and more", 5e6, 1000000},
        {"far left", -huge, -1000000}, {"not a number", std::nan(""), 0},
    };
    for (const Case& c : cases) {
        // The extreme values are passed on unscaled, since the largest double times 28 would
        // overflow to infinity and no longer be the case named.
        double translation = std::isfinite(c.widths) && std::abs(c.widths) < 1e300 ? c.widths * 28 : c.widths;
        EXPECT_EQ(GanttDragLayer::wholeDays(translation, 28), c.days) << c.name;
    }
    EXPECT_EQ(GanttDragLayer::wholeDays(100, 0), 0) << "no day width, no days";
}

TEST(GanttDrag, ReadoutsAreEnglishDatesAtUTCOrDayNumbers) {
    struct Case {
        const char* name;
        std::optional<Date> epoch;
        int64_t day;
        // Day 59 is Feb 29: 31 days of January and 28 of February come before it. Twenty million
        // days is more than 54,000 years, beyond the 32767 that std::chrono::year can hold, so the
        // readout falls back to the plain number. The int64 limits show that adding the day to the
        // start date must not overflow.
        std::string text;
    } cases[] = {
        {"two days on", kJan1, 2, "Jan 3"},
        {"a week back", kJan1, -7, "Dec 25"},
        {"leap day", kJan1, 59, "Feb 29"},
        {"no start date", std::nullopt, 5, "day 5"},
        {"no start date, before", std::nullopt, -3, "day -3"},
        {"past the calendar", kJan1, 20'000'000, "day 20000000"},
        {"far past the calendar", kJan1, std::numeric_limits<int64_t>::max(), "day 9223372036854775807"},
        {"before the calendar", kJan1, std::numeric_limits<int64_t>::min(), "day -9223372036854775808"},
    };
    for (const Case& c : cases) EXPECT_EQ(GanttDragLayer::dateLabel(c.epoch, c.day), c.text) << c.name;

    // Only whole multiples of seven are written in weeks, so 14 is "2w" but 10 stays "10d".
    struct Length {
        int64_t days;
        const char* text;
    } lengths[] = {{7, "1w"}, {14, "2w"}, {3, "3d"}, {10, "10d"}, {1, "1d"}};
    for (const Length& l : lengths) EXPECT_EQ(GanttDragLayer::durationLabel(l.days), l.text) << l.days;
}

TEST(GanttDrag, GhostsMoveInWholeDaysAndNeverShrinkBelowADay) {
    // Day width 28: a 7-day task is 194 wide.
    GanttBar week = bar("Design", 0, 7, 100, 194);
    // A bar of n days is n * 28 - 2 wide. Leading end +2 moves x from 100 to 156 and leaves 5
    // days, 138 wide. Leading end +9 stops at 6 so that one day remains: x is 268 and the width
    // 26. The readout gives date and length for the leading end, length alone for the trailing end
    // and date alone for a move.
    struct Case {
        const char* name;
        GanttBar bar;
        std::optional<Edge> edge;
        int64_t days;
        double x, width;
        std::string readout;
    } cases[] = {
        {"leading end +2", week, Edge::leading, 2, 156, 138, "Jan 3 \u00b7 5d"},
        {"leading end -7", week, Edge::leading, -7, -96, 390, "Dec 25 \u00b7 2w"},
        {"leading end past the other", week, Edge::leading, 9, 268, 26, "Jan 7 \u00b7 1d"},
        {"trailing end +2", week, Edge::trailing, 2, 100, 250, "9d"},
        {"3 days less 5", bar("Build", 7, 10, 296, 82), Edge::trailing, -5, 296, 26, "1d"},
        {"moved 3 days", week, std::nullopt, 3, 184, 194, "Jan 4"},
    };
    for (const Case& c : cases) {
        // The width comes from the remaining days and not from the old frame. In the check after
        // the loop one day at width 3 would be 3 - 2 = 1, which is raised to the minimum of 6.
        GanttDragLayer::Ghost g = GanttDragLayer::ghost(c.bar, c.edge, c.days, 28, kJan1);
        EXPECT_DOUBLE_EQ(g.rect.x(), c.x) << c.name;
        EXPECT_DOUBLE_EQ(g.rect.width(), c.width) << c.name;
        EXPECT_EQ(g.readout, c.readout) << c.name;
    }
    // A one-day bar of a tiny day width stays 6 wide.
    EXPECT_DOUBLE_EQ(GanttDragLayer::ghost(week, Edge::trailing, -6, 3, kJan1).rect.width(), 6);
}

// With two start days the width is distance over days: (160 - 100) / 3 = 20. The milestone's
// centre is 200, which gives (200 - 100) / 5 = 20. With a single start day it comes from the bars'
// lengths, (38 + 2) / 2 = 20.
TEST(GanttDrag, TheDayWidthIsReadOffTheBars) {
    struct Case {
        const char* name;
        std::vector<GanttBar> bars;
        double width;
    } cases[] = {
        {"no bars", {}, 28},
        {"two start days", {bar("A", 0, 2, 100, 38), bar("B", 3, 4, 160, 18)}, 20},
        {"a milestone counts from its centre",
         {bar("A", 0, 2, 100, 38), bar("M", 5, 5, 190, 20, GanttTaskStatus::milestone)},
         20},
        {"one start day: width and length", {bar("A", 1, 3, 100, 38), bar("B", 1, 2, 100, 18)}, 20},
        {"one start day, a bar of 6", {bar("A", 1, 2, 100, 6), bar("B", 1, 4, 100, 58)}, 28},
    };
    // In the last case a bar of 6 may be at the minimum width and says nothing sure about the day
    // width. The answer is the default of 28, although the longer bar alone would give (58 + 2) /
    // 3 = 20.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(GanttDragLayer::dayWidth(c.bars), c.width) << c.name;

    // On a real layout, n days are n day widths less 2.
    LaidOutDiagram laid = layOutGanttOrQuadrant(
        "gantt\n  dateFormat YYYY-MM-DD\n  A :a1, 2024-01-01, 5d\n  B :b1, 2024-01-08, 3d");
    // Ties the hand-made bars above to the engine: if the layout changed its gap of 2 between
    // bars, the two checks below would fail while the table still passed.
    double dw = GanttDragLayer::dayWidth(laid.bars);
    ASSERT_EQ(laid.bars.size(), 2u);
    EXPECT_NEAR(laid.bars[0].barFrame.size.width, 5 * dw - 2, 1e-9);
    EXPECT_NEAR(laid.bars[1].barFrame.origin.x - laid.bars[0].barFrame.origin.x, 7 * dw, 1e-9);
}

TEST(GanttDrag, TheStartDateIsReadFromASourceWhoseLinesStartWithBackticks) {
    // A three-backtick fence would end at the line of backticks and lose the start date.
    EXPECT_EQ(GanttDragLayer::epochOf("gantt\n  dateFormat YYYY-MM-DD\n```\n  A :a1, 2024-01-01, 5d"), kJan1);
    // A task with only a length gives no calendar date to count from, so there is no start date
    // and readouts use the "day 5" form.
    EXPECT_EQ(GanttDragLayer::epochOf("gantt\n  A :a1, 5d"), std::nullopt);
}

// Sends press, move and release straight to the layer and reads the outcome from its callbacks,
// with no window or document involved.
TEST(GanttDrag, DropsReportWholeDaysWithTheTasksOccurrence) {
    GanttDragLayer layer;
    struct Report {
        std::string title;
        int64_t occurrence, days;
        std::optional<Edge> edge;
    };
    // Moves and resizes go into one list, a move with no edge, so the list shows the order of the
    // reports as well as their kind.
    std::vector<Report> reports;
    layer.onTaskMoved = [&](const std::string& t, int64_t o, int64_t d) { reports.push_back({t, o, d, {}}); };
    layer.onTaskResized = [&](const std::string& t, int64_t o, Edge e, int64_t d) {
        reports.push_back({t, o, d, e});
    };
    // Two tasks are called Ship, so a title alone does not identify one. The occurrence counts
    // tasks of the same title from 0, which makes the third bar Ship number 1.
    layer.setLaid(layOutGanttOrQuadrant(
        "gantt\n  dateFormat YYYY-MM-DD\n  Ship :a, 2024-01-01, 3d\n  Test :b, 2024-01-02, 2d\n"
        "  Ship :c, 2024-01-05, 2d\n  Launch :milestone, m, 2024-01-09, 0d"));
    const std::vector<GanttBar>& bars = layer.laid().bars;
    ASSERT_EQ(bars.size(), 4u);
    ASSERT_EQ(bars[3].task.status, GanttTaskStatus::milestone);
    double dw = GanttDragLayer::dayWidth(bars);
    auto centre = [](const GanttBar& b) {
        return QPointF(b.barFrame.origin.x + b.barFrame.size.width / 2,
                       b.barFrame.origin.y + b.barFrame.size.height / 2);
    };
    // Drags by dx in one move to halfway and a release at the full distance. It returns false when
    // nothing can be grabbed, because a fatal assertion cannot be used in a lambda that returns a
    // value.
    auto dragBy = [&](QPointF from, double dx) {
        auto hit = layer.handleAt(from);
        if (!hit) return false;
        layer.press(*hit, from);
        layer.moveTo(from + QPointF(dx / 2, 1));
        // Only half of dx has been covered here, so a dx of 6 means 3 units along the chart. One
        // hidden id and not two also shows that a bar with the same title stays drawn.
        EXPECT_EQ(layer.hiddenIDs().size(), std::abs(dx) >= 6 ? 1u : 0u) << "hidden once dragging";
        layer.release(from + QPointF(dx, 0));
        EXPECT_TRUE(layer.hiddenIDs().empty());
        return true;
    };

    ASSERT_TRUE(dragBy(centre(bars[2]), 2.3 * dw));
    ASSERT_TRUE(dragBy(centre(bars[0]), -1.5 * dw));
    // At a day width of 28 this is about 11 units: enough to start a drag but rounded to 0 days,
    // so it must not be reported.
    ASSERT_TRUE(dragBy(centre(bars[1]), 0.4 * dw));
    // The right edge of the bar and not its centre, so this drag resizes the task instead of
    // moving it.
    QPointF end(bars[1].barFrame.origin.x + bars[1].barFrame.size.width, centre(bars[1]).y());
    ASSERT_TRUE(dragBy(end, 1.5 * dw));
    ASSERT_EQ(reports.size(), 3u) << "0.4 day widths is no change";
    EXPECT_EQ(reports[0].title, "Ship");
    EXPECT_EQ(reports[0].occurrence, 1);
    EXPECT_EQ(reports[0].days, 2);
    EXPECT_EQ(reports[1].occurrence, 0);
    EXPECT_EQ(reports[1].days, -2);
    EXPECT_EQ(reports[2].title, "Test");
    EXPECT_EQ(reports[2].edge, Edge::trailing);
    EXPECT_EQ(reports[2].days, 2);

    // A milestone moves but has no ends to drag.
    QPointF tip(bars[3].barFrame.origin.x + 1, centre(bars[3]).y());
    auto hit = layer.handleAt(tip);
    ASSERT_TRUE(hit);
    EXPECT_EQ(layer.cursor(*hit), Qt::OpenHandCursor);
    EXPECT_EQ(layer.cursor(*layer.handleAt(end)), Qt::SizeHorCursor);

    // Without a move callback only the ends take a press.
    layer.onTaskMoved = nullptr;
    EXPECT_FALSE(layer.handleAt(centre(bars[0])));
    EXPECT_TRUE(layer.handleAt(end));
}

// The colour at p of laid drawn with filter.
QColor pixel(const LaidOutDiagram& laid, QPointF p, const ElementFilter& filter) {
    QImage image(static_cast<int>(laid.bounds.size.width), static_cast<int>(laid.bounds.size.height),
                 QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(image);
    // A new QImage holds uninitialised memory. Clearing it first makes alpha 0 mean that nothing
    // was drawn at that point.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawDiagram(painter, laid, TarloTheme(), Appearance::of(ColorScheme::light), {}, filter);
    // Painting is ended before the pixels are read, so that all drawing has reached the image.
    painter.end();
    return image.pixelColor(p.toPoint());
}

TEST(KindDragDrawing, TheChartLeavesOutWhatIsDraggedButKeepsTheTitle) {
    LaidOutDiagram gantt =
        layOutGanttOrQuadrant("gantt\n  dateFormat YYYY-MM-DD\n  Design :a1, 2024-01-01, 5d");
    const GanttBar& b = gantt.bars.at(0);
    QPointF inBar(b.barFrame.origin.x + b.barFrame.size.width / 2,
                  b.barFrame.origin.y + b.barFrame.size.height / 2);
    auto without = [&](const std::string& gone) {
        return [gone](const std::string& id) { return id != gone; };
    };
    // An empty filter leaves nothing out. This first check proves that the point is on the bar,
    // without which the alpha of 0 below would show nothing.
    EXPECT_GT(pixel(gantt, inBar, {}).alpha(), 100);
    EXPECT_EQ(pixel(gantt, inBar, without(b.id)).alpha(), 0);
    // The title is still drawn somewhere in its frame.
    bool title = false;
    const Rect& f = b.labelFrame;
    // A single pixel may fall between two letters, so the middle line of the title's frame is
    // scanned until something drawn turns up. Each step draws the chart again, and the scan stops
    // at the first hit.
    for (double x = f.origin.x; x < f.origin.x + f.size.width && !title; x += 1)
        title = pixel(gantt, {x, f.origin.y + f.size.height / 2}, without(b.id)).alpha() > 0;
    EXPECT_TRUE(title);

    LaidOutDiagram quadrant = layOutGanttOrQuadrant("quadrantChart\n  Point A: [0.25, 0.75]");
    // The plot is 380 units square with its left side at 80 and its bottom at 398. The point is at
    // 80 + 95 = 175 and 398 - 285 = 113, with y subtracted because values grow upwards and the
    // image's y downwards.
    QPointF dot(80 + 380 * 0.25, 398 - 380 * 0.75);
    EXPECT_GT(pixel(quadrant, dot, {}).alpha(), 100);
    // A quadrant point is filtered by its label, where a gantt bar is filtered by its id.
    EXPECT_EQ(pixel(quadrant, dot, without("Point A")).alpha(), 0);
}

TEST(QuadrantDrag, DropsAreClampedToThePlot) {
    // The translation is in plot units, 380 to a full axis, with y reversed: (38, 19) adds 0.1 to
    // x and takes 0.05 from y. Values are kept between 0 and 1, and an x that is not a number
    // becomes 0 without affecting y.
    struct Case {
        const char* name;
        Point base, translation, value;
    } cases[] = {
        {"by (38, 19)", {0.25, 0.75}, {38, 19}, {0.35, 0.7}},
        {"past the right edge", {0.9, 0.5}, {100, 0}, {1, 0.5}},
        {"below the bottom", {0.5, 0.1}, {0, 100}, {0.5, 0}},
        {"away and back", {0.4, 0.6}, {0, 0}, {0.4, 0.6}},
        {"not a number", {0.4, 0.6}, {std::nan(""), 0}, {0, 0.6}},
    };
    for (const Case& c : cases) {
        Point v = QuadrantDragLayer::droppedValue(c.base, c.translation);
        EXPECT_NEAR(v.x, c.value.x, 1e-12) << c.name;
        EXPECT_NEAR(v.y, c.value.y, 1e-12) << c.name;
    }
}

// Plays the document's part for a quadrant layer. Each drop is recorded and then answered by the
// function in answer: calling setLaid from it stands for an accepted edit, and leaving it empty
// for a refused one.
class QuadrantLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        laid = layOutGanttOrQuadrant(
            "quadrantChart\n  Point A: [0.25, 0.75]\n  Point B: [0.5, 0.5]\n  Point A: [0.8, 0.2]");
        // The answer runs inside the callback, so an accepted edit brings its new layout before
        // the layer's report has returned.
        layer.onPointMoved = [this](const std::string& label, double x, double y) {
            reports.push_back({label, x, y});
            if (answer) answer();
        };
        layer.setLaid(laid);
    }
    // Drags the point at value by (dx, dy) plot points in two moves.
    void drag(Point value, double dx, double dy) {
        Point at = QuadrantDragLayer::plotPosition(value);
        // The grab is 5 units from the centre. The reported values depend on how far the pointer
        // travels, so the offset must not show up in them.
        QPointF from(at.x + 4, at.y - 3); // anywhere within the 24-point circle
        auto hit = layer.handleAt(from);
        // A failed ASSERT here leaves only this helper and the calling test goes on, so tests also
        // check the number of reports.
        ASSERT_TRUE(hit);
        layer.press(*hit, from);
        layer.moveTo(from + QPointF(dx / 2, dy / 2));
        layer.release(from + QPointF(dx, dy));
    }
    struct Report {
        std::string label;
        double x, y;
    };
    LaidOutDiagram laid;
    QuadrantDragLayer layer;
    std::vector<Report> reports;
    std::function<void()> answer;
};

TEST_F(QuadrantLayer, ADropReportsOnceAndAShortMoveNothing) {
    drag({0.5, 0.5}, 1.5, 1.2);
    EXPECT_TRUE(reports.empty()) << "2 units is not a drag";
    // Thirteen units to the right of the centre, one more than the circle's radius of 12.
    EXPECT_FALSE(layer.handleAt({80 + 380 * 0.25 + 13, 398 - 380 * 0.75})) << "outside the circle";

    drag({0.5, 0.5}, 38, 19);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].label, "Point B");
    // 38 / 380 = 0.1 is added to x and 19 / 380 = 0.05 is taken from y, giving 0.6 and 0.45.
    EXPECT_NEAR(reports[0].x, 0.6, 1e-12);
    EXPECT_NEAR(reports[0].y, 0.45, 1e-12);
}

TEST_F(QuadrantLayer, APointDraggedIsHiddenFromTheChartWithItsNamesakes) {
    Point at = QuadrantDragLayer::plotPosition({0.8, 0.2});
    QPointF from(at.x, at.y);
    layer.press(*layer.handleAt(from), from);
    layer.moveTo(from + QPointF(2, 0));
    // Two units of travel are not yet a drag, so nothing is active until the next move.
    EXPECT_FALSE(layer.activeLabel());
    layer.moveTo(from + QPointF(20, 0));
    EXPECT_EQ(layer.activeLabel(), "Point A");
    // Points are hidden by label, so this one entry takes out both points named Point A, at 0.25
    // and at 0.8.
    EXPECT_EQ(layer.hiddenIDs(), std::set<std::string>{"Point A"});
    layer.abandon();
    EXPECT_TRUE(layer.hiddenIDs().empty());
    EXPECT_TRUE(reports.empty()) << "a lost grab drops nothing";
}

TEST_F(QuadrantLayer, ARefusedDropLetsGoAtOnce) {
    // No answer is set, so no setLaid follows the report and the point must go back to the
    // document's value instead of staying at the drop.
    drag({0.25, 0.75}, 38, 19);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(layer.dropped().empty()) << "no new layout came of the report";
}

TEST_F(QuadrantLayer, AnAcceptedDropIsHeldUntilThePointsChange) {
    // The document takes the edit but lays out the same points (another line changed).
    answer = [this] { layer.setLaid(laid); };
    drag({0.25, 0.75}, 38, 19);
    ASSERT_EQ(layer.dropped().size(), 1u);
    // The drop took Point A from (0.25, 0.75) to (0.35, 0.7). Both points with that label are
    // shown there, while Point B keeps its place from the original layout.
    LaidOutDiagram shown = layer.withDropped(laid);
    EXPECT_NEAR(shown.quadrant->points[0].x, 0.35, 1e-12);
    EXPECT_NEAR(shown.quadrant->points[2].y, 0.7, 1e-12) << "its namesake is held at the same place";
    EXPECT_EQ(shown.quadrant->points[1], laid.quadrant->points[1]);

    // A second drag starts from the held place.
    answer = nullptr;
    // The layout still has this point at (0.25, 0.75), so finding a handle at (0.35, 0.7) proves
    // that hits are tested against the held place. Moving up by 38 units adds 0.1 to y.
    drag({0.35, 0.7}, 0, -38);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NEAR(reports[1].y, 0.8, 1e-12);

    answer = [this] { layer.setLaid(laid); };
    drag({0.5, 0.5}, 10, 0);
    // One entry and not two: the hold on Point A from the first drop is no longer there beside the
    // new one.
    EXPECT_EQ(layer.dropped().size(), 1u);
    // Point B is still at 0.5 here and not at the 0.526 it was dropped on. The hold ends because
    // the points differ from those before, and not because they match the drop.
    layer.setLaid(layOutGanttOrQuadrant("quadrantChart\n  Point A: [0.35, 0.7]\n  Point B: [0.5, 0.5]"));
    EXPECT_TRUE(layer.dropped().empty());
}

TEST_F(QuadrantLayer, WithoutACallbackThereAreNoHandles) {
    // Without a receiver a drop could have no effect, so the layer offers no handle even at a
    // point's exact centre.
    layer.onPointMoved = nullptr;
    Point at = QuadrantDragLayer::plotPosition({0.5, 0.5});
    EXPECT_FALSE(layer.handleAt({at.x, at.y}));
}

} // namespace
} // namespace tarlo
