/*
 * Feeds flowchart text to the parser and checks the resulting diagram: nodes, edges, subgraphs,
 * styles, links and the reports about lines it cannot read or draw. Small helpers turn a diagram
 * into lists of ids, so one comparison covers both content and order, and tables of cases put the
 * text next to its expected result. Tests that check reports pass a list to be filled along with
 * the lines; the others go through a helper that splits one string and asks for no reports. Line
 * numbers in reports count from zero over the lines handed in.
 */
#include "engine/parse/FlowchartParser.h"

#include "engine/text/Text.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Uses the engine's own line splitter and copies each piece into a string, which is what the
// parser takes. Reports are not asked for, so tests of those call the parser directly.
Diagram parseText(std::string_view text) {
    std::vector<std::string> lines;
    for (auto line : splitLines(text)) lines.emplace_back(line);
    return FlowchartParser::parse(lines);
}

// Ids come in the order the diagram stores them, in these tests the order of first mention, so a
// comparison checks order as well as content.
std::vector<std::string> nodeIDs(const Diagram& d) {
    std::vector<std::string> ids;
    for (const auto& n : d.nodes) ids.push_back(n.id);
    return ids;
}

// An edge id holds both ends and a running number, as in "A->B#0", so comparing ids also checks
// direction and numbering.
std::vector<std::string> edgeIDs(const Diagram& d) {
    std::vector<std::string> ids;
    for (const auto& e : d.edges) ids.push_back(e.id);
    return ids;
}

// Keeps just the lines that could not be read and leaves out those read but not drawn. Duplicates
// stay in, so a line reported twice makes a comparison fail.
std::vector<size_t> unreadIndexes(const LineReports& reports) {
    std::vector<size_t> lines;
    for (const LineReport& r : reports)
        if (r.kind == LineReportKind::unread) lines.push_back(r.line);
    return lines;
}

