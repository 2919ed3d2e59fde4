// What a reader sees of prose Markdown: marks that the text layout must carry, and code lines
// that stay inside the card.
#include "app/canvas/ProseDocument.h"
#include "app/theme/Appearance.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace tarlo {
namespace {

// The format of the first character of the first occurrence of word.
std::optional<QTextCharFormat> formatOf(const QTextDocument& doc, const QString& word) {
    QTextCursor at = doc.find(word);
    if (at.isNull()) return std::nullopt;
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(at.selectionStart() + 1);
    return c.charFormat();
}

QTextBlockFormat::MarkerType markerOf(const QTextDocument& doc, const QString& word) {
    QTextCursor at = doc.find(word);
    return at.isNull() ? QTextBlockFormat::MarkerType::NoMarker : at.block().blockFormat().marker();
}

struct MarkCase {
    const char* name;
    const char* markdown;
    std::function<bool(const QTextDocument&)> shows;
};

TEST(ProseDocument, MarksAReaderExpectsAreDrawn) {
    const MarkCase cases[] = {
        {"strikethrough", "a ~~gone~~ b", [](const QTextDocument& d) { return formatOf(d, "gone")->fontStrikeOut(); }},
        {"checked task", "- [x] shipped\n- [ ] waiting\n",
         [](const QTextDocument& d) { return markerOf(d, "shipped") == QTextBlockFormat::MarkerType::Checked; }},
        {"open task", "- [x] shipped\n- [ ] waiting\n",
         [](const QTextDocument& d) { return markerOf(d, "waiting") == QTextBlockFormat::MarkerType::Unchecked; }},
        {"task in a loose list", "- [x] one\n\n- [ ] two\n",
         [](const QTextDocument& d) { return markerOf(d, "two") == QTextBlockFormat::MarkerType::Unchecked; }},
        {"no checkbox text left", "- [x] shipped\n",
         [](const QTextDocument& d) { return d.toPlainText().trimmed() == "shipped"; }},
        {"quote in the dimmer ink", "> said\n",
         [](const QTextDocument& d) { return formatOf(d, "said")->foreground().color() == Appearance::of(ColorScheme::light).secondary; }},
        {"code block on a plate", "```\nrun\n```\n",
         [](const QTextDocument& d) { return d.find("run").block().blockFormat().background().style() != Qt::NoBrush; }},
        {"no empty line after code", "```\nrun\n```\n",
         [](const QTextDocument& d) { return d.blockCount() == 1; }},
        {"raw html leaves its spaces", "A <b>bold</b> move",
         [](const QTextDocument& d) { return d.toPlainText().trimmed() == "A bold move"; }},
        {"code keeps its font", "`tick`",
         [](const QTextDocument& d) { return formatOf(d, "tick")->fontFamilies().toStringList().contains("DejaVu Sans Mono"); }},
    };
    for (const MarkCase& c : cases) {
        auto doc = makeProseDocument(c.markdown, ColorScheme::light, 400);
        EXPECT_TRUE(c.shows(*doc)) << c.name << ": " << doc->toHtml().toStdString();
    }
}

TEST(ProseDocument, PlainInlineTextIsWhatAReaderSees) {
    const struct {
        const char* name;
        const char* markdown;
        const char* shown;
    } cases[] = {
        {"code and emphasis", "Title with `code` and **bold**", "Title with code and bold"},
        {"link", "[Linked](x.md) heading", "Linked heading"},
        {"list-like start", "1. Intro", "1. Intro"},
        {"entity and escape", "Fish &amp; \\*chips\\*", "Fish & *chips*"},
        {"raw html left out", "A <b>bold</b> move", "A bold move"},
        {"unicode", "中文标题 🚀 — العنوان", "中文标题 🚀 — العنوان"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainInlineText(c.markdown), c.shown) << c.name;
}

// A long code line wraps inside the text width instead of running past the card's edge.
TEST(ProseDocument, LongCodeLinesStayInsideTheWidth) {
    std::string line(160, 'x');
    auto doc = makeProseDocument("```\n" + line + "\n```\n", ColorScheme::dark, 300);
    EXPECT_LE(doc->documentLayout()->documentSize().width(), 300.5);
    EXPECT_LE(doc->idealWidth(), 300.5);
}

} // namespace
} // namespace tarlo
