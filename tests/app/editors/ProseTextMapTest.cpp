// What a selection of rendered prose reports and where highlights land: added characters are left
// out everywhere, so quotes match the text comments resolve against.
#include "app/editors/ProseTextMap.h"
#include "app/editors/ProseMarkdownStyler.h"
#include "engine/export/ProseAnchor.h"
#include "engine/parse/MarkdownScanner.h"

#include <QAbstractTextDocumentLayout>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Checks ProseTextMap in both directions on documents rendered by ProseMarkdownStyler. A selection
// given in document positions becomes a quote with its context and source lines, and an anchor
// made of a quote and context becomes ranges in the document. One test goes all the way round: the
// selection's quote is resolved against the parsed Markdown and then found again in the rendered
// text. The width is set here because a selection also reports a rectangle, which needs laid-out
// lines.
std::unique_ptr<QTextDocument> render(const std::string& markdown) {
    auto doc = ProseMarkdownStyler::render(markdown, ColorScheme::light);
    doc->setTextWidth(660);
    return doc;
}

// The count includes the paragraph separator that closes the last block, so the last cursor
// position is one less: two one-letter items make 11 characters and a count of 12.
int end(const QTextDocument& doc) {
    return doc.characterCount() - 1;
}

TEST(ProseTextMap, SelectionsReportTheReadersText) {
    const struct {
        const char* name;
        std::string markdown;
        // Document positions, with added characters counted: 0 to 3 in the bullet case covers
        // nothing but the bullet and its spaces.
        int start, end; // -1: the end of the text
        // No quote means that no selection is expected, and the other fields are then not read. A
        // quote keeps its line breaks, while the context turns them into spaces.
        std::optional<QString> quote, prefix, suffix;
        // First and last line of the Markdown, from 1. The second paragraph reports 3 because the
        // blank source line counts, though it has no block in the document.
        std::optional<std::pair<int, int>> lines;
    } cases[] = {
        {"prefix of ten, line feed as space", "Line one\n\nand then more words\n", 10, 14, "nd t",
         "Line one a", "hen more words", std::pair(3, 3)},
        {"two items whole", "- a\n- b\n", 0, -1, "a\nb", "", "", std::pair(1, 2)},
        {"bullet alone", "- a\n- b\n", 0, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"empty", "Text here\n", 4, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"context capped at 60", std::string(70, 'a') + "XY" + std::string(70, 'b') + "\n", 70, 72, "XY",
         QString(60, 'a'), QString(60, 'b'), std::pair(1, 1)},
    };
    for (const auto& c : cases) {
        auto doc = render(c.markdown);
        std::optional<ProseSelection> s =
            ProseTextMap(*doc).selection(c.start, c.end < 0 ? end(*doc) : c.end);
        // Fatal, so that the reads of *c.quote below never meet an empty optional.
        ASSERT_EQ(s.has_value(), c.quote.has_value()) << c.name;
        if (!s) continue;
        EXPECT_EQ(s->quote, *c.quote) << c.name;
        EXPECT_EQ(s->prefix, *c.prefix) << c.name;
        EXPECT_EQ(s->suffix, *c.suffix) << c.name;
        EXPECT_EQ(s->blockLineRange, c.lines) << c.name;
        EXPECT_GT(s->rect.width(), 0) << c.name;
    }
}

// A quote taken over two list items is found again in the document, exactly, on both lines.
TEST(ProseTextMap, AQuoteOverTwoItemsResolves) {
    const std::string markdown = "- a\n- b\n";
    auto doc = render(markdown);
    std::optional<ProseSelection> s = ProseTextMap(*doc).selection(0, end(*doc));
    ASSERT_TRUE(s);
    // The resolver searches the Markdown's text, where the bullets do not exist; a quote that
    // included them would not match.
    ProseAnchor anchor{s->quote.toStdString(), s->prefix.toStdString(), s->suffix.toStdString()};
    ProseAnchorResolution r = ProseAnchorResolver::resolve(anchor, MarkdownScanner::parse(markdown));
    ASSERT_TRUE(r.resolved());
    EXPECT_EQ(r.resolved()->sourceLines, (LineRange{1, 2}));
    EXPECT_FALSE(r.resolved()->moved);
    // Highlighted, it covers both items' text and neither bullet.
    auto ranges = ProseTextMap(*doc).find({1, s->quote, s->prefix, s->suffix, Qt::yellow});
    // The second bullet lies between the two texts, so the highlight must split into two ranges
    // around it.
    ASSERT_EQ(ranges.size(), 2u);
    // Ranges are half-open, and toPlainText has one character per document position, so they index
    // it directly. Trimming allows the first range to take in the line break after "a".
    EXPECT_EQ(doc->toPlainText().mid(ranges[0].first, ranges[0].second - ranges[0].first).trimmed(), "a");
    EXPECT_EQ(doc->toPlainText().mid(ranges[1].first, ranges[1].second - ranges[1].first), "b");
}

TEST(ProseTextMap, HighlightsPreferTheirContext) {
    auto doc = render("one word, two word\n");
    const struct {
        const char* name;
        ProseHighlightAnchor anchor;
        // Start of the first range found. "word" occurs at 4 and at 14, so the number tells which
        // one was chosen.
        std::optional<int> at;
    } cases[] = {
        {"second by context", {1, "word", "two ", "", Qt::yellow}, 14},
        {"context gone: first", {2, "word", "three ", "", Qt::yellow}, 4},
        {"no context: first", {3, "word", "", "", Qt::yellow}, 4},
        {"empty quote", {4, "", "", "", Qt::yellow}, std::nullopt},
        {"missing", {5, "absent", "", "", Qt::yellow}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto ranges = ProseTextMap(*doc).find(c.anchor);
        // Fatal, because front() below needs at least one range.
        ASSERT_EQ(!ranges.empty(), c.at.has_value()) << c.name;
        if (c.at) {
            EXPECT_EQ(ranges.front().first, *c.at) << c.name;
        }
    }
}

} // namespace
} // namespace tarlo