// The pointer goes into d and holds just as long as d lives unchanged, so bind the parsed diagram
// to a variable first. Null means no node has the id.
const Node* findNode(const Diagram& d, std::string_view id) {
    for (const auto& n : d.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

using Ids = std::vector<std::string>;

TEST(FlowchartParser, FansOutAmpersandLists) {
    // Each source on the left is paired with each target in turn, and the numbers follow that
    // order: A takes 0 and 1, B takes 2 and 3. The one label is repeated on all four edges.
    const Diagram d = parseText("flowchart LR\nA & B -->|x| C & D");
    EXPECT_EQ(d.kind, DiagramKind::flowchart);
    EXPECT_EQ(d.direction, Direction::leftToRight);
    EXPECT_EQ(nodeIDs(d), (Ids{"A", "B", "C", "D"}));
    EXPECT_EQ(edgeIDs(d), (Ids{"A->C#0", "A->D#1", "B->C#2", "B->D#3"}));
    for (const auto& e : d.edges) EXPECT_EQ(e.label, "x");
    EXPECT_EQ(d.rawSource, "flowchart LR\nA & B -->|x| C & D");
    EXPECT_EQ(d.bodyStartLine, 0);
}

TEST(FlowchartParser, ReadsDirections) {
    // The last header or direction line at chart level decides, so "direction BT" beats "graph
    // LR", while a direction inside a subgraph leaves the chart's alone. A bare header means top
    // to bottom, and a semicolon after the header is not part of the word.
    const std::pair<const char*, Direction> cases[] = {
        {"flowchart LR", Direction::leftToRight},
        {"graph BT", Direction::bottomToTop},
        {"flowchart RL", Direction::rightToLeft},
        {"graph TD", Direction::topToBottom},
        {"flowchart", Direction::topToBottom},
        {"%% c\ngraph LR\ndirection BT", Direction::bottomToTop},
        {"graph LR\nsubgraph S\ndirection BT\nend", Direction::leftToRight},
        {"graph LR\nflowchart-elk TD", Direction::topToBottom},
        {"graph TD;", Direction::topToBottom},
        {"flowchart LR;", Direction::leftToRight},
    };
    for (const auto& [text, direction] : cases) {
        const Diagram d = parseText(text);
        EXPECT_EQ(d.direction, direction) << text;
        EXPECT_TRUE(d.nodes.empty() && d.edges.empty()) << text;
    }
}

TEST(FlowchartParser, ReadsEveryEdgeOperator) {
    struct Case {
        std::string line;
        std::string from, to;
        EdgeLine line_;
        ArrowKind arrow, tail;
    };
    // Extra dashes, dots, equals signs or tildes lengthen an operator without changing its
    // meaning: "--->" reads as "-->". An o or x before the dashes is a tail only when it stands
    // apart from the id, so "A o-- B" has a circle tail and "hello--> B" starts at node hello. An
    // edge may also break before or after its operator and go on in the next line.
    const Case cases[] = {
        {"A <--> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::filled},
        {"A <-.-> B", "A", "B", EdgeLine::dashed, ArrowKind::filled, ArrowKind::filled},
        {"A o--o B", "A", "B", EdgeLine::solid, ArrowKind::circle, ArrowKind::circle},
        {"A x--x B", "A", "B", EdgeLine::solid, ArrowKind::cross, ArrowKind::cross},
        {"A <-- B", "A", "B", EdgeLine::solid, ArrowKind::none, ArrowKind::filled},
        {"A o-- B", "A", "B", EdgeLine::solid, ArrowKind::none, ArrowKind::circle},
        {"A x-- B", "A", "B", EdgeLine::solid, ArrowKind::none, ArrowKind::cross},
        {"A -.-> B", "A", "B", EdgeLine::dashed, ArrowKind::filled, ArrowKind::none},
        {"A ==> B", "A", "B", EdgeLine::thick, ArrowKind::filled, ArrowKind::none},
        {"A --> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A --x B", "A", "B", EdgeLine::solid, ArrowKind::cross, ArrowKind::none},
        {"A --o B", "A", "B", EdgeLine::solid, ArrowKind::circle, ArrowKind::none},
        {"A -.- B", "A", "B", EdgeLine::dashed, ArrowKind::none, ArrowKind::none},
        {"A === B", "A", "B", EdgeLine::thick, ArrowKind::none, ArrowKind::none},
        {"A ~~~ B", "A", "B", EdgeLine::invisible, ArrowKind::none, ArrowKind::none},
        {"A --- B", "A", "B", EdgeLine::solid, ArrowKind::none, ArrowKind::none},
        {"A-.->B", "A", "B", EdgeLine::dashed, ArrowKind::filled, ArrowKind::none},
        {"hello--> B", "hello", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"box--> C", "box", "C", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A ---> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A ----> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A ---- B", "A", "B", EdgeLine::solid, ArrowKind::none, ArrowKind::none},
        {"A -..-> B", "A", "B", EdgeLine::dashed, ArrowKind::filled, ArrowKind::none},
        {"A -...- B", "A", "B", EdgeLine::dashed, ArrowKind::none, ArrowKind::none},
        {"A ===> B", "A", "B", EdgeLine::thick, ArrowKind::filled, ArrowKind::none},
        {"A ==== B", "A", "B", EdgeLine::thick, ArrowKind::none, ArrowKind::none},
        {"A ~~~~ B", "A", "B", EdgeLine::invisible, ArrowKind::none, ArrowKind::none},
        {"A <---> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::filled},
        {"A ---x B", "A", "B", EdgeLine::solid, ArrowKind::cross, ArrowKind::none},
        {"Foo---Bar", "Foo", "Bar", EdgeLine::solid, ArrowKind::none, ArrowKind::none},
        {"A[a ---> b] ---> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A --> B %% why", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A[x --> y] --> \"q --> r\"", "A", "q --> r", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"Load data --> Parse input", "Load data", "Parse input", EdgeLine::solid, ArrowKind::filled,
         ArrowKind::none},
        {"C ==x D", "C", "D", EdgeLine::thick, ArrowKind::cross, ArrowKind::none},
        {"C ==o D", "C", "D", EdgeLine::thick, ArrowKind::circle, ArrowKind::none},
        {"A <==> B", "A", "B", EdgeLine::thick, ArrowKind::filled, ArrowKind::filled},
        {"A <===> B", "A", "B", EdgeLine::thick, ArrowKind::filled, ArrowKind::filled},
        {"A o==o B", "A", "B", EdgeLine::thick, ArrowKind::circle, ArrowKind::circle},
        {"A x==x B", "A", "B", EdgeLine::thick, ArrowKind::cross, ArrowKind::cross},
        {"A <== B", "A", "B", EdgeLine::thick, ArrowKind::none, ArrowKind::filled},
        {"A x-.-x B", "A", "B", EdgeLine::dashed, ArrowKind::cross, ArrowKind::cross},
        {"A o-.-o B", "A", "B", EdgeLine::dashed, ArrowKind::circle, ArrowKind::circle},
        {"A -.-o B", "A", "B", EdgeLine::dashed, ArrowKind::circle, ArrowKind::none},
        {"A -.-x B", "A", "B", EdgeLine::dashed, ArrowKind::cross, ArrowKind::none},
        {"A <-.- B", "A", "B", EdgeLine::dashed, ArrowKind::none, ArrowKind::filled},
        {"A e1@--> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A -->\n  B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
        {"A\n  --> B", "A", "B", EdgeLine::solid, ArrowKind::filled, ArrowKind::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Diagram d = parseText(c.line);
        // One edge exactly: arrows inside brackets, quotes or a trailing comment must not add a
        // second.
        ASSERT_EQ(d.edges.size(), 1u);
        const Edge& e = d.edges[0];
        EXPECT_EQ(e.from, c.from);
        EXPECT_EQ(e.to, c.to);
        EXPECT_EQ(e.line, c.line_);
        EXPECT_EQ(e.arrow, c.arrow);
        EXPECT_EQ(e.tailArrow, c.tail);
        EXPECT_FALSE(e.label);
    }
    // Counts the operator table; adding or removing a token means changing this number.
    EXPECT_EQ(FlowchartParser::operatorTokens().size(), 32u);
    EXPECT_EQ(FlowchartParser::findEdgeOperator("A <--> B")->op.token, "<-->");
    // The range is start and end, the end exclusive: the o of "o--" is at offset 6 and the last
    // dash at 8. In "hello-->" the o belongs to a word, so there is no range.
    EXPECT_EQ(FlowchartParser::tailOperatorRange("o--", "hello o-- B"), (TextRange{6, 9}));
    EXPECT_FALSE(FlowchartParser::tailOperatorRange("o--", "hello--> B"));
}

TEST(FlowchartParser, ReadsEdgeLabelsAndChains) {
    struct Case {
        const char* text;
        Ids nodes;
        Ids edges;
        // One entry per edge, in edge order; an empty optional demands that the edge has no label.
        std::vector<std::optional<std::string>> labels;
    };
    // A label may stand between bars or between two halves of an operator, as in "-- yes -->".
    // Operators inside a label or bracket do not count, and "||" gives no label rather than an
    // empty one. An unclosed "|yes" keeps A but makes no edge, while "A -->" without a target
    // makes neither. In chains the number runs on: A to B is 0, B to C is 1.
    const Case cases[] = {
        {"A -->|yes| B", {"A", "B"}, {"A->B#0"}, {"yes"}},
        {"A -- yes --> B", {"A", "B"}, {"A->B#0"}, {"yes"}},
        {"A --> |yes| B", {"A", "B"}, {"A->B#0"}, {"yes"}},
        {"A -->|\"a<br>b\"| B", {"A", "B"}, {"A->B#0"}, {"a\nb"}},
        {"A -->||B", {"A", "B"}, {"A->B#0"}, {std::nullopt}},
        {"A -->|yes B", {"A"}, {}, {}},
        {"A -->", {}, {}, {}},
        {"A --> B --> C", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {std::nullopt, std::nullopt}},
        {"A -->|y| B -- z --> C", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {"y", "z"}},
        {"A --> B; C --> D", {"A", "B", "C", "D"}, {"A->B#0", "C->D#1"}, {std::nullopt, std::nullopt}},
        {"A --> B\nA --> B", {"A", "B"}, {"A->B#0", "A->B#1"}, {std::nullopt, std::nullopt}},
        {"A[x & y] & B --> C", {"A", "B", "C"}, {"A->C#0", "B->C#1"}, {std::nullopt, std::nullopt}},
        {"subgraph S;A;end;B", {"A", "B"}, {}, {}},
        {"A ---> B ----> C", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {std::nullopt, std::nullopt}},
        {"A -- long way ---> B", {"A", "B"}, {"A->B#0"}, {"long way"}},
        {"A -- open --- B", {"A", "B"}, {"A->B#0"}, {"open"}},
        {"A --- B --> C", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {std::nullopt, std::nullopt}},
        {"A === B ==> C", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {std::nullopt, std::nullopt}},
        {"A ---->|far| B", {"A", "B"}, {"A->B#0"}, {"far"}},
        {"A -->|a ---- b| B", {"A", "B"}, {"A->B#0"}, {"a ---- b"}},
        {"A -->|#quot;hi#quot; #9829;| B", {"A", "B"}, {"A->B#0"}, {"\"hi\" \xe2\x99\xa5"}},
        {"A --> B %% a --> c", {"A", "B"}, {"A->B#0"}, {std::nullopt}},
        {"A[\"50%% off\"] --> B", {"A", "B"}, {"A->B#0"}, {std::nullopt}},
        {"A -->|\"a | b\"| B", {"A", "B"}, {"A->B#0"}, {"a | b"}},
        {"A--text-->B", {"A", "B"}, {"A->B#0"}, {"text"}},
        {"A -- yes--> B", {"A", "B"}, {"A->B#0"}, {"yes"}},
        {"A --x B --> C", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {std::nullopt, std::nullopt}},
        {"A -- \"`Bold **edge** _label_`\" --> B", {"A", "B"}, {"A->B#0"}, {"Bold edge label"}},
        {"A -->|\"`snake_case *and* a<br>break`\"| B", {"A", "B"}, {"A->B#0"}, {"snake_case and a\nbreak"}},
        {"A -->|`kept as written`| B", {"A", "B"}, {"A->B#0"}, {"`kept as written`"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Diagram d = parseText(c.text);
        EXPECT_EQ(nodeIDs(d), c.nodes);
        EXPECT_EQ(edgeIDs(d), c.edges);
        // Bounded by both sizes, so a wrong edge count shows up in the id check above and not as a
        // read past the end.
        for (size_t i = 0; i < d.edges.size() && i < c.labels.size(); ++i)
            EXPECT_EQ(d.edges[i].label, c.labels[i]);
    }
}

// Statements on one line are separated by ";", as in «graph TD;A-->B;».
TEST(FlowchartParser, SplitsStatementsAtSemicolons) {
    struct Case {
        const char* name;
        const char* text;
        Ids nodes;
        Ids edges;
        std::vector<std::optional<std::string>> labels;
    };
    // A semicolon inside quotes, label bars or an entity code does not separate statements. In
    // "#quot;hi#quot;" each one closes its code, so the label arrives whole, as hi in quotes.
    const Case cases[] = {
        {"afterTheHeader", "graph TD;A-->B;B-->C;", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {}},
        {"spacesAround", "flowchart LR\nA --> B ; C", {"A", "B", "C"}, {"A->B#0"}, {}},
        {"insideQuotes", "A[\"x; y\"] --> B", {"A", "B"}, {"A->B#0"}, {}},
        {"insideALabel", "A -->|a; b| B", {"A", "B"}, {"A->B#0"}, {"a; b"}},
        {"entityCode", "A -->|#quot;hi#quot;| B; B --> C", {"A", "B", "C"}, {"A->B#0", "B->C#1"}, {"\"hi\""}},
        {"entityCodeOutsideALabel", "A -- #quot;go#quot; --> B", {"A", "B"}, {"A->B#0"}, {"\"go\""}},
        {"subgraphOnOneLine", "subgraph S;A;end;B", {"A", "B"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(c.text);
        EXPECT_EQ(nodeIDs(d), c.nodes);
        EXPECT_EQ(edgeIDs(d), c.edges);
        for (size_t i = 0; i < c.labels.size() && i < d.edges.size(); ++i)
            EXPECT_EQ(d.edges[i].label, c.labels[i]);
    }
    const Diagram styled = parseText("A;classDef hot fill:#f00;class A hot;style A stroke:#00f;");
    EXPECT_EQ(styled.nodes[0].style.fill, "#f00");
    EXPECT_EQ(styled.nodes[0].style.stroke, "#00f");
    // The end between semicolons closes the subgraph, so B falls outside it.
    EXPECT_EQ(parseText("subgraph S;A;end;B").groups[0].nodeIDs, (Ids{"A"}));
    // Properties written CSS-like, one ";" after another, stay on their style line.
    const Diagram css = parseText(
        "A --> B\nstyle A fill:#f9f;stroke:#333; stroke-width : 2px;\nclassDef c color:red;fill:#eee\nB:::c");
    // Properties after a semicolon must not become statements; otherwise nodes made from text like
    // "stroke:#333" would show up here.
    EXPECT_EQ(nodeIDs(css), (Ids{"A", "B"}));
    EXPECT_EQ(css.nodes[0].style.stroke, "#333");
    EXPECT_EQ(css.nodes[0].style.strokeWidth, 2.0);
    EXPECT_EQ(css.nodes[1].style.fill, "#eee");
    // Anything else after a style line's ";" stays in its value for the style reader to judge.
    EXPECT_EQ(parseText("A\nstyle A fill:red;}body{x:y").nodes[0].style.fill, "red;}body{x:y");
}

// A keyword opens its form only as a word of its own; ids that begin with one are nodes.
TEST(FlowchartParser, KeywordsInsideIDsAreIDs) {
    struct Case {
        const char* line;
        Ids nodes;
        size_t groups;
    };
    // Case counts too: "End" is a node, since only the lowercase word closes a subgraph. A tab
    // after the keyword separates as well as a space.
    const Case cases[] = {
        {"endpoint --> x", {"endpoint", "x"}, 0},
        {"subgraphs --> x", {"subgraphs", "x"}, 0},
        {"class1 --> x", {"class1", "x"}, 0},
        {"classDefault --> x", {"classDefault", "x"}, 0},
        {"styles --> x", {"styles", "x"}, 0},
        {"clicked --> x", {"clicked", "x"}, 0},
        {"directions --> x", {"directions", "x"}, 0},
        {"graphics --> x", {"graphics", "x"}, 0},
        {"End", {"End"}, 0},
        {"subgraph\tS\nA\nend", {"A"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Diagram d = parseText(std::string("flowchart LR\n") + c.line);
        EXPECT_EQ(nodeIDs(d), c.nodes);
        EXPECT_EQ(d.groups.size(), c.groups);
        // The LR from the header must survive "directions" and "graphics", which could change it
        // if read as a direction or header line.
        EXPECT_EQ(d.direction, Direction::leftToRight);
    }
}

// Lines that describe the chart for assistive tools, name edges or set their properties draw
// no node of their own.
TEST(FlowchartParser, PassesOverLinesThatDrawNothing) {
    // The block in braces runs to its closing brace line, so the arrow in its text makes no edge.
    // Names such as e1@ belong to the edge that follows, and the later property lines refer back
    // to that edge instead of making a node e1.
    const Diagram d = parseText(R"(flowchart LR
accTitle: Order flow
accDescr: How an order moves
accDescr {
  A longer description
  that spans lines --> here
}
A e1@--> B e2@==> C
e1@{ animate: true }
e2@{ curve: linear }
C e3@-->|ok| D)");
    EXPECT_EQ(nodeIDs(d), (Ids{"A", "B", "C", "D"}));
    EXPECT_EQ(edgeIDs(d), (Ids{"A->B#0", "B->C#1", "C->D#2"}));
    EXPECT_EQ(d.edges[1].line, EdgeLine::thick);
    EXPECT_EQ(d.edges[2].label, "ok");
}

// A body that opens with a configuration block is read past it, also when parsed directly.
TEST(FlowchartParser, ReadsPastAConfigurationBlock) {
    // The config has a key "flowchart:", which must not pass for the header; that comes after the
    // closing dashes.
    const Diagram d =
        parseText("---\ntitle: Flow\nconfig:\n  flowchart:\n    curve: basis\n---\nflowchart LR\nA --> B");
    EXPECT_EQ(nodeIDs(d), (Ids{"A", "B"}));
    EXPECT_EQ(d.direction, Direction::leftToRight);
}

// Lines that cannot be read in full are named, once each; what they hold is not turned into
// nodes.
TEST(FlowchartParser, NamesTheLinesItCannotRead) {
    struct Case {
        const char* name;
        const char* line;
        Ids nodes;
        bool unread;
    };
    // What was complete before the break is kept: "A --> B -->" and "A --> B; C -->" still give A
    // and B. A missing end makes no node for the lone side, so "A -->" leaves the list empty. A
    // click line makes no node either, but it is read and so not reported as unread.
    const Case cases[] = {
        {"edge", "A --> B", {"A", "B"}, false},
        {"node", "A[Start]", {"A"}, false},
        {"click", "click A call cb()", {}, false},
        {"unclosedBracket", "A[Start --> B", {}, true},
        {"unclosedQuote", "A[\"Start] --> B", {}, true},
        {"unclosedLabel", "A -->|yes B", {"A"}, true},
        {"missingTarget", "A -->", {}, true},
        {"missingSource", "--> B", {}, true},
        {"chainMissingItsEnd", "A --> B -->", {"A", "B"}, true},
        {"unfinishedLink", "A -- yes", {}, true},
        {"classDefWithoutStyle", "classDef hot", {}, true},
        {"classWithoutName", "class A", {}, true},
        {"styleWithoutProperties", "style A", {}, true},
        {"linkStyleWithoutProperties", "linkStyle 0", {}, true},
        {"endWithoutSubgraph", "end", {}, true},
        {"twoStatementsOneBroken", "A --> B; C -->", {"A", "B"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        // The line under test is index 1, between the header and a comment. The comment gives "A
        // -->" a following line that holds no target.
        const Diagram d = FlowchartParser::parse({"flowchart LR", c.line, "%% done"}, &reports);
        const std::vector<size_t> unread = unreadIndexes(reports);
        EXPECT_EQ(nodeIDs(d), c.nodes);
        EXPECT_EQ(unread, c.unread ? std::vector<size_t>{1} : std::vector<size_t>{});
    }
}

// A quoted label may run over several lines; a quote that never closes spoils only its own line.
TEST(FlowchartParser, ReadsQuotedLabelsOverSeveralLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Ids nodes;
        Ids edges;
        // Without a readable label a node is called by its id, so the unclosed case expects "A".
        std::string labelOfA;
        std::vector<size_t> unread;
    };
    const Case cases[] = {
        {"twoLines",
         {"flowchart LR", "  A[\"one", "     two\"] --> B"},
         {"A", "B"},
         {"A->B#0"},
         "one\ntwo",
         {}},
        {"markdown", {"A[\"`**one**", "two`\"]", "A --> B"}, {"A", "B"}, {"A->B#0"}, "**one**\ntwo", {}},
        {"neverClosed", {"A[\"open", "A --> B", "B --> C"}, {"A", "B", "C"}, {"A->B#0", "B->C#1"}, "A", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        const Diagram d = FlowchartParser::parse(c.lines, &reports);
        const std::vector<size_t> unread = unreadIndexes(reports);
        EXPECT_EQ(nodeIDs(d), c.nodes);
        EXPECT_EQ(edgeIDs(d), c.edges);
        ASSERT_TRUE(findNode(d, "A"));
        EXPECT_EQ(findNode(d, "A")->label, c.labelOfA);
        EXPECT_EQ(unread, c.unread);
    }
}

TEST(FlowchartParser, ReadsPropertyNodes) {
    struct Case {
        const char* name;
        const char* text;
        Ids nodes;
        NodeShape shape;
        std::string label;
    };
    // An unknown shape falls back to a box, and an icon is shown by its name, above the label if
    // there is one: "fa:user", then "Who". Without a label the id stands in, except where an icon
    // name does. A later bare mention of P, as in "P --> A", keeps the shape and label already
    // given.
    const Case cases[] = {
        {"shapeAndLabel", "P@{ shape: diamond, label: \"Decide?\" }", {"P"}, NodeShape::diamond, "Decide?"},
        {"shortName", "P@{ shape: cyl }", {"P"}, NodeShape::cylinder, "P"},
        {"unknownShapeIsABox", "P@{ shape: zigzag, label: \"x, y\" }", {"P"}, NodeShape::rectangle, "x, y"},
        {"iconDrawnAsItsName",
         "P@{ icon: \"fa:user\", pos: \"b\", label: \"Who\" }",
         {"P"},
         NodeShape::rectangle,
         "fa:user\nWho"},
        {"singleQuotedLabel", "P@{ shape: doc, label: 'Report' }", {"P"}, NodeShape::document, "Report"},
        {"bareLabel", "P@{ shape: tri, label: Extract }", {"P"}, NodeShape::triangle, "Extract"},
        {"iconForm", "P@{ form: circle, icon: \"fa:cog\" }", {"P"}, NodeShape::circle, "fa:cog"},
        {"onAnEdge", "A --> P@{ shape: hex, label: \"Hex\" }", {"A", "P"}, NodeShape::hexagon, "Hex"},
        {"laterMentionKeepsIt",
         "P@{ shape: stadium, label: \"Go\" }\nP --> A",
         {"P", "A"},
         NodeShape::stadium,
         "Go"},
        {"markdownLabel", "P@{ shape: rounded, label: \"`**b**`\" }", {"P"}, NodeShape::rounded, "**b**"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(std::string("flowchart LR\n") + c.text);
        EXPECT_EQ(nodeIDs(d), c.nodes);
        const Node* p = findNode(d, "P");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->shape, c.shape);
        EXPECT_EQ(p->label, c.label);
    }
}

// Every shape name of the «@{ shape: … }» form, one for each shape it can give, and the aliases
// that read the same.
TEST(FlowchartParser, ReadsEveryShapeName) {
    using S = NodeShape;
    // Names are matched without regard to case and may be quoted, as the last two rows show.
    const std::pair<const char*, NodeShape> cases[] = {
        {"rect", S::rectangle},
        {"proc", S::rectangle},
        {"rounded", S::rounded},
        {"event", S::rounded},
        {"stadium", S::stadium},
        {"terminal", S::stadium},
        {"fr-rect", S::subroutine},
        {"subprocess", S::subroutine},
        {"cyl", S::cylinder},
        {"database", S::cylinder},
        {"circle", S::circle},
        {"diam", S::diamond},
        {"question", S::diamond},
        {"hex", S::hexagon},
        {"lean-r", S::parallelogram},
        {"lean-l", S::parallelogramAlt},
        {"trap-b", S::trapezoid},
        {"trap-t", S::trapezoidAlt},
        {"dbl-circ", S::doubleCircle},
        {"odd", S::asymmetric},
        {"text", S::textBlock},
        {"notch-rect", S::notchedRectangle},
        {"card", S::notchedRectangle},
        {"lin-rect", S::linedRectangle},
        {"shaded-process", S::linedRectangle},
        {"sm-circ", S::smallCircle},
        {"fr-circ", S::end},
        {"framed-circle", S::end},
        {"f-circ", S::start},
        {"junction", S::start},
        {"fork", S::bar},
        {"join", S::bar},
        {"hourglass", S::hourglass},
        {"collate", S::hourglass},
        {"comment", S::braceLeft},
        {"brace-r", S::braceRight},
        {"braces", S::braces},
        {"bolt", S::bolt},
        {"com-link", S::bolt},
        {"doc", S::document},
        {"delay", S::delay},
        {"das", S::horizontalCylinder},
        {"h-cyl", S::horizontalCylinder},
        {"lin-cyl", S::linedCylinder},
        {"disk", S::linedCylinder},
        {"curv-trap", S::curvedTrapezoid},
        {"display", S::curvedTrapezoid},
        {"div-rect", S::dividedRectangle},
        {"tri", S::triangle},
        {"extract", S::triangle},
        {"win-pane", S::windowPane},
        {"lin-doc", S::linedDocument},
        {"notch-pent", S::notchedPentagon},
        {"loop-limit", S::notchedPentagon},
        {"flip-tri", S::flippedTriangle},
        {"manual-file", S::flippedTriangle},
        {"sl-rect", S::slopedRectangle},
        {"manual-input", S::slopedRectangle},
        {"docs", S::stackedDocument},
        {"st-doc", S::stackedDocument},
        {"procs", S::stackedRectangle},
        {"processes", S::stackedRectangle},
        {"flag", S::flag},
        {"paper-tape", S::flag},
        {"bow-rect", S::bowTieRectangle},
        {"stored-data", S::bowTieRectangle},
        {"cross-circ", S::crossedCircle},
        {"summary", S::crossedCircle},
        {"tag-doc", S::taggedDocument},
        {"tag-rect", S::taggedRectangle},
        {"tagged-process", S::taggedRectangle},
        {"datastore", S::datastore},
        {"Manual-File", S::flippedTriangle},
        {"\"doc\"", S::document},
    };
    for (const auto& [name, shape] : cases) {
        SCOPED_TRACE(name);
        LineReports reports;
        const Diagram d = FlowchartParser::parse(
            {"flowchart TD", std::string("A@{ shape: ") + name + ", label: \"L\" }"}, &reports);
        ASSERT_EQ(d.nodes.size(), 1u);
        EXPECT_EQ(d.nodes[0].shape, shape);
        EXPECT_EQ(d.nodes[0].label, "L");
        // This tells a known name from an unknown one: an unknown name also becomes a box but
        // leaves a report.
        EXPECT_TRUE(reports.empty());
    }
}

// What each line holds that is read and not drawn, or what a line that could not be read should
// have held: one report each, on the line it belongs to.
TEST(FlowchartParser, ReportsEveryLineItDoesNotDraw) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        // Index into the lines as parsed, header included, so the first body line is 1.
        size_t line;
        LineReportKind kind;
        const char* says; // part of the message
    };
    using K = LineReportKind;
    const Case cases[] = {
        {"shortArrow", {"A -> B"}, 1, K::unread, "`-->`"},
        {"subgraphWithoutEnd", {"subgraph S", "A --> B"}, 1, K::unread, "an `end` line"},
        {"endWithoutSubgraph", {"end"}, 1, K::unread, "`end` only"},
        {"unclosedBracket", {"A[Start --> B"}, 1, K::unread, "closed"},
        {"unclosedLabel", {"A -->|yes B"}, 1, K::unread, "closing `|`"},
        {"missingTarget", {"A -->", "%% none"}, 1, K::unread, "both sides"},
        {"unfinishedLink", {"A -- yes"}, 1, K::unread, "`-->`"},
        {"classWithoutName", {"class A"}, 1, K::unread, "class name"},
        {"linkStyleBadIndex", {"A --> B", "linkStyle x stroke:red"}, 2, K::unread, "link numbers"},
        {"badDirection", {"direction up"}, 1, K::unread, "TB, TD, BT, LR or RL"},
        {"linkStyleBeyondLinks", {"A --> B", "linkStyle 0,1 stroke:red"}, 2, K::unread, "below 1"},
        {"click", {"A --> B", "click A call run()"}, 2, K::notDrawn, "`click` is read"},
        {"clickScript",
         {"A --> B", "click A href \"javascript:alert(1)\" _blank"},
         2,
         K::notDrawn,
         "http(s)"},
        {"clickFile", {"A --> B", "click A \"file:///etc/passwd\""}, 2, K::notDrawn, "http(s)"},
        {"subgraphDirection", {"subgraph S", "direction LR", "A", "end"}, 2, K::notDrawn, "`direction`"},
        {"animation", {"A e1@--> B", "e1@{ animate: true }"}, 2, K::notDrawn, "animat"},
        {"curve", {"A e1@--> B", "e1@{ curve: linear }"}, 2, K::notDrawn, "`curve`"},
        {"interpolate",
         {"A --> B", "linkStyle 0 interpolate basis stroke:red"},
         2,
         K::notDrawn,
         "`interpolate`"},
        {"fontSize", {"A", "classDef big font-size:20px"}, 2, K::notDrawn, "`font-size`"},
        {"image",
         {"A@{ img: \"https://example.com/a.png\", label: \"A\" }"},
         1,
         K::notDrawn,
         "never fetches"},
        {"icon", {"A@{ icon: \"fa:user\" }"}, 1, K::notDrawn, "`fa:user`"},
        {"unknownShape", {"A@{ shape: zigzag }"}, 1, K::notDrawn, "`zigzag`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines{"flowchart LR"};
        lines.insert(lines.end(), c.body.begin(), c.body.end());
        LineReports reports;
        FlowchartParser::parse(lines, &reports);
        // One row gives one report, also where the cause spans several lines, as with the open
        // subgraph.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].line, c.line);
        EXPECT_EQ(reports[0].kind, c.kind);
        EXPECT_NE(reports[0].message.find(c.says), std::string::npos) << reports[0].message;
    }
}

// Animation is said once, however many edges ask for it.
TEST(FlowchartParser, SaysOnceThatAnimationIsNotDrawn) {
    LineReports reports;
    FlowchartParser::parse(
        {"flowchart LR", "A e1@--> B e2@--> C", "e1@{ animate: true }", "e2@{ animation: fast }"}, &reports);
    ASSERT_EQ(reports.size(), 1u);
    // The one report sits on the first line that asks, index 2 after the header and the edges.
    // "animate" and "animation" count as the same thing.
    EXPECT_EQ(reports[0].line, 2u);
}

// A subgraph that lists nodes named before it holds them; a node already in a subgraph stays.
TEST(FlowchartParser, SubgraphHoldsNodesNamedBeforeIt) {
    // B and C are outside when first named and join S when listed in it. T lists B again, but B
    // stays with S, so T ends up empty.
    const Diagram d = parseText("flowchart LR\nA --> B\nC\nsubgraph S\nB\nC\nend\nsubgraph T\nB\nend");
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[0].nodeIDs, (Ids{"B", "C"}));
    EXPECT_EQ(findNode(d, "B")->groupID, "S");
    EXPECT_EQ(findNode(d, "C")->groupID, "S");
    EXPECT_FALSE(findNode(d, "A")->groupID);
    EXPECT_TRUE(d.groups[1].nodeIDs.empty());
}

// Edge names carry classes; «linkStyle» takes index lists and «default».
TEST(FlowchartParser, StylesNamedEdgesAndLinkLists) {
    // The three edges of the chain are 0, 1 and 2. Class hot reaches edge 0 through its name e1,
    // "linkStyle 1,2" reaches the other two, and the default fills in properties such as color.
    const Diagram d =
        parseText("flowchart LR\nA e1@--> B --> C --> D\nclassDef hot stroke:#f00\nclass e1 hot\n"
                  "linkStyle 1,2 stroke-width:3px\nlinkStyle default color:blue");
    ASSERT_EQ(d.edges.size(), 3u);
    EXPECT_EQ(d.edges[0].style.stroke, "#f00");
    EXPECT_FALSE(d.edges[0].style.strokeWidth);
    EXPECT_EQ(d.edges[1].style.strokeWidth, 3.0);
    EXPECT_EQ(d.edges[2].style.strokeWidth, 3.0);
    EXPECT_EQ(d.edges[2].style.color, "blue");
    EXPECT_FALSE(findNode(d, "e1"));
}

TEST(FlowchartParser, ClickLinesNeverMakeNodes) {
    const Diagram d = parseText("flowchart LR\nA --> B\nclick A href \"https://example.com\" \"tip\" _blank\n"
                                "click B call run(\"x --> y\")\nclick A \"javascript:alert(1)\"");
    EXPECT_EQ(nodeIDs(d), (Ids{"A", "B"}));
    // The arrow inside the quoted callback argument must not be taken for an edge.
    EXPECT_EQ(edgeIDs(d), (Ids{"A->B#0"}));
}

// Only an http(s) address becomes a node's link; the last one written wins.
TEST(FlowchartParser, ClickAddressesBecomeLinks) {
    struct Case {
        const char* name;
        const char* line;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"quoted", "click A \"https://example.com/a\"", "https://example.com/a"},
        {"href with tip and target", "click A href \"http://example.com\" \"tip\" _blank",
         "http://example.com"},
        {"older link line", "link A \"https://example.com\" \"tip\"", "https://example.com"},
        {"script", "click A \"javascript:alert(1)\"", std::nullopt},
        {"callback", "click A callback \"tip\"", std::nullopt},
        {"unquoted", "click A href https://example.com", std::nullopt},
        {"relative", "click A \"docs/a.md\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(std::string("flowchart LR\nA --> B\n") + c.line);
        ASSERT_EQ(nodeIDs(d), (Ids{"A", "B"}));
        EXPECT_EQ(d.nodes[0].link, c.link);
        EXPECT_FALSE(d.nodes[1].link);
    }
}

TEST(FlowchartParser, LaterBracketFormRedefinesANode) {
    // A is first [Start], then ((Done)); the later bracket form replaces shape and label. The bare
    // A in the last line changes neither. C never gets a bracket and so has the default rounded
    // shape.
    const Diagram d = parseText("A[Start] --> B{Ok?}\nA((Done))\nA --> C");
    ASSERT_EQ(nodeIDs(d), (Ids{"A", "B", "C"}));
    EXPECT_EQ(d.nodes[0].shape, NodeShape::circle);
    EXPECT_EQ(d.nodes[0].label, "Done");
    EXPECT_EQ(d.nodes[1].shape, NodeShape::diamond);
    EXPECT_EQ(d.nodes[2].shape, NodeShape::rounded);
}

TEST(FlowchartParser, PlacesNodesInSubgraphs) {
    // The text also holds one "end" too many, which closes nothing and does not disturb the
    // subgraph after it.
    const Diagram d = parseText(R"(flowchart TB
    Lone
    subgraph one [Checkout]
      A --> B
      Lone --> A
      subgraph inner
        C --> A
        B
      end
    end
    subgraph
      D
    end
    end
    subgraph Payment flow
    X --> C
    end)");
    ASSERT_EQ(d.groups.size(), 4u);
    EXPECT_EQ(d.groups[0].id, "one");
    EXPECT_EQ(d.groups[0].label, "Checkout");
    // Lone is missing here: it stands on a line of its own outside, and inside it is only an end
    // of an edge.
    EXPECT_EQ(d.groups[0].nodeIDs, (Ids{"A", "B"}));
    EXPECT_EQ(d.groups[1].id, "inner");
    // A and B were placed in "one" first and are not moved by being mentioned again deeper down.
    EXPECT_EQ(d.groups[1].nodeIDs, (Ids{"C"}));
    // A subgraph without a name gets an id from its place in the list: two come before it, so
    // group2.
    EXPECT_EQ(d.groups[2].id, "group2");
    EXPECT_EQ(d.groups[2].nodeIDs, (Ids{"D"}));
    EXPECT_EQ(d.groups[3].id, "Payment flow");
    EXPECT_EQ(d.groups[3].label, "Payment flow");
    // C keeps its place in inner, so just X is new here.
    EXPECT_EQ(d.groups[3].nodeIDs, (Ids{"X"}));
    EXPECT_FALSE(findNode(d, "Lone")->groupID);
    EXPECT_EQ(findNode(d, "C")->groupID, "inner");
    EXPECT_EQ(findNode(d, "X")->groupID, "Payment flow");
}

TEST(FlowchartParser, EdgeOutsideThenInsideJoinsTheGroup) {
    const Diagram d = parseText("A --> B\nsubgraph S\nB --> C\nA\nend\nsubgraph group1\nC --> D\nend");
    // The order is that of joining: B and C by the edge, then A by its own line. A and B were
    // outside before, named just as edge ends.
    EXPECT_EQ(d.groups[0].nodeIDs, (Ids{"B", "C", "A"}));
    EXPECT_EQ(findNode(d, "A")->groupID, "S");
    EXPECT_EQ(findNode(d, "C")->groupID, "S");
    EXPECT_EQ(d.groups[1].nodeIDs, (Ids{"D"}));
}

// Each subgraph as "id<parent[nodes]": the innermost open subgraph is its parent.
std::vector<std::string> nesting(const Diagram& d) {
    std::vector<std::string> out;
    for (const auto& g : d.groups) {
        // The parentheses around the conditional are needed, since + binds tighter and would
        // otherwise take g.parent as an operand. A top-level group leaves the parent out, as in
        // "outer[a,b]".
        std::string line = g.id + (g.parent ? "<" + *g.parent : "") + "[";
        // A bracket at the end means no id has been added yet, so the first one gets no comma:
        // "[c" and then "[c,d".
        for (const auto& id : g.nodeIDs) line += (line.back() == '[' ? "" : ",") + id;
        out.push_back(line + "]");
    }
    return out;
}

// A title written as a Markdown string shows its words, not its backticks and emphasis marks.
TEST(FlowchartParser, ReadsSubgraphTitles) {
    struct Case {
        const char* name;
        const char* line;
        const char* label;
    };
    // Backticks inside the quotes mark the Markdown form. "A *starred* title" has quotes but no
    // backticks, so its stars stay.
    const Case cases[] = {
        {"plain words", "subgraph Payment flow", "Payment flow"},
        {"bracketed", "subgraph pay [Payment flow]", "Payment flow"},
        {"quoted Markdown", "subgraph \"`**Two** _parts_`\"", "Two parts"},
        {"bracketed Markdown", "subgraph two[\"`The **second** one`\"]", "The second one"},
        {"quoted plain", "subgraph \"A *starred* title\"", "A *starred* title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(std::string("flowchart TB\n") + c.line + "\na\nend");
        ASSERT_EQ(d.groups.size(), 1u);
        EXPECT_EQ(d.groups[0].label, c.label);
    }
}

TEST(FlowchartParser, NestedSubgraphsRecordTheirParent) {
    struct Case {
        const char* name;
        std::string text;
        Ids groups;
        Ids nodes;
    };
    const std::string nested =
        "flowchart TB\nsubgraph outer [Outer]\na --> b\nsubgraph inner [Inner]\nc --> d\nend\nend\nb --> c";
    std::string crlf;
    // Turns each line break into CRLF, which must give the same groups and ids, with no stray
    // carriage return in either.
    for (char c : nested) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A subgraph id names one group. Written again inside itself it adds to that group and gets no
    // parent; written under a second parent it stays with the first, so x keeps p and holds both a
    // and b while q is empty. An edge to outer makes no box even when outer holds nodes just
    // through inner.
    const Case cases[] = {
        {"nested", nested, {"outer[a,b]", "inner<outer[c,d]"}, {"a", "b", "c", "d"}},
        {"crlf", crlf, {"outer[a,b]", "inner<outer[c,d]"}, {"a", "b", "c", "d"}},
        {"named outside, linked inside",
         "a --> b\nsubgraph outer\nsubgraph inner\nb --> c\nend\nend",
         {"outer[]", "inner<outer[b,c]"},
         {"a", "b", "c"}},
        {"empty nested subgraph",
         "subgraph outer\na\nsubgraph inner\nend\nend",
         {"outer[a]", "inner<outer[]"},
         {"a"}},
        {"same id nested in itself", "subgraph x\na\nsubgraph x\nb\nend\nend", {"x[a,b]"}, {"a", "b"}},
        {"same id under two parents",
         "subgraph p\nsubgraph x\na\nend\nend\nsubgraph q\nsubgraph x\nb\nend\nend",
         {"p[]", "x<p[a,b]", "q[]"},
         {"a", "b"}},
        {"edge to a group holding only groups",
         "subgraph outer\nsubgraph inner\nc\nend\nend\nx --> outer",
         {"outer[]", "inner<outer[c]"},
         {"c", "x"}},
        {"edge to a nested group",
         "subgraph outer\na\nsubgraph inner\nc\nend\nend\nx --> inner",
         {"outer[a]", "inner<outer[c]"},
         {"a", "c", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(c.text);
        EXPECT_EQ(nesting(d), c.groups);
        EXPECT_EQ(nodeIDs(d), c.nodes);
    }
    const Diagram d = parseText(nested);
    EXPECT_EQ(findNode(d, "b")->groupID, "outer");
    EXPECT_EQ(findNode(d, "c")->groupID, "inner");
}

// An edge end that names a subgraph with nodes in it ends at that subgraph; no box of that
// name is made, unless the name is also written as a box of its own.
TEST(FlowchartParser, EdgeEndsNamingASubgraphMeetTheSubgraph) {
    struct Case {
        const char* name;
        const char* body;
        Ids nodes;
        Ids edges;
    };
    // Whether a name is a subgraph must not depend on the order of lines: "A --> one" works before
    // the subgraph is opened. Bracket text, as in "one[Box]", makes a box with the subgraph's
    // name, and a subgraph with nothing inside is no edge end, so there "one" becomes a box too.
    const Case cases[] = {
        {"between two subgraphs",
         "subgraph one\na1 --> a2\nend\nsubgraph two\nb1\nend\none --> two",
         {"a1", "a2", "b1"},
         {"a1->a2#0", "one->two#1"}},
        {"named before the subgraph", "A --> one\nsubgraph one\nx\nend", {"A", "x"}, {"A->one#0"}},
        {"named inside another subgraph",
         "subgraph two\nb --> one\nend\nsubgraph one\nx\nend",
         {"b", "x"},
         {"b->one#0"}},
        {"also a box of its own", "subgraph one\nx\nend\none[Box] --> x", {"x", "one"}, {"one->x#0"}},
        {"subgraph with nothing inside", "subgraph one\nend\nA --> one", {"A", "one"}, {"A->one#0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(std::string("flowchart TB\n") + c.body);
        EXPECT_EQ(nodeIDs(d), c.nodes);
        EXPECT_EQ(edgeIDs(d), c.edges);
        // No group may list an id without a node. In the row where two holds "b --> one", the name
        // one must not remain in the list of two.
        for (const auto& g : d.groups)
            for (const auto& id : g.nodeIDs) EXPECT_NE(findNode(d, id), nullptr) << g.id << " lists " << id;
    }
}

TEST(FlowchartParser, LayersStyles) {
    // Stronger layers win property by property: the default class, then named classes, then the
    // style line. For edges, linkStyle with a number beats linkStyle default, although the default
    // is written later. Numbers beyond the edges and words in the list have no effect.
    const Diagram d = parseText(R"(graph TD
A:::hot --> B & C
classDef default fill:#eee,color:black
classDef hot fill:#f00,stroke:#900
classDef hot stroke-width:3px
class A,B hot
class C nothing
style A fill:#0f0
linkStyle 1 stroke:red
linkStyle default stroke-width:2px
linkStyle x,7 stroke:blue)");
    const Node* a = findNode(d, "A");
    // Three layers set this fill: #eee from default, #f00 from hot, #0f0 from the style line,
    // which wins.
    EXPECT_EQ(a->style.fill, "#0f0");
    EXPECT_EQ(a->style.stroke, "#900");
    // The second classDef of hot adds to the first one; fill and stroke from that are still there.
    EXPECT_EQ(a->style.strokeWidth, 3.0);
    EXPECT_EQ(a->style.color, "black");
    EXPECT_EQ(findNode(d, "B")->style.fill, "#f00");
    EXPECT_EQ(findNode(d, "C")->style.fill, "#eee");
    // The default width reaches edge 0, while the red stroke belongs to edge 1, A to C.
    EXPECT_EQ(d.edges[0].style.strokeWidth, 2.0);
    EXPECT_FALSE(d.edges[0].style.stroke);
    EXPECT_EQ(d.edges[1].style.stroke, "red");
    EXPECT_EQ(d.edges[1].style.strokeWidth, 2.0);
}

TEST(FlowchartParser, ClassSuffixWinsOverEarlierAssignment) {
    // The class line comes before A exists and before cold is defined, so the assignment must be
    // held until later. cold is also defined after hot, which shows that the order of definitions
    // does not decide.
    const Diagram d = parseText("class A cold\nclassDef hot fill:#f00\nclassDef cold fill:#00f\nA:::hot");
    EXPECT_EQ(findNode(d, "A")->style.fill, "#f00");
}

TEST(FlowchartParser, ReadsARealisticFlowchart) {
    std::string text = R"(%%{init: {"theme": "dark"}}%%
flowchart LR
  %% order handling
  classDef warn fill:#fee,stroke:#c00
  start([Kundin bestellt 🛒]) --> check{"Lager &amp; Bestand?"}
  check -- ja --> pack[["Verpacken<br/>und versenden"]]
  check -. nein .-> backorder>Nachbestellen]:::warn
  subgraph fulfil [Fulfilment]
    direction TB
    pack ==> ship[(Versand-DB)]
    subgraph last [Letzte Meile]
      ship --> door(((Zugestellt)))
    end
  end
  backorder --> check
  click ship "https://example.com"
  linkStyle 0 stroke:#333
)";
    std::string crlf;
    // Parsed with CRLF endings; a carriage return left on a line would show up in ids, labels or
    // operators.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Diagram d = parseText(crlf);
    EXPECT_EQ(d.direction, Direction::leftToRight);
    EXPECT_EQ(nodeIDs(d), (Ids{"start", "check", "pack", "backorder", "ship", "door"}));
    // Numbers run over the chart in order of writing, through the subgraphs, so the last edge
    // after them is 5.
    EXPECT_EQ(edgeIDs(d), (Ids{"start->check#0", "check->pack#1", "check->backorder#2", "pack->ship#3",
                               "ship->door#4", "backorder->check#5"}));
    EXPECT_EQ(findNode(d, "start")->label, "Kundin bestellt 🛒");
    EXPECT_EQ(findNode(d, "start")->shape, NodeShape::stadium);
    // The entity is left as written here, whereas the br tag in the pack label turns into a line
    // break.
    EXPECT_EQ(findNode(d, "check")->label, "Lager &amp; Bestand?");
    EXPECT_EQ(findNode(d, "pack")->label, "Verpacken\nund versenden");
    EXPECT_EQ(findNode(d, "pack")->shape, NodeShape::subroutine);
    EXPECT_EQ(findNode(d, "backorder")->style.fill, "#fee");
    EXPECT_EQ(findNode(d, "door")->shape, NodeShape::doubleCircle);
    EXPECT_EQ(d.edges[1].label, "ja");
    EXPECT_EQ(d.edges[2].line, EdgeLine::dashed);
    EXPECT_EQ(d.edges[2].label, "nein");
    EXPECT_EQ(d.edges[3].line, EdgeLine::thick);
    EXPECT_EQ(d.edges[0].style.stroke, "#333");
    ASSERT_EQ(d.groups.size(), 2u);
    // pack was an edge end outside before and joins fulfil through the edge inside it. ship is
    // linked again in last but stays here, so last holds door alone.
    EXPECT_EQ(d.groups[0].nodeIDs, (Ids{"pack", "ship"}));
    EXPECT_EQ(d.groups[1].nodeIDs, (Ids{"door"}));
    EXPECT_EQ(findNode(d, "door")->groupID, "last");
}

TEST(FlowchartParser, SurvivesHostileInput) {
    // Long runs of openers and closers would exhaust the stack of a reader that recurses on each
    // bracket.
    const std::string deep(100000, '[');
    const std::string closers(100000, ')');
    std::string lazyLabels = "X --> ";
    // Each round adds three label openers that find no proper end, about 260,000 characters in
    // all. Searching to the end anew for each opener would take quadratic time.
    for (int i = 0; i < 20000; ++i) lazyLabels += "-- x -. y == ";
    const std::string cases[] = {
        deep + " --> B",
        closers + " --> B" + closers,
        std::string(50000, '"') + "A --> B",
        "A -->|" + std::string(100000, 'x'),
        lazyLabels,
        lazyLabels + " -->",
        std::string(100000, '-') + ">",
        "subgraph\n" + std::string(20000, 'e') + "\nend\nend\nend",
        "\xff\xfe --> \xc3",
    };
    for (const auto& text : cases) {
        const Diagram d = parseText(text);
        // What these lines mean is left open; the test asks that parsing ends and does not
        // multiply edges.
        EXPECT_LE(d.edges.size(), 2u);
    }
}

} // namespace
} // namespace tarlo
