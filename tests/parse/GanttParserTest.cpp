// Gantt parser: task grammar, scheduling, options and the fixed-pattern date reader.
#include <gtest/gtest.h>

#include "Lines.h"
#include "engine/parse/GanttParser.h"

using namespace tarlo;
using namespace std::chrono;

namespace {

// Builds the expected epoch from a civil date. The value passes through sys_days, so no time zone
// takes part and the result names the same day on any machine.
Date utc(int y, unsigned m, unsigned d) {
    return Date::fromDay(sys_days(year(y) / month(m) / day(d)));
}

// Half-open range of day offsets from the chart's epoch: the end is the first day after the task.
// A 3d task at the start is {0, 3}, and equal ends mean no length. The defaulted equality lets
// whole vectors of spans be compared.
struct Span {
    int64_t start, end;
    friend bool operator==(const Span&, const Span&) = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Span.
// Without it a failed comparison would print raw bytes instead of the days.
void PrintTo(const Span& s, std::ostream* os) {
    *os << "[" << s.start << ", " << s.end << ")";
}

// Keeps the order of d.tasks and drops everything but the days. Comparing the whole result also
// catches a missing or an extra task.
std::vector<Span> spans(const Diagram& d) {
    std::vector<Span> out;
    for (const auto& t : d.tasks) out.push_back({t.startDay, t.endDay});
    return out;
}

} // namespace

// Compares whole tasks, so a change in any compared field shows up here. A's date becomes day 0,
// and B starts where A ends. B has no id and is the second task, so it is named task1 after its
// zero-based position.
TEST(GanttParser, SchedulesAfterADependency) {
    Diagram d = GanttParser::parse(lines("gantt\n  A: a1, 2024-01-10, 3d\n  B: after a1, 2d"));
    EXPECT_EQ(d.kind, DiagramKind::gantt);
    EXPECT_EQ(d.ganttEpoch, utc(2024, 1, 10));
    const std::vector<GanttTask> expected = {
        {"a1", "A", "", 0, 3, GanttTaskStatus::normal, std::nullopt},
        {"task1", "B", "", 3, 5, GanttTaskStatus::normal, "a1"},
    };
    EXPECT_EQ(d.tasks, expected);
}

TEST(GanttParser, Scheduling) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<Span> spans;
    };
    // Day 0 is the earliest date read in the chart. A length in days is capped at day 1000000, but
    // a written date may lie beyond: B then starts at 2547932 and ends there too, since the cap
    // may not pull an end before its start. Tasks in a cycle start at 0, and so do tasks waiting
    // on one: behind the self-referring A, both B, which merely follows it, and M, which names it,
    // start at 0 and not at 4.
    const Case cases[] = {
        {"durations follow each other", "gantt\nTask: 3d\nNext: 2d", {{0, 3}, {3, 5}}},
        {"no end lasts a day", "gantt\nA: 3d\nB: b", {{0, 3}, {3, 4}}},
        {"milestone has no length", "gantt\nA: 3d\nM: milestone", {{0, 3}, {3, 3}}},
        {"first known id counts", "gantt\nY: y, 2024-01-01, 4d\nZ: after x y, 1d", {{0, 4}, {4, 5}}},
        {"unknown ids start at 0", "gantt\nA: 2024-01-05, 1d\nB: after nope, 2d", {{0, 1}, {0, 2}}},
        {"waits for a later task", "gantt\nA: after b, 1d\nB: b, 2024-01-01, 5d", {{5, 6}, {0, 5}}},
        {"latest of several ends", "gantt\nA: a, 2d\nB: b, 7d\nC: after a b, 1d", {{0, 2}, {2, 9}, {9, 10}}},
        {"cycle breaks to own ends", "gantt\nA: a, after b, 3d\nB: b, after a, 2d", {{0, 3}, {0, 2}}},
        {"self reference", "gantt\nA: a, after a, 4d", {{0, 4}}},
        {"waiting on a cycle",
         "gantt\nA: a, after a, 4d\nB: 2d\nM: milestone, m, after a",
         {{0, 4}, {0, 2}, {0, 0}}},
        {"end date before start", "gantt\nA: a, 2024-01-10, 2d\nB: after a, 2024-01-11", {{0, 2}, {2, 2}}},
        {"end date", "gantt\nA: a, 2024-01-01, 2024-01-08", {{0, 7}}},
        {"huge duration is capped", "gantt\nA: 9999999d\nB: 5d", {{0, 1000000}, {1000000, 1000000}}},
        {"week durations", "gantt\nA: 2w\nB: 99999999999999w", {{0, 14}, {14, 1000000}}},
        {"later duplicate id wins", "gantt\nA: x, 1d\nB: x, 5d\nC: after x, 1d", {{0, 1}, {1, 6}, {6, 7}}},
        // Ends stay capped even after a start beyond the cap, and never fall before the start.
        {"until the first named start",
         "gantt\nA: a, 3d\nB: b, 2024-01-01, until d c\nC: c, after a, 2d\nD: d, after c, 1d",
         {{0, 3}, {0, 3}, {3, 5}, {5, 6}}},
        {"until a later task", "gantt\nA: 2024-01-01, until r\nR: r, 2024-01-09, 1d", {{0, 8}, {8, 9}}},
        {"until an unknown task lasts a day", "gantt\nA: 2d\nB: after x, until nope", {{0, 2}, {0, 1}}},
        {"start past the cap", "gantt\nA: 2024-01-01, 9000-01-01\nB: 3d", {{0, 2547932}, {2547932, 2547932}}},
        // Jan 31 and one month is the last of February (a leap year); a year from Feb 29 is Feb 28.
        {"months and years follow the calendar", "gantt\nA: 2024-01-31, 1M\nB: 1y", {{0, 29}, {29, 394}}},
        {"a marker stands at its start",
         "gantt\nA: 2024-01-01, 2d\nV: vert, v1, 2024-01-02",
         {{0, 2}, {1, 1}}},
        // 2024-01-04 is a Thursday: three working days end on Monday night, the next task
        // starts on Tuesday; an end date is kept as written.
        {"excluded days lengthen a task",
         "gantt\nexcludes weekends\nA: 2024-01-04, 3d\nB: 2d\nC: 2024-01-04, 2024-01-08",
         {{0, 5}, {5, 7}, {0, 4}}},
        {"excluded dates and included days",
         "gantt\nexcludes saturday, sunday, 2024-01-05\nincludes sunday\nA: 2024-01-04, 3d",
         {{0, 5}}},
    };
    // The case name is streamed so that a failure can be traced to its row, and EXPECT lets the
    // remaining rows run.
    for (const Case& c : cases) EXPECT_EQ(spans(GanttParser::parse(lines(c.body))), c.spans) << c.name;
}

