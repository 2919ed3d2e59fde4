/*
 * Tests the text functions that read node tokens, find operators outside quotes and brackets,
 * rewrite inline edge labels, read style lists and replace labels in source lines. Most tests run
 * a table of inputs against expected results, with the row's name or input shown on failure.
 * Ranges are half-open byte offsets, start included and end excluded. The functions are called
 * directly on strings, and the tests share no state.
 */
#include "engine/parse/NodeEdgeSyntax.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// explicitShape tells a shape written with brackets from the rounded default. The last two members
// have defaults, so rows without a class or Markdown can leave them out.
struct TokenCase {
    const char* name;
    std::string token;
    std::string id;
    std::string label;
    NodeShape shape;
    bool explicitShape;
    std::optional<std::string> className = std::nullopt;
    bool markdown = false;
};

TEST(NodeEdgeSyntax, ReadsNodeTokens) {
    // Id and label stand in for each other: `A[]` takes its label from the id, `[Only label]` its
    // id from the label. A class suffix with a space in it is not a class and stays in the text.
    // In `A(x))` the last parenthesis closes the shape, so the other one belongs to the label.
    // Break tags become line breaks inside brackets but stay as written in bare text. Doubled
    // quotes inside a quoted label read as one.
    const TokenCase cases[] = {
        {"bare", "A", "A", "A", NodeShape::rounded, false},
        {"quotedBare", " \"Hello world\" ", "Hello world", "Hello world", NodeShape::rounded, false},
        {"emptyBrackets", "A[]", "A", "A", NodeShape::rectangle, true},
        {"labelOnly", "[Only label]", "Only label", "Only label", NodeShape::rectangle, true},
        {"doubleCircle", "(((x)))", "x", "x", NodeShape::doubleCircle, true},
        {"circle", "A((x))", "A", "x", NodeShape::circle, true},
        {"roundedKeepsExtra", "A(x))", "A", "x)", NodeShape::rounded, true},
        {"asymmetric", "A>flag]", "A", "flag", NodeShape::asymmetric, true},
        {"trapezoid", "A[/x\\]", "A", "x", NodeShape::trapezoid, true},
        {"trapezoidAlt", "A[\\x/]", "A", "x", NodeShape::trapezoidAlt, true},
        {"parallelogram", "A[/x/]", "A", "x", NodeShape::parallelogram, true},
        {"parallelogramAlt", "A[\\x\\]", "A", "x", NodeShape::parallelogramAlt, true},
        {"stadium", "A([x])", "A", "x", NodeShape::stadium, true},
        {"subroutine", "A[[x]]", "A", "x", NodeShape::subroutine, true},
        {"cylinder", "db[(Store)]", "db", "Store", NodeShape::cylinder, true},
        {"hexagon", "h{{x}}", "h", "x", NodeShape::hexagon, true},
        {"diamond", "B{Ok?}", "B", "Ok?", NodeShape::diamond, true},
        {"nestedRectangle", "A[x[y]]", "A", "x[y]", NodeShape::rectangle, true},
        {"classSuffix", "A:::warn", "A", "A", NodeShape::rounded, false, "warn"},
        {"classAfterShape", "A[Label]:::warn-2", "A", "Label", NodeShape::rectangle, true, "warn-2"},
        {"invalidClass", "A:::not valid", "A:::not valid", "A:::not valid", NodeShape::rounded, false},
        {"semicolons", ";A;;", "A", "A", NodeShape::rounded, false},
        {"spaceBeforeSemicolon", "A[x] ;", "A[x]", "A[x]", NodeShape::rounded, false},
        {"lineBreaks", "A[one<br/>two<BR>three]", "A", "one\ntwo\nthree", NodeShape::rectangle, true},
        {"bareKeepsBreakTag", "one<br>two", "one<br>two", "one<br>two", NodeShape::rounded, false},
        {"quotedLabel", "A[\"say \"\"hi\"\" (ok)\"]", "A", "say \"hi\" (ok)", NodeShape::rectangle, true},
        {"markdownLabel", "A[\"`**bold**`\"]", "A", "**bold**", NodeShape::rectangle, true, std::nullopt,
         true},
        {"backticksWithoutQuotes", "A[`x`]", "A", "`x`", NodeShape::rectangle, true},
        {"unclosedQuote", "A[\"open]", "A", "\"open", NodeShape::rectangle, true},
        {"unicode", "Ü1[Grüße 👋🏽]", "Ü1", "Grüße 👋🏽", NodeShape::rectangle, true},
        {"namesNothing", "[]", "", "", NodeShape::rectangle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeSpec spec = parseNodeShapeAndLabel(c.token);
        EXPECT_EQ(spec.id, c.id);
        EXPECT_EQ(spec.label, c.label);
        EXPECT_EQ(spec.shape, c.shape);
        EXPECT_EQ(spec.hasExplicitShape, c.explicitShape);
        EXPECT_EQ(spec.className, c.className);
        EXPECT_EQ(spec.labelIsMarkdown, c.markdown);
    }
}

TEST(NodeEdgeSyntax, BracketTableRoundTripsThroughTheReader) {
    // Builds a token from each shape's own bracket pair and reads it back, which guards the order
    // of recognition. If `[` were tried before `[[`, `n[[Label]]` would read as a rectangle
    // labelled `[Label]`.
    for (NodeShape shape : bracketRecognitionOrder()) {
        const auto [opening, closing] = brackets(shape);
        const std::string token = "n" + std::string(opening) + "Label" + std::string(closing);
        SCOPED_TRACE(token);
        const NodeSpec spec = parseNodeShapeAndLabel(token);
        EXPECT_EQ(spec.shape, shape);
        EXPECT_EQ(spec.label, "Label");
    }
    // These shapes have bracket entries too, though they share square brackets with the rectangle,
    // which is what `A[x]` reads as.
    EXPECT_EQ(brackets(NodeShape::classBox).opening, "[");
    EXPECT_EQ(brackets(NodeShape::end).closing, "]");
}

TEST(NodeEdgeSyntax, TopLevelSearchSkipsQuotesAndBrackets) {
    struct Case {
        const char* name;
        std::string token, text;
        size_t from;
        std::optional<TextRange> expected;
    };
    // A match is tested before the character changes the nesting, so searching for `{` in `A{x}`
    // finds the opener itself. A closer without an opener does not push the depth below zero.
    // Starting at offset 2 in `[a --> b` forgets the bracket before it, so the arrow at 3 is
    // found. The emoji with its skin tone takes 8 bytes, which puts the arrow after the space at
    // 9.
    const Case cases[] = {
        {"secondArrow", "-->", "A[-->] --> B", 0, TextRange{7, 10}},
        {"unclosedBracket", "-->", "A(-->", 0, std::nullopt},
        {"quoted", "-->", "\"a --> b\" --> c", 0, TextRange{10, 13}},
        {"unclosedQuoteHidesRest", "-->", "\"a --> b", 0, std::nullopt},
        {"strayCloserIgnored", "-->", "a) --> b", 0, TextRange{3, 6}},
        {"tokenOpensBracket", "{", "A{x}", 0, TextRange{1, 2}},
        {"fromRestartsStates", "-->", "[a --> b", 2, TextRange{3, 6}},
        {"emptyToken", "", "abc", 0, std::nullopt},
        {"afterEmoji", "-->", "👋🏽 --> b", 0, TextRange{9, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(topLevelRange(c.token, c.text, c.from), c.expected);
    }
}

TEST(NodeEdgeSyntax, FirstMatchPrefersEarliestThenLongest) {
    // Both tokens match at offset 2, so the longer one wins. tokenIndex is the position in the
    // list passed in, here 1.
    auto m = firstMatch({"--", "-->"}, "A --> B");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->token, "-->");
    EXPECT_EQ(m->tokenIndex, 1u);
    // `-->` starts at 2 and `->` only at 3, so the earlier start decides.
    m = firstMatch({"->", "-->"}, "A --> B");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->token, "-->");
    EXPECT_EQ(m->range, (TextRange{2, 5}));
    // One arrow is in brackets and the other in quotes, so neither counts.
    EXPECT_FALSE(firstMatch({"->"}, "A[->] \"->\""));
}

TEST(NodeEdgeSyntax, LastRangeCountsOverlaps) {
    // The four colons hold two overlapping matches, at 1 and at 2. A search that jumped past the
    // first match would miss the second.
    EXPECT_EQ(lastRange(":::", "a::::b"), (TextRange{2, 5}));
    EXPECT_EQ(lastRange("x", "[x] x"), (TextRange{4, 5}));
    EXPECT_FALSE(lastRange("", "abc"));
    EXPECT_FALSE(lastRange("abc", ""));
}

TEST(NodeEdgeSyntax, InsideTest) {
    EXPECT_FALSE(isInsideQuotesOrBrackets("abc", 0));
    EXPECT_TRUE(isInsideQuotesOrBrackets("a[bc]", 2));
    EXPECT_FALSE(isInsideQuotesOrBrackets("a[bc] d", 6));
    EXPECT_TRUE(isInsideQuotesOrBrackets("\"ab\" c", 3)); // the closing quote itself counts as inside
    EXPECT_FALSE(isInsideQuotesOrBrackets("\"ab\" c", 4));
}

TEST(NodeEdgeSyntax, NormalizesInlineEdgeLabels) {
    // A label written inside the arrow moves into pipes behind it, and text already in that form,
    // or without a label, comes back unchanged. Arrows inside brackets are left alone. The row
    // with `"[q"` shows that a bracket within quotes opens nothing; otherwise it would hide the
    // second link.
    const std::pair<std::string, std::string> cases[] = {
        {"A -- yes --> B", "A -->|yes| B"},
        {"A == go ==> B", "A ==>|go| B"},
        {"A -. maybe .-> B", "A -.->|maybe| B"},
        {"A[a -- b --> c] --> B", "A[a -- b --> c] --> B"},
        {"A --> B", "A --> B"},
        {"A -->|x| B", "A -->|x| B"},
        {"A -- x --> B -- y --> C", "A -->|x| B -->|y| C"},
        {"A -- \"[q\" --> B -- y --> C", "A -->|\"[q\"| B -->|y| C"},
        {"A -- é --> B", "A -->|é| B"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeEdgeLabels(in), out) << in;
}

TEST(NodeEdgeSyntax, ReadsStyleProperties) {
    NodeStyle style = parseStyleProperties("fill:#f9f,stroke:#333,stroke-width:4px");
    EXPECT_EQ(style.fill, "#f9f");
    EXPECT_EQ(style.stroke, "#333");
    EXPECT_EQ(style.strokeWidth, 4.0);
    // Properties are split at each comma, so the dash list `5, 5` keeps only its first number, and
    // the second has no colon and is ignored. Names match in any case, while values keep theirs,
    // along with a trailing semicolon.
    style = parseStyleProperties("stroke-dasharray: 5, 5,color:White ;, FILL:Red");
    EXPECT_EQ(style.strokeDashArray, "5");
    EXPECT_EQ(style.color, "White ;");
    EXPECT_EQ(style.fill, "Red");
    // When a property is repeated, the last value wins.
    EXPECT_EQ(parseStyleProperties("fill:red,fill:blue").fill, "blue");
    EXPECT_EQ(parseStyleProperties("stroke-width: 2.5PX ").strokeWidth, 2.5);
    // Parts without a name, a value or a finite width set nothing, so the result equals a default
    // style.
    for (const char* empty : {"stroke-width:thick", "nothing", "fill:", ":red", "stroke-width:inf",
                              "stroke-width:nan", "", ",,,"})
        EXPECT_EQ(parseStyleProperties(empty), NodeStyle{}) << empty;
}

TEST(NodeEdgeSyntax, ReplacesLineLabels) {
    const std::vector<std::string> lines = {"journey", "    Write tests : 5: Me", "\tPlan\t", "x"};
    const std::vector<size_t> items = {1, 2, 9};
    // The new label is trimmed, while the line's indent and everything from ` : ` on are kept.
    auto out = replaceLineLabel(lines, items, 0, " Review ");
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)[1], "    Review : 5: Me");
    EXPECT_EQ((*out)[0], "journey");
    out = replaceLineLabel(lines, items, 1, "Ship");
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)[2], "\tShip\t");
    // An empty result means there is nothing to write: the label is unchanged, blank, or holds a
    // colon, which would read as the end of the label.
    EXPECT_FALSE(replaceLineLabel(lines, items, 0, "Write tests"));
    EXPECT_FALSE(replaceLineLabel(lines, items, 1, "Plan"));
    EXPECT_FALSE(replaceLineLabel(lines, items, 0, "a:b"));
    EXPECT_FALSE(replaceLineLabel(lines, items, 0, "  "));
    // There are only three items, so number 3 has no line at all.
    EXPECT_FALSE(replaceLineLabel(lines, items, 3, "New"));
    EXPECT_FALSE(replaceLineLabel(lines, items, 2, "New")); // its line index lies past the lines
}

} // namespace
} // namespace tarlo
