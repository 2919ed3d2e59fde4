/*
 * Pins down how GraphParser turns lines of class, entity-relationship and state diagram source
 * into a Diagram of nodes, edges, groups and notes. Many tests are tables: a row's text is split
 * into lines, parsed as one diagram kind, and the resulting fields are compared with those in the
 * row. Order counts as well as content, because ids are compared as sequences and edge ids end in
 * a running number. Some texts are first rewritten with CRLF line ends while the expected values
 * stay free of carriage returns. The construct tables parse each text twice, once for its line
 * reports and once for its diagram, and turn a lookup that throws into a failed check. Tests share
 * helpers but no state, so they can run in any order.
 */
#include "engine/parse/GraphParser.h"

#include "engine/text/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tarlo {
namespace {

using Ids = std::vector<std::string>;

// The pieces from splitLines are copied into owned strings because parse is given a vector of
// strings. The kind comes from the caller and not from the text, so a snippet needs no header line
// such as «stateDiagram-v2».
Diagram parseText(std::string_view text, DiagramKind kind) {
    std::vector<std::string> lines;
    for (auto line : splitLines(text)) lines.emplace_back(line);
    return GraphParser::parse(lines, kind);
}

// Keeps the order of d.nodes, so a comparison with a literal list also fixes which node was
// created first. Tests that then index d.nodes rely on that order.
Ids graphNodeIDs(const Diagram& d) {
    Ids ids;
    for (const auto& n : d.nodes) ids.push_back(n.id);
    return ids;
}

// An edge id is «from->to#n», where n counts edges over the whole diagram from 0. Comparing these
// lists therefore checks both ends, the order and the absence of extra edges at once.
Ids graphEdgeIDs(const Diagram& d) {
    Ids ids;
    for (const auto& e : d.edges) ids.push_back(e.id);
    return ids;
}

// Header, comment and direction lines must not leave a node behind, whichever way the direction is
// read.
TEST(GraphParser, ReadsDirections) {
    // The keyword's value is matched without regard to case, an unknown value leaves the default
    // topToBottom, and of two directions the later one wins: LR followed by BT gives bottomToTop.
    const std::pair<const char*, Direction> cases[] = {
        {"classDiagram\n%% nothing", Direction::topToBottom},
        {"direction LR", Direction::leftToRight},
        {"direction rl", Direction::rightToLeft},
        {"direction sideways", Direction::topToBottom},
        {"direction LR\ndirection BT", Direction::bottomToTop},
    };
    // The text is streamed into each check, since all rows fail at the same source line and only
    // the text tells them apart.
    for (const auto& [text, direction] : cases) {
        const Diagram d = parseText(text, DiagramKind::state);
        EXPECT_EQ(d.direction, direction) << text;
        EXPECT_TRUE(d.nodes.empty()) << text;
    }
}

TEST(GraphParser, ReadsRelations) {
    struct Case {
        const char* line;
        Ids nodes;
        std::string edge;
        // nullopt means no label was written. An empty string means there was a colon with nothing
        // after it, and the two must stay distinct.
        std::optional<std::string> label;
    };
    // A «<br/>» becomes a newline and the blanks around it stay, so «has <br/> many» reads as "has
    // \n many". In the last row the «--» inside the brackets belongs to A's label; taking it for
    // the operator would give other ids than A and B.
    const Case cases[] = {
        {"A --> B : has <br/> many", {"A", "B"}, "A->B#0", "has \n many"},
        {"A --> B :", {"A", "B"}, "A->B#0", ""},
        {"A[x -- y] --> B", {"A", "B"}, "A->B#0", std::nullopt},
    };
    for (const auto& c : cases) {
        // Adds the row's text to any failure reported inside this scope, including those after the
        // parse.
        SCOPED_TRACE(c.line);
        const Diagram d = parseText(c.line, DiagramKind::classDiagram);
        EXPECT_EQ(graphNodeIDs(d), c.nodes);
        // Fatal on purpose: the checks below index edges[0], which would be out of range if no
        // relation had been read.
        ASSERT_EQ(d.edges.size(), 1u);
        EXPECT_EQ(d.edges[0].id, c.edge);
        EXPECT_EQ(d.edges[0].label, c.label);
        EXPECT_EQ(d.nodes[0].shape, NodeShape::classBox);
    }
}

// The mark stays at the end the operator points to, and dotted operators draw dashed lines.
TEST(GraphParser, ClassRelationsKeepDirectionAndLine) {
    struct Case {
        const char* text;
        EdgeLine line;
        ArrowKind arrow; // at B
        ArrowKind tail;  // at A
    };
    using enum ArrowKind;
    // Each mark is listed with its mirror image, so a reader that mixes up the two ends fails. In
    // «A *--o B» the filled diamond belongs to A and goes to tail, the hollow one to B and goes to
    // arrow. Dots against dashes change only the line, and a third dash, as in «A --- B», changes
    // nothing.
    const Case cases[] = {
        {"A <|-- B", EdgeLine::solid, none, open},
        {"A --|> B", EdgeLine::solid, open, none},
        {"A <-- B", EdgeLine::solid, none, filled},
        {"A --> B", EdgeLine::solid, filled, none},
        {"A *-- B", EdgeLine::solid, none, filledDiamond},
        {"A --* B", EdgeLine::solid, filledDiamond, none},
        {"A o-- B", EdgeLine::solid, none, hollowDiamond},
        {"A --o B", EdgeLine::solid, hollowDiamond, none},
        {"A <|--|> B", EdgeLine::solid, open, open},
        {"A *--o B", EdgeLine::solid, hollowDiamond, filledDiamond},
        {"A <..> B", EdgeLine::dashed, filled, filled},
        {"A --() B", EdgeLine::solid, circle, none},
        {"A ()-- B", EdgeLine::solid, none, circle},
        {"A ..> B", EdgeLine::dashed, filled, none},
        {"A ..|> B", EdgeLine::dashed, open, none},
        {"A <.. B", EdgeLine::dashed, none, filled},
        {"A <|.. B", EdgeLine::dashed, none, open},
        {"A -- B", EdgeLine::solid, none, none},
        {"A .. B", EdgeLine::dashed, none, none},
        {"A --- B", EdgeLine::solid, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Diagram d = parseText(c.text, DiagramKind::classDiagram);
        ASSERT_EQ(d.edges.size(), 1u);
        // The id is the same in every row: an operator pointing left, as in «A <|-- B», does not
        // swap the ends. A stays the source and the mark moves to tailArrow instead.
        EXPECT_EQ(d.edges[0].id, "A->B#0");
        EXPECT_EQ(d.edges[0].line, c.line);
        EXPECT_EQ(d.edges[0].arrow, c.arrow);
        EXPECT_EQ(d.edges[0].tailArrow, c.tail);
    }
}

// Syntax around a name never becomes part of it, and one class is one box however it is named.
TEST(GraphParser, NamesCarryNoSyntax) {
    // Id and label are kept apart because they may differ: blanks in a quoted or backticked name
    // turn into underscores in the id and stay in the label.
    struct Row {
        std::string id, label;
    };
    struct Case {
        const char* name;
        const char* text;
        DiagramKind kind;
        std::vector<Row> nodes;
        size_t edges;
    };
    const auto C = DiagramKind::classDiagram, E = DiagramKind::er;
    // The generic rows show which spelling wins. The id is the name as first written, so «class
    // Box~T~» before «Box : …» gives Box~T~, while the other order gives Box. The label takes the
    // generic form in both orders. A plain «Box» must find the node Box~T~, or a second box would
    // appear.
    const Case cases[] = {
        {"style suffix", "A:::hot --> B\nclass A:::cool", C, {{"A", "A"}, {"B", "B"}}, 1},
        {"bracket label", "class A[\"Shopping cart\"]\nA --> B", C, {{"A", "Shopping cart"}, {"B", "B"}}, 1},
        {"backtick name", "class `Big Box` {\n+x\n}", C, {{"Big_Box", "Big Box"}}, 0},
        {"stereotype on the line", "class Shape <<interface>>", C, {{"Shape", "Shape"}}, 0},
        {"generic then member",
         "class Box~T~\nBox : +T value\nBox --> C",
         C,
         {{"Box~T~", "Box~T~"}, {"C", "C"}},
         1},
        {"member then generic", "Box : +T value\nclass Box~T~", C, {{"Box", "Box~T~"}}, 0},
        {"two-ended relation", "A <|--|> B", C, {{"A", "A"}, {"B", "B"}}, 1},
        {"lollipop", "A --() B", C, {{"A", "A"}, {"B", "B"}}, 1},
        {"quoted entity",
         "\"Line Item\" ||--o{ ORDER : in\n\"Line Item\" {\nint qty\n}",
         E,
         {{"Line_Item", "Line Item"}, {"ORDER", "ORDER"}},
         1},
        {"entity style suffix",
         "CUSTOMER:::vip ||--o{ ORDER : places",
         E,
         {{"CUSTOMER", "CUSTOMER"}, {"ORDER", "ORDER"}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(c.text, c.kind);
        // This Row has no equality operator, so both sides are rebuilt as string pairs, which can
        // be compared as whole vectors and are printed readably on failure.
        std::vector<std::pair<std::string, std::string>> got, want;
        for (const auto& n : d.nodes) got.emplace_back(n.id, n.label);
        for (const auto& r : c.nodes) want.emplace_back(r.id, r.label);
        EXPECT_EQ(got, want);
        EXPECT_EQ(d.edges.size(), c.edges);
    }
    // The table has no column for the stereotype or the members, so two of its texts are parsed
    // again to show where the removed syntax and the member line went.
    const Diagram shape = parseText("class Shape <<interface>>", C);
    ASSERT_EQ(shape.nodes.size(), 1u);
    EXPECT_EQ(shape.nodes[0].stereotype, "interface");
    // The member line says only «Box», yet its member has to arrive at the node declared as
    // Box~T~.
    const Diagram box = parseText("class Box~T~\nBox : +T value", C);
    EXPECT_EQ(box.nodes[0].members, std::vector<std::string>{"+T value"});
}

// A quoted entity name is shown as written wherever it first appears, spaces and all; one with
// emphasis or code marks is Markdown, as a marked label is elsewhere.
TEST(GraphParser, QuotedEntityNamesShowAsWritten) {
    struct Case {
        const char* name;
        const char* text;
        const char* label;
        // Expected value of labelIsMarkdown; it says how the label is to be read and does not
        // change the label's text.
        bool markdown;
    };
    // One name is written alone, in a relationship and at the head of a block, because each of
    // these can be the place where the entity is first created. The last row guards the other
    // side: quotes and blanks by themselves do not make a label Markdown.
    const Case cases[] = {
        {"alone on its line", "\"This **is** _Markdown_\"", "This **is** _Markdown_", true},
        {"in a relationship", "\"This **is** _Markdown_\" ||--o{ B : has", "This **is** _Markdown_", true},
        {"opening a block", "\"This **is** _Markdown_\" {\nstring name\n}", "This **is** _Markdown_", true},
        {"code marks", "\"`Order` line\"", "`Order` line", true},
        {"plain words", "\"Line Item\"", "Line Item", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(c.text, DiagramKind::er);
        ASSERT_FALSE(d.nodes.empty());
        EXPECT_EQ(d.nodes[0].label, c.label);
        EXPECT_EQ(d.nodes[0].labelIsMarkdown, c.markdown);
    }
}

// A class may be opened more than once. Both Animal blocks and the later «Animal : +int legs» line
// add to one node, which already exists because the relation on the first line named it.
TEST(GraphParser, ReadsClassBlocks) {
    const Diagram d = parseText(R"(classDiagram
  Zoo --> Animal
  class Animal {
    +String name

    +eat() void
    %% kept as a member
  }
  class Box~T~ {}
  class Animal{
    -int age
  }
  class Empty
  Animal : +int legs)",
                                DiagramKind::classDiagram);
    // Order of first mention, not of declaration: Animal comes second through «Zoo --> Animal»,
    // before its own block. The indexes used below depend on this.
    EXPECT_EQ(graphNodeIDs(d), (Ids{"Zoo", "Animal", "Box~T~", "Empty"}));
    // Members keep the source's order across the three places that add them. The blank line inside
    // the body is dropped, whereas a «%%» line there is kept as a member; an entity body skips
    // such a line.
    EXPECT_EQ(d.nodes[1].members,
              (Ids{"+String name", "+eat() void", "%% kept as a member", "-int age", "+int legs"}));
    EXPECT_TRUE(d.nodes[2].members.empty());
    // Animal was created as the end of a relation, and must have the same shape as a class created
    // by its own declaration.
    EXPECT_EQ(d.nodes[1].shape, NodeShape::classBox);
}

// «Class : member» lines add members; lines that only look alike do not.
TEST(GraphParser, ReadsMemberLines) {
    struct Case {
        const char* name;
        const char* line;
        Ids nodes;
        Ids members; // of the first node
        size_t edges;
    };
    // A line is a member line only if a single colon follows a class name and no relation operator
    // comes first. So «:::warm» adds no member, «A-->B : has» is an edge with a label, and in
    // «+feed(food: Food) bool» the second colon stays in the member. A click on a class that was
    // never declared creates no node.
    const Case cases[] = {
        {"attribute", "Animal : +int age", {"Animal"}, {"+int age"}, 0},
        {"method without spaces", "Animal:+isMammal()", {"Animal"}, {"+isMammal()"}, 0},
        {"colon inside the member",
         "Animal : +feed(food: Food) bool",
         {"Animal"},
         {"+feed(food: Food) bool"},
         0},
        {"style class only", "Animal:::warm", {"Animal"}, {}, 0},
        {"empty member", "Animal :", {"Animal"}, {}, 0},
        {"labelled relation", "A --> B : has", {"A", "B"}, {}, 1},
        {"relation without spaces", "A-->B : has", {"A", "B"}, {}, 1},
        {"click line", "click Animal href \"https://example.com\"", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(c.line, DiagramKind::classDiagram);
        EXPECT_EQ(graphNodeIDs(d), c.nodes);
        // The click row yields no nodes at all, so there is no first node whose members could be
        // read.
        if (!d.nodes.empty()) {
            EXPECT_EQ(d.nodes[0].members, c.members);
        }
        EXPECT_EQ(d.edges.size(), c.edges);
    }
    // In a state diagram the text after the colon describes the state; it is not a member.
    EXPECT_TRUE(parseText("Idle : waiting", DiagramKind::state).nodes[0].members.empty());
}

// Quoted texts next to a relation's operator are its end labels, not part of the ids.
TEST(GraphParser, ReadsMultiplicities) {
    struct Case {
        const char* line;
        std::string edge;
        // In order: the text beside the end written first, the text beside the end written second,
        // and the text after the colon.
        std::optional<std::string> tail, head, label;
    };
    // The multiplicity «1..*» contains the two dots of a dashed operator, so quoted text has to be
    // passed over when the operator is looked for; otherwise the id would not be
    // Customer->Order#0. Empty quotes count as no end label and give nullopt, unlike the empty
    // label after a bare colon. Quotes around the label itself are removed.
    const Case cases[] = {
        {R"(Document "1" --> "*" Diagram : contains)", "Document->Diagram#0", "1", "*", "contains"},
        {R"(Customer "1..*" -- Order)", "Customer->Order#0", "1..*", std::nullopt, std::nullopt},
        {R"(A --> "0..1" B)", "A->B#0", std::nullopt, "0..1", std::nullopt},
        {R"(A "" --> B)", "A->B#0", std::nullopt, std::nullopt, std::nullopt},
        {R"(A --> B : "quoted label")", "A->B#0", std::nullopt, std::nullopt, "quoted label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Diagram d = parseText(c.line, DiagramKind::classDiagram);
        ASSERT_EQ(d.edges.size(), 1u);
        EXPECT_EQ(d.edges[0].id, c.edge);
        EXPECT_EQ(d.edges[0].tailLabel, c.tail);
        EXPECT_EQ(d.edges[0].headLabel, c.head);
        EXPECT_EQ(d.edges[0].label, c.label);
    }
}

// Without a closing brace the body takes all remaining lines. «B --> C» thus becomes a member of
// A, and neither B nor C may turn up as a node.
TEST(GraphParser, UnclosedClassBlockRunsToTheEnd) {
    const Diagram d = parseText("class A {\n+x\nB --> C", DiagramKind::classDiagram);
    EXPECT_EQ(graphNodeIDs(d), (Ids{"A"}));
    EXPECT_EQ(d.nodes[0].members, (Ids{"+x", "B --> C"}));
}

TEST(GraphParser, ReadsERRelationships) {
    struct Case {
        const char* line;
        // The underscore only keeps this expected edge line apart from the source text in the
        // field above.
        EdgeLine line_;
        // Tail is the cardinality written beside the first entity and head the one beside the
        // second; nullopt means no marks stand on that side.
        std::optional<ERCardinality> tail, head;
        std::optional<std::string> label;
    };
    using C = ERCardinality;
    // Beyond the usual pairs, a surplus bar as in «|||--||» still reads as exactlyOne, a side
    // without marks stays unset while the other is read, and an empty quoted label counts as none.
    // Dots in the middle give the dashed line, as in class relations.
    const Case cases[] = {
        {"CUSTOMER ||--o{ ORDER : places", EdgeLine::solid, C::exactlyOne, C::zeroOrMany, "places"},
        {"CUSTOMER }|..|{ ORDER : uses", EdgeLine::dashed, C::oneOrMany, C::oneOrMany, "uses"},
        {"CUSTOMER |o--o| ORDER : \"\"", EdgeLine::solid, C::zeroOrOne, C::zeroOrOne, std::nullopt},
        {"CUSTOMER |||--|| ORDER : is", EdgeLine::solid, C::exactlyOne, C::exactlyOne, "is"},
        {"CUSTOMER --o{ ORDER : has", EdgeLine::solid, std::nullopt, C::zeroOrMany, "has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Diagram d = parseText(c.line, DiagramKind::er);
        EXPECT_EQ(graphNodeIDs(d), (Ids{"CUSTOMER", "ORDER"}));
        EXPECT_EQ(d.nodes[0].shape, NodeShape::entity);
        ASSERT_EQ(d.edges.size(), 1u);
        const Edge& e = d.edges[0];
        EXPECT_EQ(e.line, c.line_);
        EXPECT_EQ(e.tailCardinality, c.tail);
        EXPECT_EQ(e.headCardinality, c.head);
        EXPECT_EQ(e.label, c.label);
        // Where a cardinality is present, the end marks are drawn from it, so the edge must not
        // carry an arrow as well.
        EXPECT_EQ(e.arrow, ArrowKind::none);
    }
    // With no cardinality on either side the edge falls back to a filled arrow. The same text in a
    // class diagram gives an edge without any arrow, so the outcome depends on the kind.
    const Diagram plain = parseText("A -- B", DiagramKind::er);
    ASSERT_EQ(plain.edges.size(), 1u);
    EXPECT_EQ(plain.edges[0].arrow, ArrowKind::filled);
    EXPECT_FALSE(plain.edges[0].tailCardinality);
}

TEST(GraphParser, ReadsERWordsAndAliases) {
    struct Case {
        const char* name;
        const char* text;
        Ids nodes;
        EdgeLine line;
        std::optional<ERCardinality> tail, head;
        std::optional<std::string> label;
        // Label of the first node, which shows whether an alias in brackets replaced the name
        // while the id stayed the short one.
        std::string firstLabel;
    };
    using C = ERCardinality;
    // In words, «to» or «--» gives a solid line and «optionally to» a dashed one. The search for
    // such words must stop at the colon: in «A ||--o{ B : one or more to zero» the label holds
    // both a cardinality and a «to», yet the edge keeps the marks before it. An alias may stand in
    // a relationship, at the head of a block or alone on a line, with or without quotes.
    const Case cases[] = {
        {"wordsWithDashes",
         "CUSTOMER one or more -- zero or one ORDER : \"is\"",
         {"CUSTOMER", "ORDER"},
         EdgeLine::solid,
         C::oneOrMany,
         C::zeroOrOne,
         "is",
         "CUSTOMER"},
        {"wordsWithTo",
         "A only one to zero or more B : has",
         {"A", "B"},
         EdgeLine::solid,
         C::exactlyOne,
         C::zeroOrMany,
         "has",
         "A"},
        {"optionallyTo",
         "A zero or one optionally to one or more B : may",
         {"A", "B"},
         EdgeLine::dashed,
         C::zeroOrOne,
         C::oneOrMany,
         "may",
         "A"},
        {"shortWords",
         "A 1+ to 0+ B : has",
         {"A", "B"},
         EdgeLine::solid,
         C::oneOrMany,
         C::zeroOrMany,
         "has",
         "A"},
        {"labelKeepsWords",
         "A ||--o{ B : one or more to zero",
         {"A", "B"},
         EdgeLine::solid,
         C::exactlyOne,
         C::zeroOrMany,
         "one or more to zero",
         "A"},
        {"aliasOnRelation",
         "p[Person] ||--o{ c[\"Car Model\"] : owns",
         {"p", "c"},
         EdgeLine::solid,
         C::exactlyOne,
         C::zeroOrMany,
         "owns",
         "Person"},
        {"aliasOnBlock",
         "p[\"A Person\"] {\n  string id PK\n}\np ||--|| q : is",
         {"p", "q"},
         EdgeLine::solid,
         C::exactlyOne,
         C::exactlyOne,
         "is",
         "A Person"},
        {"aliasAlone",
         "p[Person]\np }|..|{ q : knows",
         {"p", "q"},
         EdgeLine::dashed,
         C::oneOrMany,
         C::oneOrMany,
         "knows",
         "Person"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(c.text, DiagramKind::er);
        EXPECT_EQ(graphNodeIDs(d), c.nodes);
        ASSERT_EQ(d.edges.size(), 1u);
        EXPECT_EQ(d.edges[0].line, c.line);
        EXPECT_EQ(d.edges[0].tailCardinality, c.tail);
        EXPECT_EQ(d.edges[0].headCardinality, c.head);
        EXPECT_EQ(d.edges[0].label, c.label);
        ASSERT_FALSE(d.nodes.empty());
        EXPECT_EQ(d.nodes[0].label, c.firstLabel);
    }
}

// Tests the helper for one side's marks directly, without a surrounding relationship.
TEST(GraphParser, ReadsCardinalities) {
    using C = ERCardinality;
    // The mirrored spellings «|o» and «o|» mean the same, so a caller need not turn the marks
    // round for the other side. A lone «{» counts as oneOrMany, and an empty side has no
    // cardinality, which is not an error.
    const std::pair<const char*, std::optional<C>> cases[] = {
        {"", std::nullopt},   {"||", C::exactlyOne}, {"|o", C::zeroOrOne}, {"o|", C::zeroOrOne},
        {"}|", C::oneOrMany}, {"o{", C::zeroOrMany}, {"{", C::oneOrMany},
    };
    for (const auto& [side, expected] : cases) EXPECT_EQ(GraphParser::cardinality(side), expected) << side;
}

// Rows are laid out as columns of type, name and keys, two blanks apart, with each column as wide
// as its longest entry in that entity. The empty «ORDER { }» before the real block must neither
// add a row nor keep the second block from filling the same entity.
TEST(GraphParser, ReadsEntityBlocksIntoPaddedRows) {
    const Diagram d = parseText(R"(erDiagram
    CUSTOMER {
        string name PK "the name"
        int age
        %% hidden
    }
    CUSTOMER ||--o{ ORDER : places
    ORDER { }
    ORDER {
        pk id
        string, note "free text" trailing
    })",
                                DiagramKind::er);
    ASSERT_EQ(graphNodeIDs(d), (Ids{"CUSTOMER", "ORDER"}));
    // Here types are 6 wide and names 4. «int» gets 3 blanks of padding plus 2 between the
    // columns, and «age» is padded by one. That trailing blank remains although no key follows it.
    EXPECT_EQ(d.nodes[0].members, (Ids{"string  name  PK", "int     age "}));
    // Notes run parallel to members, one per row, with an empty string where no comment was
    // written. Dropping the empty ones would shift later comments onto the wrong row.
    EXPECT_EQ(d.nodes[0].memberNotes, (Ids{"the name", ""}));
    // «pk id» has a key but no type, so its row starts with 6 blanks for the type column and 2
    // between the columns. The key is put in upper case and moved last, the comma after «string»
    // is dropped, and so is the word after the comment.
    EXPECT_EQ(d.nodes[1].members, (Ids{"        id    PK", "string  note"}));
    EXPECT_EQ(d.nodes[1].memberNotes, (Ids{"", "free text"}));
}

TEST(GraphParser, ReadsAttributes) {
    using Attr = GraphParser::ERAttribute;
    // An Attr lists type, name, keys and comment. Leading keys are collected wherever they stand
    // in upper or lower case, so «FK uk int owner» gives the keys FK,UK. Blanks inside closed
    // parentheses stay in the type, as in «decimal(10, 2)», but an unclosed one ends at the blank.
    // An unclosed quote yields no comment, and a line without a name, such as «PK, FK», yields no
    // attribute.
    const std::pair<const char*, std::optional<Attr>> cases[] = {
        {"pk id", Attr{"", "id", "PK", ""}},
        {"FK uk int owner extra \"c\" after", Attr{"int", "owner", "FK,UK", "c"}},
        {"string name \"open", Attr{"string", "name", "", ""}},
        {"PK, FK", std::nullopt},
        {"numeric(12,2) total PK,FK", Attr{"numeric(12,2)", "total", "PK,FK", ""}},
        {"decimal(10, 2) price", Attr{"decimal(10, 2)", "price", "", ""}},
        {"varchar(255 name", Attr{"varchar(255", "name", "", ""}},
        {"\"only comment\"", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(GraphParser::parseERAttribute(line), expected) << line;
}

// One text combines the state syntax to show that the pieces do not disturb each other. In
// particular «busy --> here» stands inside a block note, so it must produce neither states nor an
// edge.
TEST(GraphParser, ReadsStateDiagrams) {
    const Diagram d = parseText(R"(stateDiagram-v2
    [*] --> Idle
    state Idle
    Idle --> Running : start
    state Running {
        [*] --> Warm
        Warm --> Hot
        --
        Hot --> [*]
    }
    note right of Idle : waits
    note left of Running
        busy --> here
    end note
    Running --> [*]
    Done : finished)",
                                DiagramKind::state);
    // Running is missing because it is a composite and becomes a group. Each scope has
    // pseudo-states of its own: the first region's ids start with the composite's name,
    // «Running/[*]», and the second region's with «Running region 2/».
    EXPECT_EQ(graphNodeIDs(d), (Ids{"[*]", "Idle", "Running/[*]", "Warm", "Hot", "Running region 2/[*]end",
                                    "[*]end", "Done"}));
    // Pseudo-states have an empty label, so «[*]» never shows as text; the shape alone says
    // whether it is a start or an end.
    EXPECT_EQ(d.nodes[0].label, "");
    EXPECT_EQ(d.nodes[0].shape, NodeShape::start);
    EXPECT_EQ(d.nodes[1].shape, NodeShape::stateNode);
    EXPECT_EQ(d.nodes[2].shape, NodeShape::start);
    EXPECT_EQ(d.nodes[5].shape, NodeShape::end);
    EXPECT_EQ(d.nodes[6].label, "");
    EXPECT_EQ(d.nodes[6].shape, NodeShape::end);
    // A description stands under the state's name.
    EXPECT_EQ(d.nodes[7].label, "Done");
    EXPECT_EQ(d.nodes[7].caption, "finished");
    // "--" divides Running into two regions; Hot stays in the region that named it first.
    ASSERT_EQ(d.groups.size(), 3u);
    // Group 0 is Running itself. It lists no states, since each one belongs to the region it
    // stands in and not to the composite as well.
    EXPECT_TRUE(d.groups[0].nodeIDs.empty());
    EXPECT_EQ(d.groups[1].nodeIDs, (Ids{"Running/[*]", "Warm", "Hot"}));
    EXPECT_EQ(d.groups[2].nodeIDs, (Ids{"Running region 2/[*]end"}));
    // The running number goes on across the composite and its regions. A transition to or from
    // Running names the composite's id, although no node of that id exists.
    EXPECT_EQ(graphEdgeIDs(d), (Ids{"[*]->Idle#0", "Idle->Running#1", "Running/[*]->Warm#2", "Warm->Hot#3",
                                    "Hot->Running region 2/[*]end#4", "Running->[*]end#5"}));
    EXPECT_EQ(d.edges[1].label, "start");
}

// A machine that starts and ends keeps two pseudo-states, so it is not drawn as a cycle.
TEST(GraphParser, StartAndEndStatesStayApart) {
    // Both an outer and an inner machine start with «[*]», and the brace follows the name Busy
    // without a blank. The inner start needs its own id, or both machines would share one node.
    const Diagram d =
        parseText("[*] --> Idle\nIdle --> [*]\nstate Busy{\n[*] --> Idle\n}", DiagramKind::state);
    EXPECT_EQ(graphNodeIDs(d), (Ids{"[*]", "Idle", "[*]end", "Busy/[*]"}));
    EXPECT_EQ(d.nodes[0].shape, NodeShape::start);
    EXPECT_EQ(d.nodes[2].shape, NodeShape::end);
    // An end state has the id «[*]end» even when no start exists, so the id depends on the side of
    // the arrow and not on which one came first.
    const Diagram ends = parseText("Done --> [*]", DiagramKind::state);
    EXPECT_EQ(ends.nodes[1].id, "[*]end");
    EXPECT_EQ(ends.nodes[1].shape, NodeShape::end);
}

// A composite state frames the states first named inside it; transitions naming the composite
// end at its frame, so no box of its name is left; nested composites frame their own states.
TEST(GraphParser, CompositeStatesFrameTheirStates) {
    const Diagram d = parseText(R"(stateDiagram-v2
    [*] --> Moving
    state Moving {
        [*] --> Slow
        Slow --> Fast
        state Turbo {
            Boost
        }
        Fast --> Turbo
    }
    Moving --> Stopped
    state Empty {
    })",
                                DiagramKind::state);
    // Moving and Turbo leave no node behind, not even through the transitions that name them.
    // Empty has nothing to frame, so it stays an ordinary node and gets no group.
    EXPECT_EQ(graphNodeIDs(d), (Ids{"[*]", "Moving/[*]", "Slow", "Fast", "Boost", "Stopped", "Empty"}));
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[0].id, "Moving");
    EXPECT_EQ(d.groups[0].label, "Moving");
    // Boost is absent here: a group lists only its direct states, and the nested ones are reached
    // through the inner group's parent.
    EXPECT_EQ(d.groups[0].nodeIDs, (Ids{"Moving/[*]", "Slow", "Fast"}));
    EXPECT_EQ(d.groups[1].id, "Turbo");
    EXPECT_EQ(d.groups[1].nodeIDs, (Ids{"Boost"}));
    EXPECT_FALSE(d.groups[0].parent);
    EXPECT_EQ(d.groups[1].parent, "Moving");
    // Membership is stored twice, as ids in the group and as groupID on the node, and the two must
    // agree for every pair. A node outside all groups has an empty groupID, which equals no
    // group's id, so it may appear in no list.
    for (const auto& n : d.nodes)
        for (const auto& g : d.groups)
            EXPECT_EQ(std::count(g.nodeIDs.begin(), g.nodeIDs.end(), n.id) > 0, n.groupID == g.id) << n.id;
    // «Fast->Turbo» and «Moving->Stopped» show that an edge may end at a group's id, so whoever
    // looks up an end among the nodes has to look among the groups too.
    EXPECT_EQ(graphEdgeIDs(d), (Ids{"[*]->Moving#0", "Moving/[*]->Slow#1", "Slow->Fast#2", "Fast->Turbo#3",
                                    "Moving->Stopped#4"}));
}

// A composite holding only a composite is still framed, around the inner one.
TEST(GraphParser, CompositeInsideCompositeKeepsBoth) {
    // A has no state of its own, only the composite B. Were groups dropped for an empty list of
    // states, A would be lost, and with it B's parent and the source of «A->z#1».
    const Diagram d =
        parseText("stateDiagram-v2\nstate A {\nstate B {\nx --> y\n}\n}\nA --> z", DiagramKind::state);
    EXPECT_EQ(graphNodeIDs(d), (Ids{"x", "y", "z"}));
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[0].id, "A");
    EXPECT_FALSE(d.groups[0].parent);
    EXPECT_EQ(d.groups[1].id, "B");
    EXPECT_EQ(d.groups[1].parent, "A");
    EXPECT_EQ(d.groups[1].nodeIDs, (Ids{"x", "y"}));
    EXPECT_EQ(graphEdgeIDs(d), (Ids{"x->y#0", "A->z#1"}));
}

// Rewrites each newline as CR LF. The expected values in the tests stay without carriage returns,
// so one left at the end of a line would show up in an id, label or member. The input should have
// plain newlines, because a text already using CRLF would get a second carriage return.
std::string withCRLF(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// "--" parts a composite into concurrent regions: unnamed groups inside it, in the source's
// order, each with its own start and end; a region alone divides nothing.
TEST(GraphParser, ConcurrentRegionsKeepTheirOwnStarts) {
    // The defaulted comparison lets whole vectors of rows be compared. The parent is an empty
    // string for a group without one, so the table needs no optional.
    struct Row {
        std::string id, parent, label;
        Ids members;
        bool operator==(const Row&) const = default;
    };
    struct Case {
        const char* name;
        const char* text;
        std::vector<Row> groups;
    };
    // Three dashes divide as two do. The first region's start is «A/[*]», as it would be without a
    // divider, and from the second region on the id names the region. «A region 2» stays although
    // it lists no states, because it is the parent of B. With a trailing divider only one part
    // holds anything, so the states go straight into A and no region is made.
    const Case cases[] = {
        {"two regions",
         "[*] --> A\nstate A {\n  [*] --> x\n  x --> [*]\n  --\n  [*] --> y\n  y --> [*]\n}",
         {{"A", "", "A", {}},
          {"A region 1", "A", "", {"A/[*]", "x", "A/[*]end"}},
          {"A region 2", "A", "", {"A region 2/[*]", "y", "A region 2/[*]end"}}}},
        {"three regions, a composite inside the second",
         "state A {\n  x\n  --\n  state B {\n    [*] --> b\n  }\n  ---\n  z\n}",
         {{"A", "", "A", {}},
          {"A region 1", "A", "", {"x"}},
          {"A region 2", "A", "", {}},
          {"B", "A region 2", "B", {"B/[*]", "b"}},
          {"A region 3", "A", "", {"z"}}}},
        {"a trailing divider leaves one region",
         "state A {\n  [*] --> x\n  --\n}",
         {{"A", "", "A", {"A/[*]", "x"}}}},
        {"a divider outside any composite", "x --> y\n--\ny --> z", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(withCRLF(c.text), DiagramKind::state);
        std::vector<Row> groups;
        for (const Group& g : d.groups) {
            // A missing parent is turned into an empty string here to match the way the table
            // writes it.
            groups.push_back({g.id, g.parent.value_or(""), g.label, g.nodeIDs});
            for (const std::string& id : g.nodeIDs) {
                // The lists in the rows are checked against the nodes too: each id must belong to
                // an existing node, and that node must name the same group.
                auto node =
                    std::find_if(d.nodes.begin(), d.nodes.end(), [&](const Node& n) { return n.id == id; });
                ASSERT_NE(node, d.nodes.end());
                EXPECT_EQ(node->groupID, g.id);
            }
        }
        EXPECT_EQ(groups, c.groups);
    }
}

// State styles: a class defined once and given by «class» or «:::», the class "default", and a
// state's own «style» over its class; a «:::» suffix is no part of the state's id.
TEST(GraphParser, ReadsStateStyles) {
    const Diagram d = parseText(withCRLF(R"(stateDiagram-v2
    classDef default fill:#eee
    classDef hot,warm fill:#f96,color:#000
    classDef hot stroke:#c00
    [*] --> Idle:::warm
    Idle --> Busy
    class Busy, Done hot
    style Busy fill:#fff
    Busy --> Done
    Done --> Idle:::hot)"),
                                DiagramKind::state);
    EXPECT_EQ(graphNodeIDs(d), (Ids{"[*]", "Idle", "Busy", "Done"}));
    struct Row {
        const char* id;
        NodeStyle style;
    };
    // The first three values come from fill, stroke and color. «hot» is defined twice and the
    // definitions add up: #f96 and #000 from the shared line, then #c00 from its own. Busy has the
    // class hot, and its own style replaces only the fill, which gives #fff, #c00, #000. The start
    // state has no class, so the default fill #eee applies.
    const Row rows[] = {
        {"[*]", {"#eee", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"Idle", {"#f96", "#c00", "#000", std::nullopt, std::nullopt}}, // the later «:::hot» wins
        {"Busy", {"#fff", "#c00", "#000", std::nullopt, std::nullopt}},
        {"Done", {"#f96", "#c00", "#000", std::nullopt, std::nullopt}},
    };
    for (const Row& row : rows) {
        auto node =
            std::find_if(d.nodes.begin(), d.nodes.end(), [&](const Node& n) { return n.id == row.id; });
        ASSERT_NE(node, d.nodes.end()) << row.id;
        EXPECT_EQ(node->style, row.style) << row.id;
    }
    // Suffixes are removed before the ids are built: «Idle:::warm» and «Idle:::hot» both end at
    // Idle, and no edge id contains a colon.
    EXPECT_EQ(graphEdgeIDs(d), (Ids{"[*]->Idle#0", "Idle->Busy#1", "Busy->Done#2", "Done->Idle#3"}));
}

// Runs constructs that other tests check singly through one text with CRLF ends and a comment
// before the header, to show that they work side by side.
TEST(GraphParser, ReadsARealisticClassDiagram) {
    const Diagram d = parseText(withCRLF(R"(%% Domain model
classDiagram
  direction LR
  namespace Shop {
    class Order~T~ {
      <<entity>>
      +UUID id
      +total() Money$
    }
  }
  class Kunde {
    +String name = "Jürgen"
  }
  <<interface>> Payable
  note for Order "Aggregate root"
  Kunde "1" --> "*" Order~T~ : places
  Order~T~ ..|> Payable
  Order~T~ *-- "many" Item : contains
  style Kunde fill:#f9f
  click Kunde href "https://example.com"
)"),
                                DiagramKind::classDiagram);
    EXPECT_EQ(d.direction, Direction::leftToRight);
    // Payable is created by its annotation line, before any relation names it, and Item only by
    // the relation at the end. The note, style and click lines refer to existing classes and add
    // no node.
    EXPECT_EQ(graphNodeIDs(d), (Ids{"Order~T~", "Kunde", "Payable", "Item"}));
    // The «<<entity>>» line goes to the stereotype and leaves no gap among the members. The «$»
    // after Money belongs to the member's text and stays.
    EXPECT_EQ(d.nodes[0].members, (Ids{"+UUID id", "+total() Money$"}));
    EXPECT_EQ(d.nodes[0].stereotype, "entity");
    EXPECT_EQ(d.nodes[2].stereotype, "interface");
    EXPECT_EQ(d.nodes[1].members, (Ids{"+String name = \"Jürgen\""}));
    EXPECT_EQ(graphEdgeIDs(d), (Ids{"Kunde->Order~T~#0", "Order~T~->Payable#1", "Order~T~->Item#2"}));
    EXPECT_EQ(d.edges[0].label, "places");
    EXPECT_EQ(d.edges[0].tailLabel, "1");
    EXPECT_EQ(d.edges[2].headLabel, "many");
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0].nodeIDs, Ids{"Order~T~"});
    ASSERT_EQ(d.groups.size(), 1u);
    // Only Order~T~ was first written inside the namespace. Kunde, Payable and Item come after its
    // closing brace, so the frame must not take them in.
    EXPECT_EQ(d.groups[0].nodeIDs, Ids{"Order~T~"});
}

TEST(GraphParser, ReadsARealisticStateDiagram) {
    const Diagram d = parseText(withCRLF(R"(stateDiagram-v2
    state "Warte auf Eingabe" as Waiting
    [*] --> Waiting
    Waiting --> Prüfen : Eingabe ✓
    Prüfen: validiert die Daten
    state Prüfen {
        direction LR
        [*] --> Syntax
        Syntax --> Semantik
    }
    Prüfen --> [*])"),
                                DiagramKind::state);
    EXPECT_EQ(d.direction, Direction::topToBottom); // the composite's own direction
    // Prüfen appears in a transition and a description before its block opens, yet no node of that
    // name may remain. The ids also show that non-ASCII letters pass through unchanged.
    EXPECT_EQ(graphNodeIDs(d), (Ids{"Waiting", "[*]", "Prüfen/[*]", "Syntax", "Semantik", "[*]end"}));
    EXPECT_EQ(d.nodes[0].label, "Warte auf Eingabe"); // the quoted name, not the id
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].label, "Prüfen");
    EXPECT_EQ(d.groups[0].caption, "validiert die Daten"); // its description, under its name
    EXPECT_EQ(d.edges[1].label, "Eingabe ✓");
    // Two transitions inside Prüfen and three outside. The description line «Prüfen: …» must not
    // be counted as one.
    EXPECT_EQ(d.edges.size(), 5u);
}

// Notes beside a state, on one line or up to «end note»; a floating note hides nothing after it.
// Notes stand beside their class; a namespace frames the classes first named inside it.
TEST(GraphParser, ReadsClassNotesAndNamespaces) {
    struct Case {
        const char* name;
        const char* text;
        Ids nodes;
        // Only a note's first target is shown, so a note standing alone begins with the colon.
        Ids notes;  // "target: text" per note
        Ids groups; // "group: its classes" per group
    };
    // «<br/>» and the two characters backslash and n both break a note's line. A note may be the
    // first to name a class and then creates it, while a note without text is dropped without harm
    // to its class. Circle was named before the namespace opened, so only Dot is framed. A
    // namespace without classes makes no group.
    const Case cases[] = {
        {"note for a class", "class A\nnote for A \"root<br/>of all\"", {"A"}, {"A: root\nof all"}, {}},
        {"note names a new class", "note for B \"one\\ntwo\"", {"B"}, {"B: one\ntwo"}, {}},
        {"free note stands alone", "class A\nnote \"loose\"", {"A"}, {": loose"}, {}},
        {"note without text is skipped", "class A\nnote for A", {"A"}, {}, {}},
        {"namespace frames its classes",
         "namespace Shapes {\n  class Circle {\n    +r\n  }\n  class Square\n}\nShapes2 <|-- Circle",
         {"Circle", "Square", "Shapes2"},
         {},
         {"Shapes: Circle Square"}},
        {"class named first outside stays outside",
         "Circle --> Box\nnamespace N {\n  class Circle\n  class Dot\n}",
         {"Circle", "Box", "Dot"},
         {},
         {"N: Dot"}},
        {"empty namespace draws nothing", "namespace N {\n}\nclass A", {"A"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(withCRLF(c.text), DiagramKind::classDiagram);
        EXPECT_EQ(graphNodeIDs(d), c.nodes);
        Ids notes, groups;
        for (const Note& n : d.notes)
            notes.push_back((n.nodeIDs.empty() ? "" : n.nodeIDs[0]) + ": " + n.text);
        for (const Group& g : d.groups) {
            std::string line = g.id + ":";
            for (const std::string& id : g.nodeIDs) line += " " + id;
            groups.push_back(line);
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(GraphParser, ReadsStateNotes) {
    struct Case {
        const char* name;
        const char* text;
        Ids nodes;
        // Targets of all notes in one list. A floating note adds nothing here but still has a
        // placement and a text, so the lists may differ in length.
        Ids noteTargets;
        std::vector<NotePlacement> placements;
        Ids noteTexts;
    };
    // Only the first colon separates a note from its text, so «retry: at most 3 times» stays
    // whole. Lines of a block lose their indentation and are not read as transitions, and «End
    // Note» closes it in any case. A blank after backslash-n is kept. A note on «[*]» is dropped
    // altogether, while the transition before it stays.
    const Case cases[] = {
        {"one line, text keeps its colons",
         "A --> B\nnote right of B : retry: at most 3 times",
         {"A", "B"},
         {"B"},
         {NotePlacement::rightOf},
         {"retry: at most 3 times"}},
        {"left of, line break",
         "note left of A : one<br/>two",
         {"A"},
         {"A"},
         {NotePlacement::leftOf},
         {"one\ntwo"}},
        {"backslash-n breaks the line",
         "note right of A : one\\ntwo\\n three",
         {"A"},
         {"A"},
         {NotePlacement::rightOf},
         {"one\ntwo\n three"}},
        {"block of lines",
         "A --> B\n  note left of A\n    first line\n    A --> C here\n  End Note\nB --> C",
         {"A", "B", "C"},
         {"A"},
         {NotePlacement::leftOf},
         {"first line\nA --> C here"}},
        {"inside a composite",
         "state Busy {\n  Work\n  note right of Work : heavy\n}",
         {"Work"},
         {"Work"},
         {NotePlacement::rightOf},
         {"heavy"}},
        {"floating note stands alone",
         "note \"loose\" as N1\nA --> B",
         {"A", "B"},
         {},
         {NotePlacement::over},
         {"loose"}},
        {"start state has no note", "[*] --> A\nnote right of [*] : x", {"[*]", "A"}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text is parsed with both kinds of line end, since a block note is joined from
        // several lines and its end has to be recognised with a carriage return behind it too.
        for (const std::string& text : {std::string(c.text), withCRLF(c.text)}) {
            const Diagram d = parseText(text, DiagramKind::state);
            EXPECT_EQ(graphNodeIDs(d), c.nodes);
            Ids targets, texts;
            std::vector<NotePlacement> placements;
            for (const Note& n : d.notes) {
                targets.insert(targets.end(), n.nodeIDs.begin(), n.nodeIDs.end());
                texts.push_back(n.text);
                placements.push_back(n.placement);
            }
            EXPECT_EQ(targets, c.noteTargets);
            EXPECT_EQ(placements, c.placements);
            EXPECT_EQ(texts, c.noteTexts);
        }
    }
}

// Fork and join states are bars and a choice a small diamond, none with a label; other
// stereotypes leave a plain state.
TEST(GraphParser, ReadsPseudoStateKinds) {
    struct Case {
        const char* name;
        const char* text;
        std::string id;
        NodeShape shape;
        std::string label;
    };
    // In the choice row the state already exists as an ordinary node when its stereotype is read,
    // so shape and label have to be changed afterwards. Case does not matter for the stereotype.
    // An unknown one keeps the plain shape and the id as label.
    const Case cases[] = {
        {"fork", "state f <<fork>>\n[*] --> f", "f", NodeShape::bar, ""},
        {"join, upper case", "state j <<JOIN>>", "j", NodeShape::bar, ""},
        {"choice named after use", "A --> c\nstate c <<choice>>", "c", NodeShape::diamond, ""},
        {"fork in a composite", "state Busy {\n  state f <<fork>>\n  f --> X\n}", "f", NodeShape::bar, ""},
        {"unknown stereotype", "state s <<sometimes>>", "s", NodeShape::stateNode, "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(withCRLF(c.text), DiagramKind::state);
        // Looked up by id, because in some rows another state is created first.
        auto node = std::find_if(d.nodes.begin(), d.nodes.end(), [&](const Node& n) { return n.id == c.id; });
        ASSERT_NE(node, d.nodes.end());
        EXPECT_EQ(node->shape, c.shape);
        EXPECT_EQ(node->label, c.label);
    }
}

// Class annotations become the class's stereotype, not a member row.
TEST(GraphParser, ReadsClassAnnotations) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> stereotype;
        Ids members;
    };
    // Blanks just inside the angle brackets are trimmed, as in «<< enumeration >>», but those
    // within the words stay. An annotation may stand before the class is known and then creates
    // it. The tildes of «List~int~» are no annotation, so that line remains a member.
    const Case cases[] = {
        {"in the body",
         "class Shape {\n  <<interface>>\n  +area() double\n}",
         "interface",
         {"+area() double"}},
        {"before the name", "<<abstract>> Shape\nShape : +draw()", "abstract", {"+draw()"}},
        {"after the class is written", "class Shape\n<< enumeration >> Shape", "enumeration", {}},
        {"unknown annotation kept as written", "class Shape {\n<<Service Layer>>\n}", "Service Layer", {}},
        {"generic member is no annotation",
         "class Shape {\n  +List~int~ ids\n}",
         std::nullopt,
         {"+List~int~ ids"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d = parseText(withCRLF(c.text), DiagramKind::classDiagram);
        // Also shows that the annotation's line and the class's own lines meet in a single node,
        // and that the annotation's words never become a class.
        ASSERT_EQ(graphNodeIDs(d), (Ids{"Shape"}));
        EXPECT_EQ(d.nodes[0].stereotype, c.stereotype);
        EXPECT_EQ(d.nodes[0].members, c.members);
    }
}

// Splits the text just as parseText does but hands parse a place for its reports and drops the
// diagram. The line numbers in the reports are indexes into these lines and so start at 0.
LineReports reportsOf(std::string_view text, DiagramKind kind) {
    std::vector<std::string> lines;
    for (auto line : splitLines(text)) lines.emplace_back(line);
    LineReports reports;
    GraphParser::parse(lines, kind, &reports);
    return reports;
}

// Throws when the id is missing, because gtest's fatal checks work only in functions returning
// void and there is no node to return. The reference points into d and must not outlive it.
const Node& nodeOf(const Diagram& d, const std::string& id) {
    auto found = std::find_if(d.nodes.begin(), d.nodes.end(), [&](const Node& n) { return n.id == id; });
    if (found == d.nodes.end()) throw std::runtime_error("no node " + id);
    return *found;
}

// Works like nodeOf for groups, regions and namespaces included; the exception becomes a failed
// check in expectConstructs.
const Group& groupOf(const Diagram& d, const std::string& id) {
    auto found = std::find_if(d.groups.begin(), d.groups.end(), [&](const Group& g) { return g.id == id; });
    if (found == d.groups.end()) throw std::runtime_error("no group " + id);
    return *found;
}

// One construct as users write it: read whole (no line reported) into what the check expects.
struct ConstructCase {
    const char* name;
    const char* text;
    // Returns nothing, as the ASSERT macros need. A failed ASSERT leaves only this check, and the
    // table goes on with its next row.
    std::function<void(const Diagram&)> check;
};

// Parses each text twice, first for the reports and then for the diagram. Both halves are needed:
// a line could be read without a report and still give the wrong result, or give the right one and
// be reported as well.
void expectConstructs(DiagramKind kind, std::span<const ConstructCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportsOf(c.text, kind), LineReports{});
        // Catches what nodeOf, groupOf or a vector's at() throws, so a missing element fails its
        // own row instead of ending the whole test.
        EXPECT_NO_THROW(c.check(parseText(c.text, kind)));
    }
}

TEST(GraphParser, ReadsClassConstructs) {
    // These texts must be read without a single report, so a row with a line the reader does not
    // draw belongs in ReportsLinesItDoesNotDraw instead.
    const ConstructCase cases[] = {
        {"note for a class over lines", "class A\nnote for A \"first\nsecond\"\nclass B",
         [](const Diagram& d) {
             ASSERT_EQ(d.notes.size(), 1u);
             EXPECT_EQ(d.notes[0].nodeIDs, Ids{"A"});
             // The quoted text runs over a line end, which stays as a newline. Class B after it
             // shows that reading resumes behind the closing quote.
             EXPECT_EQ(d.notes[0].text, "first\nsecond");
             EXPECT_EQ(graphNodeIDs(d), (Ids{"A", "B"}));
         }},
        {"note of the whole diagram", "note \"all classes\"",
         [](const Diagram& d) {
             ASSERT_EQ(d.notes.size(), 1u);
             EXPECT_TRUE(d.notes[0].nodeIDs.empty());
         }},
        {"name in backticks", "class `Animal Class!`\n`Animal Class!` --> Car",
         [](const Diagram& d) {
             // Only the blank is replaced in the id; the exclamation mark stays. The relation
             // spells the name in backticks again and has to reach the same id.
             EXPECT_EQ(nodeOf(d, "Animal_Class!").label, "Animal Class!");
             EXPECT_EQ(graphEdgeIDs(d), Ids{"Animal_Class!->Car#0"});
         }},
        {"name in backticks over lines", "class `Long\nname`",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "Long_name").label, "Long\nname"); }},
        {"members after a backtick name", "`Some Class` : +int x",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "Some_Class").members, Ids{"+int x"}); }},
        {"namespace with a label", "namespace Auth[\"Authentication\"] {\n  class User\n}",
         [](const Diagram& d) {
             EXPECT_EQ(groupOf(d, "Auth").label, "Authentication");
             EXPECT_EQ(groupOf(d, "Auth").nodeIDs, Ids{"User"});
         }},
        {"dotted namespace nests", "namespace A.B {\n  class C\n}\nclass D",
         [](const Diagram& d) {
             // One line opens two groups, A and A.B, and the inner one is labelled with its last
             // part only. A single closing brace ends both, which is why D belongs to no group.
             EXPECT_EQ(groupOf(d, "A.B").parent, "A");
             EXPECT_EQ(groupOf(d, "A.B").label, "B");
             EXPECT_EQ(groupOf(d, "A.B").nodeIDs, Ids{"C"});
             EXPECT_FALSE(nodeOf(d, "D").groupID);
         }},
        {"namespace inside a namespace", "namespace P {\n  namespace Q {\n    class C\n  }\n  class G\n}",
         [](const Diagram& d) {
             // G follows the inner closing brace, so it shows that the reader returns to P and
             // does not leave both namespaces.
             EXPECT_EQ(groupOf(d, "Q").parent, "P");
             EXPECT_EQ(groupOf(d, "P").nodeIDs, Ids{"G"});
         }},
        {"generic types", "class Square~Shape~ {\n  List~int~ position\n}\nSquare : +getPoints() List~int~",
         [](const Diagram& d) {
             EXPECT_EQ(nodeOf(d, "Square~Shape~").members,
                       (Ids{"List~int~ position", "+getPoints() List~int~"}));
         }},
        {"annotation in the body", "class Color {\n  <<enumeration>>\n  RED\n}",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "Color").stereotype, "enumeration"); }},
        {"annotation on its own line", "class Shape\n<<interface>> Shape",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "Shape").stereotype, "interface"); }},
        {"empty body", "class C { }\nclass D {\n}",
         [](const Diagram& d) {
             EXPECT_EQ(graphNodeIDs(d), (Ids{"C", "D"}));
             EXPECT_TRUE(nodeOf(d, "C").members.empty());
         }},
        {"member on the class line", "class C { +int x }",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "C").members, Ids{"+int x"}); }},
        {"style class suffix", "class Animal:::pink {\n  -int age\n}\nclassDef pink fill:#f9f;",
         [](const Diagram& d) {
             // The classDef comes after the class that uses it, so styles can be settled only once
             // all lines are read. The semicolon at its end is no part of the colour.
             EXPECT_EQ(nodeOf(d, "Animal").style.fill, "#f9f");
             EXPECT_EQ(nodeOf(d, "Animal").members, Ids{"-int age"});
         }},
        {"cssClass", "class A\nclass B\ncssClass \"A,B\" hot\nclassDef hot stroke:#f00",
         [](const Diagram& d) {
             // The quoted list names two classes, and the style class is defined only on the line
             // after it.
             EXPECT_EQ(nodeOf(d, "A").style.stroke, "#f00");
             EXPECT_EQ(nodeOf(d, "B").style.stroke, "#f00");
         }},
        {"style", "class A\nstyle A fill:#bbf,stroke-width:2px",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "A").style.fill, "#bbf"); }},
        {"link", "class A\nlink A \"https://example.com\" \"Docs\"",
         [](const Diagram& d) {
             // The second quoted text becomes the hint's first field and the address its last; the
             // field between stays empty.
             EXPECT_EQ(nodeOf(d, "A").hint, (Hint{"Docs", std::nullopt, "https://example.com"}));
         }},
        {"click href", "class A\nclick A href \"http://example.com\"",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "A").hint->target, "http://example.com"); }},
        {"direction", "direction RL\nA --> B",
         [](const Diagram& d) { EXPECT_EQ(d.direction, Direction::rightToLeft); }},
    };
    expectConstructs(DiagramKind::classDiagram, cases);
}

