// The source pane on a document with a very long line: the line shows in pieces, yet typing,
// deleting, copying, undoing, colours, findings and handed-in positions treat it as one line and
// the file gets exactly the bytes typed.
#include "../../support/Waiting.h"
#include "app/document/DocumentBuffer.h"
#include "app/editors/DiagramHighlighter.h"
#include "app/editors/SourceDisplayMap.h"
#include "app/editors/TarloEditorPane.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace tarlo {
namespace {

// A pane over a file holding text, with the window's undo stack.
struct LongLinePane {
    explicit LongLinePane(const QString& text) {
        DocumentBuffer::setAutosaveDelay(20);
        path = dir.filePath("long.md").toStdString();
        std::ofstream(path, std::ios::binary) << text.toStdString();
        buffer = std::make_unique<DocumentBuffer>(path);
        buffer->load();
        buffer->seedEditorFromDisk();
        buffer->setUndoStack(&undo);
        buffer->setPaneOpenQuery([] { return true; });
        pane = std::make_unique<TarloEditorPane>(buffer.get(), &position, ColorScheme::light);
        pane->resize(500, 400);
    }
    ~LongLinePane() {
        pane.reset();
        buffer->stop();
        DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
    }
    std::string file() const {
        std::stringstream s;
        s << std::ifstream(path, std::ios::binary).rdbuf();
        return s.str();
    }
    QString source() const { return QString::fromStdString(buffer->editorText()); }
    // Puts the caret at a document position.
    void caretAt(int shown) {
        QTextCursor c = pane->textCursor();
        c.setPosition(shown);
        pane->setTextCursor(c);
    }
    // The token kind the highlighter gave the source unit at offset (-1: none).
    int kindAt(int offset) const {
        int shown = pane->map().shownAt(offset);
        QTextBlock block = pane->document()->findBlock(shown);
        int at = shown - block.position();
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (r.start <= at && at < r.start + r.length)
                return r.format.intProperty(DiagramHighlighter::tokenProperty);
        return -1;
    }

    QTemporaryDir dir;
    std::string path;
    QUndoStack undo;
    EditorPositionBox position;
    std::unique_ptr<DocumentBuffer> buffer;
    std::unique_ptr<TarloEditorPane> pane;
};

// A line of 9,900 units with multibyte characters and surrogate pairs throughout.
QString longLine() {
    return QString::fromUtf8("ab\xF0\x9F\x98\x80"
                             "c\xC3\xA9-->x ")
        .repeated(900);
}

TEST(SourcePaneLongLine, TypingCopyingAndUndoKeepTheFilesBytesExact) {
    const QString original = "# Long\n\n" + longLine() + "\n\nend\n";
    LongLinePane f(original);
    QTextDocument* doc = f.pane->document();
    ASSERT_GE(doc->blockCount(), 6 + 3) << "the long line shows in pieces";
    const int lineStart = 8; // source offset of the long line
    QTextBlock first = doc->findBlockByNumber(2), second = first.next(), third = second.next();
    ASSERT_EQ(first.position(), lineStart);

    QString expected = original;
    // Each step: a caret place, a key, and the same change on the source.
    const struct {
        const char* name;
        std::function<int()> caret; // document position
        Qt::Key key;
        QString typed;
        std::function<int()> sourceAt; // where the change lands in the source
        int removed;
    } steps[] = {
        {"typed at the line's start", [&] { return first.position(); }, Qt::Key_S, "s",
         [&] { return lineStart; }, 0},
        {"typed at a piece's end", [&] { return first.position() + first.length() - 1; }, Qt::Key_E, "e",
         [&] { return lineStart + int(first.text().size()); }, 0},
        {"Backspace after a join deletes the character before it", [&] { return second.position(); },
         Qt::Key_Backspace, "", [&] { return lineStart + int(first.text().size()) - 1; }, 1},
        {"typed after a join", [&] { return second.position(); }, Qt::Key_M, "m",
         [&] { return lineStart + int(first.text().size()); }, 0},
        {"Delete before a join deletes the character after it",
         [&] { return second.position() + second.length() - 1; }, Qt::Key_Delete, "",
         [&] { return lineStart + int(first.text().size() + second.text().size()); }, 1},
        {"typed at the line's end", [&] { return f.pane->map().shownAt(int(expected.indexOf("\n\nend"))); },
         Qt::Key_Z, "z", [&] { return int(expected.indexOf("\n\nend")); }, 0},
    };
    for (const auto& s : steps) {
        f.caretAt(s.caret());
        int at = s.sourceAt();
        QTest::keyClick(f.pane.get(), s.key);
        expected.replace(at, s.removed, s.typed);
        EXPECT_TRUE(f.source() == expected) << s.name;
        first = doc->findBlockByNumber(2), second = first.next(), third = second.next();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return f.file() == expected.toStdString(); }))
        << "typing reaches the file";

    // Arrows step over a join as over nothing.
    f.caretAt(first.position() + first.length() - 1);
    QTest::keyClick(f.pane.get(), Qt::Key_Right);
    EXPECT_EQ(f.pane->textCursor().position(), second.position() + 1);
    QTest::keyClick(f.pane.get(), Qt::Key_Left);
    QTest::keyClick(f.pane.get(), Qt::Key_Left);
    EXPECT_EQ(f.pane->textCursor().position(), first.position() + first.length() - 2);

    // A selection across a join copies the line's own characters, no break added.
    QTextCursor c = f.pane->textCursor();
    c.setPosition(first.position() + 10);
    c.setPosition(second.position() + 10, QTextCursor::KeepAnchor);
    f.pane->setTextCursor(c);
    f.pane->copy();
    const int from = lineStart + 10, to = lineStart + int(first.text().size()) + 10;
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == expected.mid(from, to - from));

    while (f.undo.canUndo()) f.undo.undo();
    EXPECT_TRUE(f.source() == original)
        << f.source().size() << " " << original.size() << " " << f.undo.count() << " " << f.undo.index();
    EXPECT_TRUE(testing::waitUntil([&] { return f.file() == original.toStdString(); }))
        << "undo reaches the file";
    QString shown = doc->toRawText();
    shown.remove(QChar::ParagraphSeparator);
    EXPECT_TRUE(shown == QString(original).remove('\n')) << "the pane shows the text undone";
}

