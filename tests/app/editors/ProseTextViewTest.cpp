// Editing raw prose: list continuation, wrapping keys, the keys that end an edit, restyling that
// records no undo step.
#include "app/editors/ProseTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// A view on text with the caret at the end of it.
std::unique_ptr<ProseTextView> viewAtEnd(const QString& text) {
    auto view = std::make_unique<ProseTextView>(text, ColorScheme::light, 400);
    view->moveCursor(QTextCursor::End);
    return view;
}

TEST(ProseTextView, ReturnContinuesAList) {
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"next number", "9. a", "9. a\n10. "},
        {"bullet with indent", "  - item", "  - item\n  - "},
        {"four digits are no marker", "1000. a", "1000. a\n"},
        {"empty item ends the list", "- a\n- ", "- a\n"},
        {"plain line", "text", "text\n"},
    };
    for (const auto& c : cases) {
        auto view = viewAtEnd(c.before);
        QTest::keyClick(view.get(), Qt::Key_Return);
        EXPECT_EQ(view->toPlainText(), c.after) << c.name;
    }
}

TEST(ProseTextView, UndoAfterTypingRemovesTheTyping) {
    auto view = viewAtEnd("# Head\n- a");
    QTest::keyClicks(view.get(), "x");
    EXPECT_EQ(view->toPlainText(), "# Head\n- ax");
    view->undo();
    EXPECT_EQ(view->toPlainText(), "# Head\n- a");
    EXPECT_FALSE(view->document()->isUndoAvailable()); // restyling left no step of its own
}

TEST(ProseTextView, CtrlBAndCtrlIWrapAndUnwrap) {
    auto view = std::make_unique<ProseTextView>("say word now", ColorScheme::light, 400);
    QTextCursor c(view->document());
    c.setPosition(4);
    c.setPosition(8, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    QTest::keyClick(view.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), "say **word** now");
    EXPECT_EQ(view->textCursor().selectedText(), "word");
    QTest::keyClick(view.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), "say word now");
    QTest::keyClick(view.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), "say *word* now");
    QTest::keyClick(view.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), "say word now");
    // Inside bold, the bold's asterisks are no italic marker: the word is wrapped again.
    QTest::keyClick(view.get(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), "say ***word*** now");
    // Ctrl+Shift+B is no wrap key.
    QTest::keyClick(view.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->toPlainText(), "say ***word*** now");
}

TEST(ProseTextView, KeysEndTheEditAndLinksAreFollowed) {
    auto view = viewAtEnd("See [doc](other.md) and https://example.org/x.");
    int commits = 0, cancels = 0;
    view->onCommitKey = [&] { ++commits; };
    view->onCancelKey = [&] { ++cancels; };
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(view->linkURL(6), QUrl("other.md"));
    EXPECT_EQ(view->linkURL(30), QUrl("https://example.org/x."));
    EXPECT_EQ(view->linkURL(1), std::nullopt);
}

TEST(ProseTextView, TheCaretGoesToTheWordOnItsLine) {
    const struct {
        const char* name;
        int line;
        const char* word;
        int anchor, position;
    } cases[] = {{"word on its line", 3, "word", 19, 23},
                 {"word missing: after the indent", 2, "absent", 11, 11},
                 {"no such line: start", 9, "word", 0, 0}};
    for (const auto& c : cases) {
        auto view = std::make_unique<ProseTextView>("- a word\n  - b\nthe word", ColorScheme::light, 400);
        view->placeCaret(c.line, c.word);
        EXPECT_EQ(view->textCursor().anchor(), c.anchor) << c.name;
        EXPECT_EQ(view->textCursor().position(), c.position) << c.name;
    }
}

// A long block is styled and laid out while it opens, in one pass, not once per line: nothing is
// left to lay out afterwards, and being shown at the width it was laid out at lays out nothing.
TEST(ProseTextView, ALongBlockIsStyledAndLaidOutOnceWhenItOpens) {
    constexpr int lines = 2000;
    QString text = QStringLiteral("## Top\n");
    for (int i = 0; i < lines; ++i) text += QStringLiteral("Line %1 with *some* words\n").arg(i);
    text += QStringLiteral("## Bottom");
    auto view = std::make_unique<ProseTextView>(text, ColorScheme::light, 400);
    int layouts = 0;
    QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::update,
                     [&] { ++layouts; });
    view->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(layouts, 0);
    // Styled from its first line to its last at once, and the text is as given, with nothing to undo.
    for (QTextBlock block : {view->document()->firstBlock(), view->document()->lastBlock()}) {
        ASSERT_FALSE(block.layout()->formats().isEmpty()) << block.text().toStdString();
        EXPECT_TRUE(block.layout()->formats().last().format.font().bold()) << block.text().toStdString();
    }
    EXPECT_EQ(view->markdown(), text);
    EXPECT_FALSE(view->document()->isUndoAvailable());
    QTest::keyClicks(view.get(), "x");
    view->undo();
    EXPECT_EQ(view->markdown(), text);
}

} // namespace
} // namespace tarlo