// A click line finds its task by id, so both tasks are given one. The click and todayMarker lines
// contain colons, as task lines do, and must still not be read as tasks.
TEST(GanttParser, LinksMarkersAndTodayStyle) {
    Diagram d = GanttParser::parse(
        lines("gantt\n  A: a1, 2024-01-01, 2d\n  Deadline: vert, v1, 2024-01-02\n  click a1 href "
              "\"https://example.com/a\"\n"
              "  click v1 href ftp://example.com\n  todayMarker stroke-width:5px,stroke:#0f0,opacity:0.5"));
    // Stops the test here if the count is wrong, because the lines below index into the vector.
    ASSERT_EQ(d.tasks.size(), 2u);
    EXPECT_EQ(d.tasks[0].link, "https://example.com/a");
    EXPECT_EQ(d.tasks[1].status, GanttTaskStatus::vert);
    // The ftp address is refused and the link stays empty, while the task itself is kept.
    EXPECT_FALSE(d.tasks[1].link);
    // The px unit is dropped from the width, and opacity is held beside the stroke settings, not
    // among them.
    const GanttTodayStyle style{{.stroke = "#0f0", .strokeWidth = 5}, 0.5};
    EXPECT_EQ(d.ganttOptions->todayStyle, style);
}

// One chart with the pieces of a task line in their usual order: status words, id, start, end.
// Lines with an empty title or without a colon make no task, which leaves four.
TEST(GanttParser, TaskGrammar) {
    Diagram d = GanttParser::parse(lines("gantt\n  title Plan\n  section Design\n"
                                         "  Spec: crit, done, des3, after des2, 5d\n"
                                         "  Draw: des4, after des3, 2014-01-20\n  Review: t1, oops, 5d\n"
                                         "  Ship: milestone, crit, m1, 2014-01-25, 0d\n  accTitle: Plan\n"
                                         "  : no title\n  no colon here"));
    EXPECT_EQ(d.title, "Plan");
    ASSERT_EQ(d.tasks.size(), 4u); // the accTitle line describes the chart; it is no task
    // A task has one status, so with "crit, done" the status is done and crit moves to the
    // separate critical flag.
    EXPECT_EQ(d.tasks[0].status, GanttTaskStatus::done);
    EXPECT_EQ(d.tasks[0].critical, true);
    EXPECT_EQ(d.tasks[0].id, "des3");
    // des2 names no task in the chart. The name is still kept as written, while scheduling falls
    // back to day 0.
    EXPECT_EQ(d.tasks[0].dependsOn, "des2");
    EXPECT_EQ(d.tasks[0].section, "Design");
    EXPECT_EQ(d.tasks[1].id, "des4");
    // Two free words stand before the duration, "t1" and "oops"; the later one becomes the id.
    EXPECT_EQ(d.tasks[2].id, "oops");
    EXPECT_EQ(d.tasks[3].status, GanttTaskStatus::milestone);
    // Draw ends on the 20th, the earliest date, but cannot end before it starts (after Spec).
    EXPECT_EQ(d.ganttEpoch, utc(2014, 1, 20));
    // Spec runs from 0 to 5. Draw's end date is day 0 and is raised to its start, 5. Review has no
    // start and follows Draw, from 5 to 10. Ship's date, the 25th, is day 5, and its 0d adds
    // nothing.
    EXPECT_EQ(spans(d), (std::vector<Span>{{0, 5}, {5, 5}, {5, 10}, {5, 5}}));
}

