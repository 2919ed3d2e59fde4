/*
 * Checks how tasks are laid out as bars on a time axis. Tests build a Diagram by hand or parse one
 * from source, pass it to DiagramLayout::layoutGantt with a configuration and a current date, and
 * compare bars, bands, ticks, excluded days and bounds. Expected coordinates follow from the
 * defaults: a title column 180 wide, 28 points a day, rows 42 high starting at y 28, and a margin
 * of 24 at the right and bottom. Long spans narrow the day, so their tests read the scale back
 * from the result. Passing a text measurer as well lets the title column widen and crowded tick
 * labels drop out.
 */
#include "engine/layout/kinds/GanttLayout.h"
#include "LayeredTestSupport.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/GanttParser.h"

#include <gtest/gtest.h>

using namespace tarlo;
using namespace std::chrono;

namespace {

// Start and end are day numbers counted from the chart's epoch. The id is copied, not moved,
// because the title is built from it in the same initializer.
GanttTask task(std::string id, int64_t start, int64_t end, std::string section = {},
               GanttTaskStatus status = GanttTaskStatus::normal) {
    return {id, "Task " + id, std::move(section), start, end, status, std::nullopt};
}

// Without an epoch the day numbers have no calendar date, so the axis reads "d0", "d1" and so on,
// and nothing that depends on dates can appear.
Diagram gantt(std::vector<GanttTask> tasks, std::optional<sys_days> epoch = std::nullopt) {
    Diagram d;
    d.kind = DiagramKind::gantt;
    d.tasks = std::move(tasks);
    if (epoch) d.ganttEpoch = Date::fromDay(*epoch);
    return d;
}

// Half a day (43200 seconds) past midnight, so a test also shows that the time of day is ignored
// when the today line is placed.
Date noon(sys_days day) {
    return Date{Date::fromDay(day).secondsSinceReferenceDate + 43200};
}

// The weekdays in these names matter: expected tick days and weekends below are counted from them.
// 2024 is a leap year, which puts 1 March 46 days after 15 January.
const sys_days kMonday = 2024y / January / 15;
const sys_days kFriday = 2024y / March / 1;
const sys_days kWednesday = 2024y / March / 6;

std::vector<double> tickXs(const LaidOutDiagram& out) {
    std::vector<double> xs;
    for (const auto& t : out.ticks) xs.push_back(t.x);
    return xs;
}

std::vector<std::string> tickLabels(const LaidOutDiagram& out) {
    std::vector<std::string> labels;
    for (const auto& t : out.ticks) labels.push_back(t.label);
    return labels;
}

// x of day n when the chart starts at day 0, with the default constants.
double xOf(int64_t n) {
    // Day 3 lies at 180 + 84 = 264. This holds only while a day keeps its full 28 points, so tests
    // with long spans work out their own scale.
    return 180 + 28.0 * static_cast<double>(n);
}

} // namespace

