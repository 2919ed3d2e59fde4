// The diagram language's tokens in the source pane, and a pane over a file that could not be read.
#include "app/editors/DiagramHighlighter.h"
#include "../../support/Waiting.h"
#include "app/document/DocumentBuffer.h"
#include "app/editors/TarloEditorPane.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarlo {
namespace {

using T = SourceToken;

// The tokens the highlighter set on a line of a document, as (text, kind), spaces left out.
std::vector<std::pair<QString, SourceToken>> tokensOn(const QString& text, int lineNumber) {
    QTextDocument doc;
    doc.setPlainText(text);
    DiagramHighlighter highlighter(&doc, ColorScheme::light);
    // Colours the document at once. A new highlighter otherwise waits for the event loop, which
    // does not run here.
    highlighter.rehighlight();
    const QTextBlock block = doc.findBlockByNumber(lineNumber);
    const QString line = block.text();
    std::vector<std::pair<QString, SourceToken>> out;
    // The highlighter's formats are kept in each block's layout and not in the document's text, so
    // they are read from there. The kind comes from a property on the format, which keeps the
    // check independent of the colours of a scheme.
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        QString text = line.mid(r.start, r.length).trimmed();
        // A range that holds only spaces has nothing to compare once it is trimmed.
        if (text.trimmed().isEmpty()) continue;
        out.emplace_back(text, SourceToken(r.format.intProperty(DiagramHighlighter::tokenProperty)));
    }
    return out;
}

// The tokens of a line inside a diagram fence.
std::vector<std::pair<QString, SourceToken>> tokensOf(const QString& line) {
    // The opening fence is block 0, so the line under test is block 1.
    return tokensOn("```mermaid\n" + line + "\n```", 1);
}

