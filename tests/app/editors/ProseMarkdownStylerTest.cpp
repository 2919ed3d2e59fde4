// Rendered prose: the reading metrics, the marks a reader expects, the characters the styler adds
// and what they carry, and nesting too deep to draw.
#include "app/editors/ProseMarkdownStyler.h"
#include "../../support/ThreadTime.h"
#include "app/editors/ProseTextMap.h"
#include "app/theme/Appearance.h"
#include "engine/export/ProseAnchorProjection.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QPoint>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace tarlo {
namespace {

// Renders short Markdown strings through ProseMarkdownStyler and checks the resulting
// QTextDocument: formats, margins, plain text and layout. Tests mostly walk a table of cases,
// build a fresh document for each row through this helper, and name the row when a check fails.
// Setting the width here gives the text its lines, so the test that needs a document before layout
// calls the styler itself. Formats are looked up by a word of the rendered text or by position.
// Toggling a checkbox is checked on the Markdown string alone, with no document.
std::unique_ptr<QTextDocument> render(const std::string& markdown, double width = 400) {
    auto doc = ProseMarkdownStyler::render(markdown, ColorScheme::light);
    doc->setTextWidth(width);
    return doc;
}

// The format of the first character of the first occurrence of word.
QTextCharFormat formatOf(const QTextDocument& doc, const QString& word) {
    // The search ignores case by default and takes the first hit, so a test's word must not occur
    // earlier in the text, not even inside another word.
    QTextCursor at = doc.find(word);
    // A fatal assertion needs a function returning void, so a missing word is recorded as a
    // failure and a format is still returned.
    EXPECT_FALSE(at.isNull()) << word.toStdString();
    // QTextCursor takes only a non-const document; this cursor just reads, so the document stays
    // as it was.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // charFormat() describes the character before the cursor, hence the + 1: for a word starting
    // at 2, the cursor at 3 reads character 2.
    c.setPosition(at.selectionStart() + 1);
    return c.charFormat();
}

// The word must be in the text: a null cursor gives an invalid block with a default format, which
// looks like a paragraph with no margin and no properties.
QTextBlockFormat blockOf(const QTextDocument& doc, const QString& word) {
    return doc.find(word).block().blockFormat();
}

struct MarkCase {
    const char* name;
    const char* markdown;
    // A predicate rather than an assertion, so the loop can report the row's name and text.
    // std::function lets rows that capture the theme colours sit beside rows that capture nothing.
    std::function<bool(const QTextDocument&)> shows;
};

TEST(ProseMarkdownStyler, MarksAReaderExpectsAreDrawn) {
    const Appearance& light = Appearance::of(ColorScheme::light);
    const MarkCase cases[] = {
        {"strikethrough", "a ~~gone~~ b",
         [](const QTextDocument& d) { return formatOf(d, "gone").fontStrikeOut(); }},
        {"bold", "a **strong** b",
         [](const QTextDocument& d) { return formatOf(d, "strong").font().weight() == QFont::Bold; }},
        {"italic", "a *soft* b", [](const QTextDocument& d) { return formatOf(d, "soft").font().italic(); }},
        {"quote in the dimmer ink", "> said\n",
         [&](const QTextDocument& d) { return formatOf(d, "said").foreground().color() == light.secondary; }},
        {"heading in a quote keeps the ink", "> # Head\n",
         [&](const QTextDocument& d) { return formatOf(d, "Head").foreground().color() == light.primary; }},
        {"code block on a plate, indented 12", "```\nrun\n```\n",
         [](const QTextDocument& d) {
             return blockOf(d, "run").background().style() != Qt::NoBrush &&
                    blockOf(d, "run").leftMargin() == 12;
         }},
        {"no empty line after code", "```\nrun\n```\n",
         [](const QTextDocument& d) { return d.blockCount() == 1; }},
        {"raw html leaves its spaces", "A <b>bold</b> move",
         [](const QTextDocument& d) { return d.toPlainText() == "A bold move"; }},
        {"an html block shows its text, a line for each block tag",
         "<details>\n<summary>More</summary>\n<div>Inside &amp; <b>bold</b></div>\n</details>\n\nAfter",
         [](const QTextDocument& d) {
             // Three lines but two blocks: the whole HTML block is one text block with a line
             // break inside it, and "After" is the second. The details tags hold no text of their
             // own and leave no empty line.
             return d.toPlainText() == "More\nInside & bold\nAfter" && d.blockCount() == 2;
         }},
        {"br breaks the line", "one<br>two",
         [](const QTextDocument& d) { return d.toPlainText() == "one\ntwo" && d.blockCount() == 1; }},
        {"code keeps its font", "`tick`",
         [](const QTextDocument& d) {
             // families() lists the families asked for, so this holds whether or not the machine
             // has the font.
             return formatOf(d, "tick").font().families().contains("DejaVu Sans Mono");
         }},
        {"link in the link ink, underlined", "[here](x.md)",
         [&](const QTextDocument& d) {
             QTextCharFormat f = formatOf(d, "here");
             return f.anchorHref() == "x.md" && f.fontUnderline() && f.foreground().color() == light.accent;
         }},
        {"literal brackets outside a list", "[x] not a task",
         [](const QTextDocument& d) { return d.toPlainText() == "[x] not a task"; }},
        {"empty text", "", [](const QTextDocument& d) { return d.toPlainText().isEmpty(); }},
        {"sub and sup raised and lowered, closed where they close", "H<sub>two</sub>O x<sup>sq</sup> end",
         [](const QTextDocument& d) {
             // "end" comes after both closing tags, so it shows that the alignment does not leak
             // into the text that follows.
             return formatOf(d, "two").verticalAlignment() == QTextCharFormat::AlignSubScript &&
                    formatOf(d, "sq").verticalAlignment() == QTextCharFormat::AlignSuperScript &&
                    formatOf(d, "end").verticalAlignment() == QTextCharFormat::AlignNormal;
         }},
        {"a key in the code font on a plate", "Press <kbd>Ctrl</kbd> now",
         [](const QTextDocument& d) {
             QTextCharFormat key = formatOf(d, "Ctrl");
             return key.font().families().contains("DejaVu Sans Mono") &&
                    key.background().style() != Qt::NoBrush &&
                    formatOf(d, "now").background().style() == Qt::NoBrush;
         }},
        {"quotes carry their depth for their bars", "> a\n>\n> > deep\n\nout",
         [](const QTextDocument& d) {
             // Outside a quote the property must be absent, not zero, which is why "out" is
             // checked with hasProperty.
             return blockOf(d, "a").intProperty(prose_property::quoteDepth) == 1 &&
                    blockOf(d, "deep").intProperty(prose_property::quoteDepth) == 2 &&
                    !blockOf(d, "out").hasProperty(prose_property::quoteDepth);
         }},
        {"code coloured by its language, from the page's table", "```python\ndef run():\n    pass\n```\n",
         [](const QTextDocument& d) {
             // Taken from the styler's own table, so a change of palette does not break the test.
             // The "():" check reads the format of its first character, the bracket, and shows
             // that the colour stops at the keyword.
             QColor keyword = ProseMarkdownStyler::codeTokenColor(CodeToken::keyword, ColorScheme::light);
             return formatOf(d, "def").foreground().color() == keyword &&
                    formatOf(d, "pass").foreground().color() == keyword &&
                    formatOf(d, "():").foreground().color() != keyword &&
                    d.toPlainText() == "def run():\n    pass";
         }},
        {"code of an unknown language in one ink", "```klingon\ndef run\n```\n",
         [&](const QTextDocument& d) { return formatOf(d, "def").foreground().color() == light.primary; }},
        {"arrows drawn from the signs typed, not a ligature", "a -> b <=> c => d",
         [](const QTextDocument& d) {
             // A glyph for every character typed: no pair of signs drawn as one arrow.
             qsizetype glyphs = 0;
             const QTextLayout* layout = d.begin().layout();
             for (int l = 0; l < layout->lineCount(); ++l)
                 for (const QGlyphRun& run : layout->lineAt(l).glyphRuns())
                     glyphs += run.glyphIndexes().size();
             // The text has 17 characters, spaces included; a ligature that turned "->" into one
             // glyph would leave 16.
             return glyphs == d.begin().text().size();
         }},
    };
    for (const MarkCase& c : cases) {
        auto doc = render(c.markdown);
        EXPECT_TRUE(c.shows(*doc)) << c.name << ": " << doc->toPlainText().toStdString();
    }
}

// A layout made before the card gives its width is thrown away, and on a long paragraph it
// costs as much as the real one: the styled text waits for the width.
TEST(ProseMarkdownStyler, IsLaidOutOnlyOnceGivenItsWidth) {
    std::string markdown;
    // Single newlines keep all 40 lines in one Markdown paragraph, the long kind whose layout is
    // costly.
    for (int i = 0; i < 40; ++i) markdown += "Line " + std::to_string(i) + " with *some* `code` and words.\n";
    auto doc = ProseMarkdownStyler::render(markdown, ColorScheme::light);
    // Counted before the width is set: afterwards, lines from an early layout could not be told
    // from the real ones.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.layout()->lineCount(), 0);
    doc->setTextWidth(300);
    // Asking for the size finishes the layout, so the line count read next is final.
    EXPECT_EQ(doc->documentLayout()->documentSize().width(), 300);
    EXPECT_GT(doc->begin().layout()->lineCount(), 1); // the paragraph wraps at the width
}

// A word far longer than a line would take Qt minutes to lay out at its word boundaries (it seeks
// each line's end to the end of the word): text holding one breaks lines anywhere, other text
// keeps breaking between words.
TEST(ProseMarkdownStyler, AWordLongerThanAnyLineBreaksAnywhere) {
    std::string backticks;
    // Each run is one backtick longer than the last, so no run finds a partner of equal length to
    // close a code span. After n runs the text has n(n + 3) / 2 characters, which passes 20,000 at
    // the 199th run, all of it without a space.
    for (int run = 1; backticks.size() < 20'000; ++run) backticks += std::string(size_t(run), '`') + "x";
    const struct {
        const char* name;
        std::string markdown;
        // The 300-letter word is already wider than the 400 line yet keeps the usual mode, while
        // 20,000 letters switch it, so the limit must stay between the two.
        QTextOption::WrapMode wrap;
    } cases[] = {
        {"plain prose", "Some words.\n\n" + std::string(300, 'w') + " and more words",
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"one long word", "Intro.\n\n" + std::string(20'000, 'x'), QTextOption::WrapAnywhere},
        {"nested backticks", backticks, QTextOption::WrapAnywhere},
        {"code spans without spaces",
         [] {
             // 5,000 code spans, each followed by a plain letter: the word has to be measured
             // across changes of format, not within one run of a single font.
             std::string s;
             while (s.size() < 20'000) s += "`x`y";
             return s;
         }(),
         QTextOption::WrapAnywhere},
    };
    for (const auto& c : cases) {
        auto doc = render(c.markdown);
        // The mode belongs to the whole document, so one long word also changes how the short
        // "Intro." paragraph may break.
        EXPECT_EQ(doc->defaultTextOption().wrapMode(), c.wrap) << c.name;
        // Reading the height forces the full layout, the step that would stall on a word this
        // long.
        EXPECT_GT(doc->documentLayout()->documentSize().height(), 0) << c.name;
    }
}

TEST(ProseMarkdownStyler, HeadingsTakeTheirSizeAndWeight) {
    const struct {
        const char* markdown;
        // In points. The weight drops from bold to demi-bold at the third level.
        double size;
        QFont::Weight weight;
    } cases[] = {{"# A", 26, QFont::Bold},
                 {"## A", 22, QFont::Bold},
                 {"### A", 19, QFont::DemiBold},
                 {"##### A", 14, QFont::DemiBold}};
    for (const auto& c : cases) {
        // The rendered document lives only to the end of this statement; the font is a copy and
        // outlasts it.
        QFont f = formatOf(*render(c.markdown), "A").font();
        EXPECT_EQ(f.pointSizeF(), c.size) << c.markdown;
        EXPECT_EQ(f.weight(), c.weight) << c.markdown;
    }
}

TEST(ProseMarkdownStyler, ListsAreSpacedAndIndentedByLevel) {
    auto doc = render("- one\n- two\n\nAfter.\n");
    // The small gap stands between items; the last item takes the same gap as an ordinary
    // paragraph, which sets the list off from the text below.
    const double spacing[] = {4.9, 11.2, 11.2};
    int i = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
        // Stops before a fourth block would read past the end of spacing. Too few blocks would end
        // the loop quietly, and the text comparison below catches that.
        ASSERT_LT(i, 3);
        EXPECT_DOUBLE_EQ(b.blockFormat().bottomMargin(), spacing[i]) << i;
        EXPECT_DOUBLE_EQ(b.blockFormat().lineHeight(), 4.9) << i;
    }
    EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("\u2022   one\n\u2022   two\nAfter."));
    const struct {
        const char* name;
        const char* markdown;
        const char* word;
        // indent is where wrapped lines start and firstLine where the first one does. Each list or
        // quote level adds 22.
        double indent, firstLine;
    } cases[] = {{"top level", "- top\n", "top", 22, 4},
                 {"nested", "- top\n  - inner\n", "inner", 44, 26},
                 {"quoted paragraph", "> said\n", "said", 22, 22},
                 {"quote in a quote", "> a\n>\n> > deeper\n", "deeper", 44, 44},
                 {"an item's second paragraph under its text", "- top\n\n  more\n", "more", 22, 22}};
    for (const auto& c : cases) {
        QTextBlockFormat f = blockOf(*render(c.markdown), c.word);
        EXPECT_DOUBLE_EQ(f.leftMargin(), c.indent) << c.name;
        // textIndent counts from the left margin and is negative for a list item, so that its
        // bullet hangs: 22 - 18 = 4 at the top level, 44 - 18 = 26 when nested. Quotes have none,
        // so both values agree.
        EXPECT_DOUBLE_EQ(f.leftMargin() + f.textIndent(), c.firstLine) << c.name;
    }
}

TEST(ProseMarkdownStyler, AddedCharactersAreMarkedAndCarryTheirLine) {
    auto doc = render("1. a\n2. b\n- [X] done\n");
    // The positions used below count the added characters and line breaks: "a" is 3, "b" is 8, the
    // em space is 10.
    EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("1. a\n2. b\n\u2003   done"));
    auto at = [&](int pos) {
        QTextCursor c(doc.get());
        c.setPosition(pos + 1);
        return c.charFormat();
    };
    EXPECT_TRUE(at(0).boolProperty(prose_property::synthetic));
    EXPECT_FALSE(at(3).boolProperty(prose_property::synthetic)); // "a"
    // The point serves as a pair of line numbers, counted from 1; text from a single line has the
    // same number twice.
    EXPECT_EQ(at(3).property(prose_property::sourceSpan).toPoint(), QPoint(1, 1));
    EXPECT_EQ(at(8).property(prose_property::sourceSpan).toPoint(), QPoint(2, 2)); // "b"
    // The task item: a checked box on line 3 (the list is one block of the Markdown).
    QTextCharFormat box = at(10);
    EXPECT_EQ(box.property(prose_property::taskCheckbox).toPoint(), QPoint(3, 1));
    // The em space is fully transparent: it keeps the box's place in the text, while the property
    // carries the line and the state.
    EXPECT_EQ(box.foreground().color().alpha(), 0);
    // Left out, the text is the rendered projection's.
    EXPECT_EQ(ProseTextMap(*doc).kept().toStdString(),
              ProseRenderedProjection::render("1. a\n2. b\n- [X] done\n").text);
    QTextCharFormat single = formatOf(*render("- [X] a"), QString(QChar(0x2003)));
    EXPECT_EQ(single.property(prose_property::taskCheckbox).toPoint(), QPoint(1, 1));
}

TEST(ProseMarkdownStyler, CheckboxesToggleOnTheirLine) {
    const std::string two = "- [ ] ship\n- [x] test\n";
    const struct {
        const char* name;
        std::string markdown;
        // Counted from 1, so 0 and 3 both miss a text of two lines.
        int line;
        // The whole Markdown with only the mark between the brackets changed: line endings, quote
        // signs and list markers come back as they were. Empty when the line holds no task item.
        std::optional<std::string> result;
    } cases[] = {
        {"check the first", two, 1, "- [x] ship\n- [x] test\n"},
        {"uncheck the second", two, 2, "- [ ] ship\n- [ ] test\n"},
        {"no such line", two, 3, std::nullopt},
        {"line zero", two, 0, std::nullopt},
        {"inside a quote", "> - [ ] q\n", 1, "> - [x] q\n"},
        {"upper-case mark", "1) [X] n\n", 1, "1) [ ] n\n"},
        {"crlf", "- [ ] a\r\n- [ ] b\r\n", 2, "- [ ] a\r\n- [x] b\r\n"},
        {"paragraph brackets", "[ ] no\n", 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProseMarkdownStyler::toggleTaskCheckbox(c.markdown, c.line), c.result) << c.name;
}

// Deep nesting is flattened: the text stays on the card and styling stays fast.
TEST(ProseMarkdownStyler, DeepNestingIsFlattenedAndFast) {
    const struct {
        const char* name;
        std::string markdown;
    } cases[] = {
        {"20,000 quotes", std::string(20000, '>') + " deep text\n"},
        {"5,000 quotes", std::string(5000, '>') + " deep text\n"},
        {"nested lists",
         [] {
             std::string s;
             // Two more spaces per line put each item inside the one before, 200 levels deep.
             for (int i = 0; i < 200; ++i) s += std::string(size_t(i) * 2, ' ') + "- level\n";
             // The innermost item is indented 398 and its text starts at 400, so this line
             // continues that item.
             return s + std::string(400, ' ') + "deep text\n";
         }()},
    };
    for (const auto& c : cases) {
        // Processor time: other work on a busy machine does not count.
        double started = tarlo::testing::threadSeconds();
        auto doc = render(c.markdown, 660);
        // Read inside the timed stretch because it completes the layout; without it only part of
        // the work might be measured.
        double height = doc->documentLayout()->documentSize().height();
        EXPECT_LT(tarlo::testing::threadSeconds() - started, 2.0) << c.name;
        QTextCursor found = doc->find("deep text");
        // Must stop here: a null cursor's block has a margin of 0 and would pass the indent checks
        // below.
        ASSERT_FALSE(found.isNull()) << c.name;
        QTextBlockFormat f = found.block().blockFormat();
        // At 22 a level, 20,000 quotes would push the text 440,000 to the right on a card 660
        // wide.
        EXPECT_LE(f.leftMargin(), ProseMarkdownStyler::maxIndent) << c.name;
        EXPECT_LT(f.leftMargin() + f.textIndent(), 660) << c.name;
        EXPECT_GT(height, 0) << c.name;
    }
}

} // namespace
} // namespace tarlo