TEST(GanttLayout, BarsRowsAndBounds) {
    LaidOutDiagram out =
        DiagramLayout::layoutGantt(gantt({task("a", 0, 2), task("b", 3, 5),
                                          task("m", 0, 0, {}, GanttTaskStatus::milestone), task("z", 4, 4)}),
                                   LayoutConfig{}, Date{});
    ASSERT_EQ(out.bars.size(), 4u);
    // Days 3 to 5: x is 180 + 3 * 28 = 264 and the width is 2 * 28 less a gap of 2. The bar sits 4
    // below the top of the second row.
    EXPECT_EQ(out.bars[1].barFrame, (Rect{{264, 28 + 42 + 4}, {54, 24}}));
    // The title column of 180 less 6 on either side.
    EXPECT_EQ(out.bars[1].labelFrame, (Rect{{6, 28 + 42 + 4}, {168, 24}}));
    // A milestone is a square of 24 centred on its start, so at day 0 it begins 12 to the left of
    // 180.
    EXPECT_EQ(out.bars[2].barFrame, (Rect{{168, 28 + 84 + 4}, {24, 24}}));
    // A task of no length would come out at 0 - 2 points; it gets a minimum width of 6 instead.
    EXPECT_EQ(out.bars[3].barFrame.size.width, 6);
    EXPECT_EQ(out.bars[0].id, "a");
    EXPECT_EQ(out.bars[0].task, task("a", 0, 2));
    // Tasks without a section still get one band, unnamed and without the header height that a
    // named section adds.
    ASSERT_EQ(out.bands.size(), 1u);
    EXPECT_EQ(out.bands[0].label, "");
    EXPECT_EQ(out.bands[0].minY, 28);
    EXPECT_EQ(out.bands[0].maxY, 28 + 4 * 42);
    // The latest end is day 5, so the width is the column, five days and the right margin; the
    // height is the four rows between the top strip and the bottom margin.
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {180 + 28 * 5 + 24, 28 + 4 * 42 + 24}}));
    EXPECT_EQ(tickLabels(out), (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4", "d5"}));
    EXPECT_FALSE(out.todayX);
    EXPECT_TRUE(out.ganttExcluded.empty());
}

// A marker takes no row: its line crosses the rows at its start, its title sits under the chart
// beside the line, and a title that would run into another moves down a line.
TEST(GanttLayout, MarkersCrossTheRows) {
    LaidOutDiagram out =
        DiagramLayout::layoutGantt(gantt({task("a", 0, 4), task("v", 2, 2, {}, GanttTaskStatus::vert),
                                          task("b", 1, 3), task("w", 3, 3, {}, GanttTaskStatus::vert)}),
                                   LayoutConfig{}, Date{});
    // Markers come after the ordinary bars in the result, so the input order a, v, b, w becomes a,
    // b, v, w.
    ASSERT_EQ(out.bars.size(), 4u);
    EXPECT_EQ(out.bars[1].barFrame.origin.y, 28 + 42 + 4); // b is the second row
    const double rowsEnd = 28 + 2 * 42;
    EXPECT_EQ(out.bands.back().maxY, rowsEnd);
    const GanttBar& v = out.bars[2];
    const GanttBar& w = out.bars[3];
    EXPECT_EQ(v.id, "v");
    // The frame of a marker is centred on its day, so the middle is compared and not the left
    // edge.
    EXPECT_EQ(v.barFrame.origin.x + v.barFrame.size.width / 2, xOf(2));
    EXPECT_EQ(v.barFrame.origin.y, 28);
    EXPECT_GE(v.barFrame.origin.y + v.barFrame.size.height, rowsEnd);
    EXPECT_GE(v.labelFrame.origin.y, rowsEnd);
    EXPECT_GT(v.labelFrame.origin.x, xOf(2));
    // The two lines are only 28 points apart, less than the title of v needs, so the title of w
    // goes below it.
    EXPECT_GE(w.labelFrame.origin.y, v.labelFrame.origin.y + v.labelFrame.size.height); // moved down
    // The bounds must grow to hold the titles, which lie below the rows and may reach past the
    // last day.
    EXPECT_GE(out.bounds.size.height, w.labelFrame.origin.y + w.labelFrame.size.height);
    EXPECT_GE(out.bounds.size.width, w.labelFrame.origin.x + w.labelFrame.size.width);
}

TEST(GanttLayout, SectionsMakeBandsPerRun) {
    LaidOutDiagram out = DiagramLayout::layoutGantt(
        gantt({task("1", 0, 1, "A"), task("2", 0, 1, "A"), task("3", 0, 1, "B"), task("4", 0, 1, "A")}),
        LayoutConfig{}, Date{});
    // Bands follow runs of equal section names, not distinct names: A, A, B, A gives three bands,
    // and the later A is not merged with the first.
    ASSERT_EQ(out.bands.size(), 3u);
    EXPECT_EQ(out.bands[0].label, "A");
    EXPECT_EQ(out.bands[0].minY, 28);
    // A named section adds a header of 28 above its rows, so the first band ends at 28 + 28 + 84 =
    // 140.
    EXPECT_EQ(out.bands[0].maxY, 28 + 28 + 2 * 42);
    EXPECT_EQ(out.bands[2].label, "A");
    EXPECT_EQ(out.bars[0].barFrame.origin.y, 28 + 28 + 4);
    EXPECT_EQ(out.bars[2].barFrame.origin.y, out.bands[1].minY + 28 + 4);
}

TEST(GanttLayout, TickDays) {
    auto interval = [](int64_t count, GanttTickUnit unit) { return GanttTickInterval{count, unit}; };
    struct Case {
        const char* name;
        // Length in days of the single task that makes up the chart. With a span of 0 the axis
        // still covers one day, hence ticks at 0 and 1.
        int64_t span;
        std::optional<sys_days> epoch;
        // Left empty, the step follows from the span. A count below one acts as one, and an
        // interval that cannot be applied falls back to the automatic step.
        std::optional<GanttTickInterval> interval;
        // The weekday that weekly ticks fall on. With 2 and the epoch of Wednesday 6 March, the
        // first tick is day 5, Monday 11 March; in a span of 2 days no such day exists, so the
        // daily ticks return.
        std::optional<int64_t> anchor;
        // Expected ticks as days from the start. Monthly ticks from 15 January begin at day 17 (1
        // February) and then day 46 (1 March); the start itself gets none.
        std::vector<int64_t> days;
    } cases[] = {
        {"single day", 0, std::nullopt, std::nullopt, std::nullopt, {0, 1}},
        {"thirty days every three",
         30,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}},
        {"a hundred days every fourteen",
         100,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {0, 14, 28, 42, 56, 70, 84, 98}},
        {"every second day", 5, std::nullopt, interval(2, GanttTickUnit::day), std::nullopt, {0, 2, 4}},
        {"weekly on Mondays from a Wednesday", 14, kWednesday, interval(1, GanttTickUnit::week), 2, {5, 12}},
        {"week count below one is one week",
         14,
         std::nullopt,
         interval(0, GanttTickUnit::week),
         std::nullopt,
         {0, 7, 14}},
        {"anchor past the span falls back", 2, kWednesday, interval(1, GanttTickUnit::week), 2, {0, 1, 2}},
        {"months fall on the first", 60, kMonday, interval(1, GanttTickUnit::month), std::nullopt, {17, 46}},
        {"months need an epoch",
         4,
         std::nullopt,
         interval(1, GanttTickUnit::month),
         std::nullopt,
         {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Diagram d = gantt({task("a", 0, c.span)}, c.epoch);
        d.ganttOptions->tickInterval = c.interval;
        d.ganttOptions->weekdayAnchor = c.anchor;
        LaidOutDiagram out = DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{});
        // A long chart narrows its days; the width of a day is read off the chart's bounds.
        const double day =
            (out.bounds.size.width - 180 - 24) / static_cast<double>(std::max<int64_t>(1, c.span));
        // xOf cannot serve here: a hundred days at 28 points would take 2800, and the chart
        // narrows its days before that.
        std::vector<double> expected;
        for (int64_t n : c.days) expected.push_back(180 + day * static_cast<double>(n));
        EXPECT_EQ(tickXs(out), expected) << c.name;
    }
}

TEST(GanttLayout, TickLabelsUseThePattern) {
    Diagram d = gantt({task("a", 0, 60)}, kMonday);
    d.ganttOptions->tickInterval = GanttTickInterval{1, GanttTickUnit::month};
    EXPECT_EQ(tickLabels(DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{})),
              (std::vector<std::string>{"Feb 1", "Mar 1"}));
    // Only the labels change with the pattern; the ticks stay on the same two days.
    d.ganttOptions->axisFormat = "yyyy-MM-dd";
    EXPECT_EQ(tickLabels(DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{})),
              (std::vector<std::string>{"2024-02-01", "2024-03-01"}));
}