// Titles are drawn on one line; a line break written in them must not show as markup.
TEST(GanttParser, LineBreaksInTitlesReadAsSpaces) {
    // The tag is matched in any of the three spellings used here, upper case included. Spaces
    // around it merge with the one that replaces it, so "Prep <br> net" gives "Prep net". Other
    // markup such as <b> and a bare ampersand stay as written.
    struct Case {
        const char* name;
        const char* body;
        const char* section;
        const char* title;
    } cases[] = {
        {"section break", "gantt\nsection Prep<br/>(network)\nA: 1d", "Prep (network)", "A"},
        {"spaced break", "gantt\nsection Prep <br> net\nA: 1d", "Prep net", "A"},
        {"task break", "gantt\nsection S\nLoad test<BR />at 3x peak: 2d", "S", "Load test at 3x peak"},
        {"plain titles kept", "gantt\nsection A <b>bold</b>\nX & Y: 1d", "A <b>bold</b>", "X & Y"},
    };
    for (const Case& c : cases) {
        Diagram d = GanttParser::parse(lines(c.body));
        ASSERT_EQ(d.tasks.size(), 1u) << c.name;
        EXPECT_EQ(d.tasks[0].section, c.section) << c.name;
        EXPECT_EQ(d.tasks[0].title, c.title) << c.name;
    }
}

TEST(GanttParser, StatusWordsCombine) {
    struct Case {
        const char* details;
        GanttTaskStatus status;
        // Empty and true are distinct results. The flag is set when crit stands beside another
        // status word, in either order; crit alone, even written twice, is the status itself and
        // leaves the flag empty.
        std::optional<bool> critical;
    };
    const Case cases[] = {
        {"3d", GanttTaskStatus::normal, {}},
        {"crit, 3d", GanttTaskStatus::crit, {}},
        {"crit, active, 3d", GanttTaskStatus::active, true},
        {"active, crit, 3d", GanttTaskStatus::active, true},
        {"done, CRIT, 3d", GanttTaskStatus::done, true},
        {"crit, milestone, 2024-01-01, 0d", GanttTaskStatus::milestone, true},
        {"done, active, 3d", GanttTaskStatus::active, {}},
        {"crit, crit, 3d", GanttTaskStatus::crit, {}},
    };
    for (const Case& c : cases) {
        // The std::string is needed because two C strings cannot be joined with a plus sign.
        Diagram d = GanttParser::parse(lines(std::string("gantt\nTask: ") + c.details));
        ASSERT_EQ(d.tasks.size(), 1u) << c.details;
        EXPECT_EQ(d.tasks[0].status, c.status) << c.details;
        EXPECT_EQ(d.tasks[0].critical, c.critical) << c.details;
    }
}

