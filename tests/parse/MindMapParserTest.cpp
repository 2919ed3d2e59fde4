/*
 * Checks how indented topic lines and link lines become a Diagram, by comparing the nodes and
 * edges that MindMapParser::parse returns, order included, with written-out lists. Small helpers
 * reduce a Diagram to its ids or find one node, and the table-driven tests name the failing row
 * through SCOPED_TRACE. Link splitting is also tested on its own through parseConceptLink, without
 * building a diagram. Each test parses its own input, so the tests share no state and can run in
 * any order.
 */
#include "engine/parse/MindMapParser.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Keeps the order of d.nodes, so a comparison checks the order in which topics were made as well
// as suffixes such as `Ideas~2`.
std::vector<std::string> ids(const Diagram& d) {
    std::vector<std::string> out;
    for (const auto& n : d.nodes) out.push_back(n.id);
    return out;
}

// The expected ids have the form `from->to#n`, with n the edge's position in d.edges. One
// comparison therefore covers both endpoints, the order and the numbering.
std::vector<std::string> mindMapEdgeIDs(const Diagram& d) {
    std::vector<std::string> out;
    for (const auto& e : d.edges) out.push_back(e.id);
    return out;
}

// Returns a pointer into d.nodes, or null when no node has the id. It is valid only while d lives
// and its node list stays unchanged, so d must be a named object and not a temporary.
const Node* node(const Diagram& d, const std::string& id) {
    for (const auto& n : d.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

TEST(MindMapParser, IndentationBuildsTheTree) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::vector<std::string> nodes;
        std::vector<std::string> edges;
    };
    // A topic's parent is the nearest earlier topic with a smaller indent: in
    // nearestSmallerIndent, D at column 4 passes over C at 6 and lands under B at 2. Tabs advance
    // to the next multiple of 4, so two spaces and a tab reach column 4, not 6, which puts C under
    // Root and not under A. Topics indented no deeper than the root still become its children. A
    // line that names nothing, such as `;;`, leaves the topic below it as a node without an edge
    // and uses up no edge number.
    const Case cases[] = {
        {"nested",
         {"mindmap", "  Root", "    A", "    B", "      C"},
         {"Root", "A", "B", "C"},
         {"Root->A#0", "Root->B#1", "B->C#2"}},
        {"siblingOfRootIsChild",
         {"mindmap", "  Root", "  Other", "Less"},
         {"Root", "Other", "Less"},
         {"Root->Other#0", "Root->Less#1"}},
        {"nearestSmallerIndent",
         {"A", "  B", "      C", "    D"},
         {"A", "B", "C", "D"},
         {"A->B#0", "B->C#1", "B->D#2"}},
        {"tabReachesTheNextStop",
         {"mindmap", "Root", "\tA", " B", "\t\tC"},
         {"Root", "A", "B", "C"},
         {"Root->A#0", "Root->B#1", "B->C#2"}},
        {"tabsAndSpacesMixed",
         {"mindmap", "Root", "    A", "\t\tB", "  \tC", "\tD"},
         {"Root", "A", "B", "C", "D"},
         {"Root->A#0", "A->B#1", "Root->C#2", "Root->D#3"}},
        // An id names a topic only on its line: the same text twice is two topics.
        {"sameTopicTwiceIsTwoTopics",
         {"Root", "  A", "    Ideas", "  B", "    Ideas"},
         {"Root", "A", "Ideas", "B", "Ideas~2"},
         {"Root->A#0", "A->Ideas#1", "Root->B#2", "B->Ideas~2#3"}},
        {"emptyTopicCutsItsSubtree",
         {"Root", "  ;;", "    Lost", "  Kept"},
         {"Root", "Lost", "Kept"},
         {"Root->Kept#0"}},
        {"rootsNameAgainIsAChild", {"Root", "  Root"}, {"Root", "Root~2"}, {"Root->Root~2#0"}},
        {"commentsAndHeadersSkipped",
         {"%% note", "", "mindmap", "Root", "  MINDMAP again", "  A"},
         {"Root", "A"},
         {"Root->A#0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = MindMapParser::parse(c.body, DiagramKind::mindMap);
        EXPECT_EQ(ids(d), c.nodes);
        EXPECT_EQ(mindMapEdgeIDs(d), c.edges);
        // No body in the table uses brackets, so the shapes seen are the defaults: a circle for
        // the first topic and rounded for the others.
        for (size_t i = 0; i < d.nodes.size(); ++i)
            EXPECT_EQ(d.nodes[i].shape, i == 0 ? NodeShape::circle : NodeShape::rounded) << d.nodes[i].id;
        // Tree edges are solid, without arrowheads or label. That sets them apart from links,
        // which LinksResolveByIdLabelOrNewTopic expects to be dashed with a filled arrow.
        for (const auto& e : d.edges) {
            EXPECT_EQ(e.line, EdgeLine::solid);
            EXPECT_EQ(e.arrow, ArrowKind::none);
            EXPECT_EQ(e.tailArrow, ArrowKind::none);
            EXPECT_FALSE(e.label);
        }
    }
}

TEST(MindMapParser, ShapesAndTheCircularRoot) {
    // C and D use reversed brackets, which must be taken off the label. The second A does not
    // overwrite the first: it becomes `A~2` with its own shape and label.
    Diagram d = MindMapParser::parse({"mindmap", "  root[Topic]", "    A[One]", "    B{{Hex}}:::hot",
                                      "    Plain", "    ::icon(fa fa-book)", "    :::urgent large",
                                      "    C)Cloud(", "    D))Bang((", "    A((Two))"},
                                     DiagramKind::mindMap);
    // Icon and class lines decorate the topic above; they are no topics of their own.
    EXPECT_EQ(ids(d), (std::vector<std::string>{"root", "A", "B", "Plain", "C", "D", "A~2"}));
    // `root[Topic]` asks for a rectangle, but the root stays a circle; only the label is taken
    // from the brackets.
    EXPECT_EQ(d.nodes[0].shape, NodeShape::circle);
    EXPECT_EQ(d.nodes[0].label, "Topic");
    EXPECT_EQ(node(d, "A")->shape, NodeShape::rectangle);
    EXPECT_EQ(node(d, "A")->label, "One");
    EXPECT_EQ(node(d, "A~2")->shape, NodeShape::circle);
    EXPECT_EQ(node(d, "A~2")->label, "Two");
    EXPECT_EQ(node(d, "B")->shape, NodeShape::hexagon);
    EXPECT_EQ(node(d, "Plain")->shape, NodeShape::rounded);
    EXPECT_EQ(node(d, "C")->label, "Cloud");
    EXPECT_EQ(node(d, "D")->label, "Bang");
    // The id again on a line of its own is a topic of its own.
    EXPECT_EQ(d.edges.back().id, "root->A~2#5");
}

// Bare topics break lines and decode entity codes as bracketed ones do; the id keeps the text.
// Icon and class lines go with the topic above them, at any depth, and make no topic.
TEST(MindMapParser, IconsAndClassesDecorateTheTopicAbove) {
    // The two lines at column 6 decorate A although they are indented deeper than it, and
    // `:::calm` decorates B from B's own column. So the topic above is what counts, not the
    // indent.
    const Diagram d = MindMapParser::parse({"mindmap", "  root", "    A[A]", "      ::icon(fa fa-book)",
                                            "      :::urgent large", "    B", "    :::calm"},
                                           DiagramKind::mindMap);
    EXPECT_EQ(ids(d), (std::vector<std::string>{"root", "A", "B"}));
    // Only the text between the parentheses is kept as the icon.
    EXPECT_EQ(node(d, "A")->icon, "fa fa-book");
    // Several classes stay together in one string, separated by spaces.
    EXPECT_EQ(node(d, "A")->classes, "urgent large");
    // The icon given to A must not carry over to the next topic.
    EXPECT_FALSE(node(d, "B")->icon);
    EXPECT_EQ(node(d, "B")->classes, "calm");
    EXPECT_FALSE(node(d, "root")->classes);
}

TEST(MindMapParser, BareTopicsReadLineBreaks) {
    Diagram d = MindMapParser::parse(
        {"mindmap", "  root", "    Plain<br/>line", "    Say #quot;hi#quot; now"}, DiagramKind::mindMap);
    // An ASSERT, because the lines below index the nodes and would read past the end if a topic
    // were missing.
    ASSERT_EQ(d.nodes.size(), 3u);
    EXPECT_EQ(d.nodes[1].id, "Plain<br/>line");
    EXPECT_EQ(d.nodes[1].label, "Plain\nline");
    EXPECT_EQ(d.nodes[2].label, "Say \"hi\" now");
}

// A quoted Markdown label may span lines; it is one topic holding its words.
TEST(MindMapParser, MarkdownLabelSpansLines) {
    // The label opens on one line and closes on the next. The parts are joined with a line break
    // and the second line's indent is dropped; quotes and backticks go, while the `**` marks stay
    // for the Markdown flag to explain.
    Diagram d = MindMapParser::parse({"mindmap", "  root[\"`**Top** line", "  next`\"]", "    Child"},
                                     DiagramKind::mindMap);
    ASSERT_EQ(d.nodes.size(), 2u);
    EXPECT_EQ(d.nodes[0].label, "**Top** line\nnext");
    EXPECT_TRUE(d.nodes[0].labelIsMarkdown);
    EXPECT_EQ(d.nodes[1].label, "Child");
    EXPECT_EQ(d.edges.size(), 1u);
}

// The root line only claims a topic; one a link created first keeps its shape and label.
TEST(MindMapParser, RootLineNamingAnExistingTopicChangesNothing) {
    // The link line makes A and B before any root is known. `A((Root))` then claims A as the root,
    // so C hangs under A, yet neither the circle nor the label `Root` is applied.
    Diagram d =
        MindMapParser::parse({"mindmap", "A[Linked] --> B", "A((Root))", "  C"}, DiagramKind::mindMap);
    EXPECT_EQ(ids(d), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(d.nodes[0].shape, NodeShape::rectangle);
    EXPECT_EQ(d.nodes[0].label, "Linked");
    // Links and tree edges share one numbering: the link took #0, so the first tree edge is #1.
    EXPECT_EQ(mindMapEdgeIDs(d), (std::vector<std::string>{"A->B#0", "A->C#1"}));
}

TEST(MindMapParser, ConceptLinkReading) {
    struct Case {
        const char* name;
        const char* line;
        bool isLink;
        std::string from, to;
        std::optional<std::string> label;
    };
    // Operators are tried by priority and not by position: `A -> B --> C` splits at `-->`, leaving
    // `A -> B` as the source. A blank label between pipes counts as no label, and an unclosed pipe
    // stays part of the target. Quotes and break tags in a label come back untouched, so a caller
    // that wants them decoded must do so itself. A line missing either end is no link, even when
    // it has an operator.
    const Case cases[] = {
        {"inlineLabel", "A -- causes --> B", true, "A", "B", "causes"},
        {"pipeArrowLabel", "A --|causes|--> B", true, "A", "B", "causes"},
        {"pipeLabel", "A -->|causes| B", true, "A", "B", "causes"},
        {"triple", "A --- B", true, "A", "B", std::nullopt},
        {"single", "A -> B", true, "A", "B", std::nullopt},
        {"priorityNotPosition", "A -> B --> C", true, "A -> B", "C", std::nullopt},
        {"emptyPipeLabel", "A -->|  | B", true, "A", "B", std::nullopt},
        {"unclosedPipe", "A -->| B", true, "A", "| B", std::nullopt},
        {"labelNotUnquoted", "A -->|\"x<br>y\"| B", true, "A", "B", "\"x<br>y\""},
        {"noTarget", "A -->", false, "", "", std::nullopt},
        {"noSource", "--> B", false, "", "", std::nullopt},
        {"labelOnly", "A -->|x|", false, "", "", std::nullopt},
        {"noOperator", "Plain topic", false, "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = parseConceptLink(c.line);
        ASSERT_EQ(link.has_value(), c.isLink);
        // Rows that are no link have no fields to compare.
        if (!link) continue;
        EXPECT_EQ(link->from, c.from);
        EXPECT_EQ(link->to, c.to);
        EXPECT_EQ(link->label, c.label);
    }
}

TEST(MindMapParser, LinksResolveByIdLabelOrNewTopic) {
    // `Start` is the label of A, so the link leaves from A; quoted `"B"` finds B by id, and `End`
    // and `C((New))` match nothing and become new topics. `A --> A` and `Start -> A` both join A
    // to itself and make no edge. D still attaches to Root, so link lines leave the indentation
    // state alone.
    Diagram d = MindMapParser::parse({"conceptmap", "Root", "  A[Start]", "  B", "Start --> End",
                                      "\"B\" -- leads to --> C((New))", "A --> A", "Start -> A", "  D"},
                                     DiagramKind::conceptMap);
    EXPECT_EQ(d.kind, DiagramKind::conceptMap);
    EXPECT_EQ(ids(d), (std::vector<std::string>{"Root", "A", "B", "End", "C", "D"}));
    EXPECT_EQ(node(d, "C")->shape, NodeShape::circle);
    EXPECT_EQ(node(d, "C")->label, "New");
    // The two dropped self-links use up no numbers: D's edge follows #3 directly as #4.
    EXPECT_EQ(mindMapEdgeIDs(d),
              (std::vector<std::string>{"Root->A#0", "Root->B#1", "A->End#2", "B->C#3", "Root->D#4"}));
    // Index 3 is `B->C#3`, the link written with `leads to`; index 2 below is the unlabelled
    // `A->End#2`.
    const Edge& link = d.edges[3];
    EXPECT_EQ(link.line, EdgeLine::dashed);
    EXPECT_EQ(link.arrow, ArrowKind::filled);
    EXPECT_EQ(link.tailArrow, ArrowKind::none);
    EXPECT_EQ(link.label, "leads to");
    EXPECT_FALSE(d.edges[2].label);
}

TEST(MindMapParser, DiagramRecordFields) {
    // A header alone is a valid body: it gives no topics but still a filled-in record, with an id
    // and the source text.
    Diagram d = MindMapParser::parse({"conceptmap"}, DiagramKind::conceptMap);
    EXPECT_EQ(d.kind, DiagramKind::conceptMap);
    EXPECT_TRUE(d.nodes.empty());
    EXPECT_TRUE(d.edges.empty());
    EXPECT_EQ(d.rawSource, "conceptmap");
    EXPECT_EQ(d.direction, Direction::topToBottom);
    EXPECT_EQ(d.bodyStartLine, 0);
    EXPECT_FALSE(d.id.empty());
    // A body without a single line must also parse, to an empty source.
    Diagram empty = MindMapParser::parse({}, DiagramKind::mindMap);
    EXPECT_EQ(empty.rawSource, "");
}

// A stray carriage return must not split one topic into two.
TEST(MindMapParser, CarriageReturnLeftovers) {
    // Each line ends in a carriage return, so the header must be recognised despite it, and
    // `Root\r` in the link must find the existing Root instead of making a third topic.
    Diagram d = MindMapParser::parse({"mindmap\r", "  Root\r", "    Child\r", "Child --> Root\r"},
                                     DiagramKind::mindMap);
    EXPECT_EQ(ids(d), (std::vector<std::string>{"Root", "Child"}));
    EXPECT_EQ(mindMapEdgeIDs(d), (std::vector<std::string>{"Root->Child#0", "Child->Root#1"}));
}

TEST(MindMapParser, DeepIndentationIsAChain) {
    const size_t depth = 4000;
    std::vector<std::string> body{"mindmap"};
    // Topic i is indented by i spaces, so each line is one level deeper than the line before and
    // the tree becomes a single chain.
    for (size_t i = 0; i < depth; ++i) body.push_back(std::string(i, ' ') + "n" + std::to_string(i));
    // Back at column 0, this line leaves all the open levels at once and becomes a child of the
    // root n0.
    body.push_back("back");
    Diagram d = MindMapParser::parse(body, DiagramKind::mindMap);
    ASSERT_EQ(d.nodes.size(), depth + 1);
    ASSERT_EQ(d.edges.size(), depth);
    // Covers the 3999 chain edges; the last edge belongs to `back` and is checked below. ASSERT
    // stops at the first mismatch instead of reporting thousands.
    for (size_t i = 0; i + 1 < depth; ++i) {
        ASSERT_EQ(d.edges[i].from, d.nodes[i].id);
        ASSERT_EQ(d.edges[i].to, d.nodes[i + 1].id);
    }
    EXPECT_EQ(d.edges.back().from, "n0");
    EXPECT_EQ(d.edges.back().to, "back");
}

} // namespace
} // namespace tarlo
