#include <gtest/gtest.h>

#include "engine/parse/DiagramDispatch.h"

namespace tarlo {
namespace {

struct KindCase {
    const char* name;
    std::vector<std::string> body;
    DiagramKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class KindCases : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindCases, Detects) {
    EXPECT_EQ(detectDiagramKind(GetParam().body), GetParam().kind);
}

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

TEST(Dispatch, KeywordKeepsCaseAndTabs) {
    EXPECT_EQ(diagramKeyword({"%% x", "  C4Context  more"}), "C4Context");
    EXPECT_EQ(diagramKeyword({"foo\tbar baz"}), "foo\tbar");
    EXPECT_EQ(diagramKeyword({"", "%%"}), std::nullopt);
}

TEST(Dispatch, UnsupportedDiagramKeepsKeywordAndSource) {
    Diagram d = parseDiagramBody({"%% lead", "zenuml", "A->B: hi"});
    EXPECT_EQ(d.kind, DiagramKind::unknown);
    EXPECT_EQ(d.unsupportedKeyword, "zenuml");
    EXPECT_EQ(d.rawSource, "%% lead\nzenuml\nA->B: hi");
    EXPECT_EQ(d.bodyStartLine, 0);
    EXPECT_FALSE(d.id.empty());
    EXPECT_NE(parseDiagramBody({"zenuml"}).id, parseDiagramBody({"zenuml"}).id);

    Diagram blank = parseDiagramBody({"", "%%"});
    EXPECT_EQ(blank.unsupportedKeyword, std::nullopt);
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
    EXPECT_EQ(headerLineIndex(body), 3u);
}

// The block's top-level title is the diagram's title; nested keys and other kinds of value are not.
TEST(Dispatch, TakesTheTitleOfAConfigurationBlock) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::optional<std::string> title;
    };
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

// Accessibility statements describe a diagram for assistive tools: they add nothing to it and
// hide nothing after them, whatever the kind.
TEST(Dispatch, AccessibilityLinesAddNothing) {
    const std::vector<std::string> described = {
        "  accTitle: Plan for readers",
        "  accDescr: Short: 2",
        "  accDescr {",
        "    Z : 3",
        "    A --> Z",
        "  }",
    };
    const std::vector<std::vector<std::string>> bodies = {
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
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.front());
        std::vector<std::string> withLines = body;
        withLines.insert(withLines.begin() + 1, described.begin(), described.end());
        Diagram plain = parseDiagramBody(body), read = parseDiagramBody(withLines);
        for (Diagram* d : {&plain, &read}) d->id.clear(), d->rawSource.clear();
        EXPECT_EQ(read, plain);
    }
}

TEST(Dispatch, NamesUnreadLinesOfKindsThatReportThem) {
    EXPECT_EQ(unreadLines({"---", "title: x", "---", "flowchart LR", "A -->", "B"}),
              (std::vector<size_t>{4}));
    EXPECT_TRUE(unreadLines({"zenuml", "A->B: hi"}).empty());
    EXPECT_TRUE(unreadLines({}).empty());
}

} // namespace
} // namespace tarlo