TEST(GanttParser, TokenRolesForEditors) {
    // Reads year-month-day dates by default. parseStart needs a reader because only the active
    // pattern tells whether a token is a date or an id.
    GanttDateFormatter iso;
    struct Case {
        const char* details;
        // Indexes into the token list, in this order: the first token after the status words, the
        // id, the start and the end. An empty entry means the role is not filled. For "crit, done,
        // des3, after des2, 5d" the two status words take 0 and 1, so des3 is both first and id at
        // 2, the start is 3 and the end 4.
        GanttParser::TokenRoles roles;
    };
    const Case cases[] = {
        {"crit, done, des3, after des2, 5d", {2, 2, 3, 4}},
        {"des4, after des3, 2014-01-20", {0, 0, 1, 2}},
        {"3d", {0, {}, {}, 0}},
        {"t1, oops, 5d", {0, 1, {}, 2}},
        {"2024-01-01", {0, {}, 0, {}}},
        {"milestone", {1, {}, {}, {}}},
        {" , ,", {0, {}, {}, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GanttParser::parseStart(GanttParser::tokens(c.details), iso), c.roles) << c.details;
    // Empty pieces are dropped and blanks, tabs included, are trimmed before counting, so the role
    // indexes refer to this shortened list and not to the commas in the source.
    EXPECT_EQ(GanttParser::tokens(" a ,, b\t,c "), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(GanttParser, Durations) {
    struct Case {
        const char* text;
        // Empty means the text is not a length in whole days or weeks. That is different from 0,
        // which "0d" gives.
        std::optional<int64_t> days;
    };
    // Weeks are multiplied before the cap applies: 142857w is 999999 days and passes, 142858w
    // would be 1000006 and becomes 1000000. A digit run too long for 64 bits is refused, not
    // capped. Signs, inner spaces and digits outside ASCII are refused as well. Hours and decimal
    // days give nothing here, although parse() does accept them as exact times.
    const Case cases[] = {
        {"3d", 3},    {" 2W ", 14},        {"0d", 0},           {"9999999d", 1000000},
        {"1.5d", {}}, {"-1d", {}},         {"+1d", {}},         {"d", {}},
        {"5h", {}},   {"2 weeks", {}},     {"5 d", {}},         {"99999999999999999999d", {}},
        {"١d", {}},   {"142857w", 999999}, {"142858w", 1000000}};
    for (const Case& c : cases) EXPECT_EQ(GanttParser::parseDuration(c.text), c.days) << c.text;
}

TEST(GanttParser, DateFormatLinesTakeEffectFromThereOn) {
    // A is read with the default pattern, B with the new one as 5 January, which is day 3. C's
    // text no longer fits the pattern in force, so it is not a date: C follows B at day 4 instead
    // of starting at day 7.
    auto body =
        lines("gantt\nA: a, 2024-01-02, 1d\ndateFormat DD/MM/YYYY\nB: b, 05/01/2024, 1d\nC: 2024-01-09, 1d");
    Diagram d = GanttParser::parse(body);
    EXPECT_EQ(d.ganttEpoch, utc(2024, 1, 2));
    EXPECT_EQ(spans(d), (std::vector<Span>{{0, 1}, {3, 4}, {4, 5}}));
    // The editors' reader carries the first pattern of the body.
    GanttDateFormatter reader = GanttParser::dateFormatter(body);
    // The chart's DD/MM/YYYY is translated to the formatter's own letters, so the two spellings
    // differ.
    EXPECT_EQ(reader.pattern(), "dd/MM/yyyy");
    // A dateFormat inside a %% comment does not count, and the default pattern remains.
    EXPECT_EQ(GanttParser::dateFormatter({"gantt", "%% dateFormat x"}).pattern(), "yyyy-MM-dd");
}

// The excludes lines add up instead of replacing one another, the keyword may be capitalised, and
// the unknown word "someday" is passed over without losing the entries beside it.
TEST(GanttParser, Options) {
    Diagram d = GanttParser::parse(lines(
        "gantt\n  excludes weekends, monday, 2024-01-15, someday\n  excludes weekend\n  Excludes friday\n"
        "  tickInterval 2w\n  weekday Monday\n  axisFormat %d %b\n  todayMarker off\n  todayMarker on\n"
        "  includes 2024-01-20\n  A: 2024-01-10, 1d"));
    const GanttOptions& o = *d.ganttOptions;
    // The included 20 January is a Saturday, but it is day 10 and the only task ends at day 1.
    // Lying outside the span, it leaves the weekend flag as it is.
    EXPECT_TRUE(o.excludes.excludeWeekends);
    // Weekdays count from Sunday as 1, so Monday is 2 and Friday 6. The weekday anchor below uses
    // the same numbers.
    EXPECT_EQ(o.excludes.excludeWeekdays, (std::set<int64_t>{2, 6}));
    // Excluded dates are stored relative to the epoch: 15 January is five days after the 10th.
    EXPECT_EQ(o.excludes.excludeDayOffsets, (std::set<int64_t>{5}));
    EXPECT_EQ(o.tickInterval, (GanttTickInterval{2, GanttTickUnit::week}));
    EXPECT_EQ(o.weekdayAnchor, 2);
    EXPECT_EQ(o.axisFormat, "dd MMM");
    // A later "todayMarker on" does not bring the marker back once it was turned off.
    EXPECT_TRUE(o.hideTodayMarker);
    ASSERT_EQ(d.tasks.size(), 1u);

    // A bare header still gets an options object with its default values, but no epoch, since
    // there is nothing to count days from.
    Diagram plain = GanttParser::parse({"gantt"});
    EXPECT_TRUE(plain.tasks.empty());
    EXPECT_FALSE(plain.ganttEpoch);
    EXPECT_EQ(plain.ganttOptions, GanttOptions{});
    // The keyword must match as a whole word. "weekdays" sets no anchor, and the line makes no
    // task in spite of its colon.
    Diagram weekdays = GanttParser::parse({"gantt", "weekdays off: 3d"});
    EXPECT_FALSE(weekdays.ganttOptions->weekdayAnchor);
    EXPECT_TRUE(weekdays.tasks.empty());
}

TEST(GanttParser, TickIntervalsAndAxisFormats) {
    struct Tick {
        const char* value;
        std::optional<GanttTickInterval> interval;
    };
    // The unit decides whether there is an interval at all; plurals and hours give none. A count
    // that is missing, zero, negative or split off by a space falls back to 1, so "3 week" means
    // one week.
    const Tick ticks[] = {{"1week", GanttTickInterval{1, GanttTickUnit::week}},
                          {"2w", GanttTickInterval{2, GanttTickUnit::week}},
                          {"3d", GanttTickInterval{3, GanttTickUnit::day}},
                          {"3 week", GanttTickInterval{1, GanttTickUnit::week}},
                          {"0day", GanttTickInterval{1, GanttTickUnit::day}},
                          {"month", GanttTickInterval{1, GanttTickUnit::month}},
                          {"-4w", GanttTickInterval{1, GanttTickUnit::week}},
                          {"weeks", {}},
                          {"5days", {}},
                          {"1h", {}},
                          {"", {}}};
    for (const Tick& t : ticks)
        EXPECT_EQ(
            GanttParser::parse({"gantt", std::string("tickInterval ") + t.value}).ganttOptions->tickInterval,
            t.interval)
            << t.value;

    struct Axis {
        const char* value;
        std::optional<std::string> pattern;
    };
    // A doubled percent sign gives one, and a percent sign at the very end stands for itself.
    // Unknown specifiers are dropped: "%Q" leaves nothing, hence no format. In "%é!" the whole
    // multi-byte letter must go, or half a UTF-8 character would be left in the pattern.
    const Axis axes[] = {{"%Y-%m-%d", "yyyy-MM-dd"}, {"%b %e", "MMM d"}, {"%Q", {}},
                         {"100%", "100%"},           {"%%%H", "%HH"},    {"%é!", "!"}};
    for (const Axis& a : axes)
        EXPECT_EQ(
            GanttParser::parse({"gantt", std::string("axisFormat ") + a.value}).ganttOptions->axisFormat,
            a.pattern)
            << a.value;
}

TEST(GanttParser, TasksWithoutIDsSkipTakenNames) {
    // Numbering starts at the task's position and moves up past taken names, including ids written
    // further down. A cannot have task0 because C uses it, so it takes task1; B at position 1 then
    // moves on to task2, and D at position 3 finds task3 free.
    Diagram d = GanttParser::parse(lines("gantt\nA: 1d\nB: 1d\nC: task0, 1d\nD: 1d"));
    std::vector<std::string> ids;
    for (const auto& t : d.tasks) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"task1", "task2", "task0", "task3"}));
}

TEST(GanttDateFormatter, ReadsWholeTextsStrictly) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<sys_seconds> instant;
    };
    // Leaving out the hour and minute gives midnight, which is what a pattern without time fields
    // yields.
    auto at = [](int y, unsigned m, unsigned d, int h = 0, int min = 0) {
        return sys_seconds(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min);
    };
    // The pattern must consume the whole text, so a leading space or a trailing letter fails.
    // Fields next to a separator may be short, as in "2024-1-5", while the run-together yyyyMMdd
    // is split by width. Two-digit years fall in either century: 24 is 2024, 85 is 1985. Twelve AM
    // is hour 0 and twelve PM hour 12. Day 060 of 2024 is 31 + 29, so 29 February; 2023 has no day
    // 366.
    const Case cases[] = {
        {"yyyy-MM-dd", "2024-01-10", at(2024, 1, 10)},
        {"yyyy-MM-dd", "2024-1-5", at(2024, 1, 5)},
        {"yyyy-MM-dd", "2024-02-29", at(2024, 2, 29)},
        {"yyyy-MM-dd", "2023-02-29", {}},
        {"yyyy-MM-dd", "2024-13-01", {}},
        {"yyyy-MM-dd", "2024-01-10x", {}},
        {"yyyy-MM-dd", " 2024-01-10", {}},
        {"yyyy-MM-dd", "", {}},
        {"yyyy-MM-dd", "99999999999999999999999-01-01", {}},
        {"yyyyMMdd", "20240110", at(2024, 1, 10)},
        {"dd/MM/yy", "05/01/24", at(2024, 1, 5)},
        {"dd/MM/yy", "05/01/85", at(1985, 1, 5)},
        {"yyyy-MM-dd HH:mm", "2024-01-10 17:45", at(2024, 1, 10, 17, 45)},
        {"d MMM yyyy", "3 feb 2024", at(2024, 2, 3)},
        {"EEEE, MMMM d, yyyy", "Monday, January 8, 2024", at(2024, 1, 8)},
        {"hh:mm a 'on' yyyy-MM-dd", "12:30 PM on 2024-01-10", at(2024, 1, 10, 12, 30)},
        {"hh:mm a 'on' yyyy-MM-dd", "12:30 AM on 2024-01-10", at(2024, 1, 10, 0, 30)},
        {"yyyy-DDD", "2024-060", at(2024, 2, 29)},
        {"yyyy-DDD", "2023-366", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GanttDateFormatter(c.pattern).date(c.text), c.instant) << c.pattern << " " << c.text;
}