// The long lines of the colouring tests stand in a diagram fence, where the language is coloured.
const QString kFence = "```mermaid\n";
const int kLine = int(kFence.size()); // source offset of the long line

TEST(SourcePaneLongLine, TokensRunOnAcrossJoins) {
    using T = SourceToken;
    const struct {
        const char* name;
        std::vector<std::pair<int, QString>> put; // offsets in a line of spaces, cut at 2000 and 4000
        std::vector<std::pair<int, SourceToken>> kinds;
    } cases[] = {
        {"a keyword cut by a join",
         {{1996, "flowchart"}},
         {{1996, T::keyword}, {2004, T::keyword}, {2005, T::text}}},
        {"an arrow cut by a join", {{1999, "-->"}}, {{1999, T::operatorToken}, {2001, T::operatorToken}}},
        {"a comment runs through every later piece",
         {{1000, "%% note"}},
         {{1000, T::comment}, {5999, T::comment}}},
        {"a string closes two pieces on",
         {{1500, "\""}, {4500, "\""}},
         {{1500, T::string}, {3000, T::string}, {4500, T::string}, {4501, T::text}}},
        {"a quote closed on no piece is no string", {{1500, "\""}}, {{1500, T::text}, {3000, T::text}}},
    };
    for (const auto& c : cases) {
        QString line(6000, ' ');
        for (const auto& [at, text] : c.put) line.replace(at, text.size(), text);
        LongLinePane f(kFence + line + "\n```\n");
        ASSERT_EQ(f.pane->map().joins(), (std::vector<int>{kLine + 2000, kLine + 4000})) << c.name;
        for (const auto& [at, kind] : c.kinds)
            EXPECT_TRUE(testing::waitUntil([&] { return f.kindAt(kLine + at) == int(kind); }))
                << c.name << " at " << at << ": " << f.kindAt(kLine + at);
    }
}

TEST(SourcePaneLongLine, AnEditRecoloursTokensRunningIntoItFromPiecesBefore) {
    using T = SourceToken;
    const struct {
        const char* name;
        std::vector<std::pair<int, QString>> put; // offsets in a line of spaces, cut at 2000 and 4000
        int caret;
        Qt::Key key;
        std::vector<std::pair<int, SourceToken>> kinds;
    } cases[] = {
        {"a space typed after a join splits the keyword before it",
         {{1996, "flowchart"}},
         2002,
         Qt::Key_Space,
         {{1996, T::identifier}, {2003, T::identifier}}},
        {"a closing quote typed two pieces on makes a string",
         {{1500, "\""}},
         4500,
         Qt::Key_QuoteDbl,
         {{1500, T::string}, {3000, T::string}, {4500, T::string}}},
        {"a closing quote deleted two pieces on ends the string",
         {{1500, "\""}, {4500, "\""}},
         4501,
         Qt::Key_Backspace,
         {{1500, T::text}, {3000, T::text}}},
    };
    for (const auto& c : cases) {
        QString line(6000, ' ');
        for (const auto& [at, text] : c.put) line.replace(at, text.size(), text);
        LongLinePane f(kFence + line + "\n```\n");
        QCoreApplication::processEvents(); // the first colouring
        f.caretAt(f.pane->map().shownAt(kLine + c.caret));
        QTest::keyClick(f.pane.get(), c.key);
        for (const auto& [at, kind] : c.kinds)
            EXPECT_TRUE(testing::waitUntil([&] { return f.kindAt(kLine + at) == int(kind); }))
                << c.name << " at " << at << ": " << f.kindAt(kLine + at);
    }
}

TEST(SourcePaneLongLine, FindingsAndHandedInPositionsCountDocumentLines) {
    // An unclosed fence after the long line gives findings on the lines below it.
    const QString text = longLine() + "\n```mermaid\nflowchart TD\n  A -->\n";
    LongLinePane f(text);
    ASSERT_TRUE(testing::waitUntil([&] { return f.pane->messageCount() > 0; }));
    const QStringList lines = text.split('\n');
    for (size_t k = 0; k < f.buffer->editorMessages().size(); ++k) {
        const EditorMessage& m = f.buffer->editorMessages()[k];
        int lineStart = 0;
        for (int64_t l = 0; l < m.line; ++l) lineStart += int(lines[l].size()) + 1;
        QTextCursor mark = f.pane->extraSelections()[qsizetype(k)].cursor;
        EXPECT_EQ(f.pane->map().plainAt(mark.selectionStart()), lineStart + m.column)
            << m.summary.toStdString();
    }

    // The caret and a reveal come in counted without joins, and go out likewise.
    const int end = int(text.indexOf("flowchart TD"));
    f.pane->reveal(end, end + 9);
    EXPECT_EQ(f.pane->textCursor().selectedText(), "flowchart");
    EXPECT_EQ(f.position.selections.front(), std::pair(end, end + 9));
    TarloEditorPane reopened(f.buffer.get(), &f.position, ColorScheme::light);
    EXPECT_EQ(reopened.textCursor().selectedText(), "flowchart");
}

} // namespace
} // namespace tarlo