TEST(GraphParser, ReadsERConstructs) {
    const ConstructCase cases[] = {
        {"attributes on one line", "CAR { string make PK \"brand\" int(4) year }",
         [](const Diagram& d) {
             // Without line ends, the closing quote of the comment is what ends the first
             // attribute. The types «string» and «int(4)» are both 6 characters wide and the names
             // both 4, so these rows need no padding.
             EXPECT_EQ(nodeOf(d, "CAR").members, (Ids{"string  make  PK", "int(4)  year"}));
             EXPECT_EQ(nodeOf(d, "CAR").memberNotes, (Ids{"brand", ""}));
         }},
        {"keys and comment", "P {\n  string id PK, FK \"the id\"\n  string mail UK\n}",
         [](const Diagram& d) {
             // The comma and blank in «PK, FK» shrink to a plain comma. «id» is padded to the 4
             // characters of «mail», and with the 2 blanks between columns 4 stand before the
             // keys.
             EXPECT_EQ(nodeOf(d, "P").members, (Ids{"string  id    PK,FK", "string  mail  UK"}));
             EXPECT_EQ(nodeOf(d, "P").memberNotes, (Ids{"the id", ""}));
         }},
        {"many optionally to one", "A many optionally to one B : has",
         [](const Diagram& d) {
             ASSERT_EQ(d.edges.size(), 1u);
             // A bare «many» means zero or many and a bare «one» exactly one. «optionally to»
             // makes the line dashed.
             EXPECT_EQ(d.edges[0].line, EdgeLine::dashed);
             EXPECT_EQ(d.edges[0].tailCardinality, ERCardinality::zeroOrMany);
             EXPECT_EQ(d.edges[0].headCardinality, ERCardinality::exactlyOne);
         }},
        {"only one to zero or more", "MAKER only one to zero or more CAR : makes",
         [](const Diagram& d) {
             // at() throws when no edge was read, and expectConstructs reports that as a failure
             // of this row; an unchecked index would read past the end.
             EXPECT_EQ(d.edges.at(0).tailCardinality, ERCardinality::exactlyOne);
             EXPECT_EQ(d.edges.at(0).headCardinality, ERCardinality::zeroOrMany);
             EXPECT_EQ(d.edges.at(0).label, "makes");
         }},
        {"zero or one", "A zero or one to one or more B : may",
         [](const Diagram& d) { EXPECT_EQ(d.edges.at(0).tailCardinality, ERCardinality::zeroOrOne); }},
        {"alias", "a[\"Customer Account\"] {\n  string email\n}",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "a").label, "Customer Account"); }},
        {"direction", "direction LR\nA ||--|| B : is",
         [](const Diagram& d) { EXPECT_EQ(d.direction, Direction::leftToRight); }},
        {"style", "A ||--|| B : is\nstyle A fill:#f9f",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "A").style.fill, "#f9f"); }},
        {"classDef and suffixes", "A:::hot {\n  int id\n}\nA o{--|| B:::hot : has\nclassDef hot stroke:#f00",
         [](const Diagram& d) {
             // The suffix is accepted both at the head of a block and inside a relationship, in
             // each case before the classDef is known.
             EXPECT_EQ(nodeOf(d, "A").style.stroke, "#f00");
             EXPECT_EQ(nodeOf(d, "B").style.stroke, "#f00");
         }},
        {"class assignment", "A\nclass A cold\nclassDef cold fill:#00f",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "A").style.fill, "#00f"); }},
    };
    expectConstructs(DiagramKind::er, cases);
}