TEST(GanttDateFormatter, WritesWhatItReads) {
    // A Monday afternoon, so that weekday names and the PM marker both get exercised, with single
    // digits that show the zero padding.
    sys_seconds instant = sys_seconds(sys_days(year(2024) / January / 8)) + hours(15) + minutes(5);
    struct Case {
        const char* pattern;
        const char* text;
    };
    // Inside quoted text a doubled quote writes one quote, so 'week''s' comes out as week's.
    const Case cases[] = {{"yyyy-MM-dd", "2024-01-08"}, {"dd/MM/yy", "08/01/24"},
                          {"EEE d MMM", "Mon 8 Jan"},   {"EEEE, MMMM d", "Monday, January 8"},
                          {"hh:mm a", "03:05 PM"},      {"yyyy-DDD 'week''s'", "2024-008 week's"}};
    for (const Case& c : cases) {
        GanttDateFormatter f(c.pattern);
        EXPECT_EQ(f.string(instant), c.text) << c.pattern;
    }
    // Writing with a pattern that has no time fields loses the 15:05, so reading the text back
    // gives midnight of the same day.
    GanttDateFormatter iso;
    EXPECT_EQ(iso.date(iso.string(instant)), sys_seconds(sys_days(year(2024) / January / 8)));
}

// Dates with a time of day, and plain numbers, keep their exact place beside the whole days.
TEST(GanttParser, TimesAndNumbersAreScheduledExactly) {
    struct Case {
        const char* name;
        const char* source;
        // Empty when the chart holds whole days alone; tasks then carry no exact times.
        std::optional<GanttScale> scale;
        // For a chart without a scale only the number of entries matters; the -1 values are never
        // compared. In the mixed lengths, 1.5d adds 129600 seconds to 73800, giving 203400, and
        // the final 1500ms adds just one second because the fraction is dropped.
        std::vector<std::pair<double, double>> times; // seconds from the epoch
    } cases[] = {
        {"milestones at 09:00 and 10:30",
         "gantt\ndateFormat HH:mm\nKickoff: milestone, 09:00, 0d\nDemo: milestone, 10:30, 0d",
         GanttScale::time,
         {{0, 0}, {5400, 5400}}},
        {"a day and a time with durations and an after-list",
         "gantt\ndateFormat YYYY-MM-DD HH:mm\nA: a, 2024-03-01 09:00, 2024-03-01 17:30\nB: after a, 1d",
         GanttScale::time,
         {{0, 30600}, {30600, 117000}}},
        {"plain numbers from start to end value",
         "gantt\ndateFormat X\nParse: 0, 10\nLayout: 10, 25\nDraw: 25, 1d",
         GanttScale::number,
         {{0, 10}, {10, 25}, {25, 86425}}},
        {"whole days carry no times", "gantt\nA: 2024-03-01, 3d", std::nullopt, {{-1, -1}}},
        {"lengths in hours, minutes, seconds and decimal days",
         "gantt\nA: a, 2024-03-01, 20h\nB: 30m\nC: 1.5d\nD: 90s\nE: 2H\nF: 1500ms",
         GanttScale::time,
         {{0, 72000}, {72000, 73800}, {73800, 203400}, {203400, 203490}, {203490, 210690}, {210690, 210691}}},
        {"minutes from a time of day",
         "gantt\ndateFormat HH:mm\nA: m1, 17:49, 2m\nB: 10m",
         GanttScale::time,
         {{0, 120}, {120, 720}}},
        {"milliseconds since 1970",
         "gantt\ndateFormat x\nA: 1000, 5000\nB: 3s",
         GanttScale::number,
         {{0, 4}, {4, 7}}},
        {"thousandths of a second read and dropped",
         "gantt\ndateFormat YYYY-MM-DD HH:mm:ss.SSS\nA: 2024-03-01 10:00:00.250, 2024-03-01 10:00:30.000",
         GanttScale::time,
         {{0, 30}}},
    };
    for (const Case& c : cases) {
        Diagram d = GanttParser::parse(lines(c.source));
        EXPECT_EQ(d.ganttOptions->scale, c.scale) << c.name;
        ASSERT_EQ(d.tasks.size(), c.times.size()) << c.name;
        for (size_t i = 0; i < d.tasks.size(); ++i) {
            const GanttTask& t = d.tasks[i];
            // Absence is checked on the optionals themselves, because 0 is a real time, that of a
            // task at the epoch. The continue keeps the dereference below from reaching an empty
            // value.
            if (!c.scale) {
                EXPECT_FALSE(t.startTime || t.endTime) << c.name;
                continue;
            }
            EXPECT_EQ(t.startTime, c.times[i].first) << c.name << " task " << i;
            EXPECT_EQ(t.endTime, c.times[i].second) << c.name << " task " << i;
            // The whole days stay the ones counted before.
            EXPECT_EQ(t.startDay, static_cast<int64_t>(*t.startTime / 86400)) << c.name << " task " << i;
        }
    }
    // The numbers' chart starts at the least of them, kept as the epoch.
    Diagram numbers = GanttParser::parse(lines("gantt\ndateFormat X\nA: 40, 50\nB: 45, 60"));
    // Guards the dereference on the next line.
    ASSERT_TRUE(numbers.ganttEpoch);
    // The date counts from another zero point than the chart does. Adding the constant turns the
    // stored value back into the number written for A, 40, which is smaller than B's 45.
    EXPECT_EQ(numbers.ganttEpoch->secondsSinceReferenceDate + 978307200, 40);
}

