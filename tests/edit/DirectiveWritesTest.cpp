// Companion directive writes and removals, and the line and fence primitives under them.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "engine/edit/TarloEdit.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/MarkdownScanner.h"

using namespace tarlo;

namespace {

// Expects text with bare LFs: an existing CRLF would come out with two CRs before the LF.
std::string crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const std::string flow = "# T\n\n```mermaid\nflowchart TD\n  A --> B\n```\n\nText after.\n";

// A final newline yields a last empty line, which lets join() give it back. One CR at the end of a
// line makes CRLF the ending of the whole text, while a CR inside a line is plain content.
TEST(TarloEditLines, SplitKeepsEndingsAndFinalNewline) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string_view> lines;
        std::string_view ending;
    };
    const Case cases[] = {
        {"empty", "", {""}, "\n"},
        {"lone CR", "\r", {""}, "\r\n"},
        {"final LF", "a\nb\n", {"a", "b", ""}, "\n"},
        {"no final LF", "a\nb", {"a", "b"}, "\n"},
        {"mixed becomes CRLF", "a\r\nb\nc", {"a", "b", "c"}, "\r\n"},
        {"inner CR stays", "a\rb\n", {"a\rb", ""}, "\n"},
    };
    for (const Case& c : cases) {
        SourceLines source(c.text);
        EXPECT_EQ(source.lines, c.lines) << c.name;
        EXPECT_EQ(source.ending, c.ending) << c.name;
    }
    EXPECT_EQ(SourceLines("a\nb\n").join(), "a\nb\n");
    // join() puts the one detected ending between the lines, so mixed input comes out uniform: the
    // bare LF after a becomes CRLF.
    EXPECT_EQ(SourceLines("a\nb\r\n").join(), "a\r\nb\r\n");
}

TEST(TarloEditNumbers, LocaleFreeRounding) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer to storage that a later setlocale call may overwrite, so the
    // name is copied before the switch.
    std::string saved = old ? old : "C";
    // German uses a decimal comma, which would end up in the directives if formatting followed the
    // process locale. Where this locale is not installed the call changes nothing and the checks
    // run under the current one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Two decimals at most, with trailing zeros dropped. 0.125 is an exact half and goes up to
    // 0.13, where rounding half to even would give 0.12. A value that rounds to zero loses its
    // minus sign.
    EXPECT_EQ(TarloEdit::formatCoordinate(0.125), "0.13");
    EXPECT_EQ(TarloEdit::formatCoordinate(99.995), "100");
    EXPECT_EQ(TarloEdit::formatCoordinate(-0.004), "0");
    EXPECT_EQ(TarloEdit::formatCoordinate(-0.25), "-0.25");
    // Fractions get up to three decimals: 0.0625 goes up to 0.063, and 0.9996 carries over to 1.
    EXPECT_EQ(TarloEdit::formatFraction(0.0625), "0.063");
    EXPECT_EQ(TarloEdit::formatFraction(0.9996), "1");
    EXPECT_EQ(TarloEdit::formatFraction(0.6666666), "0.667");
    EXPECT_EQ(TarloEdit::formatFraction(0.075), "0.075");
    // 1.7 is clamped to 1. The write runs while the comma locale is set, so it covers the whole
    // write path and not just the two formatters.
    std::string written = TarloEdit::setEdgeLabelPosition(flow, 4, "A", "B", 1.7);
    // The locale belongs to the whole process and has to be restored for later tests. The checks
    // above are EXPECTs, which carry on after a failure, so this line is still reached.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(written.find("labelpos A->B: 1\n"), std::string::npos) << written;
}

