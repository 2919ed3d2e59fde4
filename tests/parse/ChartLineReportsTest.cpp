// What the chart, schedule and map readers say of the lines they cannot read or do not draw:
// every line of a body is read, reported unread with what was expected, or reported not drawn.
#include <gtest/gtest.h>

#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

using namespace tarlo;

namespace {

struct Expected {
    size_t line;
    LineReportKind kind;
    const char* fragment; // a piece of the message
};

// The text begins with its header, which decides the reader. An empty list of reports means that
// the whole text must be read without a word.
struct Case {
    const char* name;
    const char* text;
    std::vector<Expected> reports;
};

constexpr auto unread = LineReportKind::unread;
constexpr auto notDrawn = LineReportKind::notDrawn;

// Compares the reports with the expected ones position by position, so their order matters as well
// as their content. A failed ASSERT leaves only this function, and the caller's loop still goes on
// to its next case.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    const LineReports reports = lineReports(lines(c.text));
    // The sizes must agree before the loop, since it uses one index for both lists.
    ASSERT_EQ(reports.size(), c.reports.size());
    for (size_t k = 0; k < reports.size(); ++k) {
        EXPECT_EQ(reports[k].line, c.reports[k].line) << k;
        EXPECT_EQ(reports[k].kind, c.reports[k].kind) << k;
        // Looking for a piece leaves the rest of the sentence free to change. The full message is
        // printed on failure to show what was said instead.
        EXPECT_NE(reports[k].message.find(c.reports[k].fragment), std::string::npos) << reports[k].message;
    }
}

} // namespace

