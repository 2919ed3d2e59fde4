/*
 * Checks how requirement diagrams are turned into boxes and arrows. Each block becomes a node
 * whose members are its fields, each relation becomes an edge with a line and arrow style set by
 * its verb, and class and style statements end up in the node's style. Most tests call
 * RequirementParser::parse on text built in place, and the last goes through the dispatch
 * functions that find the parser by the header line. Lines that cannot be used must show up in the
 * reports by their index, counted from 0.
 */
#include "engine/parse/RequirementParser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Walks the nodes in order and returns the first with this id, or null when there is none. The
// pointer leads into d.nodes, so it is good only while the diagram lives and its nodes are not
// changed.
const Node* nodeNamed(const Diagram& d, const std::string& id) {
    for (const Node& n : d.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

// Keywords and fixed values are matched without regard to case, and values are written back
// capitalised: `risk: high` gives `Risk: High` and `DEMONSTRATION` gives `Demonstration`. Quotes
// around a text or a name are taken off, and a colon inside the text stays, as in `Text: quoted:
// text`.
TEST(RequirementParser, BlocksBecomeBoxesOfTheirFieldsInOneOrder) {
    struct Case {
        const char* name;
        const char* body;
        const char* id;
        const char* stereotype;
        // Members come in a fixed order, not the written one: Id, Text, Risk, Verification for a
        // requirement, and Type, Doc Ref for an element. The first case writes verifymethod first
        // and still expects it last.
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {"requirement",
         "requirementDiagram\nrequirement test_req {\n  verifymethod: test\n  id: 1\n  text: the test "
         "text.\n  "
         "risk: high\n}",
         "test_req",
         "Requirement",
         {"Id: 1", "Text: the test text.", "Risk: High", "Verification: Test"}},
        {"functional",
         "requirementDiagram\nfunctionalRequirement f {\nid: 1.1\n}",
         "f",
         "Functional Requirement",
         {"Id: 1.1"}},
        {"interface",
         "requirementDiagram\ninterfaceRequirement i {\nrisk: Medium\n}",
         "i",
         "Interface Requirement",
         {"Risk: Medium"}},
        {"performance",
         "requirementDiagram\nperformanceRequirement p {\nverifymethod: DEMONSTRATION\n}",
         "p",
         "Performance Requirement",
         {"Verification: Demonstration"}},
        {"physical",
         "requirementDiagram\nphysicalRequirement q {\nverifymethod: analysis\n}",
         "q",
         "Physical Requirement",
         {"Verification: Analysis"}},
        {"designConstraint",
         "requirementDiagram\ndesignConstraint c {\ntext: \"quoted: text\"\n}",
         "c",
         "Design Constraint",
         {"Text: quoted: text"}},
        {"element",
         "requirementDiagram\nelement e {\n  docRef: reqs/e\n  type: \"test suite\"\n}",
         "e",
         "Element",
         {"Type: test suite", "Doc Ref: reqs/e"}},
        {"emptyOnOneLine", "requirementDiagram\nelement e { }", "e", "Element", {}},
        {"quotedName",
         "requirementDiagram\nrequirement \"A req\" {\nid: 7\n}",
         "A req",
         "Requirement",
         {"Id: 7"}},
        {"repeatedBlocksMerge",
         "requirementDiagram\nelement e {\ntype: a\n}\nelement e {\ndocref: b\n}",
         "e",
         "Element",
         {"Type: a", "Doc Ref: b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        Diagram d = RequirementParser::parse(lines(c.body), &reports);
        EXPECT_EQ(d.kind, DiagramKind::requirement);
        EXPECT_TRUE(reports.empty());
        // Two blocks with the same name must share one node, so repeatedBlocksMerge expects a
        // single box holding both fields. Stopping here also keeps nodes[0] below within bounds.
        ASSERT_EQ(d.nodes.size(), 1u);
        EXPECT_EQ(d.nodes[0].id, c.id);
        EXPECT_EQ(d.nodes[0].label, c.id);
        EXPECT_EQ(d.nodes[0].shape, NodeShape::entity);
        EXPECT_EQ(d.nodes[0].stereotype, c.stereotype);
        EXPECT_EQ(d.nodes[0].members, c.members);
    }
}

// A relation reads from the side without the arrowhead to the side with it, so `b <- copies - a`
// gives the same edge as `a - copies -> b`. Spaces around the dashes are optional, yet the dash
// inside `my-req` belongs to the name. Verbs are matched in any case and shown in lower case
// between guillemets.
TEST(RequirementParser, RelationsInBothDirections) {
    struct Case {
        const char* line;
        const char* from;
        const char* to;
        const char* label;
        EdgeLine edgeLine;
        // `contains` is the odd one out: a solid line with a circle at the containing end and no
        // head, where the other verbs give a dashed line with a filled head.
        ArrowKind head, tail;
    };
    const Case cases[] = {
        {"a - contains -> b", "a", "b", "\u00abcontains\u00bb", EdgeLine::solid, ArrowKind::none,
         ArrowKind::circle},
        {"a - copies -> b", "a", "b", "\u00abcopies\u00bb", EdgeLine::dashed, ArrowKind::filled,
         ArrowKind::none},
        {"a-derives->b", "a", "b", "\u00abderives\u00bb", EdgeLine::dashed, ArrowKind::filled,
         ArrowKind::none},
        {"a - satisfies -> b", "a", "b", "\u00absatisfies\u00bb", EdgeLine::dashed, ArrowKind::filled,
         ArrowKind::none},
        {"a - verifies -> b", "a", "b", "\u00abverifies\u00bb", EdgeLine::dashed, ArrowKind::filled,
         ArrowKind::none},
        {"a - Refines -> b", "a", "b", "\u00abrefines\u00bb", EdgeLine::dashed, ArrowKind::filled,
         ArrowKind::none},
        {"a - traces -> b", "a", "b", "\u00abtraces\u00bb", EdgeLine::dashed, ArrowKind::filled,
         ArrowKind::none},
        {"b <- copies - a", "a", "b", "\u00abcopies\u00bb", EdgeLine::dashed, ArrowKind::filled,
         ArrowKind::none},
        {"b <- contains - a", "a", "b", "\u00abcontains\u00bb", EdgeLine::solid, ArrowKind::none,
         ArrowKind::circle},
        {"my-req - traces -> \"other req\"", "my-req", "other req", "\u00abtraces\u00bb", EdgeLine::dashed,
         ArrowKind::filled, ArrowKind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LineReports reports;
        // Only a and b get blocks, so the last case, with `my-req` and `other req`, relies on the
        // relation itself to create its nodes.
        Diagram d = RequirementParser::parse(
            lines(std::string("requirementDiagram\nelement a {\n}\nelement b {\n}\n") + c.line), &reports);
        EXPECT_TRUE(reports.empty());
        ASSERT_EQ(d.edges.size(), 1u);
        const Edge& e = d.edges[0];
        EXPECT_EQ(e.from, c.from);
        EXPECT_EQ(e.to, c.to);
        EXPECT_EQ(e.label, c.label);
        EXPECT_EQ(e.line, c.edgeLine);
        EXPECT_EQ(e.arrow, c.head);
        EXPECT_EQ(e.tailArrow, c.tail);
        // A name no block defined is still drawn, as a plain box.
        EXPECT_NE(nodeNamed(d, c.from), nullptr);
        EXPECT_NE(nodeNamed(d, c.to), nullptr);
    }
}

// Four ways to style a box are tried: `:::` on the block's opening line, `class`, a separate
// `f:::hot` line, and `style`. Box r names hot before its classDef appears, so classes have to be
// resolved once the definitions are known.
TEST(RequirementParser, StylesClassesAndDirection) {
    const Diagram d = RequirementParser::parse(lines("requirementDiagram\n"
                                                     "direction LR\n"
                                                     "requirement r:::hot {\n"
                                                     "id: 1\n"
                                                     "}\n"
                                                     "element e {\n"
                                                     "}\n"
                                                     "element f {\n"
                                                     "}\n"
                                                     "element g {\n"
                                                     "}\n"
                                                     "classDef default stroke:#111\n"
                                                     "classDef hot fill:#f96\n"
                                                     "classDef cold fill:#9cf\n"
                                                     "class e cold\n"
                                                     "f:::hot\n"
                                                     "style g fill:#ffa, color: green"));
    EXPECT_EQ(d.direction, Direction::leftToRight);
    // `f:::hot` must style the existing f and not add a fifth node.
    ASSERT_EQ(d.nodes.size(), 4u);
    EXPECT_EQ(nodeNamed(d, "r")->style.fill, "#f96");
    // The default class fills in what hot leaves unset: hot gives r its fill, default its stroke.
    EXPECT_EQ(nodeNamed(d, "r")->style.stroke, "#111");
    EXPECT_EQ(nodeNamed(d, "e")->style.fill, "#9cf");
    EXPECT_EQ(nodeNamed(d, "f")->style.fill, "#f96");
    EXPECT_EQ(nodeNamed(d, "g")->style.fill, "#ffa");
    EXPECT_EQ(nodeNamed(d, "g")->style.color, "green");
}

TEST(RequirementParser, EveryLineIsReadOrReported) {
    const auto body = lines("requirementDiagram\n"   // 0
                            "%% a comment\n"         // 1
                            "accTitle: Needs\n"      // 2
                            "requirement r {\n"      // 3
                            "  id: 1\n"              // 4
                            "  risk: extreme\n"      // 5
                            "  docref: wrong/kind\n" // 6
                            "}\n"                    // 7
                            "element e {\n"          // 8
                            "  id: 2\n"              // 9
                            "}\n"                    // 10
                            "r - supports -> e\n"    // 11
                            "something else\n"       // 12
                            "element open {\n"       // 13
                            "  type: never closed"); // 14
    LineReports reports;
    const Diagram d = RequirementParser::parse(body, &reports);
    const LineReports expected = {
        {5, LineReportKind::unread, "`Low`, `Medium` or `High`"},
        {6, LineReportKind::unread, "`id:`, `text:`, `risk:` or `verifymethod:`"},
        {9, LineReportKind::unread, "`type:` or `docref:`"},
        {11, LineReportKind::unread,
         "a relation: `contains`, `copies`, `derives`, `satisfies`, `verifies`, `refines` or `traces`"},
        {12, LineReportKind::unread,
         "a requirement or element block, or a relation such as `a - satisfies -> b`"},
        {13, LineReportKind::unread, "a `}` closing the block"},
    };
    EXPECT_EQ(reports, expected);
    // What was read is kept: the unclosed block still gives its box.
    ASSERT_EQ(d.nodes.size(), 3u);
    // The refused risk and docref lines leave no trace among the members.
    EXPECT_EQ(nodeNamed(d, "r")->members, std::vector<std::string>{"Id: 1"});
    EXPECT_EQ(nodeNamed(d, "open")->members, std::vector<std::string>{"Type: never closed"});
    // An unknown verb such as `supports` gives no edge at all, not an edge in some plain style.
    EXPECT_TRUE(d.edges.empty());
}

// The header line alone must lead to this parser. The index 3 is `nonsense`, the fourth line, and
// the block before it is still read.
TEST(RequirementParser, DispatchFindsTheKindAndItsLineReports) {
    const auto body = lines("requirementDiagram\nelement e {\n}\nnonsense");
    EXPECT_EQ(detectDiagramKind(body), DiagramKind::requirement);
    EXPECT_EQ(parseDiagramBody(body).nodes.size(), 1u);
    EXPECT_EQ(unreadLines(body), std::vector<size_t>{3});
    EXPECT_FALSE(isOtherDiagramLanguage("requirementDiagram"));
}

} // namespace
} // namespace tarlo