TEST(GanttLayout, TodayMarker) {
    struct Case {
        const char* name;
        Date today;
        bool hide;
        // Empty means that no line is drawn. The end day itself still counts as inside, so day 10
        // has a line and day 11 has none, and noon on day 2 gives the x of the start of that day.
        std::optional<double> x;
    } cases[] = {
        {"inside", noon(kMonday + days{2}), false, xOf(2)},
        {"on the end day", noon(kMonday + days{10}), false, xOf(10)},
        {"after the end", noon(kMonday + days{11}), false, std::nullopt},
        {"before the start", noon(kMonday - days{2}), false, std::nullopt},
        {"hidden", noon(kMonday + days{2}), true, std::nullopt},
    };
    for (const auto& c : cases) {
        Diagram d = gantt({task("a", 0, 10)}, kMonday);
        d.ganttOptions->hideTodayMarker = c.hide;
        EXPECT_EQ(DiagramLayout::layoutGantt(d, LayoutConfig{}, c.today).todayX, c.x) << c.name;
    }
    // A written style goes with the line.
    Diagram styled = gantt({task("a", 0, 10)}, kMonday);
    styled.ganttOptions->todayStyle = GanttTodayStyle{{.stroke = "green"}, 0.5};
    EXPECT_EQ(DiagramLayout::layoutGantt(styled, LayoutConfig{}, noon(kMonday)).todayStyle,
              styled.ganttOptions->todayStyle);
    // Without an epoch there is no date to compare with.
    EXPECT_FALSE(DiagramLayout::layoutGantt(gantt({task("a", 0, 10)}), LayoutConfig{}, noon(kMonday)).todayX);
}

