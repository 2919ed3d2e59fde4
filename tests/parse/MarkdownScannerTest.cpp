/*
 * Scans Markdown texts into blocks of prose, images and diagrams and checks their order, text and
 * line numbers. Most cases compare a short summary of the blocks, and the longer tests look into
 * single blocks. Companion blocks, position comments and frontmatter never become blocks: their
 * values go to the diagram above, to the prose below or to the document. When the text comes in as
 * a shared string, prose can point into it instead of being copied, so the blocks then share
 * ownership of that text.
 */
#include <gtest/gtest.h>

#include "../support/CommonMarkExamples.h"
#include "ScanSummary.h"
#include "engine/parse/MarkdownScanner.h"

namespace tarlo {
namespace {

using testing::crlf;
using testing::summarize;
using Summary = std::vector<std::string>;

struct ScanCase {
    const char* name;
    std::string text;
    Summary blocks;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanCases : public ::testing::TestWithParam<ScanCase> {};

// Scans the text four times: as a plain string and as a shared one, both with LF and with CRLF.
// The expected blocks are the same for all four, so line endings may change neither text nor line
// numbers.
TEST_P(ScanCases, Blocks) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(summarize(MarkdownScanner::parse(c.text)), c.blocks);
    // Carriage returns before line feeds are ignored.
    EXPECT_EQ(summarize(MarkdownScanner::parse(crlf(c.text))), c.blocks) << "with CRLF";
    // Scanned from a shared text, prose reads the same and points into that text wherever its
    // bytes stand there as one stretch.
    for (bool withCrlf : {false, true}) {
        auto shared = std::make_shared<const std::string>(withCrlf ? crlf(c.text) : c.text);
        TarloDocument document = MarkdownScanner::parse(shared);
        EXPECT_EQ(summarize(document), c.blocks) << "shared, CRLF " << withCrlf;
        for (const DocBlock& block : document.blocks) {
            const auto* prose = block.prose();
            // Prose may be a copy only when its bytes do not stand together in the source. `Hello`
            // and `world` on two lines are such a case with CRLF, since the carriage return
            // between them is dropped; so is prose joined across a removed companion block. If the
            // text can be found whole, a copy was needless and the test fails.
            if (prose && !prose->text.pointsInto(*shared)) {
                EXPECT_EQ(shared->find(prose->text.view()), std::string::npos) << prose->text;
            }
        }
    }
}

TEST(MarkdownScanner, ProseOfASharedTextIsNoCopy) {
    auto shared = std::make_shared<const std::string>(
        "---\ntitle: T\n---\n<!-- tarlo: pos x=1 y=2 -->\n\n# Head\n\nOne\ntwo\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter\n");
    TarloDocument document = MarkdownScanner::parse(shared);
    int prose = 0;
    for (const DocBlock& block : document.blocks)
        if (const auto* p = block.prose()) {
            ++prose;
            EXPECT_TRUE(p->text.pointsInto(*shared)) << p->text;
        }
    // Makes sure the check in the loop ran for both prose blocks, the one before the table and the
    // one after it.
    EXPECT_EQ(prose, 2);
    ASSERT_TRUE(document.blocks.front().prose() && document.blocks.front().prose()->position);
    // The position comment and the blank line after it are cut from the front, so the rest is
    // still one stretch of the source and needs no copy.
    EXPECT_EQ(document.blocks.front().prose()->text, "# Head\n\nOne\ntwo");
    // The weak pointer must be taken before the reset, as it is the means of seeing whether the
    // text lives on. Clearing the blocks then frees it while `document` still exists, so nothing
    // but the blocks was holding it.
    std::weak_ptr<const std::string> watch = shared;
    shared.reset();
    EXPECT_FALSE(watch.expired()) << "the blocks keep the text they point into";
    document.blocks.clear();
    EXPECT_TRUE(watch.expired());
}

INSTANTIATE_TEST_SUITE_P(
    Scanner, ScanCases,
    ::testing::Values(
        ScanCase{"Empty", "", {}}, ScanCase{"OnlyFrontmatterOpener", "---", {}},
        ScanCase{"ProseTableProse",
                 "Intro\n\n| Item | Qty |\n|---|--:|\n| a | 1 |\n| b | 22 |\n\nOutro",
                 {"prose 1: Intro", "diagram 3 table", "prose 8: Outro"}},
        ScanCase{"FourBackticksNotClosedByThree",
                 "````mermaid\nx\n```\ny\n````\nafter",
                 {"diagram 2 unknown x", "prose 6: after"}},
        ScanCase{"UnterminatedOtherFenceStaysProse", "Text\n```js\ncode", {"prose 1: Text\n```js\ncode"}},
        ScanCase{"IndentedFourSpacesIsProse",
                 "    ```mermaid\n    graph\n    ```",
                 {"prose 1:     ```mermaid\n    graph\n    ```"}},
        ScanCase{"CapitalInfoOpensDiagram", "```Mermaid\nfoo\n```", {"diagram 2 unknown foo"}},
        ScanCase{"InfoPrefixOpensDiagram", "```mermaid-js\nfoo\n```", {"diagram 2 unknown foo"}},
        ScanCase{"Diff2StaysProse", "```diff2\n+a\n```", {"prose 1: ```diff2\n+a\n```"}},
        ScanCase{"TildesOpenNoFence", "~~~mermaid\nfoo\n~~~", {"prose 1: ~~~mermaid\nfoo\n~~~"}},
        ScanCase{"OpenerOnLastLine", "Text\n```mermaid", {"prose 1: Text", "diagram 3 unknown"}},
        ScanCase{"OpenerWithInfoEndsPreviousBody",
                 "```mermaid\nfoo\n```mermaid\nbar\n```",
                 {"diagram 2 unknown foo", "diagram 4 unknown bar"}},
        ScanCase{"OtherFenceKeptAsWritten", "  ```` TEXT\nbody\n````", {"prose 1:   ```` TEXT\nbody\n````"}},
        ScanCase{"ProseAcrossFencesAndBlanks",
                 "# Title\n\nPara\n```js\nx\n```\nMore",
                 {"prose 1: # Title\n\nPara\n```js\nx\n```\nMore"}},
        ScanCase{"ImageBetweenBlanks",
                 "Before\n\n![Alt text](img/a.png)\n\nAfter",
                 {"prose 1: Before", "image 3 Alt text|img/a.png", "prose 5: After"}},
        ScanCase{"ImageLastLine", "![](a.png)", {"image 1 |a.png"}},
        ScanCase{"ImageFollowedByText", "![a](b.png)\nnext", {"prose 1: ![a](b.png)\nnext"}},
        ScanCase{"ImageWithTrailingText", "![a](b.png) more", {"prose 1: ![a](b.png) more"}},
        ScanCase{"ImageSourceWithParen", "![a](b(1).png)", {"prose 1: ![a](b(1).png)"}},
        ScanCase{"ImageSpaceBeforeParen", "![a] (b.png)", {"prose 1: ![a] (b.png)"}},
        ScanCase{"HeaderSeparatorCellCountsDiffer",
                 "| a | b |\n|---|---|---|\n| 1 | 2 |",
                 {"prose 1: | a | b |\n|---|---|---|\n| 1 | 2 |"}},
        ScanCase{"TableDirectlyUnderProseStaysProse",
                 "Text\n| a | b |\n|---|---|",
                 {"prose 1: Text\n| a | b |\n|---|---|"}},
        ScanCase{"SeparatorWithLettersStaysProse", "| a | b |\n|---|-x-|", {"prose 1: | a | b |\n|---|-x-|"}},
        ScanCase{"TableInsideProseFenceStaysProse",
                 "```\n| a | b |\n|---|---|\n```",
                 {"prose 1: ```\n| a | b |\n|---|---|\n```"}},
        ScanCase{"PositionComment",
                 "\n<!-- tarlo: pos x=10 y=-5.5 -->\n\nHello\nworld",
                 {"prose 2 pos 10,-5.5: Hello\nworld"}},
        ScanCase{"PositionCommentCapitals", "<!-- TARLO: POS x=1 y=2 -->\nHi", {"prose 1 pos 1,2: Hi"}},
        ScanCase{"PositionCommentWithoutY",
                 "<!-- tarlo: pos x=1 -->\nHi",
                 {"prose 1: <!-- tarlo: pos x=1 -->\nHi"}},
        ScanCase{"PositionCommentUpperNames",
                 "<!-- tarlo: pos X=1 Y=2 -->\nHi",
                 {"prose 1: <!-- tarlo: pos X=1 Y=2 -->\nHi"}},
        ScanCase{"PositionCommentInfinityIsNoNumber",
                 "<!-- tarlo: pos x=inf y=2 -->\nHi",
                 {"prose 1: <!-- tarlo: pos x=inf y=2 -->\nHi"}},
        ScanCase{"PositionCommentNanIsNoNumber",
                 "<!-- tarlo: pos x=1 y=nan -->\nHi",
                 {"prose 1: <!-- tarlo: pos x=1 y=nan -->\nHi"}},
        ScanCase{
            "CompanionBeforeAnyDiagram", "Before\n```tarlo\ntitle X\n```\nAfter", {"prose 1: Before\nAfter"}},
        ScanCase{"FrontmatterThenBody", "---\ntitle: A\n---\nBody", {"prose 4: Body"}},
        ScanCase{"UnclosedFrontmatterHasNoBlocks", "---\ntitle: A\n\nBody text", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownScanner, TableDiagramCarriesColumnsAndPaddedRows) {
    // Both line endings must give the same table; in particular `rawSource` is joined with plain
    // line feeds for the CRLF text too.
    for (const std::string& text :
         {std::string("Intro\n\n| Item | Qty |\n|:---|---:|\n| a | 1 |\n| b |\n\nOutro"),
          crlf("Intro\n\n| Item | Qty |\n|:---|---:|\n| a | 1 |\n| b |\n\nOutro")}) {
        TarloDocument doc = MarkdownScanner::parse(text);
        ASSERT_EQ(doc.blocks.size(), 3u);
        const Diagram* table = doc.blocks[1].diagram();
        ASSERT_TRUE(table && table->table);
        ASSERT_EQ(table->table->columns.size(), 2u);
        EXPECT_EQ(table->table->columns[0], (TableColumn{"Item", ColumnAlignment::left, ColumnType::text}));
        // `---:` sets right alignment. The column counts as a number column although the short
        // second row leaves its cell empty.
        EXPECT_EQ(table->table->columns[1], (TableColumn{"Qty", ColumnAlignment::right, ColumnType::number}));
        // The row `| b |` has one cell for two columns and is filled up with an empty one, so rows
        // can be indexed by column.
        EXPECT_EQ(table->table->rows, (std::vector<std::vector<std::string>>{{"a", "1"}, {"b", ""}}));
        EXPECT_EQ(table->bodyStartLine, 3);
        EXPECT_EQ(table->rawSource, "| Item | Qty |\n|:---|---:|\n| a | 1 |\n| b |");
        EXPECT_EQ(doc.blocks[0].prose()->line, 1);
        EXPECT_EQ(doc.blocks[2].prose()->line, 8);
    }
}

TEST(MarkdownScanner, FrontmatterPairs) {
    TarloDocument open = MarkdownScanner::parse("---\ntitle: A: B\nx\n: y\ntitle: C");
    // A line splits at its first colon, so the first title is `A: B` until the later `title: C`
    // replaces it. `x` has no colon and `: y` no key, so neither is kept. The pairs are read even
    // though the frontmatter is never closed.
    EXPECT_EQ(open.frontmatter, (std::map<std::string, std::string>{{"title", "C"}}));
    EXPECT_TRUE(open.blocks.empty());

    TarloDocument closed = MarkdownScanner::parse("---\n tags : a, \"b\" \nempty:\n---\nBody");
    // Spaces around key and value are trimmed, quotes are kept as written, and a key with nothing
    // after its colon is stored with an empty value.
    EXPECT_EQ(closed.frontmatter, (std::map<std::string, std::string>{{"empty", ""}, {"tags", "a, \"b\""}}));
    EXPECT_EQ(summarize(closed), (Summary{"prose 5: Body"}));

    // One leading byte-order mark is skipped; line numbers stay as they were.
    TarloDocument marked = MarkdownScanner::parse("\xEF\xBB\xBF---\ntitle: T\n---\nBody");
    EXPECT_EQ(marked.frontmatter, (std::map<std::string, std::string>{{"title", "T"}}));
    EXPECT_EQ(summarize(marked), (Summary{"prose 4: Body"}));
    // The mark must be gone before the first line is tested for a fence, or this diagram would be
    // read as prose. In these literals a hex escape runs on over following hex digits, so text
    // beginning with a digit or a letter from a to f would need a break after \\xBF.
    EXPECT_EQ(
        MarkdownScanner::parse("\xEF\xBB\xBF```mermaid\nflowchart LR\nA --> B\n```\n").diagrams().size(), 1u);
}

TEST(MarkdownScanner, CompanionBlockAppliesToDiagramAbove) {
    // Prose, an image and more prose stand between the diagram and its companion block.
    const std::string text = "```mermaid\nfoo\n```\nNote\n\n![i](i.png)\n\nMore\n"
                             "```tarlo\ntitle Sales\ncard x=300 y=80\nbogus line\ncard 1 2\n```\nTail";
    TarloDocument doc = MarkdownScanner::parse(text);
    EXPECT_EQ(summarize(doc),
              (Summary{"diagram 2 unknown foo", "prose 4: Note", "image 6 i|i.png", "prose 8: More\nTail"}));
    const Diagram* diagram = doc.blocks[0].diagram();
    EXPECT_EQ(diagram->title, "Sales");
    // `bogus line` and the malformed `card 1 2` are passed over: the later card line does not
    // clear the position set before it.
    EXPECT_EQ(diagram->cardPosition, (Point{300, 80}));
}

TEST(MarkdownScanner, CompanionBlocksTakeTheTableThatEndsTheRunSoFar) {
    // The companion lines never reach the prose, so the table rows around the first block join up.
    const std::string split =
        "```mermaid\nfoo\n```\n| a | b |\n```tarlo\ntitle First\n```\n|---|---|\n| 1 | 2 |\n"
        "```tarlo\ntitle Second\n```";
    TarloDocument doc = MarkdownScanner::parse(split);
    ASSERT_EQ(summarize(doc), (Summary{"diagram 2 unknown foo", "diagram 4 table"}));
    EXPECT_EQ(doc.blocks[0].diagram()->title, "First");
    EXPECT_EQ(doc.blocks[1].diagram()->title, "Second");
    EXPECT_EQ(doc.blocks[1].diagram()->table->rows.size(), 1u);

    // Prose ends the first run; after the next fence the run starts afresh.
    const std::string runs =
        "| a | b |\n|---|---|\n\nText\nmore\n```tarlo\ntitle X\n```\n```mermaid\nfoo\n```\n"
        "| c | d |\n|---|---|\n```tarlo\ntitle T\n```\nafter";
    TarloDocument twice = MarkdownScanner::parse(runs);
    ASSERT_EQ(summarize(twice), (Summary{"diagram 1 table", "prose 4: Text\nmore", "diagram 10 unknown foo",
                                         "diagram 12 table", "prose 17: after"}));
    // `title X` reaches neither diagram: prose stands between it and the table, and the fence with
    // `foo` opens only after it.
    EXPECT_FALSE(twice.blocks[0].diagram()->title);
    EXPECT_FALSE(twice.blocks[2].diagram()->title);
    EXPECT_EQ(twice.blocks[3].diagram()->title, "T");
}

TEST(MarkdownScanner, CompanionBlockStylesAndPlacesAParsedFlowchart) {
    TarloDocument doc =
        MarkdownScanner::parse("```mermaid\nflowchart LR\n  A --> B\n```\n\n```tarlo\ntitle Flow\n"
                               "card x=1 y=2\nstyle A fill:red\npos B x=3 y=4\nstyle B\n```\n");
    ASSERT_EQ(doc.blocks.size(), 1u);
    const Diagram& d = *doc.blocks[0].diagram();
    ASSERT_EQ(d.kind, DiagramKind::flowchart);
    ASSERT_EQ(d.nodes.size(), 2u);
    EXPECT_EQ(d.title, "Flow");
    EXPECT_EQ(d.cardPosition, (Point{1, 2}));
    EXPECT_EQ(d.nodes[0].style.fill, "red");
    // `style B` names no property, so B keeps the default style; its position from the line before
    // is unaffected.
    EXPECT_EQ(d.nodes[1].style, NodeStyle{});
    EXPECT_EQ(d.nodes[1].position, (Point{3, 4}));
}

TEST(MarkdownScanner, TarloFenceWithArchitectureHeaderIsADiagram) {
    TarloDocument doc = MarkdownScanner::parse("Text\n```tarlo\n%% c\narchitecture\n```");
    ASSERT_EQ(doc.blocks.size(), 2u);
    const Diagram* diagram = doc.blocks[1].diagram();
    ASSERT_TRUE(diagram);
    EXPECT_EQ(diagram->bodyStartLine, 3);
    EXPECT_EQ(diagram->rawSource, "%% c\narchitecture");
}

TEST(MarkdownScanner, CompanionBlockRightAfterTableRowsAppliesToTable) {
    const std::string text =
        "```mermaid\nfoo\n```\nIntro\n\n| a | b |\n|---|---|\n| 1 | 2 |\n```tarlo\ntitle T\n```\n"
        "```tarlo\ntablewidths 10 20\n```";
    TarloDocument doc = MarkdownScanner::parse(text);
    ASSERT_EQ(summarize(doc), (Summary{"diagram 2 unknown foo", "prose 4: Intro", "diagram 6 table"}));
    // The table ends right where the companion block begins, so it takes the title ahead of the
    // fenced diagram further up.
    EXPECT_FALSE(doc.blocks[0].diagram()->title);
    EXPECT_EQ(doc.blocks[2].diagram()->title, "T");
    // Two companion blocks under one diagram both apply, in order.
    EXPECT_EQ(doc.blocks[2].diagram()->tableColumnWidths, (std::vector<double>{10, 20}));
}

TEST(MarkdownScanner, HelperReaders) {
    auto opener = MarkdownScanner::fenceOpener("```` Text");
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->backticks, 4);
    // The info text is trimmed and lowercased, which is why `Mermaid` opens a diagram as well as
    // `mermaid` does.
    EXPECT_EQ(opener->info, "text");
    EXPECT_FALSE(MarkdownScanner::fenceOpener("``mermaid"));
    EXPECT_FALSE(MarkdownScanner::fenceOpener("~~~mermaid"));
    // Up to three whitespace characters may stand before a fence, and a tab counts as one of them:
    // a tab and two spaces make three and pass, a tab and three spaces make four and do not.
    EXPECT_TRUE(MarkdownScanner::fenceLine("\t  ```"));
    EXPECT_FALSE(MarkdownScanner::fenceLine("\t   ```"));

    // When a name comes twice the later value wins, so x is 3.
    EXPECT_EQ(MarkdownScanner::parseCardPosition("<!-- tarlo: pos x=1 y=2 x=3 -->"), (Point{3, 2}));
    // No space is needed around `tarlo:` or after `pos`. Numbers may have an exponent or be
    // hexadecimal: 1e2 is 100 and -0x10 is -16.
    EXPECT_EQ(MarkdownScanner::parseCardPosition("<!--tarlo:posx=1e2 y=-0x10-->"), (Point{100, -16}));
    // The opening and closing marks share their dashes here, so there is no room for content
    // between them and nothing may be read.
    EXPECT_FALSE(MarkdownScanner::parseCardPosition("<!-->"));
    // -1e308 is a finite double and is still refused, so being finite is not enough for a
    // coordinate.
    EXPECT_FALSE(MarkdownScanner::parseCardPosition("<!-- tarlo: pos x=0 y=-1e308 -->"));
    EXPECT_FALSE(MarkdownScanner::parseCardPosition("<!-- tarlo: pos x=1px y=2 -->"));

    auto [text, position] = MarkdownScanner::splitPositionComment("Plain\n<!-- tarlo: pos x=1 y=2 -->");
    // The comment counts only at the start of the prose. After `Plain` it is ordinary text, and
    // the whole string comes back unchanged.
    EXPECT_EQ(text, "Plain\n<!-- tarlo: pos x=1 y=2 -->");
    EXPECT_FALSE(position);
}

TEST(MarkdownScanner, ProseBlocksWithMismatchedLineNumbersUseZero) {
    // Two lines with one line number cannot be paired up, so the block gets 0, which is no real
    // line, instead of a guess from the 7. The text still makes a block.
    auto blocks = MarkdownScanner::buildProseBlocks({"a", "b"}, {7});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].prose()->line, 0);
}

// Prose reaches every surface as written: a prose block is the document's own lines from its
// first, byte for byte, whatever indentation, fences or escapes they hold.
TEST(MarkdownScanner, ProseOfEverySpecExampleIsItsDocumentsLinesAsWritten) {
    std::vector<testing::CommonMarkExample> examples = testing::commonMarkExamples();
    // Stops at once when the set of examples is incomplete, since a shorter list would let the
    // loop below pass while checking less.
    ASSERT_EQ(examples.size(), 699u);
    size_t proseBlocks = 0;
    for (const auto& example : examples) {
        std::vector<std::string> lines;
        std::istringstream in(example.markdown);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // The range refers to a data member of the temporary document, which keeps the whole
        // document alive until the loop ends. Reached through a function returning a reference, it
        // could be gone before the first pass.
        for (const DocBlock& block : MarkdownScanner::parse(example.markdown).blocks) {
            const auto* prose = block.prose();
            if (!prose) continue;
            ++proseBlocks;
            // Must come before the arithmetic below: a line of 0 minus 1 would wrap round to a
            // huge unsigned index.
            ASSERT_GE(prose->line, 1) << example.name;
            std::string written;
            // A block with n line feeds covers n + 1 source lines.
            size_t count = static_cast<size_t>(std::count(prose->text.begin(), prose->text.end(), '\n')) + 1;
            // Rebuilds the block from the source, starting at its own line number, so a wrong
            // number shows up as a wrong text. The second condition keeps the index inside `lines`
            // when the block claims more lines than are left.
            for (size_t k = 0; k < count && static_cast<size_t>(prose->line) - 1 + k < lines.size(); ++k)
                written += (k ? "\n" : "") + lines[static_cast<size_t>(prose->line) - 1 + k];
            EXPECT_EQ(prose->text, written) << example.name;
        }
    }
    // Guards against a scanner that returns hardly any prose, for which the comparisons above
    // would pass without having run.
    EXPECT_GT(proseBlocks, 650u);
}

} // namespace
} // namespace tarlo