TEST(TarloEditFences, BodyReadAndReplace) {
    struct Case {
        const char* name;
        std::string text;
        // 1-based number of the first body line; the opening fence is looked for on the line above
        // it.
        int64_t bodyStart;
        // An empty vector is a diagram without lines; nullopt means that no diagram body starts
        // there.
        std::optional<std::vector<std::string>> body;
    };
    // The info word is trimmed and compared without case, and a longer word such as mermaidjs is
    // accepted. A closing line may carry an info word of its own. A tarlo fence counts as a
    // diagram if its first line after comments says architecture; with a directive there it yields
    // nothing. Starts of 1, 9 and -5 have no fence line above them and must not index outside the
    // text.
    const Case cases[] = {
        {"mermaid", flow, 4, std::vector<std::string>{"flowchart TD", "  A --> B"}},
        {"crlf body loses CR", crlf(flow), 4, std::vector<std::string>{"flowchart TD", "  A --> B"}},
        {"info with trailing space", "``` Mermaid \nx\n```", 2, std::vector<std::string>{"x"}},
        {"mermaid with more letters", "```mermaidjs\nx\n```", 2, std::vector<std::string>{"x"}},
        {"four backticks", "````mermaid\nx\n```", 2, std::nullopt},
        {"other language", "```js\nx\n```", 2, std::nullopt},
        {"empty body", "```mermaid\n```", 2, std::vector<std::string>{}},
        {"body start 1", "```mermaid\n```", 1, std::nullopt},
        {"unclosed", "```mermaid\nx\n", 2, std::nullopt},
        {"indented tarlo line closes", "```mermaid\nx\n   ```tarlo\ny\n```", 2,
         std::vector<std::string>{"x"}},
        {"architecture map", "```tarlo\n%% c\nArchitecture\n```", 2,
         std::vector<std::string>{"%% c", "Architecture"}},
        {"directive block", "```tarlo\npos A x=1 y=1\n```", 2, std::nullopt},
        {"past the end", "```mermaid\n```", 9, std::nullopt},
        {"negative", "```mermaid\n```", -5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TarloEdit::diagramBodyLines(c.text, c.bodyStart), c.body) << c.name;

    EXPECT_EQ(TarloEdit::replaceDiagramBody("```mermaid\n```\n", 2, {"a", "b"}), "```mermaid\na\nb\n```\n");
    // The replacement line takes the CRLF of the text around it.
    EXPECT_EQ(TarloEdit::replaceDiagramBody(crlf(flow), 4, {"graph LR"}),
              crlf("# T\n\n```mermaid\ngraph LR\n```\n\nText after.\n"));
    // A start with no fence above it gives the text back unchanged.
    EXPECT_EQ(TarloEdit::replaceDiagramBody("```mermaid\n```", 1, {"a"}), "```mermaid\n```");
}

TEST(TarloEditFences, CompanionLookup) {
    struct Case {
        const char* name;
        std::string text;
        // Three 0-based indices: opening fence, first content line, closing fence. In the first
        // case these are 3, 4 and 5. An empty block has its last two equal, as in {1, 2, 2}.
        std::optional<CompanionBlock> block;
    };
    // Blank lines may stand between the diagram and its block, but this lookup stops at prose. An
    // architecture block is a diagram of its own, not a companion.
    const Case cases[] = {
        {"two blank lines below", "```\n\n\n```tarlo\npos A x=1 y=1\n```", CompanionBlock{3, 4, 5}},
        {"capital info", "```\n```TARLO\n```", CompanionBlock{1, 2, 2}},
        {"prose between", "```\ntext\n```tarlo\n```", std::nullopt},
        {"architecture", "```\n```tarlo\n\narchitecture\n```", std::nullopt},
        {"unclosed", "```\n```tarlo\npos A x=1 y=1", std::nullopt},
    };
    for (const Case& c : cases) {
        SourceLines source(c.text);
        // 0 is the index of the diagram's closing fence, from which the search goes down.
        EXPECT_EQ(TarloEdit::companionBlock(source.lines, 0), c.block) << c.name;
    }
}

// Removing the last directive also removes the block and the blank line that came with it, so the
// text returns byte for byte, with LF and CRLF alike.
TEST(TarloEditDirectives, PositionWriteAndRemoveRoundTrip) {
    for (bool useCrlf : {false, true}) {
        auto form = [&](std::string s) { return useCrlf ? crlf(s) : s; };
        std::string text = form(flow);
        std::string a = TarloEdit::setNodePosition(text, 4, "A", 120.5, 80);
        EXPECT_EQ(
            a, form("# T\n\n```mermaid\nflowchart TD\n  A --> B\n```\n\n```tarlo\npos A x=120.5 y=80\n```\n\n"
                    "Text after.\n"));
        // 2.675 is stored as slightly less than its decimal value, yet 2.68 is expected.
        std::string ab = TarloEdit::setNodePosition(a, 4, "B", -0.004, 2.675);
        EXPECT_EQ(ab, form("# T\n\n```mermaid\nflowchart TD\n  A --> B\n```\n\n```tarlo\npos A x=120.5 y=80\n"
                           "pos B x=0 y=2.68\n```\n\nText after.\n"));
        EXPECT_EQ(TarloEdit::setNodePosition(ab, 4, "A", 120.5, 80), ab) << "unchanged write";
        EXPECT_EQ(TarloEdit::removeNodePosition(TarloEdit::removeNodePosition(ab, 4, "A"), 4, "B"), text);
    }
    // The single CRLF decides the ending for the whole output. The text has no final newline, so
    // the new block ends without one too.
    std::string mixed = "```mermaid\r\nflowchart TD\nA --> B\n```";
    EXPECT_EQ(TarloEdit::setNodePosition(mixed, 2, "A", 1, 2),
              "```mermaid\r\nflowchart TD\r\nA --> B\r\n```\r\n\r\n```tarlo\r\npos A x=1 y=2\r\n```");
}

TEST(TarloEditDirectives, ByteOrderMarkBeforeTheFirstFence) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text, expected;
    } cases[] = {
        {"LF", bom + "```mermaid\nflowchart TD\nA --> B\n```\n",
         bom + "```mermaid\nflowchart TD\nA --> B\n```\n\n```tarlo\npos A x=1 y=2\n```\n"},
        {"CRLF", crlf(bom + "```mermaid\nflowchart TD\nA --> B\n```\n"),
         crlf(bom + "```mermaid\nflowchart TD\nA --> B\n```\n\n```tarlo\npos A x=1 y=2\n```\n")},
    };
    for (const Case& c : cases) {
        // at(0) throws if the scanner finds no diagram, which fails the test instead of reading
        // from an empty list.
        ASSERT_EQ(MarkdownScanner::parse(c.text).diagrams().at(0).bodyStartLine, 2) << c.name;
        std::string written = TarloEdit::setNodePosition(c.text, 2, "A", 1, 2);
        EXPECT_EQ(written, c.expected) << c.name;
        EXPECT_EQ(TarloEdit::removeNodePosition(written, 2, "A"), c.text) << c.name;
        EXPECT_EQ(TarloEdit::diagramBodyLines(c.text, 2),
                  (std::vector<std::string>{"flowchart TD", "A --> B"}))
            << c.name;
    }
    EXPECT_EQ(SourceLines(bom + "a\nb").join(), bom + "a\nb");
}