TEST(GraphParser, ReadsStateConstructs) {
    const ConstructCase cases[] = {
        {"descriptions join in either order under the name",
         "S1 : first\nS1 --> S2\nstate S1: second\nS2: done",
         [](const Diagram& d) {
             // Descriptions add up in the source's order, joined by a newline, whether written «S1
             // : …» or «state S1: …». They go to the caption, so the label stays S1 even though
             // the first one stands before any transition.
             EXPECT_EQ(nodeOf(d, "S1").label, "S1");
             EXPECT_EQ(nodeOf(d, "S1").caption, "first\nsecond");
             EXPECT_EQ(nodeOf(d, "S2").caption, "done");
         }},
        {"long name", "state \"This is a state\" as s2\ns2 : and more",
         [](const Diagram& d) {
             // A name given with «as» replaces the label, and a description after it still goes to
             // the caption and does not overwrite that name.
             EXPECT_EQ(nodeOf(d, "s2").label, "This is a state");
             EXPECT_EQ(nodeOf(d, "s2").caption, "and more");
         }},
        {"composite with its brace on the next line", "state Busy\n{\n  A --> B\n}\nC",
         [](const Diagram& d) {
             // The opening brace on a line of its own belongs to the state before it. C outside
             // shows that the composite was closed again.
             EXPECT_EQ(groupOf(d, "Busy").nodeIDs, (Ids{"A", "B"}));
             EXPECT_FALSE(nodeOf(d, "C").groupID);
         }},
        {"choice in brackets", "state c [[choice]]",
         [](const Diagram& d) { EXPECT_EQ(nodeOf(d, "c").shape, NodeShape::diamond); }},
        {"fork in brackets", "state f [[fork]]\nstate j <<join>>",
         [](const Diagram& d) {
             EXPECT_EQ(nodeOf(d, "f").shape, NodeShape::bar);
             EXPECT_EQ(nodeOf(d, "j").shape, NodeShape::bar);
         }},
        {"block note with a break", "A\nnote right of A\n  one<br>two\n  three\nend note",
         [](const Diagram& d) {
             // The breaks from «<br>» and from the line ends have the same effect, so two source
             // lines give three lines of text, without their indentation.
             ASSERT_EQ(d.notes.size(), 1u);
             EXPECT_EQ(d.notes[0].text, "one\ntwo\nthree");
             EXPECT_EQ(d.notes[0].placement, NotePlacement::rightOf);
         }},
        {"note left", "note left of A : x",
         [](const Diagram& d) { EXPECT_EQ(d.notes.at(0).placement, NotePlacement::leftOf); }},
        {"concurrency", "state P {\n  a\n  --\n  b\n}",
         [](const Diagram& d) {
             EXPECT_EQ(groupOf(d, "P region 1").nodeIDs, Ids{"a"});
             EXPECT_EQ(groupOf(d, "P region 2").nodeIDs, Ids{"b"});
         }},
        {"direction", "direction LR\nA --> B",
         [](const Diagram& d) { EXPECT_EQ(d.direction, Direction::leftToRight); }},
        {"styling",
         "classDef hot fill:#f96\nclassDef cold stroke:#00f\nA --> B:::hot\nB --> C\nclass A, C cold\nstyle "
         "C "
         "fill:#fff",
         [](const Diagram& d) {
             // Style classes reach B through a suffix and A and C through a list with a blank
             // after its comma. C also has a style of its own.
             EXPECT_EQ(nodeOf(d, "B").style.fill, "#f96");
             EXPECT_EQ(nodeOf(d, "A").style.stroke, "#00f");
             EXPECT_EQ(nodeOf(d, "C").style.fill, "#fff");
         }},
        {"trailing comment", "Moving --> Still %% a comment",
         [](const Diagram& d) {
             // The comment must be cut off before the target is read, or its words would end up in
             // the id of Still.
             EXPECT_EQ(graphNodeIDs(d), (Ids{"Moving", "Still"}));
         }},
    };
    expectConstructs(DiagramKind::state, cases);
}