TEST(DiagramHighlighter, TokensAtEachPlace) {
    const struct {
        const char* name;
        QString line;
        // The ranges in order, so a case also fixes where each token ends: in the first one the
        // minus belongs to the number, and the final full stop does not.
        std::vector<std::pair<QString, SourceToken>> tokens;
    } cases[] = {
        {"number after an operator",
         "x = -1.5.",
         {{"x", T::identifier}, {"=", T::operatorToken}, {"-1.5", T::number}, {".", T::text}}},
        {"one arrow", "A-.->B", {{"A", T::identifier}, {"-.->", T::operatorToken}, {"B", T::identifier}}},
        {"longest arrow first",
         "a-->>b",
         {{"a", T::identifier}, {"-->>", T::operatorToken}, {"b", T::identifier}}},
        {"a word that starts with a keyword", "endpoint", {{"endpoint", T::identifier}}},
        {"keywords in any case", "sequenceDiagram LR", {{"sequenceDiagram", T::keyword}, {"LR", T::keyword}}},
        {"unlisted kinds stay identifiers", "gitGraph", {{"gitGraph", T::identifier}}},
        {"unclosed quote is no string",
         "say \"oops",
         {{"say", T::identifier}, {"\"", T::text}, {"oops", T::identifier}}},
        {"string with spaces", "\"a b\"", {{"\"a b\"", T::string}}},
        {"comment to the end", "a %% b --> c", {{"a", T::identifier}, {"%% b --> c", T::comment}}},
        {"class separator", "a:::b", {{"a", T::identifier}, {":::", T::operatorToken}, {"b", T::identifier}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokensOf(c.line), c.tokens) << c.name;
}

// Only the diagram fences speak the diagram language: prose and other code are plain text.
TEST(DiagramHighlighter, ColoursOnlyInsideDiagramFences) {
    const QString doc = "# Flow of data\n"        // 0
                        "The graph of a state.\n" // 1
                        "```mermaid\n"            // 2
                        "graph LR\n"              // 3
                        "```\n"                   // 4
                        "left of\n"               // 5
                        "~~~\n"                   // 6
                        "````js\n"                // 7
                        "note over\n"             // 8
                        "```\n"                   // 9: too short to close
                        "end\n"                   // 10
                        "````tarlo\n"             // 11: closes and opens
                        "note A\n"                // 12
                        "````\n"                  // 13
                        "  ```Mermaid title\n"    // 14
                        "state X\n"               // 15
                        "```\n"                   // 16
                        "as\n";                   // 17
    const struct {
        const char* name;
        int line;
        std::vector<std::pair<QString, SourceToken>> tokens;
    } cases[] = {
        {"a heading", 0, {{"# Flow of data", T::text}}},
        {"prose", 1, {{"The graph of a state.", T::text}}},
        {"the opening fence line", 2, {{"```mermaid", T::text}}},
        {"the body", 3, {{"graph", T::keyword}, {"LR", T::keyword}}},
        {"after the fence", 5, {{"left of", T::text}}},
        {"other code", 8, {{"note over", T::text}}},
        {"a shorter fence line does not close", 10, {{"end", T::text}}},
        {"a closing line with an info string opens the next",
         12,
         {{"note", T::keyword}, {"A", T::identifier}}},
        {"indented, any case, words after the language", 15, {{"state", T::keyword}, {"X", T::identifier}}},
        {"after the last fence", 17, {{"as", T::text}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokensOn(doc, c.line), c.tokens) << c.name;
}

// Typing a fence line colours the lines below it; deleting it makes them prose again.
TEST(DiagramHighlighter, AFenceTypedOrRemovedRecoloursWhatFollows) {
    QPlainTextEdit editor; // laid out, as the pane's document is
    editor.setPlainText("intro\nflowchart TD\n");
    QTextDocument& doc = *editor.document();
    DiagramHighlighter highlighter(&doc, ColorScheme::light);
    QCoreApplication::processEvents(); // the first colouring, after which edits colour at once
    // Gives the kind at the start of the second line, or -1 if no format begins there, which
    // matches neither kind expected below.
    auto kindOfSecondLine = [&] {
        for (const QTextLayout::FormatRange& r : doc.findBlockByNumber(1).layout()->formats())
            if (r.start == 0) return r.format.intProperty(DiagramHighlighter::tokenProperty);
        return -1;
    };
    EXPECT_EQ(kindOfSecondLine(), int(T::text));
    QTextCursor c(doc.firstBlock());
    // The selection covers the text of the first line without its line break, so the insert
    // replaces that line and flowchart stays in block 1.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText("```mermaid");
    // No events are processed in between. Only the first line was edited, so the second is
    // coloured again because the state the first line passes on has changed.
    EXPECT_EQ(kindOfSecondLine(), int(T::keyword));
    // After the insert the cursor is at the end of the fence line; selecting back to its start
    // lets the next insert replace it.
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    c.insertText("intro");
    EXPECT_EQ(kindOfSecondLine(), int(T::text));
}

TEST(TarloEditorPane, ALatin1FileCannotBeTypedOver) {
    QTemporaryDir dir;
    std::string path = dir.filePath("l.md").toStdString();
    // In Latin-1 the byte E9 is an accented e, but followed by a line break it is not valid UTF-8,
    // so the file cannot be read as text.
    const std::string latin1 = "caf\xE9\n";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // buffer loads them.
    std::ofstream(path, std::ios::binary) << latin1;
    DocumentBuffer buffer(path);
    buffer.load();
    ASSERT_TRUE(buffer.loadError());
    EditorPositionBox position;
    TarloEditorPane pane(&buffer, &position, ColorScheme::light);
    EXPECT_TRUE(pane.isReadOnly());
    QTest::keyClicks(&pane, "typed");
    // Goes around the read-only pane and hands the text straight to the buffer, which has to
    // refuse it by itself.
    buffer.editorTextDidChange("typed");
    // Nothing waits for the autosave and nothing was queued: no write can follow.
    EXPECT_FALSE(buffer.pendingAutosaveText());
    EXPECT_EQ(buffer.diskWriteGeneration(), 0);
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    // Read back in binary, so the comparison covers the exact bytes, including the one that could
    // not be decoded.
    EXPECT_EQ(s.str(), latin1);
}

// Each line with a finding is marked in the gutter with its message, until it is fixed.
TEST(TarloEditorPane, TheGutterMarksUnreadLinesUntilTheyAreFixed) {
    // The delay is shared by all buffers, so it is put back at the end. The checks in between are
    // EXPECT and not ASSERT, because an early return would leave the short delay to later tests.
    DocumentBuffer::setAutosaveDelay(20);
    QTemporaryDir dir;
    std::string path = dir.filePath("plan.tarlo.md").toStdString();
    std::ofstream(path, std::ios::binary)
        << "# Plan\n\n```mermaid\nflowchart TD\n  A[Start] --> B{Check\n  B --> C[Done]\n  C -->\n```\n";
    DocumentBuffer buffer(path);
    buffer.load();
    // The editor text has to be filled from the loaded file before the pane opens on it.
    buffer.seedEditorFromDisk();
    EditorPositionBox position;
    TarloEditorPane pane(&buffer, &position, ColorScheme::light);
    auto unread = [&] {
        std::vector<int> lines;
        for (const auto& [block, text] : pane.gutterMarks())
            if (text.contains("can't read this line")) lines.push_back(block);
        return lines;
    };
    EXPECT_TRUE(testing::waitUntil([&] {
        // Blocks count from 0. Block 4 lacks the closing brace of B, and block 6 has an arrow that
        // leads nowhere.
        return unread() == std::vector<int>{4, 6};
    })) << unread().size()
        << " marked";
    QTextCursor c(pane.document()->findBlockByNumber(4));
    c.movePosition(QTextCursor::EndOfBlock);
    pane.setTextCursor(c);
    // The brace completes block 4, so only its mark may go; block 6 is still broken and keeps its
    // own.
    QTest::keyClicks(&pane, "}");
    EXPECT_TRUE(testing::waitUntil([&] { return unread() == std::vector<int>{6}; }))
        << unread().size() << " marked";
    // The buffer is stopped before the usual delay comes back.
    buffer.stop();
    DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
}

// A line read and not drawn has its own, quieter mark, with the reader's message over it; an
// unread line keeps the warning's.
TEST(TarloEditorPane, TheGutterMarksLinesNotDrawnQuietly) {
    DocumentBuffer::setAutosaveDelay(20);
    QTemporaryDir dir;
    std::string path = dir.filePath("map.tarlo.md").toStdString();
    std::ofstream(path, std::ios::binary)
        << "# Map\n\n```mermaid\narchitecture-beta\n  service db(aws:rds)[Database]\n  web api\n```\n";
    DocumentBuffer buffer(path);
    buffer.load();
    buffer.seedEditorFromDisk();
    EditorPositionBox position;
    TarloEditorPane pane(&buffer, &position, ColorScheme::light);
    using Category = EditorMessage::Category;
    // Block 4 is understood except for its icon and gets a note, while block 5 is no valid line
    // and gets a warning. Comparing the whole map also shows that no other line is marked.
    EXPECT_TRUE(testing::waitUntil([&] {
        return pane.gutterCategories() ==
               std::map<int, Category>{{4, Category::note}, {5, Category::warning}};
    })) << pane.gutterCategories().size()
        << " marked";
    EXPECT_EQ(pane.gutterMarks()[4],
              "the icon `aws:rds` is read and not drawn; the service is drawn as a plain box");
    EXPECT_TRUE(pane.gutterMarks()[5].contains("can't read this line"));
    buffer.stop();
    DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
}

TEST(TarloEditorPane, TypingReachesTheBufferAndTheCaretIsKept) {
    QTemporaryDir dir;
    std::string path = dir.filePath("d.md").toStdString();
    std::ofstream(path, std::ios::binary) << "# A\n";
    DocumentBuffer buffer(path);
    buffer.load();
    buffer.seedEditorFromDisk();
    // Declared outside the inner block so that it outlives the first pane and can hand the caret
    // to the second.
    EditorPositionBox position;
    {
        TarloEditorPane pane(&buffer, &position, ColorScheme::dark);
        EXPECT_EQ(pane.toPlainText(), "# A\n");
        pane.moveCursor(QTextCursor::End);
        QTest::keyClicks(&pane, "b");
        // The buffer has the new text as soon as the key is handled, and the same text waits for
        // the autosave.
        EXPECT_EQ(buffer.editorText(), "# A\nb");
        EXPECT_EQ(buffer.pendingAutosaveText(), std::optional<std::string>("# A\nb"));
    }
    TarloEditorPane reopened(&buffer, &position, ColorScheme::dark);
    // Four characters for the first line with its break, and one for the typed b.
    EXPECT_EQ(reopened.textCursor().position(), 5);
}

// Typing in a file whose lines end in CR LF changes only what was typed.
TEST(TarloEditorPane, TypingKeepsTheFilesLineBreaks) {
    const struct {
        const char* name;
        std::string file, typed;
    } cases[] = {{"CR LF", "# A\r\nb\r\n", "# A\r\nb\r\nc"},
                 {"LF", "# A\nb\n", "# A\nb\nc"},
                 {"mixed keeps each line's own break", "# A\r\nb\n", "# A\r\nb\nc"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        std::string path = dir.filePath("d.md").toStdString();
        std::ofstream(path, std::ios::binary) << c.file;
        DocumentBuffer buffer(path);
        buffer.load();
        buffer.seedEditorFromDisk();
        EditorPositionBox position;
        TarloEditorPane pane(&buffer, &position, ColorScheme::light);
        // Two line breaks make three blocks, the last one empty. A CR LF pair must count as one
        // break, or there would be more.
        EXPECT_EQ(pane.blockCount(), 3) << c.name;
        pane.moveCursor(QTextCursor::End);
        QTest::keyClicks(&pane, "c");
        // The pane's document does not tell CR LF from LF, so the buffer has to put each line's
        // own break back when it takes the typed text.
        EXPECT_EQ(buffer.editorText(), c.typed) << c.name;
    }
}

TEST(EditorPaneLayout, TheWidthRule) {
    const struct {
        const char* name;
        std::optional<double> stored;
        double documentWidth, shown;
    } cases[] = {{"none stored", std::nullopt, 1000, 400},
                 {"wide stored", 900, 1000, 640},
                 {"narrow window", 500, 600, 280},
                 {"tiny stored", 100, 1000, 280}};
    // With nothing stored, 400 is shown. A stored 900 is cut to 640 in a document 1000 wide. A
    // stored 100 is raised to 280, and 500 comes down to the same 280 when the document is only
    // 600 wide.
    for (const auto& c : cases) {
        EditorPaneLayout::shared().setWidth(c.stored);
        EXPECT_EQ(EditorPaneLayout::shared().shownWidth(c.documentWidth), c.shown) << c.name;
    }
    // Clears the 100 left by the last case, so that the drag starts from the 400 shown by default.
    EditorPaneLayout::shared().setWidth(std::nullopt);
    EditorPaneLayout::shared().beginDrag(1000);
    // Moving left widens the pane: 400 and 50 make 450.
    EditorPaneLayout::shared().dragTo(-50, 1000);
    EXPECT_EQ(EditorPaneLayout::shared().width(), 450);
    EditorPaneLayout::shared().dragTo(50, 1000);
    // Offsets count from where the drag began and not from the last move: 50 to the right gives
    // 400 - 50 = 350, while counting from 450 would give 400.
    EXPECT_EQ(EditorPaneLayout::shared().width(), 350);
    EditorPaneLayout::shared().endDrag();
    // The layout object is shared by the whole process, so the stored width is cleared for the
    // tests that follow.
    EditorPaneLayout::shared().setWidth(std::nullopt);
}

} // namespace
} // namespace tarlo