// Keywords ignore case, ids do not, and ids are compared whole. A write for A merges its two lines
// into one without the old indentation, while a is a new id and goes to the end. Removal deletes
// both lines for A, but the remaining comment keeps the block in place.
TEST(TarloEditDirectives, DuplicatesAndCase) {
    std::string text =
        "```mermaid\nflowchart TD\n```\n\n```tarlo\n  POS A x=1 y=1\npos A x=5 y=5\n# note\n```\n";
    EXPECT_EQ(TarloEdit::setNodePosition(text, 2, "A", 9, 9),
              "```mermaid\nflowchart TD\n```\n\n```tarlo\npos A x=9 y=9\n# note\n```\n");
    EXPECT_EQ(TarloEdit::setNodePosition(text, 2, "a", 9, 9),
              "```mermaid\nflowchart TD\n```\n\n```tarlo\n  POS A x=1 y=1\npos A x=5 y=5\n# note\npos a x=9 "
              "y=9\n```\n");
    EXPECT_EQ(TarloEdit::removeNodePosition(text, 2, "A"),
              "```mermaid\nflowchart TD\n```\n\n```tarlo\n# note\n```\n");
    EXPECT_EQ(TarloEdit::removeNodePosition(text, 2, "AB"), text) << "prefix id is no match";
}