// The two long cases that expect nothing guard against false alarms on valid settings and tasks;
// the others pin one report to each faulty or partly drawn line.
TEST(ChartLineReports, Gantt) {
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "gantt\n  dateFormat YYYY-MM-DD\n  title Adding GANTT\n  excludes weekends\n  %% comment\n"
         "  section A section\n  Completed task :done, des1, 2014-01-06,2014-01-08\n"
         "  Active task :active, des2, 2014-01-09, 3d\n  Future task : des3, after des2, 5d\n"
         "  Crit : crit, done, 2014-01-06,24h\n  Add to mermaid :until isadded\n"
         "  Functionality added :milestone, isadded, 2014-01-25, 0d\n  Last :20h\n  accTitle: A chart",
         {}},
        {"settings",
         "gantt\n  axisFormat %H:%M\n  tickInterval 1week\n  weekday monday\n  weekend friday\n"
         "  todayMarker off\n  inclusiveEndDates\n  includes 2024-01-06\n  A : 2024-01-01, 2d",
         {}},
        {"taskWithoutDate",
         "gantt\n  Write docs :\n  Review : done, r1",
         {{1, unread, "start date"}, {2, unread, "a length"}}},
        {"impossibleDate",
         "gantt\n  A : a1, 2024-02-30, 3d\n  B : 2024-01-01, 2024-13-01",
         {{1, unread, "`2024-02-30` does not"}, {2, unread, "`2024-13-01` does not"}}},
        {"unknownKeyword",
         "gantt\n  dateFormt YYYY-MM-DD\n  Write docs\n  A : 2024-01-01, 1d",
         {{1, unread, "a setting such as `dateFormat`"}, {2, unread, "a task such as"}}},
        {"badSettings",
         "gantt\n  excludes weekends, someday\n  tickInterval fortnight\n  weekday funday\n  weekend sunday\n"
         "  dateFormat\n  axisFormat",
         {{1, unread, "weekday names"},
          {2, unread, "`1week`"},
          {3, unread, "weekday name"},
          {4, unread, "`friday`"},
          {5, unread, "date pattern"},
          {6, unread, "tick label pattern"}}},
        {"readNotDrawn",
         "gantt\n  topAxis\n  todayMarker stroke-width:5px,stroke:#0f0,opacity:0.5,stroke-linecap:round\n  "
         "tickInterval 2hour\n"
         "  axisFormat %d %U\n  click a1 call alert(\"x\")\n  M : vert, v1, 2024-01-01, 0d",
         {{2, notDrawn, "`stroke-linecap`"},
          {3, notDrawn, "by the hour"},
          {4, notDrawn, "`%U`"},
          {5, notDrawn, "`call`"}}},
        {"clicks",
         "gantt\n  A : a1, 2024-01-01, 1d\n  click a1 href \"https://example.com/\"\n"
         "  click a1 href \"javascript:alert(1)\"\n  click nobody href \"https://example.com/\"\n  click a1",
         {{3, notDrawn, "http(s)"}, {4, unread, "the id of a task"}, {5, unread, "`click TASK href"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(ChartLineReports, Journey) {
    // A score that is missing, is not a number or is out of range, like 9, gives the same kind of
    // report. A third colon is refused because only one list of actors may follow the score.
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "journey\n  title My working day\n  section Go to work\n    Make tea: 5: Me\n"
         "    Go upstairs: 3: Me, Cat\n  section Go home\n    Sit down: 5: Me",
         {}},
        {"noScore",
         "journey\n  Make tea\n  Go: x: Me\n  Sit: 9: Me",
         {{1, unread, "score"}, {2, unread, "score"}, {3, unread, "score"}}},
        {"tooManyColons", "journey\n  Go: 3: Me: Cat", {{1, unread, "one list of actors"}}},
        {"noLabel", "journey\n  : 3: Me", {{1, unread, "a task with its score"}}},
    };
    for (const Case& c : cases) check(c);
}

// Commands depend on the ones above them: `checkout main` works without a `branch main`, but any
// other branch has to be created before it is checked out or merged.
TEST(ChartLineReports, GitGraph) {
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "gitGraph TB:\n  commit id: \"A\" tag: \"v1\" type: HIGHLIGHT\n  branch \"feature/x\" order: 2\n"
         "  commit\n  checkout main\n  merge \"feature/x\" id: \"M\" tag: \"t\" type: REVERSE\n"
         "  branch hotfix\n  switch hotfix\n  commit id: \"H\"\n  checkout main\n  cherry-pick id: \"H\"",
         {}},
        {"unknownCommand",
         "gitGraph\n  comit\n  push origin",
         {{1, unread, "`commit`"}, {2, unread, "`commit`"}}},
        {"badValues",
         "gitGraph\n  commit type: BOLD\n  branch dev order: first\n  checkout nowhere\n  merge ghost\n"
         "  cherry-pick\n  branch",
         {{1, unread, "REVERSE"},
          {2, unread, "`order:`"},
          {3, unread, "`branch nowhere`"},
          {4, unread, "to merge"},
          {5, unread, "the commit to pick"},
          {6, unread, "branch name"}}},
        {"direction", "gitGraph sideways:\n  commit", {{0, unread, "`LR:`"}}},
        {"message", "gitGraph\n  commit msg: \"hello\"", {{1, notDrawn, "`msg:`"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(ChartLineReports, MindMap) {
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "mindmap\n  root((mindmap))\n    Origins\n      Long history\n      ::icon(fa fa-book)\n"
         "      Popularisation\n    Research\n      On effectiveness<br/>and features\n"
         "    Tools\n      id)Cloud(\n      id))Bang((\n      id{{Hexagon}}\n      :::urgent large",
         {{12, notDrawn, "`:::class`"}}},
        {"decorationsWithoutATopic",
         "mindmap\n  ::icon(fa fa-book)\n  root\n  ::icon()\n  :::",
         {{1, unread, "a topic above"}, {3, unread, "icon names"}, {4, unread, "class names"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(ChartLineReports, Timeline) {
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "timeline\n  title History of Social Media\n  section Early\n  2002 : LinkedIn\n  2004 : Facebook\n"
         "       : Google\n  2005 : YouTube : Twitter",
         {}},
        {"eventWithoutPeriod",
         "timeline\n  : Google\n  2004 : Facebook\n  :",
         {{1, unread, "time period"}, {3, unread, "an event"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(ChartLineReports, XYChart) {
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "xychart-beta horizontal\n  title \"Sales Revenue\"\n  x-axis [jan, feb, mar]\n"
         "  y-axis \"Revenue (in $)\" 4000 --> 11000\n  bar [5000, 6000, 7500]\n  line [5000, 6000, 7500]",
         {}},
        {"badLines",
         "xychart sideways\n  bars\n  line [a, b]\n  y-axis Revenue 0 --> lots\n  x-axis Months 0 --> many\n "
         " "
         "pie [1]",
         {{0, unread, "`horizontal`"},
          {1, unread, "numbers in brackets"},
          {2, unread, "numbers in brackets"},
          {3, unread, "a range"},
          {4, unread, "a range of two numbers"},
          {5, unread, "`bar [...]`"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(ChartLineReports, Pie) {
    // `Dogs 386` lacks the colon and is no slice, while `many` and `-2` sit in a proper slice and
    // fail as its number.
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "pie showData\n  title Key elements\n  \"Calcium\" : 42.96\n  \"Iron\" : 5",
         {}},
        {"badLines",
         "pie chart\n  Dogs 386\n  \"Cats\" : many\n  \"Rats\" : -2",
         {{0, unread, "`showData`"},
          {1, unread, "a slice"},
          {2, unread, "a number"},
          {3, unread, "a number"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(ChartLineReports, Quadrant) {
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "quadrantChart\n  title Reach and engagement\n  x-axis Low Reach --> High Reach\n"
         "  y-axis Low Engagement --> High Engagement\n  quadrant-1 We should expand\n"
         "  Campaign A: [0.3, 0.6]\n  Point B:::class1: [0.8, 0.1] color: #ff3300, stroke-width: 2px\n"
         "  classDef class1 color: #109060, stroke-color: #310085",
         {}},
        {"badLines",
         "quadrantChart\n  quadrant-7 Seven\n  Campaign A [0.3, 0.6]\n  B: [0.3]\n  C: [0.1, 0.2] size: 4\n"
         "  classDef lonely",
         {{1, unread, "`quadrant-1`"},
          {2, unread, "a point"},
          {3, unread, "a point"},
          {4, unread, "point styles"},
          {5, unread, "class name"}}},
        {"radius",
         "quadrantChart\n  A: [0.1, 0.2] radius: 12\n  classDef big radius: 20px\n  B: [0.1, 0.2] radius: "
         "big",
         {{3, unread, "a positive number"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(ChartLineReports, Treemap) {
    // One line can be partly applied: for `hot` only `font-size` is reported and `fill` is not. A
    // missing colon, as in `"B" 4`, gets the same advice as a value that is not a number.
    const Case cases[] = {
        {"pageExampleReadsWhole",
         "treemap-beta\n  \"Section 1\"\n    \"Leaf 1.1\": 12\n    \"Section 1.2\"\n      \"Leaf 1.2.1\": "
         "12\n"
         "  \"Section 2\"\n    \"Leaf 2.1\": 20",
         {}},
        {"classes",
         "treemap-beta\n  \"A\":::hot\n    \"B\": 20:::hot\nclassDef hot fill:red,font-size:20px\nclassDef\n"
         "classDef cold stroke-dasharray:4 2",
         {{3, notDrawn, "`font-size`"},
          {4, unread, "a name and style properties"},
          {5, notDrawn, "`stroke-dasharray`"}}},
        {"badValue",
         "treemap-beta\n  \"A\": lots\n  \"B\" 4",
         {{1, unread, "positive number"}, {2, unread, "positive number"}}},
    };
    for (const Case& c : cases) check(c);
}