TEST(GanttDateFormatter, PlainNumbers) {
    GanttDateFormatter f("X");
    // A plain number is not treated as a time of day, so charts with this pattern get the number
    // scale instead of the time scale.
    EXPECT_TRUE(f.numbered());
    EXPECT_FALSE(f.timed());
    EXPECT_EQ(f.date("1700000000"), sys_seconds(seconds(1700000000)));
    EXPECT_EQ(f.date("-5"), sys_seconds(seconds(-5)));
    // A fraction of a second is read and dropped.
    EXPECT_EQ(f.date("1410715640.579"), sys_seconds(seconds(1410715640)));
    // A point must be followed by digits, exponents are refused, and thirteen digits are too many
    // for seconds, although the millisecond pattern below takes a number of that length.
    for (const char* bad : {"", "-", "1.", "1.5e3", "12a", " 3", "1234567890123"})
        EXPECT_FALSE(f.date(bad)) << bad;
    EXPECT_EQ(f.string(sys_seconds(seconds(42))), "42");
    // "x" counts milliseconds.
    GanttDateFormatter ms("x");
    EXPECT_TRUE(ms.numbered());
    EXPECT_EQ(ms.date("1410715640579"), sys_seconds(seconds(1410715640)));
    // Writing multiplies back to milliseconds, so 42 seconds become 42000.
    EXPECT_EQ(ms.string(sys_seconds(seconds(42))), "42000");
    EXPECT_TRUE(GanttDateFormatter("HH:mm").timed());
    EXPECT_TRUE(GanttDateFormatter("yyyy-MM-dd hh:mm a").timed());
    EXPECT_FALSE(GanttDateFormatter("yyyy-MM-dd").timed());
    // Letter case matters: MMM is a month name and no minutes, so it does not make a pattern
    // timed.
    EXPECT_FALSE(GanttDateFormatter("MMM").timed());
}