TEST(GanttLayout, ExcludedDays) {
    // Friday to the next Wednesday: Saturday and Sunday are days 1 and 2.
    Diagram d = gantt({task("a", 0, 5)}, kFriday);
    d.ganttOptions->excludes.excludeWeekends = true;
    LaidOutDiagram out = DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{});
    // Neighbouring excluded days merge into one rectangle: from day 1, two days wide (56), over
    // the single row of 42.
    EXPECT_EQ(out.ganttExcluded, (std::vector<Rect>{{{xOf(1), 28}, {56, 42}}}));

    // Days 3 and 4 directly follow the weekend, so all four make one run of 4 * 28 = 112 points.
    d.ganttOptions->excludes.excludeDayOffsets = {3, 4};
    out = DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{});
    EXPECT_EQ(out.ganttExcluded,
              (std::vector<Rect>{{{xOf(1), 28}, {112, 42}}})); // a run open at the end closes

    // The excluded offsets are still set at this point, yet without an epoch no day is shaded, not
    // even those given by number.
    d.ganttEpoch.reset();
    EXPECT_TRUE(DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{}).ganttExcluded.empty());
}

// A long plan stays about a page wide, whatever its span: its days narrow and bars keep their
// proportions. Short plans keep the set width of a day.
TEST(GanttLayout, LongSchedulesNarrowTheirDays) {
    struct Case {
        const char* name;
        int64_t days;
    } cases[] = {
        {"two weeks", 14}, {"a quarter", 90}, {"a year", 365}, {"a decade", 3650}, {"seventy years", 25567}};
    for (const Case& c : cases) {
        // The division drops the remainder: 365 days split at day 182. The expected x of the
        // second bar below must use the same division.
        Diagram d = gantt({task("a", 0, c.days / 2), task("b", c.days / 2, c.days)}, kMonday);
        LaidOutDiagram out = DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{});
        // The bounds without the title column and the right margin leave the width given to the
        // days.
        const double schedule = out.bounds.size.width - 180 - 24;
        const double day = schedule / static_cast<double>(c.days);
        EXPECT_LE(day, 28) << c.name;
        EXPECT_GT(day, 0) << c.name;
        EXPECT_LE(schedule, 1400) << c.name;
        // Up to 50 days fit into 1400 points at full width. Two weeks take 392 and keep 28 a day,
        // while a quarter would take 2520 and is narrowed.
        if (c.days * 28 <= 1400) {
            EXPECT_EQ(day, 28) << c.name;
        }
        // Compared with a tolerance because the day width was recovered by division.
        EXPECT_DOUBLE_EQ(out.bars[0].barFrame.origin.x, 180) << c.name;
        EXPECT_DOUBLE_EQ(out.bars[1].barFrame.origin.x, 180 + day * static_cast<double>(c.days / 2))
            << c.name;
    }
}

