/*
 * Checks the way from a diagram's text to its kind, its parsed form and the reports on lines that
 * are not drawn. Bodies go in as vectors of lines, and line numbers in the results are indexes
 * into that vector, counted from 0 with front matter and directives included. Several tests parse
 * a body twice, with and without extra lines, clear the id and source that must differ, and
 * compare the whole diagrams. The tests that cover every kind share one table of short bodies,
 * whose first line is the header.
 */
#include <gtest/gtest.h>

#include "engine/parse/CharIndex.h"
#include "engine/parse/DiagramDispatch.h"

namespace tarlo {
namespace {

// The name becomes the suffix of the generated test's name, so it has to be unique and made of
// letters, digits or underscores only.
struct KindCase {
    const char* name;
    std::vector<std::string> body;
    DiagramKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `KindCase`. Without it a failure would print the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class KindCases : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindCases, Detects) {
    EXPECT_EQ(detectDiagramKind(GetParam().body), GetParam().kind);
}

// Header words match in any case (`Graph TD`), and some also match as the start of a longer word:
// `piechart` is a pie and `graphviz` a flowchart. The reverse does not hold, since `sequence`
// alone is unknown. Front matter that is never closed is not skipped, so the `flowchart` two lines
// below its opening does not count as the header.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, KindCases,
    ::testing::Values(KindCase{"GraphTD", {"Graph TD"}, DiagramKind::flowchart},
                      KindCase{"FlowchartLR", {"flowchart LR"}, DiagramKind::flowchart},
                      KindCase{"StateV2", {"stateDiagram-v2"}, DiagramKind::state},
                      KindCase{"Er", {"erDiagram"}, DiagramKind::er},
                      KindCase{"Class", {"classDiagram"}, DiagramKind::classDiagram},
                      KindCase{"QuadrantChart", {"quadrantChart"}, DiagramKind::quadrant},
                      KindCase{"TwoByTwo", {"2x2"}, DiagramKind::quadrant},
                      KindCase{"TwoUp", {"2-up"}, DiagramKind::quadrant},
                      KindCase{"XYChartBeta", {"xychart-beta"}, DiagramKind::xychart},
                      KindCase{"TreemapBeta", {"treemap-beta"}, DiagramKind::treemap},
                      KindCase{"GitGraph", {"gitGraph"}, DiagramKind::gitGraph},
                      KindCase{"ConceptMapBeforeMindMap", {"conceptmap"}, DiagramKind::conceptMap},
                      KindCase{"MindMap", {"mindmap"}, DiagramKind::mindMap},
                      KindCase{"PieWithTitle", {"pie title Pets"}, DiagramKind::pie},
                      KindCase{"PrefixWordPiechart", {"piechart"}, DiagramKind::pie},
                      KindCase{"PrefixWordGraphviz", {"graphviz"}, DiagramKind::flowchart},
                      KindCase{"InitDirectiveThenSequence",
                               {"%%{init: {}}%%", "", "sequenceDiagram"},
                               DiagramKind::sequence},
                      KindCase{"IndentedHeader", {" \t architecture-beta"}, DiagramKind::architecture},
                      KindCase{"SequenceWithoutDiagram", {"sequence"}, DiagramKind::unknown},
                      KindCase{"AllBlankOrComments", {"", "  ", "%% note"}, DiagramKind::unknown},
                      KindCase{"FrontMatterThenClass",
                               {"", "---", "title: Shapes", "config:", "  look: neo", "---", "classDiagram"},
                               DiagramKind::classDiagram},
                      KindCase{"UnclosedFrontMatter", {"---", "title: x", "flowchart"}, DiagramKind::unknown},
                      KindCase{"Empty", {}, DiagramKind::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

// A short body every reader reads whole, one for each kind a header names.
const std::vector<std::vector<std::string>>& bodyOfEachKind() {
    // Built once, on the first call, and returned by reference. A body added here has to start
    // with its header, because tests insert lines right after it and take the keyword from it, and
    // it has to parse without any line report.
    static const std::vector<std::vector<std::string>> bodies = {
        {"flowchart LR", "A --> B"},
        {"classDiagram", "A <|-- B"},
        {"erDiagram", "A ||--o{ B : has"},
        {"stateDiagram-v2", "[*] --> A"},
        {"gantt", "dateFormat YYYY-MM-DD", "T : 2024-01-01, 2d"},
        {"pie", "\"a\" : 1"},
        {"journey", "section S", "Step: 3: Me"},
        {"timeline", "2020 : Event"},
        {"mindmap", "  root", "    A"},
        {"treemap-beta", "\"A\": 1"},
        {"quadrantChart", "A: [0.1, 0.2]"},
        {"xychart-beta", "bar [1, 2]"},
        {"gitGraph", "commit", "branch dev", "commit"},
        {"sequenceDiagram", "A->>B: hi"},
        {"architecture", "web -> api"},
    };
    return bodies;
}

// The lines of reports of what is read and not drawn.
std::vector<size_t> reportedLines(const LineReports& reports) {
    // Order and repeats are kept, so comparing with an exact list also catches a line that is
    // reported twice.
    std::vector<size_t> lines;
    for (const LineReport& r : reports)
        if (r.kind == LineReportKind::notDrawn) lines.push_back(r.line);
    return lines;
}

TEST(Dispatch, KeywordKeepsCaseAndTabs) {
    // Leading spaces are dropped and the word ends at the first space. A tab does not end it, so
    // `foo\tbar baz` gives `foo\tbar`. With only blank and comment lines there is no keyword at
    // all, which differs from an empty one.
    EXPECT_EQ(diagramKeyword({"%% x", "  C4Context  more"}), "C4Context");
    EXPECT_EQ(diagramKeyword({"foo\tbar baz"}), "foo\tbar");
    EXPECT_EQ(diagramKeyword({"", "%%"}), std::nullopt);
}

TEST(Dispatch, UnsupportedDiagramKeepsKeywordAndSource) {
    Diagram d = parseDiagramBody({"%% lead", "eventmodeling", "A->B: hi"});
    EXPECT_EQ(d.kind, DiagramKind::unknown);
    EXPECT_EQ(d.unsupportedKeyword, "eventmodeling");
    EXPECT_EQ(d.rawSource, "%% lead\neventmodeling\nA->B: hi");
    EXPECT_EQ(d.bodyStartLine, 0);
    EXPECT_FALSE(d.id.empty());
    // Ids are new on each parse, even for the same text, which is why the tests that compare whole
    // diagrams clear them first.
    EXPECT_NE(parseDiagramBody({"eventmodeling"}).id, parseDiagramBody({"eventmodeling"}).id);

    Diagram blank = parseDiagramBody({"", "%%"});
    EXPECT_EQ(blank.unsupportedKeyword, std::nullopt);
    // The source is the lines joined by newlines, so an empty first line survives as a leading
    // newline.
    EXPECT_EQ(blank.rawSource, "\n%%");
}

// The configuration block is passed over like an init line; the source keeps it.
TEST(Dispatch, ParsesPastFrontMatter) {
    const std::vector<std::string> body{"---", "title: Flow", "---", "flowchart LR", "  A --> B"};
    Diagram d = parseDiagramBody(body);
    EXPECT_EQ(d.kind, DiagramKind::flowchart);
    ASSERT_EQ(d.nodes.size(), 2u);
    EXPECT_EQ(d.nodes[0].id, "A");
    EXPECT_EQ(d.rawSource, "---\ntitle: Flow\n---\nflowchart LR\n  A --> B");
    EXPECT_EQ(diagramKeyword(body), "flowchart");
    // The index counts the three lines of the block, so it can be used on the body as passed in.
    EXPECT_EQ(headerLineIndex(body), 3u);
}

// The block's top-level title is the diagram's title; nested keys and other kinds of value are not.
TEST(Dispatch, TakesTheTitleOfAConfigurationBlock) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::optional<std::string> title;
    };
    // Quotes are stripped, and a colon inside them belongs to the title, as in `Orders: open`. The
    // indented `title` under `config` is not taken. A block without its closing `---` is no block,
    // so its title is not taken either.
    const Case cases[] = {
        {"plain", {"---", "title: Orders", "---", "flowchart LR", "A"}, "Orders"},
        {"doubleQuoted", {"", "---", "title: \"Orders: open\"", "---", "sequenceDiagram"}, "Orders: open"},
        {"singleQuoted", {"---", "title: 'Orders'", "config:", "  theme: dark", "---", "pie"}, "Orders"},
        {"nestedOnly", {"---", "config:", "  title: no", "---", "flowchart LR"}, std::nullopt},
        {"unclosed", {"---", "title: Orders", "flowchart LR"}, std::nullopt},
        {"none", {"flowchart LR", "A"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDiagramBody(c.body).title, c.title);
    }
}

// Accessibility statements describe a diagram for assistive tools: they add nothing to its
// drawing and hide nothing after them, whatever the kind; the diagram keeps their texts.
TEST(Dispatch, AccessibilityLinesAddNothing) {
    // The block's inner lines look like content on purpose: in a flowchart `A --> Z` would add an
    // edge if the block were not passed over as a whole. Two descriptions are given to show which
    // one is kept.
    const std::vector<std::string> described = {
        "  accTitle: Plan for readers",
        "  accDescr: Short: 2",
        "  accDescr {",
        "    Z : 3",
        "    A --> Z",
        "  }",
    };
    for (const auto& body : bodyOfEachKind()) {
        SCOPED_TRACE(body.front());
        std::vector<std::string> withLines = body;
        // The header has to stay first, so the statements go in right behind it.
        withLines.insert(withLines.begin() + 1, described.begin(), described.end());
        Diagram plain = parseDiagramBody(body), read = parseDiagramBody(withLines);
        EXPECT_EQ(read.accTitle, "Plan for readers");
        EXPECT_EQ(read.accDescription, "Z : 3\nA --> Z"); // the later description
        EXPECT_EQ(plain.accTitle, std::nullopt);
        EXPECT_EQ(plain.accDescription, std::nullopt);
        EXPECT_TRUE(lineReports(withLines).empty());
        for (Diagram* d : {&plain, &read}) d->id.clear(), d->rawSource.clear();
        // These two fields are the only difference allowed. They were checked above, so they are
        // cleared to let one comparison cover everything else in the diagram.
        read.accTitle = read.accDescription = std::nullopt;
        EXPECT_EQ(read, plain);
    }
}

TEST(Dispatch, NamesUnreadLinesOfKindsThatReportThem) {
    // `A -->` has no target and sits at index 4, counted with the three lines of front matter. The
    // comment after it is not reported. A body of a kind with no reader yields no unread lines,
    // nor does an empty one.
    EXPECT_EQ(unreadLines({"---", "title: x", "---", "flowchart LR", "A -->", "%% B"}),
              (std::vector<size_t>{4}));
    EXPECT_TRUE(unreadLines({"eventmodeling", "A->B: hi"}).empty());
    EXPECT_TRUE(unreadLines({}).empty());
}

TEST(Dispatch, ReadsAccessibilityStatements) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::optional<std::string> title, description;
    };
    // Keywords match in any case and texts are trimmed. In a block, blank lines are dropped and
    // the rest joined by newlines, so four inner and outer lines of `blockOverLines` give `First
    // line\nsecond`; the closing brace may share a line with text. An empty title counts as none,
    // and without a colon `accTitle` is an ordinary node name.
    const Case cases[] = {
        {"oneLine", {"pie", "accTitle: Pets", "accDescr: Who we keep", "\"a\" : 1"}, "Pets", "Who we keep"},
        {"anyCase", {"gitGraph", "  ACCTITLE :  History  ", "commit"}, "History", std::nullopt},
        {"blockOverLines",
         {"journey", "accDescr {", "  First line", "", "  second", "}"},
         std::nullopt,
         "First line\nsecond"},
        {"blockOnOneLine", {"timeline", "accDescr { Years }", "2020 : A"}, std::nullopt, "Years"},
        {"closedOnItsLastLine", {"mindmap", "accDescr { one", "  two }", "  root"}, std::nullopt, "one\ntwo"},
        {"emptyTitle", {"flowchart LR", "accTitle:", "A"}, std::nullopt, std::nullopt},
        {"notAStatement", {"flowchart LR", "accTitle --> B"}, std::nullopt, std::nullopt},
        {"architecture", {"architecture", "accTitle: Map", "service api API"}, "Map", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseDiagramBody(c.body);
        EXPECT_NE(d.kind, DiagramKind::unknown);
        EXPECT_EQ(d.accTitle, c.title);
        EXPECT_EQ(d.accDescription, c.description);
    }
}

// A directive over several lines is configuration, never the header: every kind after it is read
// as itself, and each of its keys is reported on its own line (an object with its one key once).
TEST(Dispatch, InitDirectiveOverSeveralLinesIsConfiguration) {
    const std::vector<std::string> init = {
        "%%{", "  init: {", "    \"theme\": \"dark\",", "    \"gitGraph\": { \"useMaxWidth\": false }",
        "  }", "}%%"};
    for (const auto& kindBody : bodyOfEachKind()) {
        SCOPED_TRACE(kindBody.front());
        std::vector<std::string> body = init;
        body.insert(body.end(), kindBody.begin(), kindBody.end());
        // Without this check the next comparison could pass with both kinds unknown.
        EXPECT_NE(detectDiagramKind(kindBody), DiagramKind::unknown);
        EXPECT_EQ(detectDiagramKind(body), detectDiagramKind(kindBody));
        EXPECT_EQ(headerLineIndex(body), init.size());
        // For a header of one word `find` returns `npos`, and `substr` then yields the whole line,
        // so `pie` works as well as `flowchart LR`.
        EXPECT_EQ(diagramKeyword(body), kindBody.front().substr(0, kindBody.front().find(' ')));
        Diagram read = parseDiagramBody(body), plain = parseDiagramBody(kindBody);
        EXPECT_EQ(read.rawSource, joinLines(body));
        for (Diagram* d : {&plain, &read}) d->id.clear(), d->rawSource.clear();
        EXPECT_EQ(read, plain);
        EXPECT_EQ(reportedLines(lineReports(body)), (std::vector<size_t>{1, 2, 3}));
    }
    // After front matter too, and with a one-line directive between.
    std::vector<std::string> body = {"---", "config:", "  theme: dark", "---", "%%{init: {}}%%"};
    body.insert(body.end(), init.begin(), init.end());
    body.push_back("stateDiagram-v2");
    body.push_back("[*] --> A");
    EXPECT_EQ(detectDiagramKind(body), DiagramKind::state);
    EXPECT_EQ(reportedLines(lineReports(body)), (std::vector<size_t>{1, 2, 4, 6, 7, 8}));
    EXPECT_EQ(directiveLines(body), (std::vector<std::pair<size_t, size_t>>{{4, 4}, {5, 10}}));
}

TEST(Dispatch, FindsDirectivesAndLeavesAnUnclosedOneAlone) {
    using Spans = std::vector<std::pair<size_t, size_t>>;
    // A directive may be indented and may close on a later line. `%% note }%%` is a plain comment,
    // since only `%%{` opens a directive.
    EXPECT_EQ(directiveLines({"%%{init: {}}%%", "  %%{", "}%%", "flowchart"}), (Spans{{0, 0}, {1, 2}}));
    EXPECT_EQ(directiveLines({"%%{}%%"}), (Spans{{0, 0}}));
    EXPECT_EQ(directiveLines({"%% note }%%", "flowchart"}), Spans{});
    // Unclosed: left as written, so the first line after it is taken for the header.
    EXPECT_EQ(directiveLines({"%%{", "  init: {}", "flowchart"}), Spans{});
    EXPECT_EQ(detectDiagramKind({"%%{", "  init: {}", "flowchart"}), DiagramKind::unknown);
}

// Settings a kind's reader does not apply are reported once each, on their lines, by name,
// whatever the kind; those it applies, and the block's title when it is drawn, stay silent.
TEST(Dispatch, SettingsAreReportedUnlessApplied) {
    // Expected only after `theme`, `look`, `themeVariables` and `themeCSS` themselves; keys nested
    // in `themeVariables` are reported without it.
    const std::string hint =
        " — Tarlo uses its own theme (set colors with `style` / `classDef`, or a `tarlo.config`)";
    // Starts with the closing backtick, so a case writes the opening one and the name before it.
    const std::string nothingIn = "` is read, and nothing in it is applied";
    using Said = std::vector<std::pair<size_t, std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string> body;
        Said said;
    };
    const Case cases[] = {
        {"themeAndLook",
         {"---", "title: Kinds", "config:", "  theme: forest", "  look: handDrawn", "---", "flowchart LR",
          "A --> B"},
         {{2, "`config" + nothingIn},
          {3, "the setting `theme` is read and not applied" + hint},
          {4, "the setting `look` is read and not applied" + hint}}},
        {"appliedStaySilent",
         {"---", "title: Flow", "config:", "  gitGraph:", "    mainBranchName: trunk", "---", "gitGraph",
          "commit"},
         {}},
        {"anotherKindsSection",
         {"---", "config:", "  gitGraph:", "    mainBranchName: trunk", "---", "flowchart LR", "A --> B"},
         {{1, "`config" + nothingIn},
          {2, "`gitGraph" + nothingIn},
          {3, "the setting `gitGraph.mainBranchName` is read and not applied"}}},
        {"sizeOfAKind",
         {"---", "config:", "  quadrantChart:", "    chartWidth: 400", "---", "quadrantChart",
          "A: [0.1, 0.2]"},
         {{1, "`config" + nothingIn},
          {2, "`quadrantChart" + nothingIn},
          {3, "the setting `quadrantChart.chartWidth` is read and not applied"}}},
        {"unknownKeysBelowAKnownOne",
         {"---", "config:", "  sankey:", "    showValues: false",
          "    nodeColors:", "      Grid: \"#4e79a7\"", "---", "sankey-beta", "a,b,1"},
         {{4, "`sankey.nodeColors" + nothingIn},
          {5, "the setting `sankey.nodeColors.Grid` is read and not applied"}}},
        {"themeVariablesNested",
         {"---", "config:", "  themeVariables:", "    xyChart:", "      titleColor: red", "---",
          "xychart-beta", "bar [1, 2]"},
         {{1, "`config" + nothingIn},
          {2, "`themeVariables" + nothingIn + hint},
          {3, "`themeVariables.xyChart" + nothingIn},
          {4, "the setting `themeVariables.xyChart.titleColor` is read and not applied"}}},
        {"directiveKeysOnOneLine",
         {"%%{init: {'theme':'dark', 'logLevel': 'debug'}}%%", "sequenceDiagram", "A->>B: hi"},
         {{0, "the setting `theme` is read and not applied" + hint},
          {0, "the setting `logLevel` is read and not applied"}}},
        {"directivePartlyApplied",
         {"%%{init: {'gitGraph': {'mainBranchName': 'trunk'}, 'timeline': {'disableMulticolor': true}}}%%",
          "gitGraph", "commit"},
         {{0, "the setting `timeline.disableMulticolor` is read and not applied"}}},
        {"emptyDirective", {"%%{init: {}}%%", "timeline", "2020 : Event"}, {{0, "`init" + nothingIn}}},
        {"ownTitleWins",
         {"---", "title: Front", "---", "pie title Own", "\"a\" : 1"},
         {{1, "the `title` here is read and not drawn — the diagram's own title line is drawn"}}},
        {"topLevelKey",
         {"---", "displayMode: compact", "---", "gantt", "dateFormat YYYY-MM-DD", "T : 2024-01-01, 2d"},
         {{1, "the setting `displayMode` is read and not applied"}}},
        {"commentsAndContinuedValues",
         {"---", "# a note", "config:", "  themeCSS: \" .a { fill: red }", "    .b { fill: blue } \"", "---",
          "journey", "section S", "Step: 3: Me"},
         {{2, "`config" + nothingIn}, {3, "the setting `themeCSS` is read and not applied" + hint}}},
        // A body no reader takes says only that.
        {"unknownKind", {"---", "config:", "  theme: dark", "---", "eventmodeling", "A->B: hi"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Said said;
        // Reports are collected in the order they come, so the comparison below fixes their order
        // and number as well as their wording.
        for (const LineReport& r : lineReports(c.body)) {
            EXPECT_EQ(r.kind, LineReportKind::notDrawn);
            said.emplace_back(r.line, r.message);
        }
        EXPECT_EQ(said, c.said);
    }
}

TEST(Dispatch, NamesLanguagesDrawnElsewhere) {
    // Case does not matter here, but the whole name has to match: `venn` and `venn-beta` are
    // known, `venn-diagram` is not. Misspelt names and the empty string are refused too.
    for (const char* name :
         {"venn-beta", "venn", "ishikawa-beta", "wardley-beta", "eventmodeling", "EventModeling"})
        EXPECT_TRUE(isOtherDiagramLanguage(name)) << name;
    for (const char* name : {"flowchart", "flowchat", "venn-diagram", "sankey", "packet-beta", "C4Context",
                             "block", "kanban", "radar-beta", "info", "treeView-beta", "zenuml", ""})
        EXPECT_FALSE(isOtherDiagramLanguage(name)) << name;
    // Each misspelling lacks one letter. The suggestions cover languages read here as well as
    // those drawn elsewhere, such as `wardley-beta`.
    EXPECT_EQ(closestDiagramLanguage("flowchat"), "flowchart");
    EXPECT_EQ(closestDiagramLanguage("wardly-beta"), "wardley-beta");
}

} // namespace
} // namespace tarlo
