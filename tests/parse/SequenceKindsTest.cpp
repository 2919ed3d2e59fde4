// Timeline, journey and git graph parsers.
#include <gtest/gtest.h>

#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/GitGraphParser.h"
#include "engine/parse/JourneyParser.h"
#include "engine/parse/TimelineParser.h"

using namespace tarlo;

namespace {

// Collects the ids in period order. It dereferences d.timeline without checking, so the diagram
// must be a timeline.
std::vector<std::string> periodIDs(const Diagram& d) {
    std::vector<std::string> ids;
    for (const auto& p : d.timeline->periods) ids.push_back(p.id);
    return ids;
}

// The same for journey steps: it needs a diagram that holds journey data.
std::vector<std::string> stepIDs(const Diagram& d) {
    std::vector<std::string> ids;
    for (const auto& s : d.journey->steps) ids.push_back(s.id);
    return ids;
}

} // namespace

// An event line before the first period has nothing to belong to and is dropped, while `: Launch`
// after 2004 joins that period's events. Empty events between colons vanish, so `2006 :: Expansion
// : :` keeps one. A line splits at its colons even inside a time: `10:30 : Standup` is period 10
// with the events 30 and Standup.
TEST(TimelineParser, ReadsPeriodsEventsAndSections) {
    Diagram d = TimelineParser::parse(
        lines("timeline My Title\n  TITLE History\n  : orphan\n  2001\n"
              "  Section Early\n  2002 : Founding\n"
              "  2004 : First release : Second office\n  : Launch\n"
              "  section Growth\n  2006 :: Expansion : : \n  10:30 : Standup\n  %% 2010"));
    EXPECT_EQ(d.kind, DiagramKind::timeline);
    EXPECT_EQ(d.title, "History");
    const auto& p = d.timeline->periods;
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], TimelinePeriod::make("2001", {}, ""));
    EXPECT_EQ(p[1], TimelinePeriod::make("2002", {"Founding"}, "Early"));
    EXPECT_EQ(p[2], TimelinePeriod::make("2004", {"First release", "Second office", "Launch"}, "Early"));
    EXPECT_EQ(p[3], TimelinePeriod::make("2006", {"Expansion"}, "Growth"));
    EXPECT_EQ(p[4], TimelinePeriod::make("10", {"30", "Standup"}, "Growth"));
    // Words after `timeline` on the header line do not become the title; only a title statement
    // sets it.
    EXPECT_FALSE(TimelineParser::parse({"timeline My Title"}).title);
}

// A break tag, in any case and with or without a slash, becomes a space in a period or section
// label but a newline in an event. Entity codes are decoded, so `#amp;` reads as `&`.
TEST(TimelineParser, ReadsLineBreaksAndEntityCodes) {
    Diagram d = TimelineParser::parse(
        lines("timeline\n  section 2019 <br/> The early days\n"
              "  2019<BR>Q1 : Prototype<br>in Flask : Tom #amp; Jerry\n  : Seed<br />round"));
    ASSERT_EQ(d.timeline->periods.size(), 1u);
    EXPECT_EQ(d.timeline->periods[0],
              TimelinePeriod::make("2019 Q1", {"Prototype\nin Flask", "Tom & Jerry", "Seed\nround"},
                                   "2019 The early days"));
}

// A repeated label takes `#2`, `#3` and so on, skipping names that are written anywhere in the
// body, even further down. In `A, A, A#2` the second A cannot be `A#2`, because the third line has
// that label, so it becomes `A#3`.
TEST(TimelineParser, RepeatedLabelsGetFreshIDs) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"three repeats", "timeline\n2004\n2004\n2004", {"2004", "2004#2", "2004#3"}},
        {"skips a later label", "timeline\nA\nA\nA#2", {"A", "A#3", "A#2"}},
        {"skips labels and ids", "timeline\nA\nA#2\nA\nA#3\nA", {"A", "A#2", "A#4", "A#3", "A#5"}},
    };
    for (const Case& c : cases) EXPECT_EQ(periodIDs(TimelineParser::parse(lines(c.body))), c.ids) << c.name;
}