TEST(GanttLayout, OddInputStaysFiniteAndBounded) {
    // A chart without tasks has no span to scale, and gets a fixed size instead.
    EXPECT_EQ(DiagramLayout::layoutGantt(gantt({}), LayoutConfig{}, Date{}).bounds,
              (Rect{{0, 0}, {240, 80}}));
    const int64_t big = std::numeric_limits<int64_t>::max();
    // The first task is about twice as long as int64_t can hold, so a plain end minus start would
    // overflow. The second ends before it starts.
    Diagram d = gantt({task("a", -big, big), task("b", 5, -5)}, kMonday);
    d.ganttOptions->excludes.excludeWeekends = true;
    // Stepping by this many months would overflow a plain date calculation too; the layout must
    // still return some ticks, and a bounded number of them.
    d.ganttOptions->tickInterval = GanttTickInterval{big, GanttTickUnit::month};
    LaidOutDiagram out = DiagramLayout::layoutGantt(d, LayoutConfig{}, noon(kMonday));
    EXPECT_TRUE(std::isfinite(out.bounds.size.width));
    EXPECT_FALSE(out.ticks.empty());
    EXPECT_LE(out.ticks.size(), 100000u);
    for (const auto& bar : out.bars) EXPECT_TRUE(std::isfinite(bar.barFrame.size.width));
}

TEST(GanttLayout, TitleColumnFitsTheTitles) {
    // Passing a measurer is what makes the layout look at the widths of titles and labels; the
    // calls without one keep the set column.
    const HeuristicTextMeasurer measurer;
    // Short titles keep the set column, and then the measured chart is the plain one.
    Diagram d = gantt({task("a", 0, 2, "Build"), task("b", 2, 5, "Build")});
    EXPECT_EQ(DiagramLayout::layoutGantt(d, {.config = LayoutConfig{}, .measurer = measurer}, Date{}),
              DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{}));

    struct Case {
        const char* name;
        std::string title, section;
    };
    const Case cases[] = {
        {"long task title", "Payment provider adapters (Stripe, Adyen, SEPA direct debit)", "QA"},
        {"long section title", "Ship", "Implementation of the new ledger service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.tasks[0].title = c.title;
        // Both tasks get the section so that they stay in one band. The diagram is reused between
        // cases, so title and section are both set each time and nothing is left from the case
        // before.
        d.tasks[0].section = d.tasks[1].section = c.section;
        LaidOutDiagram out =
            DiagramLayout::layoutGantt(d, {.config = LayoutConfig{}, .measurer = measurer}, Date{});
        // The label frame is 12 narrower than the column, and the room for a section title is 14
        // narrower. That is why the section check takes 2 off the label width.
        const Rect label = out.bars[0].labelFrame;
        EXPECT_GE(label.size.width, measurer.size(c.title, MeasuredFont::edgeLabelPlain).width - 12);
        // The section title is drawn from x 7 to 7 short of the column's edge.
        EXPECT_GE(label.size.width - 2, measurer.size(c.section, MeasuredFont::edgeLabel).width - 12);
        // The bars must move along with the widened column, or long titles would run under them.
        // By default this is 168 + 12 = 180.
        EXPECT_EQ(out.bars[0].barFrame.origin.x, label.size.width + 12); // day 0 at the column's edge
        // The column is shared, so the short title of the second task gets the same width.
        EXPECT_EQ(out.bars[1].labelFrame.size, label.size);
    }

    // A very long title may widen the column to twice its set width at most: 360, less 12 for the
    // label frame, is 348.
    d.tasks[0].title = std::string(500, 'w');
    EXPECT_EQ(DiagramLayout::layoutGantt(d, {.config = LayoutConfig{}, .measurer = measurer}, Date{})
                  .bars[0]
                  .labelFrame.size.width,
              2 * 180 - 12);
}

