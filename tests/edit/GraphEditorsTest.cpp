/*
 * Checks the editors that change flowcharts and class, state and entity diagrams by rewriting
 * source lines. The editing calls take a diagram's body lines and return either a new list or
 * nullopt, so the tests compare whole bodies, including the lines that should stay put. Tables of
 * cases cover moves between groups, node labels, edge ends and edge labels. One test goes further
 * and parses the written lines again, to prove that a renamed label reads back as typed and leaves
 * the graph's nodes and edges intact.
 */
#include <cctype>
#include <gtest/gtest.h>

#include "engine/Tarlo.h"
#include "engine/edit/FlowchartGroupEditor.h"
#include "engine/edit/FlowchartNodeEditor.h"
#include "engine/edit/GraphEdgeEditor.h"
#include "engine/edit/GraphMemberEditor.h"

namespace tarlo {
namespace {

using Lines = std::vector<std::string>;
using Result = std::optional<Lines>;
using GraphEdgeEditor::Endpoint;

// B appears just in an edge and has no line of its own, C starts inside g1 and D outside it, so
// moves in both directions can start from here.
const Lines flowchart = {"flowchart TD", "  A[Start] --> B", "  subgraph g1", "    C[Task]",
                         "  end",        "  D[Done]"};

TEST(FlowchartGroupEditor, MovesDeclarations) {
    struct Case {
        const char* name;
        Lines lines;
        std::string id, label;
        NodeShape shape;
        // nullopt asks for the top level; an id that matches no subgraph is refused instead.
        std::optional<std::string> group;
        Result expected;
    };
    // A moved declaration becomes the first line of its target, right below the subgraph line or,
    // at the top level, right below the header, and is indented for its new depth. The edge naming
    // B stays as it is and a bare B is added. A subgraph without an id answers to group0. A line
    // break in a label is written as an HTML break, and Q(x) is quoted because its parentheses
    // would read as shape syntax.
    const Case cases[] = {
        {"into a group", flowchart, "D", "Done", NodeShape::rectangle, "g1",
         Lines{"flowchart TD", "  A[Start] --> B", "  subgraph g1", "    D[Done]", "    C[Task]", "  end"}},
        {"to the top level", flowchart, "C", "Task", NodeShape::rectangle, std::nullopt,
         Lines{"flowchart TD", "  C[Task]", "  A[Start] --> B", "  subgraph g1", "  end", "  D[Done]"}},
        // Named alone inside the subgraph, a node first declared in an edge joins it.
        {"declared first in an edge", flowchart, "B", "B", NodeShape::rounded, "g1",
         Lines{"flowchart TD", "  A[Start] --> B", "  subgraph g1", "    B", "    C[Task]", "  end",
               "  D[Done]"}},
        {"unknown group", flowchart, "D", "Done", NodeShape::rectangle, "g9", std::nullopt},
        {"empty id", flowchart, "", "Done", NodeShape::rectangle, "g1", std::nullopt},
        {"line break and class suffix stay on one line",
         {"flowchart LR", "  X[a<br>b]:::hot", "  subgraph s", "  end"},
         "X",
         "a\nb",
         NodeShape::rectangle,
         "s",
         Lines{"flowchart LR", "  subgraph s", "    X[a<br>b]:::hot", "  end"}},
        {"id-less subgraph, tab indent",
         {"flowchart LR", "\tQ", "  subgraph", "  end"},
         "Q",
         "Q(x)",
         NodeShape::rectangle,
         "group0",
         Lines{"flowchart LR", "  subgraph", "    Q[\"Q(x)\"]", "  end"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlowchartGroupEditor::moveNode(c.lines, c.id, c.label, c.shape, c.group), c.expected)
            << c.name;
}

TEST(FlowchartGroupEditor, Helpers) {
    // For a rounded node whose label equals its id the bare id is enough.
    EXPECT_EQ(FlowchartGroupEditor::declarationText("X", "X", NodeShape::rounded), "X");
    EXPECT_EQ(FlowchartGroupEditor::declarationText("X", "Go", NodeShape::rounded), "X(Go)");
    EXPECT_EQ(FlowchartGroupEditor::declarationText("X", "Yes (maybe)", NodeShape::rectangle),
              "X[\"Yes (maybe)\"]");
    // The first subgraph is empty, so the step is measured in the second, where x stands 4 columns
    // deeper than its subgraph line.
    EXPECT_EQ(
        FlowchartGroupEditor::indentStep({"graph TD", "subgraph a", "end", "subgraph b", "    x", "end"}), 4);
    // With no content to measure, the step is 2.
    EXPECT_EQ(FlowchartGroupEditor::indentStep({"graph TD", "subgraph a", "end"}), 2);
    // A tab counts as one character here.
    EXPECT_EQ(FlowchartGroupEditor::topLevelIndent({"graph TD", "\tA"}), 1);
    EXPECT_FALSE(FlowchartGroupEditor::isNodeDeclaration("graphics", "graphics"));
    // A line that names two nodes is not the declaration of A alone.
    EXPECT_FALSE(FlowchartGroupEditor::isNodeDeclaration("A & B", "A"));
    EXPECT_TRUE(FlowchartGroupEditor::isNodeDeclaration("  A[x]", "A"));
}

// nullopt covers a refused label as well as one that changes nothing: " Old " is trimmed and
// equals the present text.
TEST(FlowchartNodeEditor, SetsLabels) {
    struct Case {
        const char* name;
        Lines lines;
        std::string id, label;
        NodeShape shape;
        Result expected;
    };
    // The text is replaced in place if its brackets fit the given shape, even inside an edge.
    // A((Round)) does not fit a rectangle, so it stays and A[New] goes in above it at the same
    // indentation. A bare id on its own line gets the shape's brackets, but one found just in an
    // edge gets a declaration above that edge, in square brackets even for a rounded node. A line
    // break is refused here, unlike in the group editor.
    const Case cases[] = {
        {"in brackets",
         {"flowchart TD", "A --> B[Old]"},
         "B",
         "New",
         NodeShape::rectangle,
         Lines{"flowchart TD", "A --> B[New]"}},
        {"unchanged", {"flowchart TD", "A --> B[Old]"}, "B", " Old ", NodeShape::rectangle, std::nullopt},
        {"circle",
         {"flowchart TD", "  A((Round))"},
         "A",
         "New",
         NodeShape::circle,
         Lines{"flowchart TD", "  A((New))"}},
        {"shape mismatch inserts",
         {"flowchart TD", "  A((Round))"},
         "A",
         "New",
         NodeShape::rectangle,
         Lines{"flowchart TD", "  A[New]", "  A((Round))"}},
        {"bare",
         {"flowchart TD", "    A"},
         "A",
         "Start",
         NodeShape::rounded,
         Lines{"flowchart TD", "    A(Start)"}},
        {"bare same", {"flowchart TD", "    A"}, "A", "A", NodeShape::rounded, std::nullopt},
        {"only in an edge",
         {"flowchart TD", "A --> B"},
         "A",
         "Begin",
         NodeShape::rounded,
         Lines{"flowchart TD", "A[Begin]", "A --> B"}},
        {"blank", {"flowchart TD", "A --> B"}, "A", "   ", NodeShape::rounded, std::nullopt},
        {"line break refused", {"flowchart TD", "A[x]"}, "A", "a\nb", NodeShape::rectangle, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlowchartNodeEditor::setLabel(c.lines, c.id, c.label, c.shape), c.expected) << c.name;
}

// A label renamed on the canvas reads back as typed, whatever character it holds and wherever.
TEST(FlowchartNodeEditor, EveryCharacterOfARenamedLabelReadsBack) {
    // These labels hold text that could be taken for syntax: quotes, entity codes such as #35;,
    // backticks, arrows, separators and HTML.
    std::vector<std::string> labels = {"Say \"hi\" (now)",
                                       "\"",
                                       "\"\"",
                                       "#quot;",
                                       "a #35; b",
                                       "Issue #42",
                                       "`code`",
                                       "x`y",
                                       "tab\there",
                                       "<b>bold</b>",
                                       "100%",
                                       "a -- b",
                                       "a --> b",
                                       "k: v",
                                       "a=b",
                                       "@{ shape: rect }",
                                       "x;y",
                                       "a & b",
                                       "ünï ✓"};
    // The range is printable ASCII without the space. Its 32 punctuation characters in four forms
    // give 128 labels; with the 19 above and three shapes, that makes 441 rounds.
    for (char c = 0x21; c < 0x7F; ++c)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            for (const std::string& form : {std::string(1, c), "a" + std::string(1, c) + "b",
                                            std::string(1, c) + "a", "a" + std::string(1, c)})
                labels.push_back(form);
    for (const std::string& label : labels)
        for (NodeShape shape : {NodeShape::rectangle, NodeShape::rounded, NodeShape::circle}) {
            // B stands between two edges, so a label that spills out of its brackets would show up
            // as a changed graph.
            std::optional<Lines> written =
                FlowchartNodeEditor::setLabel({"flowchart TD", "A --> B", "B --> C"}, "B", label, shape);
            // Fatal on failure, because written is dereferenced below.
            ASSERT_TRUE(written) << label;
            std::string source = "```mermaid\n";
            for (const std::string& line : *written) source += line + "\n";
            TarloDocument doc = Tarlo::parse(source + "```\n");
            // A label that ended the code fence early would leave more than one block.
            ASSERT_EQ(doc.blocks.size(), 1u) << source;
            const Diagram* d = doc.blocks[0].diagram();
            ASSERT_TRUE(d) << source;
            auto b =
                std::find_if(d->nodes.begin(), d->nodes.end(), [](const Node& n) { return n.id == "B"; });
            ASSERT_NE(b, d->nodes.end()) << source;
            // Inline HTML is read as the Markdown marks it stands for.
            EXPECT_EQ(b->label, label == "<b>bold</b>" ? "**bold**" : label) << source;
            // Read as syntax, a label such as a --> b would add to the three nodes and two edges.
            EXPECT_EQ(d->nodes.size(), 3u) << source;
            EXPECT_EQ(d->edges.size(), 2u) << source;
        }
}

TEST(GraphEdgeEditor, Retarget) {
    struct Case {
        const char* name;
        DiagramKind kind;
        Lines lines;
        // The two end ids, then the edge's 0-based position among the diagram's edges: the second
        // edge of A --> B --> C is {B, C, 1}.
        GraphEdgeEditor::EdgeRef edge;
        Endpoint endpoint;
        std::string id;
        Result expected;
    };
    // An end is replaced where that touches no other edge. In A --> B & C the name B is swapped
    // and A's edge to C survives. In A & X --> B a new target would move X's edge too, and in A
    // --> B --> C the B also starts the second edge, so both are refused. So is A[Start], which
    // carries the node's label. Choosing the present node returns the lines unchanged, but making
    // both ends the same node is refused.
    const Case cases[] = {
        {"class to end",
         DiagramKind::classDiagram,
         {"classDiagram", "Animal <|-- Duck"},
         {"Animal", "Duck", 0},
         Endpoint::to,
         "Fish",
         Lines{"classDiagram", "Animal <|-- Fish"}},
        {"loop refused",
         DiagramKind::classDiagram,
         {"classDiagram", "Animal <|-- Duck"},
         {"Animal", "Duck", 0},
         Endpoint::from,
         "Duck",
         std::nullopt},
        {"same node",
         DiagramKind::classDiagram,
         {"classDiagram", "Animal <|-- Duck"},
         {"Animal", "Duck", 0},
         Endpoint::to,
         "Duck",
         Lines{"classDiagram", "Animal <|-- Duck"}},
        {"er to end",
         DiagramKind::er,
         {"erDiagram", "CUSTOMER ||--o{ ORDER : places"},
         {"CUSTOMER", "ORDER", 0},
         Endpoint::to,
         "INVOICE",
         Lines{"erDiagram", "CUSTOMER ||--o{ INVOICE : places"}},
        {"state",
         DiagramKind::state,
         {"stateDiagram-v2", "Idle --> Done : ok"},
         {"Idle", "Done", 0},
         Endpoint::from,
         "Busy",
         Lines{"stateDiagram-v2", "Busy --> Done : ok"}},
        {"shaped flowchart end",
         DiagramKind::flowchart,
         {"flowchart TD", "A[Start] --> B"},
         {"A", "B", 0},
         Endpoint::from,
         "C",
         std::nullopt},
        {"ampersand list keeps the rest",
         DiagramKind::flowchart,
         {"flowchart TD", "A --> B & C"},
         {"A", "B", 0},
         Endpoint::to,
         "D",
         Lines{"flowchart TD", "A --> D & C"}},
        {"ampersand on the fixed end",
         DiagramKind::flowchart,
         {"flowchart TD", "A & X --> B"},
         {"A", "B", 0},
         Endpoint::to,
         "D",
         std::nullopt},
        {"chained operator after the end",
         DiagramKind::flowchart,
         {"flowchart TD", "A --> B --> C"},
         {"A", "B", 0},
         Endpoint::to,
         "D",
         std::nullopt},
        {"quoted multiplicity stays",
         DiagramKind::classDiagram,
         {"classDiagram", "A \"1\" --> \"*\" B"},
         {"A", "B", 0},
         Endpoint::from,
         "C",
         Lines{"classDiagram", "C \"1\" --> \"*\" B"}},
        {"quoted multiplicity to end",
         DiagramKind::classDiagram,
         {"classDiagram", "A \"1\" --> \"*\" B"},
         {"A", "B", 0},
         Endpoint::to,
         "C",
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GraphEdgeEditor::retarget(c.lines, c.kind, c.edge, c.endpoint, c.id), c.expected) << c.name;
}

TEST(GraphEdgeEditor, Labels) {
    struct Case {
        const char* name;
        DiagramKind kind;
        std::string line;
        GraphEdgeEditor::EdgeRef edge;
        std::string label;
        std::optional<std::string> expected;
    };
    // An existing flowchart label keeps its notation, pipe or inline, and a new one uses pipes;
    // class and entity labels follow a colon. The label goes on the edge's own operator, so index
    // 1 in A --> B --> C means the second arrow. In A & B --> C both edges share one operator, and
    // x is written there. A pipe in the text would end the label early, and a line break would
    // split the statement.
    const Case cases[] = {
        {"add", DiagramKind::flowchart, "A --> B", {"A", "B", 0}, "yes", "A -->|yes| B"},
        {"change", DiagramKind::flowchart, "A -->|yes| B", {"A", "B", 0}, "no", "A -->|no| B"},
        {"remove pipe", DiagramKind::flowchart, "A -->|yes| B", {"A", "B", 0}, "", "A --> B"},
        {"remove spaced pipe", DiagramKind::flowchart, "A --> |yes| B", {"A", "B", 0}, "", "A --> B"},
        {"remove inline", DiagramKind::flowchart, "A -- yes --> B", {"A", "B", 0}, "", "A --> B"},
        {"change inline", DiagramKind::flowchart, "A -- yes --> B", {"A", "B", 0}, "no", "A -- no --> B"},
        {"chain", DiagramKind::flowchart, "A --> B --> C", {"B", "C", 1}, "go", "A --> B -->|go| C"},
        {"list", DiagramKind::flowchart, "A & B --> C", {"B", "C", 1}, "x", "A & B -->|x| C"},
        {"pipe refused", DiagramKind::flowchart, "A --> B", {"A", "B", 0}, "a|b", std::nullopt},
        {"line break refused", DiagramKind::flowchart, "A --> B", {"A", "B", 0}, "a\nb", std::nullopt},
        {"class add", DiagramKind::classDiagram, "A --> B", {"A", "B", 0}, "uses", "A --> B : uses"},
        {"class remove", DiagramKind::classDiagram, "A --> B : uses", {"A", "B", 0}, "", "A --> B"},
        {"class same", DiagramKind::classDiagram, "A --> B : uses", {"A", "B", 0}, "uses", "A --> B : uses"},
        {"er change", DiagramKind::er, "A ||--o{ B : places", {"A", "B", 0}, "owns", "A ||--o{ B : owns"},
        {"class line break refused",
         DiagramKind::classDiagram,
         "A --> B",
         {"A", "B", 0},
         "a\nb",
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The first line stands in for the diagram header and has to come back untouched.
        Lines lines = {"header", c.line};
        Result expected;
        if (c.expected) expected = Lines{"header", *c.expected};
        EXPECT_EQ(GraphEdgeEditor::setLabel(lines, c.kind, c.edge, c.label), expected) << c.name;
    }
}

// Blank and comment lines are not counted as members and keep their place while members trade
// lines around them. In Shape, +area() is 0 and +name is 1; moving 1 to 0 swaps them and leaves
// the blank line in between.
TEST(GraphMemberEditor, Reorders) {
    const Lines shape = {"classDiagram", "class Shape {", "  +area()", "", "  +name", "}"};
    const Lines swapped = {"classDiagram", "class Shape {", "  +name", "", "  +area()", "}"};
    EXPECT_EQ(GraphMemberEditor::moveMember(shape, "Shape", DiagramKind::classDiagram, 1, 0), swapped);
    // A target past the end is clamped to the last place, while a source past the end, as in the
    // next check, is refused.
    EXPECT_EQ(GraphMemberEditor::moveMember(shape, "Shape", DiagramKind::classDiagram, 0, 9), swapped);
    EXPECT_EQ(GraphMemberEditor::moveMember(shape, "Shape", DiagramKind::classDiagram, 2, 0), std::nullopt);
    // A move to the same place succeeds and returns equal lines instead of nullopt.
    EXPECT_EQ(GraphMemberEditor::moveMember(shape, "Shape", DiagramKind::classDiagram, 1, 1), shape);
    EXPECT_EQ(GraphMemberEditor::moveMember(shape, "Shape", DiagramKind::flowchart, 1, 0), std::nullopt);
    // A body opened and closed on one line has no member lines to reorder.
    EXPECT_EQ(
        GraphMemberEditor::moveMember({"classDiagram", "class A { }"}, "A", DiagramKind::classDiagram, 0, 1),
        std::nullopt);
    const Lines entity = {"erDiagram", "CUSTOMER {", "  string name", "  %% note", "  int id PK", "}"};
    // The id line has index 1, not 2, because the comment above it is skipped in the count.
    EXPECT_EQ(GraphMemberEditor::moveMember(entity, "CUSTOMER", DiagramKind::er, 1, 0),
              (Lines{"erDiagram", "CUSTOMER {", "  int id PK", "  %% note", "  string name", "}"}));
}

} // namespace
} // namespace tarlo