// `Journey planning: 3` is not taken as a step, while `Journeys: 3` is, and a line without a label
// is dropped. Actors are the third field only, so `Me: Cat` gives just Me, and the empty name in
// `Me,, Cat` is left out. A step without a score gets 0.
TEST(JourneyParser, ReadsStepsScoresAndActors) {
    Diagram d = JourneyParser::parse(lines("journey\n  title My working day\n  Journey planning: 3\n"
                                           "  Make tea: 5: Me, Cat\n  section Morning\n  Journeys: 3\n"
                                           "  Go: 3: Me: Cat\n  Go: 3: Me,, Cat\n  : 3: Me\n  Make tea"));
    EXPECT_EQ(d.title, "My working day");
    const auto& s = d.journey->steps;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], JourneyStep::make("Make tea", 5, {"Me", "Cat"}, ""));
    EXPECT_EQ(s[1], JourneyStep::make("Journeys", 3, {}, "Morning"));
    EXPECT_EQ(s[2], JourneyStep::make("Go", 3, {"Me"}, "Morning"));
    // The second Go keeps its label, and only its id changes, so both steps can be told apart.
    EXPECT_EQ(s[3], JourneyStep::make("Go", 3, {"Me", "Cat"}, "Morning", "Go#2"));
    EXPECT_EQ(s[4], JourneyStep::make("Make tea", 0, {}, "Morning", "Make tea#2"));
    EXPECT_TRUE(JourneyParser::parse({"journey"}).journey->steps.empty());
}