TEST(GanttParser, EndDatesWeekendsAndIncludes) {
    // Inclusive end dates name the last day of the task.
    Diagram inclusive =
        GanttParser::parse(lines("gantt\ninclusiveEndDates\nA: 2024-01-01, 2024-01-03\nB: 2d"));
    // 3 January is day 2, and counting it in moves the end to 3. B's length is a duration and is
    // not stretched.
    EXPECT_EQ(spans(inclusive), (std::vector<Span>{{0, 3}, {3, 5}}));

    // A Friday weekend excludes Friday and Saturday instead of Saturday and Sunday.
    Diagram friday = GanttParser::parse(lines("gantt\nexcludes weekends\nweekend friday\nA: 2024-01-01, 3d"));
    // The flag can only stand for Saturday and Sunday, so a shifted weekend is written out as
    // weekdays 6 and 7 and the flag is cleared.
    EXPECT_FALSE(friday.ganttOptions->excludes.excludeWeekends);
    EXPECT_EQ(friday.ganttOptions->excludes.excludeWeekdays, (std::set<int64_t>{6, 7}));

    // An included Saturday inside the span stays a working day; the rest keep their exclusion.
    // 2024-01-01 is a Monday: days 5 and 6 are its weekend, 12 and 13 the next.
    Diagram included = GanttParser::parse(
        lines("gantt\nexcludes weekends, 2024-01-03\nincludes 2024-01-06\nA: 2024-01-01, 14d"));
    const GanttExcludes& e = included.ganttOptions->excludes;
    // One flag cannot leave out a single Saturday, so the weekends are spelled out as day offsets
    // without day 5. Fourteen working days plus the four excluded ones end at day 18, which is why
    // the weekend at 19 and 20 is not listed.
    EXPECT_FALSE(e.excludeWeekends);
    EXPECT_EQ(e.excludeDayOffsets, (std::set<int64_t>{2, 6, 12, 13}));
    Diagram dateOnly = GanttParser::parse(
        lines("gantt\nexcludes 2024-01-03, 2024-01-04\nincludes 2024-01-04\nA: 2024-01-01, 9d"));
    // Without weekends in play, an included date simply cancels the same excluded date: day 3 goes
    // and day 2 stays.
    EXPECT_EQ(dateOnly.ganttOptions->excludes.excludeDayOffsets, (std::set<int64_t>{2}));
}

