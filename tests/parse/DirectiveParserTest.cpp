/*
 * Runs directive lines, the extra statements that place, style or annotate a diagram, and compares
 * the outcome with a hand-built one. Each table row applies its lines to one copy of a shared
 * fixture, a lambda makes the expected change to another copy, and the two must be equal, so a
 * stray change fails as well. Diff and table directives need data the fixture lacks, so separate
 * tests build those diagrams. The last tests call the target, edge reference and hint readers
 * directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/parse/DirectiveParser.h"

namespace tarlo {
namespace {

// The id is built from the moved-to members, since from and to are spent by then. edge("a", "b",
// 2) gives "a->b#2", which keeps it apart from "a->b#0" between the same ends.
Edge edge(std::string from, std::string to, int64_t order) {
    Edge e;
    e.from = std::move(from);
    e.to = std::move(to);
    e.order = order;
    e.id = e.from + "->" + e.to + "#" + std::to_string(order);
    return e;
}

Node node(std::string id) {
    Node n;
    n.id = id;
    n.label = std::move(id);
    return n;
}

SequenceFrame frame(SequenceFrameKind kind, std::optional<std::string> label) {
    SequenceFrame f;
    f.kind = kind;
    f.sections.push_back({std::move(label), 0});
    return f;
}

// A diagram with something of every kind a directive can name.
Diagram fixture(DiagramKind kind = DiagramKind::flowchart) {
    // G is the id of both a node and a group, so a row naming G shows which one a directive picks.
    // Edges 0 and 2 share their ends and two loops carry no label, which brings out how repeated
    // matches are resolved.
    Diagram d = Diagram::blank(kind, "");
    d.nodes = {node("A"), node("B"), node("Sales Team"), node("G")};
    d.groups = {Group{"G", "G", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                Group{"H", "H", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    d.edges = {edge("a", "b", 0), edge("b", "c", 1), edge("a", "b", 2)};
    d.frames = {frame(SequenceFrameKind::loop, std::nullopt), frame(SequenceFrameKind::loop, std::nullopt),
                frame(SequenceFrameKind::alt, "Payment OK")};
    return d;
}

struct DirectiveCase {
    const char* name;
    std::vector<std::string> lines;
    std::function<void(Diagram&)> expect; // applied to a copy of the fixture; must equal the result
    // Number of lines[0] in the document: with 10, the third line is 12. Zero stands for no
    // document position; note ids then use the plain index and phases carry no line.
    int64_t firstLine = 10;
    DiagramKind kind = DiagramKind::flowchart;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DirectiveCase. Without it a failing row prints as raw bytes.
void PrintTo(const DirectiveCase& c, std::ostream* os) {
    *os << c.name;
}

class DirectiveCases : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(DirectiveCases, Applies) {
    const DirectiveCase& c = GetParam();
    Diagram actual = fixture(c.kind);
    Diagram expected = actual;
    parseDirectiveLines(c.lines, actual, c.firstLine);
    c.expect(expected);
    EXPECT_EQ(actual, expected);
}

auto unchanged = [](Diagram&) {};

INSTANTIATE_TEST_SUITE_P(
    Directives, DirectiveCases,
    ::testing::Values(
        DirectiveCase{"TitleAnyCase", {"TITLE Release plan"}, [](Diagram& d) { d.title = "Release plan"; }},
        DirectiveCase{"MalformedLinesIgnored",
                      {"title", "title: Release", "# style A fill:red", "%% note A: x", "bogus A", "pos",
                       "style A", "note A x", "side A up", "side A", "card 300 80", "labelpos a->b 0.5",
                       "labelpos a->b: half", "payload x: y", "collapse 3", "hint A: plain",
                       "desc Overview: the flow"},
                      unchanged},
        DirectiveCase{
            "LayoutDirection", {"layout LR"}, [](Diagram& d) { d.direction = Direction::leftToRight; }},
        DirectiveCase{"LayoutSplitOnFlowchart", {"layout LR", "layout split"}, unchanged},
        DirectiveCase{"DescSubtitleAndCaptions",
                      {"desc Checkout flow", "desc G: grouped", "desc A: entry", "desc B:"},
                      [](Diagram& d) {
                          d.subtitle = "Checkout flow";
                          d.groups[0].caption = "grouped"; // a group wins over a node of the same id
                          d.nodes[0].caption = "entry";
                      }},
        DirectiveCase{
            "NoteWithDocumentLine",
            {"x", "y", "note left of A, B: cache"},
            [](Diagram& d) {
                d.notes.push_back(Note{"note:leftOf:A,B:12", "cache", {"A", "B"}, NotePlacement::leftOf, 0});
            }},
        DirectiveCase{
            "NoteWithoutDocumentLine",
            {"x", "y", "note left of A, B: cache"},
            [](Diagram& d) {
                d.notes.push_back(Note{"note:leftOf:A,B:2", "cache", {"A", "B"}, NotePlacement::leftOf, 0});
            },
            0},
        DirectiveCase{"NotePlacements",
                      {"note A: x", "note over: y", "note : z", "NOTE Right of B:w"},
                      [](Diagram& d) {
                          // With no target after it, "over" in the second line is itself read as a
                          // target name, while the third line has an empty target list and so two
                          // colons in a row in its id.
                          d.notes = {Note{"note:over:A:10", "x", {"A"}, NotePlacement::over, 0},
                                     Note{"note:over:over:11", "y", {"over"}, NotePlacement::over, 0},
                                     Note{"note:over::12", "z", {}, NotePlacement::over, 0},
                                     Note{"note:rightOf:B:13", "w", {"B"}, NotePlacement::rightOf, 0}};
                      }},
        DirectiveCase{"HintsMerge",
                      {"hint A: [Spec](docs/spec.md)", "hint A: [Other](\"Read this first\")"},
                      [](Diagram& d) {
                          // The second hint adds its quoted text but replaces neither the first
                          // one's title nor its link.
                          d.nodes[0].hint = Hint{"Spec", "Read this first", "docs/spec.md"};
                      }},
        DirectiveCase{"HintOnEdgeAnyArrow",
                      {"hint a-->b: [T](x.md)", "hint a->b: [](y.md)"},
                      [](Diagram& d) {
                          // Both arrow spellings find edge 0, the first from a to b, and edge 2
                          // stays bare. Empty brackets keep the title T, while the later link
                          // replaces x.md.
                          d.edges[0].hint = Hint{"T", std::nullopt, "y.md"};
                      }},
        DirectiveCase{"HintOnFrames",
                      {"hint loop: [L](l.md)", "hint loop: [M](m.md)", "hint loop: [N](n.md)",
                       "hint alt payment ok: [S](s.md)"},
                      [](Diagram& d) {
                          // Repeated loop hints go to the loops in order; the third finds none
                          // left and is dropped. The alt frame is found by kind plus label, and
                          // the label's case does not matter.
                          d.frames[0].hint = Hint{"L", std::nullopt, "l.md"};
                          d.frames[1].hint = Hint{"M", std::nullopt, "m.md"};
                          d.frames[2].hint = Hint{"S", std::nullopt, "s.md"};
                      }},
        DirectiveCase{"Payloads",
                      {"payload a->b", "payload b->c: order #42"},
                      [](Diagram& d) {
                          // A payload without text is stored as an empty string, which differs
                          // from an edge with no payload at all.
                          d.edges[0].payload = "";
                          d.edges[1].payload = "order #42";
                      }},
        DirectiveCase{"PositionsOfNodesAndGroups",
                      {"pos A x=120 y=-40.5", "pos G x=1 y=2", "pos H y=2 x=1 z=9", "pos B x=1 y=2 x=3",
                       "pos A X=1 Y=2", "pos A x=1px y=2"},
                      [](Diagram& d) {
                          d.nodes[0].position = Point{120, -40.5};
                          d.nodes[3].position = Point{1, 2}; // node G before group G
                          // Keys come in any order and the unknown z is passed over. For B below,
                          // x is given twice and the last value, 3, counts.
                          d.groups[1].position = Point{1, 2};
                          d.nodes[1].position = Point{3, 2};
                      }},
        DirectiveCase{"NonFiniteNumbersAreNoNumbers",
                      {"pos A x=inf y=1", "pos A x=1 y=nan", "card x=1 y=-infinity", "labelpos a->b: nan",
                       "labelpos b->c: inf"},
                      unchanged},
        DirectiveCase{"PositionsOutsideTheCanvasAreNoPositions",
                      {"pos A x=1e308 y=0", "pos B x=0 y=-1e8", "card x=1e7 y=1e300"},
                      unchanged},
        DirectiveCase{"Card",
                      {"card x=300 y=80"},
                      [](Diagram& d) {
                          d.cardPosition = Point{300, 80};
                      }},
        DirectiveCase{"LabelPositionsClamp",
                      {"labelpos a->b: 0.25", "labelpos b->c: 1.7", "labelpos b->c: -3"},
                      [](Diagram& d) {
                          d.edges[0].labelT = 0.25;
                          // 1.7 would be held at 1.0, but the later -3 replaces it and is held at
                          // 0.0.
                          d.edges[1].labelT = 0.0;
                      }},
        DirectiveCase{"Sides",
                      {"side Sales   Team left", "side A RIGHT"},
                      [](Diagram& d) {
                          d.nodes[2].branchSide = BranchSide::left;
                          d.nodes[0].branchSide = BranchSide::right;
                      }},
        DirectiveCase{"TableDirectivesNeedTable", {"tablewidths 100", "cellstyle @1,1: red"}, unchanged},
        DirectiveCase{
            "Phases",
            {"phase Setup: a->b", "phase Call: b->c", "phase Retry: a->>b color: #dbeafe desc: Again"},
            [](Diagram& d) {
                // The search for a phase's first edge starts after the previous phase's. Setup
                // takes edge 0 and Call edge 1, so Retry, also a to b, takes edge 2. The last
                // number is the document line.
                d.sequenceBands = {SequenceBand{"Setup", std::nullopt, std::nullopt, 0, 10},
                                   SequenceBand{"Call", std::nullopt, std::nullopt, 1, 11},
                                   SequenceBand{"Retry", "#dbeafe", "Again", 2, 12}};
            }},
        DirectiveCase{"PhaseAfterLaterPhaseFindsNothingEarlier",
                      {"phase Late: a->b", "phase Late2: a->b", "phase X: a->b"},
                      [](Diagram& d) {
                          // Late takes edge 0 and Late2 edge 2; no a to b edge follows, so X makes
                          // no band.
                          d.sequenceBands = {
                              SequenceBand{"Late", std::nullopt, std::nullopt, 0, std::nullopt},
                              SequenceBand{"Late2", std::nullopt, std::nullopt, 2, std::nullopt}};
                      },
                      0},
        DirectiveCase{"PhaseDescSwallowsColor",
                      {"phase Login: a->>b DESC: checks color: red"},
                      [](Diagram& d) {
                          // desc runs to the end of the line, so a color written after it is part
                          // of the text. The Retry row above has color first and gets both.
                          d.sequenceBands = {SequenceBand{"Login", std::nullopt, "checks color: red", 0, 10}};
                      }},
        DirectiveCase{"FrameColours",
                      {"frame loop color: #fee", "frame loop color: #fee", "frame loop color: red",
                       "frame alt color: red", "frame ALT Payment ok COLOR: green", "frame loop red",
                       "frame repeat color: red"},
                      [](Diagram& d) {
                          // Each loop line colours the next uncoloured loop, so the third, red,
                          // has none left. A line without "color:" or with an unknown kind changes
                          // nothing.
                          d.frames[0].color = "#fee";
                          d.frames[1].color = "#fee";
                          d.frames[2].color = "green";
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Directives, DiffLayoutAndCollapse) {
    Diagram d = Diagram::blank(DiagramKind::diff, "");
    d.diff = DiffData{};
    parseDirectiveLines(
        {"layout LR", "layout Split", "collapse 0", "collapse -2", "collapse three", "collapse 3"}, d, 1);
    EXPECT_EQ(d.direction, Direction::topToBottom);
    EXPECT_TRUE(d.diff->split);
    EXPECT_EQ(d.diff->collapseContext, 3);
    parseDirectiveLines({"layout unified"}, d, 1);
    EXPECT_FALSE(d.diff->split);
}

TEST(Directives, TableWidthsAndCellStyles) {
    Diagram d = Diagram::blank(DiagramKind::table, "");
    d.table = TableData{};
    parseDirectiveLines({"tablewidths 120, 80 200", "tablewidths 0 -5 inf", "cellstyle @2,3: #ffeeaa",
                         "cellstyle @0,3: red", "cellstyle @2,3: light blue", "cellstyle @2,3 red",
                         "cellstyle Status = Done: green", "cellstyle Owner CONTAINS 'ann': #eef",
                         "cellstyle Note contains a = b: red", "cellstyle Time = 10:30: red",
                         "cellstyle Status=Done: x"},
                        d, 1);
    // Commas and spaces both separate widths. The second line has no positive finite number and so
    // leaves these in place.
    EXPECT_EQ(d.tableColumnWidths, (std::vector<double>{120, 80, 200}));
    // Rows and columns count from 1 in the directive and from 0 here, so @2,3 becomes 1, 2 and row
    // 0 is refused. "light blue" does not replace the colour, nor does the line without a colon.
    EXPECT_EQ(d.tableCellOverrides, (std::vector<TableCellOverride>{{1, 2, "#ffeeaa"}}));
    using C = TableCellRule::Comparison;
    // The first operator splits column from value, so "a = b" stays whole after contains; the last
    // colon splits off the colour, so 10:30 stays whole too. Quotes around a value are dropped,
    // and the rule with colour x is not kept.
    EXPECT_EQ(d.tableCellRules, (std::vector<TableCellRule>{{"Status", C::equals, "Done", "green"},
                                                            {"Owner", C::contains, "ann", "#eef"},
                                                            {"Note", C::contains, "a = b", "red"},
                                                            {"Time", C::equals, "10:30", "red"}}));
    parseDirectiveLines({"tablewidths 120 abc 80"}, d, 1);
    EXPECT_EQ(d.tableColumnWidths, (std::vector<double>{120, 80}));
}

TEST(Directives, TargetPrefixPrefersLongestName) {
    // "Q1" also fits, but the longer "Q1 review" wins although it comes later. Empty names match
    // nothing, and a match must end at a word boundary, so "Q1x" fails.
    auto match = matchTargetPrefix("Q1 review fill:red", {"Q1", "", "Q1 review"});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->index, 2u);
    EXPECT_EQ(match->rest, "fill:red");
    EXPECT_EQ(matchTargetPrefix("Q1", {"Q1"})->rest, "");
    EXPECT_FALSE(matchTargetPrefix("Q1x", {"Q1", ""}));
}

TEST(Directives, EdgeReferencesAndHints) {
    auto ref = parseEdgeReference(" a -->> b ");
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->from, "a");
    EXPECT_EQ(ref->to, "b");
    EXPECT_FALSE(parseEdgeReference("a->"));
    EXPECT_FALSE(parseEdgeReference("ab"));
    // "-->" leaves an empty side, so "->" is tried at its own first occurrence.
    auto later = parseEdgeReference("-->x->b");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->from, "-");
    EXPECT_EQ(later->to, "x->b");

    // The text between the brackets and the opening parenthesis is passed over, and the target
    // runs to the last closing one.
    EXPECT_EQ(parseHint("[T] skipped (a(b)c)"), (Hint{"T", std::nullopt, "a(b)c"}));
    // Empty quotes give a tip that is present but empty, whereas empty brackets give no title.
    EXPECT_EQ(parseHint("[](\"\")"), (Hint{std::nullopt, "", std::nullopt}));
    EXPECT_FALSE(parseHint("](x)["));
    EXPECT_FALSE(parseHint("[T]( )"));
}

} // namespace
} // namespace tarlo