// Every line a reader does not draw is reported: unread with what was expected there, or read
// and not drawn.
TEST(GraphParser, ReportsLinesItDoesNotDraw) {
    struct Case {
        const char* name;
        DiagramKind kind;
        const char* text;
        // The line counts from 0 within the row's text. Only part of the message is given, so
        // wording around it can change without touching the table.
        LineReport report; // its message is a part of the one reported
    };
    using K = DiagramKind;
    constexpr auto unread = LineReportKind::unread;
    constexpr auto notDrawn = LineReportKind::notDrawn;
    const Case cases[] = {
        {"class: more than a name",
         K::classDiagram,
         "class A\nAnimal Mammal extra",
         {1, unread, "a class, a member"}},
        {"class: annotation of nothing",
         K::classDiagram,
         "<<interface>>",
         {0, unread, "a class after the annotation"}},
        {"class: note without text", K::classDiagram, "class A\nnote for A", {1, unread, "a note such as"}},
        {"class: link before its class",
         K::classDiagram,
         "link A \"https://x.org\"",
         {0, unread, "declared before"}},
        {"class: link elsewhere",
         K::classDiagram,
         "class A\nlink A \"page.html\"",
         {1, notDrawn, "only http(s)"}},
        {"class: callback",
         K::classDiagram,
         "class A\ncallback A \"fn\"",
         {1, notDrawn, "`callback` is read"}},
        {"class: click call",
         K::classDiagram,
         "class A\nclick A call fn()",
         {1, notDrawn, "`click` is read"}},
        {"class: stray brace", K::classDiagram, "class A\n}", {1, unread, "a `}` that closes"}},
        {"class: namespace without brace",
         K::classDiagram,
         "namespace N",
         {0, unread, "a namespace name and `{`"}},
        {"class: direction inside a namespace",
         K::classDiagram,
         "namespace N {\n  direction LR\n  class A\n}",
         {1, notDrawn, "inside a namespace"}},
        {"class: unknown direction", K::classDiagram, "direction sideways", {0, unread, "a direction"}},
        {"class: style without properties", K::classDiagram, "style A", {0, unread, "style properties"}},
        {"er: relationship without label", K::er, "A ||--o{ B", {0, unread, "`:` and a label"}},
        {"er: attribute of keys only", K::er, "E {\n  PK\n}", {1, unread, "an attribute"}},
        {"er: block without a name", K::er, "{ string name }", {0, unread, "an entity name"}},
        {"er: more than a name", K::er, "A B C", {0, unread, "an entity"}},
        {"er: class without a style", K::er, "class A", {0, unread, "ids and a style class"}},
        {"state: capitalised keyword", K::state, "State Other", {0, unread, "a state, a description"}},
        {"state: divider outside a composite", K::state, "A\n--", {1, unread, "`--` inside a composite"}},
        {"state: note over", K::state, "note over A : x", {0, unread, "a note such as"}},
        {"state: note of the start",
         K::state,
         "[*] --> A\nnote right of [*] : x",
         {1, unread, "a state the note"}},
        {"state: other stereotype",
         K::state,
         "state s <<sometimes>>",
         {0, notDrawn, "`<<sometimes>>` is read"}},
        {"state: direction inside a composite",
         K::state,
         "state B {\n  direction LR\n  a\n}",
         {1, notDrawn, "inside a composite state"}},
        {"state: note without its end", K::state, "note left of A\nB --> C", {0, unread, "`end note`"}},
        {"state: stray end note", K::state, "A\nend note", {1, unread, "a state"}},
        {"state: a style property the drawing lacks",
         K::state,
         "A\nclassDef movement font-style:italic",
         {1, notDrawn, "`font-style` is read"}},
        {"er: a style property the drawing lacks",
         K::er,
         "A {\n  string id\n}\nstyle A stroke:#00f,font-weight:bold",
         {3, notDrawn, "`font-weight` is read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LineReports reports = reportsOf(c.text, c.kind);
        // Fatal because reports[0] is read next, and exact because a second report would mean that
        // an ordinary line was rejected too.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].line, c.report.line);
        EXPECT_EQ(reports[0].kind, c.report.kind);
        // Looks for the expected words anywhere in the message and prints the full message if they
        // are missing.
        EXPECT_NE(reports[0].message.find(c.report.message), std::string::npos) << reports[0].message;
    }
}

// Asks only that parse comes back from extreme input, whatever it makes of it. The one property
// checked is that these single-line texts give at most one edge.
TEST(GraphParser, SurvivesHostileInput) {
    // Long runs of braces, dashes, quotes and blanks, an operator with 50000 marks on each side,
    // and bytes that are not valid UTF-8. In the last text the blank after the second byte also
    // ends its hex escape, which would otherwise take in any hex digit that followed.
    const std::string cases[] = {
        std::string(100000, '{'),
        std::string(100000, '-'),
        "A " + std::string(50000, '|') + "--" + std::string(50000, 'o') + " B",
        "class " + std::string(100000, '"'),
        "\"" + std::string(100000, ' ') + "\"",
        "\xff\xfe --> \xc3",
    };
    // Every text goes through all three readers, since a run that is plain text to one of them may
    // be an operator or a block to another.
    for (const auto kind : {DiagramKind::classDiagram, DiagramKind::er, DiagramKind::state})
        for (const auto& text : cases) EXPECT_LE(parseText(text, kind).edges.size(), 1u);
}

} // namespace
} // namespace tarlo