// Whole numbers are clamped to the range 0 to 7, so 9 gives 7 and -2 gives 0. Anything that is not
// a whole number gives 0, and so does one with too many digits to fit 64 bits: it is not clamped
// to 7.
TEST(JourneyParser, Scores) {
    struct Case {
        const char* text;
        int64_t score;
    };
    const Case cases[] = {
        {"9", 7}, {"-2", 0}, {"+3", 3}, {"4.5", 0}, {"five", 0}, {"", 0}, {"99999999999999999999", 0},
        {"7", 7}, {"0", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(
            JourneyParser::parse({"journey", std::string("Step: ") + c.text}).journey->steps.at(0).score,
            c.score)
            << c.text;
}

// Steps follow the same rule as timeline periods: in the second list `Pay#2` is a written label,
// so the repeats become `Pay#3` and `Pay#4`.
TEST(JourneyParser, RepeatedLabelsGetFreshIDs) {
    EXPECT_EQ(stepIDs(JourneyParser::parse(lines("journey\nPay\nPay\nPay"))),
              (std::vector<std::string>{"Pay", "Pay#2", "Pay#3"}));
    EXPECT_EQ(stepIDs(JourneyParser::parse(lines("journey\nPay\nPay\nPay#2\nPay"))),
              (std::vector<std::string>{"Pay", "Pay#3", "Pay#2", "Pay#4"}));
}

// `branch` also switches to the new branch, so commit-1 lands on develop. Back on main, commit-2
// follows commit-0, and the merge has main's head as its first parent and develop's head,
// commit-1, as its second. Without parallel commits each commit takes the next column.
TEST(GitGraphParser, ReplaysBranchesAndMerges) {
    Diagram d = GitGraphParser::parse(
        lines("gitGraph\n  commit\n  branch develop\n  commit\n  checkout main\n  commit\n  merge develop"));
    EXPECT_EQ(d.kind, DiagramKind::gitGraph);
    const GitGraphData& g = *d.gitGraph;
    EXPECT_EQ(g.branches, (std::vector<GitBranchLane>{{"main", 0}, {"develop", 1}}));
    ASSERT_EQ(g.commits.size(), 4u);
    const std::vector<GitCommitNode> expected = {
        {"commit-0", "main", 0, {}, GitCommitType::normal, false, {}},
        {"commit-1", "develop", 1, {}, GitCommitType::normal, false, {"commit-0"}},
        {"commit-2", "main", 2, {}, GitCommitType::normal, false, {"commit-0"}},
        {"commit-3", "main", 3, {}, GitCommitType::normal, true, {"commit-2", "commit-1"}},
    };
    EXPECT_EQ(g.commits, expected);
    EXPECT_FALSE(g.isVertical);
}

// Keywords, attribute names and commit types are matched in any case, and an unknown type such as
// BOLD counts as normal. Bare `branch`, `checkout :` and the second header add no commit.
TEST(GitGraphParser, CommandsAndAttributes) {
    Diagram d = GitGraphParser::parse(lines(
        "gitGraph TB:\n  Commit id: \"a b\" tag: v1 type: HIGHLIGHT\n  commit id: commit-1\n  commit\n"
        "  BRANCH Dev order: 2\n  commit type: reverse tag: rel\n  checkout feature\n  commit type: BOLD\n"
        "  switch Dev\n  cherry-pick id: abc\n  merge nowhere\n  merge feature id: m1\n  commit id: \"\"\n"
        "  branch Dev\n  branch\n  checkout :\n  gitGraph LR"));
    const GitGraphData& g = *d.gitGraph;
    // The closing `gitGraph LR` line leaves the graph vertical.
    EXPECT_TRUE(g.isVertical);
    // feature exists only because it was checked out. It has no order, so it takes lane 1 ahead of
    // Dev, whose order is 2.
    EXPECT_EQ(g.branches, (std::vector<GitBranchLane>{{"main", 0}, {"Dev", 2}, {"feature", 1}}));
    // The last flag marks an id that was written, even an empty one. Checking out the unknown
    // branch feature starts it without a head, so commit-3 has no parent. The pick names abc as a
    // parent although no such commit exists, while `merge nowhere` still makes a merge commit, but
    // with the current head as its only parent.
    const std::vector<GitCommitNode> expected = {
        {"a b", "main", 0, "v1", GitCommitType::highlight, false, {}, true},
        {"commit-1", "main", 1, {}, GitCommitType::normal, false, {"a b"}, true},
        // commit-1 is written further down, so the made-up ids skip it.
        {"commit-0", "main", 2, {}, GitCommitType::normal, false, {"commit-1"}},
        {"commit-2", "Dev", 3, "rel", GitCommitType::reverse, false, {"commit-0"}},
        {"commit-3", "feature", 4, {}, GitCommitType::normal, false, {}},
        {"commit-4", "Dev", 5, "cherry-pick: abc", GitCommitType::normal, false, {"commit-2", "abc"}},
        {"commit-5", "Dev", 6, {}, GitCommitType::normal, true, {"commit-4"}},
        {"m1", "Dev", 7, {}, GitCommitType::normal, true, {"commit-5", "commit-3"}, true},
        {"", "Dev", 8, {}, GitCommitType::normal, false, {"m1"}, true},
    };
    EXPECT_EQ(g.commits, expected);
}

// The first commit keeps the id a, and later ones asking for it get made-up ids with the written
// flag off. Parents must use these final ids: main's head is commit-0 by the time it is merged, so
// the merge points there and not at a.
TEST(GitGraphParser, ARepeatedIdLeavesEachCommitItsOwnNode) {
    Diagram d = GitGraphParser::parse(
        lines("gitGraph\n  commit id: a\n  commit id: a\n  branch dev\n  commit id: a\n  merge main id: a"));
    const std::vector<GitCommitNode> expected = {
        {"a", "main", 0, {}, GitCommitType::normal, false, {}, true},
        {"commit-0", "main", 1, {}, GitCommitType::normal, false, {"a"}},
        {"commit-1", "dev", 2, {}, GitCommitType::normal, false, {"commit-0"}},
        {"commit-2", "dev", 3, {}, GitCommitType::normal, true, {"commit-1", "commit-0"}},
    };
    EXPECT_EQ(d.gitGraph->commits, expected);
}

// Branches stay listed in order of appearance, and the number beside each is its lane. Branches
// without an order come first, then those with a positive order from low to high, with ties in
// order of appearance.
TEST(GitGraphParser, LanesFollowBranchOrders) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<GitBranchLane> lanes;
    };
    // In the last case, orders on main itself, `x` and `1.5` are ignored. Only c's -1 counts, and
    // being negative it moves c ahead of main to lane 0.
    const Case cases[] = {
        {"no orders: appearance", "gitGraph\nbranch b\nbranch a", {{"main", 0}, {"b", 1}, {"a", 2}}},
        {"orders reverse appearance",
         "gitGraph\nbranch t1 order: 3\nbranch t2 order: 2\nbranch t3 order: 1",
         {{"main", 0}, {"t1", 3}, {"t2", 2}, {"t3", 1}}},
        {"unordered before ordered",
         "gitGraph\nbranch late order: 1\nbranch free",
         {{"main", 0}, {"late", 2}, {"free", 1}}},
        {"ties keep appearance",
         "gitGraph\nbranch x order: 2\nbranch y order: 2\nbranch z order: 1",
         {{"main", 0}, {"x", 2}, {"y", 3}, {"z", 1}}},
        {"order after a checkout",
         "gitGraph\ncheckout hot\nbranch cold\nbranch hot order: 5",
         {{"main", 0}, {"hot", 2}, {"cold", 1}}},
        {"main cannot move, bad orders ignored",
         "gitGraph\nbranch main order: 9\nbranch a order: x\nbranch b order: 1.5\nbranch c order: -1",
         {{"main", 1}, {"a", 2}, {"b", 3}, {"c", 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitGraphParser::parse(lines(c.body)).gitGraph->branches, c.lanes) << c.name;
}

// Upward drawing is an optional that is set only for BT and otherwise stays empty, not false. With
// two headers the later one decides, so BT followed by TB leaves it empty again.
TEST(GitGraphParser, HeadersAndBranchMoves) {
    struct Case {
        const char* header;
        bool vertical;
        std::optional<bool> upward;
    };
    for (const Case& c : {Case{"gitGraph TB:", true, {}}, Case{"gitGraph TD:", true, {}},
                          Case{"gitGraph BT:", true, true}, Case{"gitGraph LR:", false, {}},
                          Case{"gitGraph", false, {}}, Case{"gitGraph BT:\ngitGraph TB:", true, {}}}) {
        const GitGraphData g = *GitGraphParser::parse(lines(c.header)).gitGraph;
        EXPECT_EQ(g.isVertical, c.vertical) << c.header;
        EXPECT_EQ(g.isBottomToTop, c.upward) << c.header;
    }

    // Naming develop again moves its head to main's head; the lane stays.
    Diagram d = GitGraphParser::parse(
        lines("gitGraph\ncommit\nbranch develop\ncommit\ncheckout main\ncommit\nbranch develop\ncommit"));
    const GitGraphData& g = *d.gitGraph;
    EXPECT_EQ(g.branches.size(), 2u);
    EXPECT_EQ(g.commits.back().parents, (std::vector<std::string>{"commit-2"}));
    EXPECT_EQ(g.commits.back().branch, "develop");
}

// The statements of the syntax page, each read into the model.
TEST(GitGraphParser, PageStatements) {
    // Held by value because the parsed Diagram is a temporary that is gone once this statement
    // ends; a reference into it would dangle.
    const GitGraphData g =
        *GitGraphParser::parse(
             lines("gitGraph\n  commit id: \"Alpha\"\n  branch \"feature/login page\" order: 1\n  commit\n"
                   "  checkout main\n  merge \"feature/login page\" id: \"M\" tag: \"v2\" type: HIGHLIGHT\n"
                   "  switch \"feature/login page\"\n  commit id: \"B\"\n  checkout main\n"
                   "  cherry-pick id: \"B\" tag: \"picked\""))
             .gitGraph;
    EXPECT_EQ(g.branches, (std::vector<GitBranchLane>{{"main", 0}, {"feature/login page", 1}}));
    // A quoted branch name may hold spaces and a slash and is matched whole by later commands. The
    // merge carries its own id, tag and type, and the pick has main's head M and the picked B as
    // parents.
    const std::vector<GitCommitNode> expected = {
        {"Alpha", "main", 0, {}, GitCommitType::normal, false, {}, true},
        {"commit-0", "feature/login page", 1, {}, GitCommitType::normal, false, {"Alpha"}},
        {"M", "main", 2, "v2", GitCommitType::highlight, true, {"Alpha", "commit-0"}, true},
        {"B", "feature/login page", 3, {}, GitCommitType::normal, false, {"commit-0"}, true},
        {"commit-1", "main", 4, "picked", GitCommitType::normal, false, {"M", "B"}},
    };
    EXPECT_EQ(g.commits, expected);
}

// Commit ids are turned aslant unless configured off; a pick without a tag of its own is marked
// with the commit it took.
TEST(GitGraphParser, IdsAslantByDefaultAndPicksMarked) {
    // Read through parseDiagramBody, with no configuration at all, to show the value that applies
    // by default.
    const GitGraphData plain = *parseDiagramBody(lines("gitGraph\n  commit id: \"A\"\n  branch dev\n"
                                                       "  commit id: \"B\"\n  checkout main\n"
                                                       "  cherry-pick id: \"B\"\n"
                                                       "  cherry-pick id: \"B\" tag: \"taken\""))
                                    .gitGraph;
    EXPECT_EQ(plain.rotatesCommitLabels, true);
    ASSERT_EQ(plain.commits.size(), 4u);
    EXPECT_EQ(plain.commits[2].tag, "cherry-pick: B");
    EXPECT_EQ(plain.commits[3].tag, "taken");
    const GitGraphData level =
        *parseDiagramBody(lines("---\nconfig:\n  gitGraph:\n    rotateCommitLabel: false\n---\ngitGraph\n"
                                "  commit id: \"A\""))
             .gitGraph;
    // value_or is needed because the setting is an optional; an explicit false and an absent value
    // both count as level here.
    EXPECT_FALSE(level.rotatesCommitLabels.value_or(false));
}

// Front matter and init directives, over one line or several, set the graph's options; later
// settings win.
TEST(GitGraphParser, SettingsFromFrontMatterAndDirectives) {
    // Shared by both configurations. `checkout trunk` returns to the main branch only because each
    // of them renames it to trunk; otherwise it would start a new branch.
    const char* tail = "gitGraph\n  commit\n  branch dev\n  commit\n  checkout trunk\n  commit\n  merge dev";
    const std::string frontMatter =
        std::string("---\nconfig:\n  gitGraph:\n    showBranches: false  # no names\n"
                    "    mainBranchName: 'trunk'\n    mainBranchOrder: 2\n"
                    "    parallelCommits: true\n---\n") +
        tail;
    // Spread over several lines with both quote styles mixed, and with two settings the graph does
    // not use, which must be reported and not stop the rest.
    const std::string directive =
        std::string("%%{\n  init: { 'logLevel': 'debug', 'gitGraph': {'showCommitLabel': false,\n"
                    "  'rotateCommitLabel': true, \"mainBranchName\": \"trunk\",\n"
                    "  'themeVariables': {'x': 1}}}\n}%%\n") +
        tail;
    const GitGraphData byFrontMatter = *parseDiagramBody(lines(frontMatter)).gitGraph;
    EXPECT_EQ(byFrontMatter.hidesBranches, true);
    EXPECT_FALSE(byFrontMatter.hidesCommitLabels);
    // mainBranchOrder 2 puts trunk after dev, which has no order, so trunk moves to lane 1.
    EXPECT_EQ(byFrontMatter.branches, (std::vector<GitBranchLane>{{"trunk", 1}, {"dev", 0}}));
    std::vector<int64_t> columns;
    for (const GitCommitNode& c : byFrontMatter.commits) columns.push_back(c.column);
    // Each column is one past the furthest parent: the second commits of dev and trunk both follow
    // commit-0 in column 0 and share column 1, and the merge of the two goes to column 2.
    EXPECT_EQ(columns, (std::vector<int64_t>{0, 1, 1, 2})); // dev's and trunk's second commits side by side
    EXPECT_TRUE(lineReports(lines(frontMatter)).empty());

    const GitGraphData byDirective = *parseDiagramBody(lines(directive)).gitGraph;
    EXPECT_FALSE(byDirective.hidesBranches);
    EXPECT_EQ(byDirective.hidesCommitLabels, true);
    EXPECT_EQ(byDirective.rotatesCommitLabels, true);
    EXPECT_EQ(byDirective.branches, (std::vector<GitBranchLane>{{"trunk", 0}, {"dev", 1}}));
    // The directive does not ask for parallel commits, so the same four commits take columns 0 to
    // 3.
    EXPECT_EQ(byDirective.commits.back().column, 3);
    // What the graph does not take is said by name, on its line.
    EXPECT_EQ(lineReports(lines(directive)),
              (LineReports{{1, LineReportKind::notDrawn, "the setting `logLevel` is read and not applied"},
                           {3, LineReportKind::notDrawn,
                            "the setting `gitGraph.themeVariables.x` is read and not applied"}}));
}

// A one-line init directive may rename the main branch.
TEST(GitGraphParser, MainBranchNameFromInit) {
    // Here GitGraphParser::parse gets the directive itself, ahead of the header. An order of 0 on
    // dev does not put it before trunk, which keeps lane 0.
    const GitGraphData g =
        *GitGraphParser::parse(lines("%%{init: { 'gitGraph': {'mainBranchName': 'trunk'}} }%%\ngitGraph\n"
                                     "  commit\n  branch dev order: 0\n  commit\n  checkout trunk\n  commit"))
             .gitGraph;
    EXPECT_EQ(g.branches, (std::vector<GitBranchLane>{{"trunk", 0}, {"dev", 1}}));
    ASSERT_EQ(g.commits.size(), 3u);
    EXPECT_EQ(g.commits[0].branch, "trunk");
    // Shows that `checkout trunk` went back to the renamed main branch; the branch list above
    // holds no third lane either.
    EXPECT_EQ(g.commits[2].branch, "trunk");
    // The same setting in double quotes must be applied without a report.
    EXPECT_TRUE(lineReports(lines("%%{init: {\"gitGraph\": {\"mainBranchName\": \"trunk\"}}}%%\ngitGraph\n"
                                  "  checkout trunk"))
                    .empty());
}