TEST(TarloEditDirectives, EveryKind) {
    const std::string base = "```mermaid\nmindmap\n```\n";
    // content has to bring its own final newline, or the closing fence would stick to the last
    // directive.
    auto block = [&](std::string content) { return base + "\n```tarlo\n" + content + "```\n"; };
    struct Case {
        const char* name;
        std::string result;
        std::string expected;
    };
    // Reading is looser than writing: a run of spaces in an id counts as one, and labelpos a --> b
    // : 0.2 is recognised, but the new line has one fixed form. -0.2 is clamped to 0, whereas
    // infinity is refused. One zero refuses the whole list of widths. An id with a line break
    // would smuggle in a second directive line, and a diagram without a closing fence has no end
    // to put a block under.
    const Case cases[] = {
        {"side two words",
         TarloEdit::setBranchSide(block("side my   node left\n"), 2, "my node", BranchSide::right),
         block("side my node right\n")},
        {"labelpos clamps", TarloEdit::setEdgeLabelPosition(base, 2, "a", "b", -0.2),
         block("labelpos a->b: 0\n")},
        {"labelpos replaces",
         TarloEdit::setEdgeLabelPosition(block("labelpos a --> b : 0.2\n"), 2, "a", "b", 0.5),
         block("labelpos a->b: 0.5\n")},
        {"card", TarloEdit::setCardPosition(block("Card x=1 y=2\n"), 2, 3, 4), block("card x=3 y=4\n")},
        {"card removed with block", TarloEdit::removeCardPosition(block("card x=1 y=2\n\n"), 2), base},
        {"widths", TarloEdit::setTableColumnWidths(base, 2, {120.5, 80}), block("tablewidths 120.5 80\n")},
        {"zero width", TarloEdit::setTableColumnWidths(base, 2, {120, 0}), base},
        {"no widths", TarloEdit::setTableColumnWidths(base, 2, {}), base},
        {"NaN position", TarloEdit::setNodePosition(base, 2, "A", std::nan(""), 1), base},
        {"infinite label place", TarloEdit::setEdgeLabelPosition(base, 2, "a", "b", -INFINITY), base},
        {"infinite card", TarloEdit::setCardPosition(base, 2, 1, std::numeric_limits<double>::infinity()),
         base},
        {"id with line break", TarloEdit::setNodePosition(base, 2, "A\npos B", 1, 1), base},
        {"removal never creates", TarloEdit::removeNodePosition(base, 2, "A"), base},
        {"unterminated diagram", TarloEdit::setNodePosition("```mermaid\nflowchart TD\n", 2, "A", 1, 1),
         "```mermaid\nflowchart TD\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// The scanner hands a block past prose to the diagram above; writes must use that block.
TEST(TarloEditDirectives, FarCompanionBlock) {
    std::string text = "```mermaid\nflowchart TD\n```\nSome prose.\n\n```tarlo\ncard x=1 y=1\n```\n";
    // No second block appears next to the fence: the position joins the card line below the prose.
    std::string written = TarloEdit::setNodePosition(text, 2, "A", 5, 6);
    EXPECT_EQ(written,
              "```mermaid\nflowchart TD\n```\nSome prose.\n\n```tarlo\ncard x=1 y=1\npos A x=5 y=6\n```\n");
    // Once its one directive is gone the block goes too, along with the blank line before it.
    EXPECT_EQ(TarloEdit::removeCardPositions(text), "```mermaid\nflowchart TD\n```\nSome prose.\n");
    // Past another diagram the block is that diagram's.
    std::string other =
        "```mermaid\nflowchart TD\n```\nx\n```mermaid\npie\n```\n```tarlo\ncard x=1 y=1\n```\n";
    EXPECT_EQ(TarloEdit::removeCardPosition(other, 2), other);
}

// The first number is the header's line. Row and column arguments count from 0 and leave out the
// header, while the directive counts from 1: row 1, column 0 becomes @2,1, the cell holding b.
TEST(TarloEditDirectives, CellColours) {
    const std::string table = "| Name | Qty |\n|---|---|\n| a | 1 |\n| b | 2 |\n";
    auto withBlock = [&](std::string content) { return table + "\n```tarlo\n" + content + "```\n"; };
    struct Case {
        const char* name;
        std::string result;
        std::string expected;
    };
    // The colour is trimmed first, then refused if it is empty or has a space inside. Row 2 and
    // column 2 lie just outside a table of two body rows and two columns.
    const Case cases[] = {
        {"created below last row", TarloEdit::setTableCellColor(table, 1, 1, 0, " red "),
         withBlock("cellstyle @2,1: red\n")},
        {"indent kept, duplicates merged",
         TarloEdit::setTableCellColor(withBlock("  cellstyle @2,1: red\ncellstyle @2,1:blue\n"), 1, 1, 0,
                                      "green"),
         withBlock("  cellstyle @2,1: green\n")},
        {"removal drops block",
         TarloEdit::setTableCellColor(withBlock("cellstyle @1,2: red\n"), 1, 0, 1, std::nullopt), table},
        {"space inside", TarloEdit::setTableCellColor(table, 1, 0, 0, "dark red"), table},
        {"empty colour", TarloEdit::setTableCellColor(table, 1, 0, 0, "  "), table},
        {"row past table", TarloEdit::setTableCellColor(table, 1, 2, 0, "red"), table},
        {"column past header", TarloEdit::setTableCellColor(table, 1, 0, 2, "red"), table},
        {"no line to remove", TarloEdit::setTableCellColor(table, 1, 0, 0, std::nullopt), table},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// A table right under a closing fence is still a table: its block goes below its last row,
// and the table starts at its header, not at the fence above.
TEST(TarloEditDirectives, TableAfterClosingFence) {
    std::string text = "```mermaid\npie\n```\n| a | b |\n|---|---|\n| 1 | 2 |\nAfter\n";
    std::string written = TarloEdit::setTableColumnWidths(text, 4, {10, 20});
    EXPECT_EQ(written,
              "```mermaid\npie\n```\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```tarlo\ntablewidths 10 20\n```\n"
              "After\n");
    TarloDocument document = MarkdownScanner::parse(written);
    // The directive block is attached to the table and is not counted as a block of its own.
    ASSERT_EQ(document.blocks.size(), 3u);
    const Diagram* table = document.blocks[1].diagram();
    ASSERT_TRUE(table && table->table);
    EXPECT_EQ(table->table->columns.size(), 2u);
    EXPECT_EQ(TarloEdit::blockStartIndex(document.blocks[1], SourceLines(written).lines), 3);
}

// A fence line with an info word that closes an earlier fence stays a closing fence for every
// later write, so the block written under the table below it is never read as that fence's end.
TEST(TarloEditDirectives, SecondWriteUnderAClosingFenceChangesNothing) {
    std::string text = "```js\nf\n```mermaid\na | b\n``x\n";
    std::string once = TarloEdit::setNodePosition(text, 4, "A", 1.5, -2);
    EXPECT_EQ(once, "```js\nf\n```mermaid\na | b\n\n```tarlo\npos A x=1.5 y=-2\n```\n``x\n");
    EXPECT_EQ(TarloEdit::setNodePosition(once, 4, "A", 1.5, -2), once);
}

} // namespace