// A date that does not exist keeps its place among the details: the task keeps its id and
// follows the task before it, and the chart keeps its calendar.
TEST(GanttParser, ImpossibleDatesHoldTheirPlace) {
    // Taken for a free word, 2024-02-30 would replace b1 as the id, just as a second word does
    // elsewhere, and C's "after b1" would find nothing. Taken for a start, it would move B away
    // from A's end at day 2.
    Diagram d =
        GanttParser::parse(lines("gantt\nA: a1, 2024-01-01, 2d\nB: b1, 2024-02-30, 3d\nC: after b1, 1d"));
    ASSERT_EQ(d.tasks.size(), 3u);
    EXPECT_EQ(d.tasks[1].id, "b1");
    EXPECT_EQ(spans(d), (std::vector<Span>{{0, 2}, {2, 5}, {5, 6}}));
    EXPECT_EQ(d.ganttEpoch, utc(2024, 1, 1));
    const GanttDateFormatter iso;
    // These have the shape of the pattern but name no day. The next list holds a real date and
    // texts of another shape, which must not be reported, since they may be ids or durations.
    for (const char* text : {"2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "0000-01-01"})
        EXPECT_TRUE(iso.impossible(text)) << text;
    for (const char* text : {"2024-02-29", "soon", "2024-1", "3d"})
        EXPECT_FALSE(iso.impossible(text)) << text;
    EXPECT_TRUE(GanttDateFormatter("HH:mm").impossible("25:00"));

    // A chart whose only date does not exist keeps a calendar, anchored where the date rolls over to.
    Diagram only = GanttParser::parse(lines("gantt\nB: b1, 2024-02-30, 3d\nC: 2d"));
    // 2024 is a leap year, so 30 February lies one day past the 29th and lands on 1 March. B takes
    // that as day 0.
    EXPECT_EQ(only.ganttEpoch, utc(2024, 3, 1));
    EXPECT_EQ(spans(only), (std::vector<Span>{{0, 3}, {3, 5}}));
    // Surplus months carry into the next year just as surplus days carry into the next month.
    EXPECT_EQ(iso.rolledOver("2024-13-01"), sys_days(year(2025) / January / 1));
    EXPECT_EQ(iso.rolledOver("2023-02-29"), sys_days(year(2023) / March / 1));
    // Empty for a date that exists, since nothing rolls over. Year 0 is also empty although
    // impossible() reports it, so callers must be ready for an impossible date without a
    // replacement.
    EXPECT_FALSE(iso.rolledOver("2024-02-29"));
    EXPECT_FALSE(iso.rolledOver("0000-01-01"));
}

TEST(GanttParser, AxisFormatsQuoteLiteralLetters) {
    struct Axis {
        const char* value;
        const char* pattern;
    };
    // Bare letters would be read as pattern fields, so literal words are put in quotes, one by
    // one, with the spaces left outside. An apostrophe in the text is doubled within its quotes.
    // Punctuation needs no quoting, and %x expands to a full month, day and year.
    const Axis axes[] = {{"Week of %d %b", "'Week' 'of' dd MMM"},
                         {"%H:%M:%S.%L", "HH:mm:ss.SSS"},
                         {"%x", "MM/dd/yyyy"},
                         {"it's %Y", "'it''s' yyyy"}};
    for (const Axis& a : axes)
        EXPECT_EQ(
            GanttParser::parse({"gantt", std::string("axisFormat ") + a.value}).ganttOptions->axisFormat,
            a.pattern)
            << a.value;
}