TEST(GanttLayout, DateLabelsKeepApart) {
    const HeuristicTextMeasurer measurer;
    Diagram d = gantt({task("a", 0, 4), task("b", 4, 7)}, kFriday);
    LaidOutDiagram plain = DiagramLayout::layoutGantt(d, LayoutConfig{}, Date{});
    LaidOutDiagram out =
        DiagramLayout::layoutGantt(d, {.config = LayoutConfig{}, .measurer = measurer}, Date{});
    // With fewer than two ticks the loop below would check nothing.
    ASSERT_GE(out.ticks.size(), 2u);
    // Without a measurer every day has its tick; with one, those whose labels would collide are
    // dropped, and the first one stays.
    EXPECT_LT(out.ticks.size(), plain.ticks.size());
    EXPECT_EQ(out.ticks.front(), plain.ticks.front());
    for (size_t i = 1; i < out.ticks.size(); ++i) {
        // Labels are centred on their ticks, so each neighbour takes up half its width in between.
        // Labels 40 and 44 wide need ticks at least 42 + 4 = 46 apart.
        const double half = (measurer.size(out.ticks[i - 1].label, MeasuredFont::fragmentLabel).width +
                             measurer.size(out.ticks[i].label, MeasuredFont::fragmentLabel).width) /
                            2;
        EXPECT_GE(out.ticks[i].x - out.ticks[i - 1].x, half + 4) << out.ticks[i].label;
        // Every kept tick is one of the plain chart's, its label unchanged.
        EXPECT_NE(std::find(plain.ticks.begin(), plain.ticks.end(), out.ticks[i]), plain.ticks.end());
    }
}

// A long chart's ticks fall on months or years and say which; the chart is no wider than one of
// a few hundred days.
TEST(GanttLayout, LongSpansTickInMonthsOrYears) {
    const HeuristicTextMeasurer measurer;
    const LayoutContext context{.config = LayoutConfig{}, .measurer = measurer};
    const sys_days from = 1950y / January / 1;
    auto chart = [&](int64_t days) {
        return DiagramLayout::layoutGantt(gantt({task("a", 0, days / 2), task("b", days / 2, days)}, from),
                                          context, Date{});
    };
    // At 28 points a day 350 days would take 9800, so this chart is already narrowed and its width
    // can serve as the upper limit for the longer ones.
    const double pageWide = chart(350).bounds.size.width;
    struct Case {
        const char* name;
        // 1 January 2020 is 25567 days after 1 January 1950, so the last case just includes it.
        // Ticks every five years then give 15 labels, within the 16 allowed below.
        int64_t days;
        std::vector<std::string> first; // the first labels
    } cases[] = {
        {"two years", 731, {"Jan 1950", "Apr 1950", "Jul 1950"}},
        {"a decade", 3652, {"1950", "1951", "1952"}},
        {"two eras, 1950 to 2020", 25568, {"1950", "1955", "1960"}},
    };
    for (const Case& c : cases) {
        LaidOutDiagram out = chart(c.days);
        EXPECT_LE(out.bounds.size.width, pageWide) << c.name;
        std::vector<std::string> labels = tickLabels(out);
        // Stops the case here if there are too few labels, since the range copied below would run
        // past the end.
        ASSERT_GE(labels.size(), c.first.size()) << c.name;
        EXPECT_EQ(
            std::vector<std::string>(labels.begin(), labels.begin() + static_cast<long>(c.first.size())),
            c.first)
            << c.name;
        EXPECT_LE(labels.size(), 16u) << c.name;
        for (size_t i = 1; i < out.ticks.size(); ++i) EXPECT_GT(out.ticks[i].x, out.ticks[i - 1].x) << c.name;
    }
    EXPECT_EQ(tickLabels(chart(25568)).back(), "2020");
}

// Times of day and plain numbers lie where they say, with ticks in hours or round numbers.
TEST(GanttLayout, TimesAndNumbersLieWhereTheySay) {
    // Goes through the parser, unlike the hand-built diagrams above, because the date format in
    // the source decides what the task positions mean.
    auto laidOut = [](const char* source) {
        return DiagramLayout::layoutGantt(GanttParser::parse(tarlo::testing::sourceLines(source)),
                                          LayoutConfig{}, Date{});
    };
    // A milestone's frame is centred on its time, so its middle and not its left edge marks the
    // position.
    auto centre = [](const GanttBar& bar) { return bar.barFrame.origin.x + bar.barFrame.size.width / 2; };

    LaidOutDiagram times = laidOut("gantt\ndateFormat HH:mm\nKickoff: milestone, 09:00, 0d\n"
                                   "Demo: milestone, 10:30, 0d\nBuild: 09:15, 10:15");
    ASSERT_EQ(times.bars.size(), 3u);
    // The milestones are at 09:00 and 10:30, so the distance between them is an hour and a half;
    // this gives the scale for the checks that follow.
    const double hour = (centre(times.bars[1]) - centre(times.bars[0])) / 1.5;
    EXPECT_GT(centre(times.bars[1]) - centre(times.bars[0]), times.bars[0].barFrame.size.width) << "apart";
    EXPECT_DOUBLE_EQ(centre(times.bars[0]), 180);
    // The build starts at 09:15, a quarter of an hour after the axis begins.
    EXPECT_DOUBLE_EQ(times.bars[2].barFrame.origin.x, 180 + hour / 4);
    // One hour long, less the same gap of 2 that bars measured in days have.
    EXPECT_DOUBLE_EQ(times.bars[2].barFrame.size.width, hour - 2);
    EXPECT_EQ(tickLabels(times), (std::vector<std::string>{"09:00", "09:30", "10:00", "10:30"}));
    for (const GanttTick& tick : times.ticks) {
        // Turns a label back into minutes of the day: "09:30" gives 570, which is 30 past the 540
        // of 09:00 and so half an hour along the axis.
        const int minutes = std::stoi(tick.label.substr(0, 2)) * 60 + std::stoi(tick.label.substr(3));
        EXPECT_DOUBLE_EQ(tick.x, 180 + hour * (minutes - 540) / 60.0) << tick.label;
    }
    EXPECT_LE(times.bounds.size.width, 180 + 1400 + 24);

    LaidOutDiagram numbers = laidOut("gantt\ndateFormat X\nParse: 100, 110\nLayout: 110, 125");
    ASSERT_EQ(numbers.bars.size(), 2u);
    // The distance from 100 to 110, so one unit covers ten numbers and unit / 10 is the width of a
    // single one.
    const double unit = numbers.bars[1].barFrame.origin.x - numbers.bars[0].barFrame.origin.x;
    EXPECT_GT(unit, 0);
    EXPECT_DOUBLE_EQ(unit / 10, (numbers.bounds.size.width - 180 - 24) / 25) << "one scale from 100 to 125";
    EXPECT_DOUBLE_EQ(numbers.bars[0].barFrame.origin.x, 180);
    // From 110 to 125 are 15 numbers, one and a half units, less the gap of 2.
    EXPECT_DOUBLE_EQ(numbers.bars[1].barFrame.size.width, 1.5 * unit - 2);
    ASSERT_FALSE(numbers.ticks.empty());
    for (const GanttTick& tick : numbers.ticks) {
        // Reading the label back as a number ties each tick to its place: 110 must lie exactly ten
        // numbers after the start.
        const double value = std::stod(tick.label);
        EXPECT_GE(value, 100);
        EXPECT_LE(value, 125);
        EXPECT_DOUBLE_EQ(tick.x, 180 + unit / 10 * (value - 100)) << tick.label;
    }
    EXPECT_FALSE(numbers.todayX) << "numbers name no date";
}

// Dates before the calendar reform are counted as the chart counts them, on the proleptic
// Gregorian calendar: the axis names the day a bar starts on.
TEST(GanttLayout, DatesBeforeTheReformLabelTheDayTheBarStarts) {
    // All three fall before 15 October 1582. A calendar that switches to Julian dates there would
    // name other days: the first would read 1453-03-28.
    for (const char* date : {"1453-04-06", "0800-12-25", "1582-10-04"}) {
        SCOPED_TRACE(date);
        // The axis pattern writes dates in the same form as the source, so the label can be
        // compared with the input text directly.
        const std::string source =
            std::string("gantt\ndateFormat YYYY-MM-DD\naxisFormat %Y-%m-%d\nSiege : a1, ") + date + ", 20d";
        const LaidOutDiagram laid = DiagramLayout::layoutGantt(
            GanttParser::parse(tarlo::testing::sourceLines(source.c_str())), LayoutConfig{}, Date{});
        ASSERT_EQ(laid.bars.size(), 1u);
        ASSERT_FALSE(laid.ticks.empty());
        // Label and position are checked together: the first tick must name the start date and
        // stand at the left edge of the bar.
        EXPECT_EQ(laid.ticks.front().label, date);
        EXPECT_DOUBLE_EQ(laid.ticks.front().x, laid.bars[0].barFrame.origin.x);
    }
}
