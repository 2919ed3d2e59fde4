// Prose edited in place through a real document window: the bytes written, the undo step, the
// cancel, checkbox clicks, links, and an edit whose paragraph changed in the file meanwhile.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/RecoveryCopy.h"
#include "app/editors/ProseTextMap.h"
#include "app/editors/ProseTextView.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Links.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/SidePane.h"
#include "app/shell/WindowRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsView>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTextDocumentFragment>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarlo {
namespace {

// Drives real mouse and key events into an on-screen document window and then compares the file's
// bytes with what they should be. A test writes a file into the temporary folder, opens it through
// the shared window registry and polls until a card holding the wanted source text is visible;
// screen points then come from that card's rendered text. Layout and file writes finish later than
// the call that starts them, so their results are awaited rather than read at once. Alerts are
// gathered in a list on the fixture, which lets a test require one or require none. Windows go in
// TearDown, before the folder they read from is removed with the fixture.
class ProseEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        // Records each alert as "title: text", so a test can match on how the entry starts and no
        // dialog has to be answered.
        setAlertPrompt(
            [this](QWidget*, const QString& title, const QString& text) { alerts << title + ": " + text; });
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    static bool waitUntil(const std::function<bool()>& ready) { return ::tarlo::testing::waitUntil(ready); }
    // Reads in binary mode so that a byte order mark and "\r\n" reach the comparison unchanged. A
    // file that can't be opened reads as an empty string, which a polling caller simply sees as
    // not there yet.
    static std::string bytes(const QString& path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The canvas card whose prose holds text (a block runs to the next diagram or image).
    static ProseCard* cardShowing(DocWindow* w, const std::string& text) {
        DocumentCanvas* canvas = w->content()->documentView()->documentCanvas();
        if (!canvas) return nullptr;
        // Cards are numbered from 0 without gaps as far as this loop goes: the first null card
        // ends the search.
        for (int i = 0; canvas->card(i); ++i)
            if (auto* p = dynamic_cast<ProseCard*>(canvas->card(i));
                p && p->text().find(text) != std::string::npos && p->isVisible())
                return p;
        return nullptr;
    }
    // Where the word sits on screen, in the canvas's viewport.
    static QPoint pointOf(ProseCard* card, const QString& word, int offset = 0) {
        const QTextDocument* doc = card->document();
        int at = int(doc->toPlainText().indexOf(word)) + offset;
        QRectF r = proseRangeBounds(*doc, at, at + (offset ? 1 : int(word.size())));
        // Range bounds are in the text document's own coordinates, which start inside the card's
        // padding. Without adding the padding the point would land up and to the left of the word.
        QPointF scene = card->mapToScene(r.center() + QPointF(ProseCard::padding, ProseCard::padding));
        auto* view = qobject_cast<QGraphicsView*>(card->scene()->views().front());
        return view->mapFromScene(scene);
    }
    static QWidget* viewportOf(ProseCard* card) {
        return qobject_cast<QGraphicsView*>(card->scene()->views().front())->viewport();
    }
    // Showing the window and running the event loop once does not promise that the cards are laid
    // out, so callers still wait for cardShowing. The window stays alive until a test deletes it
    // or TearDown does.
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    QTemporaryDir dir;
    QStringList alerts;
};

TEST_F(ProseEditing, ADoubleClickedWordIsReplacedInTheFileAsOneUndoStep) {
    // The same edit runs over three byte layouts, because the editor works on text while the file
    // must keep its own mark and line endings.
    const struct {
        const char* name;
        std::string bom, ending;
    } cases[] = {{"lf", "", "\n"}, {"crlf", "", "\r\n"}, {"bom and crlf", "\xEF\xBB\xBF", "\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the text before and after the edit from one template, so the two differ in the
        // word alone. For "crlf" and "text" it gives "# T\r\n\r\nFirst text
        // here.\r\n\r\nTwo.\r\n"; one ending turned into "\n" anywhere would fail the comparison.
        auto lines = [&](const char* word) {
            return c.bom + "# T" + c.ending + c.ending + "First " + word + " here." + c.ending + c.ending +
                   "Two." + c.ending;
        };
        const std::string original = lines("paragraph");
        QString path = test::writeFile(dir, QString("%1/n.tarlo.md").arg(c.name), original);
        DocWindow* w = open(path);
        ProseCard* card = nullptr;
        // The result of the wait is dropped on purpose of the next check: after a timeout card is
        // still null and the assertion stops the test.
        waitUntil([&] { return (card = cardShowing(w, "First paragraph here.")) != nullptr; });
        ASSERT_TRUE(card);
        QTest::mouseDClick(viewportOf(card), Qt::LeftButton, {}, pointOf(card, "paragraph"));
        ASSERT_EQ(card->mode(), ProseCard::Mode::editing);
        ProseTextView* editor = card->editor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->textCursor().selectedText(), "paragraph");
        // The double click left "paragraph" selected, so the first key replaces it and the others
        // follow. Ctrl+Return then commits.
        QTest::keyClicks(editor, "text");
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(card->mode(), ProseCard::Mode::rendered);
        ASSERT_TRUE(waitUntil([&] { return bytes(path) == lines("text"); })) << bytes(path);
        QUndoStack* undo = w->content()->documentView()->undoStack();
        // Four typed characters and the commit must add up to one entry, so that a single undo
        // brings back the original bytes.
        ASSERT_EQ(undo->count(), 1);
        EXPECT_EQ(undo->text(0), "Edit Prose");
        undo->undo();
        ASSERT_TRUE(waitUntil([&] { return bytes(path) == original; })) << bytes(path);

        // Escape leaves the file as it is.
        ProseCard* again = nullptr;
        // The card is looked up again rather than reused, since the text has been changed and
        // changed back since the first lookup.
        ASSERT_TRUE(waitUntil([&] { return (again = cardShowing(w, "First paragraph here.")) != nullptr; }));
        QTest::mouseDClick(viewportOf(again), Qt::LeftButton, {}, pointOf(again, "paragraph"));
        ASSERT_TRUE(again->editor());
        QTest::keyClicks(again->editor(), "gone");
        QTest::keyClick(again->editor(), Qt::Key_Escape);
        EXPECT_EQ(again->mode(), ProseCard::Mode::rendered);
        // Nothing can be awaited when no write is expected, so this gives a mistaken write time to
        // land before the bytes are compared.
        QTest::qWait(100);
        EXPECT_EQ(bytes(path), original);
        // The index tells what the count can't. After the undo the stack holds one step at index
        // 0; a new step would replace the undone one, leaving the count at 1 but moving the index
        // to 1.
        EXPECT_EQ(undo->index(), 0);
        delete w;
    }
}

TEST_F(ProseEditing, ACheckboxClickWritesTheMark) {
    QString path = test::writeFile(dir, "t.tarlo.md", "- [ ] ship\n");
    DocWindow* w = open(path);
    ProseCard* card = nullptr;
    waitUntil([&] { return (card = cardShowing(w, "- [ ] ship")) != nullptr; });
    ASSERT_TRUE(card);
    // The box is found by the em space (U+2003) that stands in the rendered text at its place; "[
    // ]" exists only in the source.
    QTest::mouseClick(viewportOf(card), Qt::LeftButton, {}, pointOf(card, QString(QChar(0x2003)), 0));
    EXPECT_TRUE(waitUntil([&] { return bytes(path) == "- [x] ship\n"; })) << bytes(path);
}

TEST_F(ProseEditing, LinksOpenDocumentsAndRefusePrograms) {
    test::writeFile(dir, "b/s one.md", "# S\n");
    // The link starts from the document's own folder: from "a", "../b/s%20one.md#x" leads to "b/s
    // one.md", with %20 read as a space and "#x" left out of the file name.
    QString path = test::writeFile(dir, "a/d.tarlo.md", "[s](../b/s%20one.md#x)\n\n[x](file:///bin/sh)\n");
    DocWindow* w = open(path);
    ProseCard* first = nullptr;
    waitUntil([&] { return (first = cardShowing(w, "[s](../b/s%20one.md#x)")) != nullptr; });
    ASSERT_TRUE(first);
    QTest::mouseClick(viewportOf(first), Qt::LeftButton, {}, pointOf(first, "s"));
    QString target = QFileInfo(dir.filePath("b/s one.md")).absoluteFilePath();
    EXPECT_TRUE(waitUntil([&] {
        // The linked document is recognised by its window's file path, so target has to be
        // absolute like the path the window reports.
        for (QMainWindow* m : WindowRegistry::shared().windows())
            if (m->windowFilePath() == target) return true;
        return false;
    }));
    ProseCard* program = cardShowing(w, "[x](file:///bin/sh)");
    ASSERT_TRUE(program);
    QTest::mouseClick(viewportOf(program), Qt::LeftButton, {}, pointOf(program, "x"));
    // Checked without waiting: the refusal has to be reported by the time the click returns.
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(alerts.back().startsWith("Can't Open Link")) << alerts.back().toStdString();
}

// Files that Tarlo does not open itself go to the desktop's opener only when the user says so; web
// addresses go at once, programs never.
TEST_F(ProseEditing, LinkedFilesThatAreNotDocumentsOpenOnlyWhenTheUserAgrees) {
    test::writeFile(dir, "a/tools/build.py", "print('hi')\n");
    test::writeFile(dir, "a/lib/app.jar", "PK");
    test::writeFile(dir, "a/run.sh", "#!/bin/sh\necho hi\n"); // not executable
    // Each link's words are distinct and none contains another, because pointOf clicks the first
    // match in the rendered text.
    QString path = test::writeFile(dir, "a/d.tarlo.md",
                                   "[pyscript](tools/build.py) [jarfile](lib/app.jar) [shellscript](run.sh) "
                                   "[website](https://example.org/x)\n");
    std::vector<QUrl> opened;
    QStringList asked;
    bool answer = false;
    setDesktopOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    setConfirmPrompt([&](QWidget*, const QString& title, const QString&, const QString&) {
        asked << title;
        return answer;
    });
    // Both prompts hold references to this test's locals. The destructor unhooks them on every way
    // out, including an assertion that returns early, and as restore is declared after those
    // locals it runs before they are gone.
    struct Restore {
        ~Restore() {
            setDesktopOpener(nullptr);
            setConfirmPrompt(nullptr);
        }
    } restore;
    DocWindow* w = open(path);
    ProseCard* card = nullptr;
    waitUntil([&] { return (card = cardShowing(w, "pyscript")) != nullptr; });
    ASSERT_TRUE(card);
    struct Case {
        const char* word;
        const char* file; // nullptr: a web address
    } cases[] = {{"pyscript", "a/tools/build.py"}, {"jarfile", "a/lib/app.jar"}, {"shellscript", "a/run.sh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        QUrl file = QUrl::fromLocalFile(QFileInfo(dir.filePath(c.file)).absoluteFilePath());
        // Each link is clicked twice, first declined and then agreed to. The prompt reads answer
        // by reference, so setting it here changes what the next click gets.
        answer = false;
        asked.clear();
        QTest::mouseClick(viewportOf(card), Qt::LeftButton, {}, pointOf(card, c.word));
        EXPECT_EQ(asked.size(), 1) << "asked first";
        EXPECT_TRUE(opened.empty()) << "declined: nothing opens";
        answer = true;
        QTest::mouseClick(viewportOf(card), Qt::LeftButton, {}, pointOf(card, c.word));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), file);
        // Emptied for the next link, whose declined click expects nothing to have been opened.
        opened.clear();
    }
    // Still holds the titles from the last file link; the web address must add none.
    asked.clear();
    QTest::mouseClick(viewportOf(card), Qt::LeftButton, {}, pointOf(card, "website"));
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl("https://example.org/x"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

// The Edit menu's pasteboard items reach the prose editor inside the canvas.
TEST_F(ProseEditing, TheEditMenuActsOnTheProseEditorInTheCanvas) {
    QString path = test::writeFile(dir, "m/n.tarlo.md", "# T\n\nFirst paragraph here.\n\nTwo.\n");
    DocWindow* w = open(path);
    // Keyboard focus needs an active window, and the menu finds its target through the focused
    // text surface.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ProseCard* card = nullptr;
    waitUntil([&] { return (card = cardShowing(w, "First paragraph here.")) != nullptr; });
    ASSERT_TRUE(card);
    QTest::mouseDClick(viewportOf(card), Qt::LeftButton, {}, pointOf(card, "paragraph"));
    ProseTextView* editor = card->editor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return focusedTextSurface(w) == editor; }));
    auto* menus = w->findChild<MenuModel*>();
    // Brings the actions' enabled state up to date with the editor that has just taken focus,
    // before it is read.
    menus->refresh();
    ASSERT_TRUE(menus->action("Copy")->isEnabled());
    menus->action("Copy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "paragraph");
    menus->action("Select All")->trigger();
    // Both sides go through toPlainText because selectedText() would give paragraph breaks as
    // U+2029 instead of newlines. The next check rules out two empty texts comparing equal.
    EXPECT_EQ(editor->textCursor().selection().toPlainText(), editor->toPlainText());
    EXPECT_FALSE(editor->toPlainText().isEmpty());
}

// The paragraph changed in the file while it was edited: nothing is written over it, and the edit
// is held as pane typing is: visible and editable in the source pane, a notice strip (no modal)
// naming its copy with Keep Mine and Use File, and the copy stays when the window closes.
TEST_F(ProseEditing, AnEditOfAParagraphChangedMeanwhileIsHeldNotWrittenNorDropped) {
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "window closed while editing");
        QString path = test::writeFile(dir, commit ? "c.tarlo.md" : "d.tarlo.md", "Alpha beta.\n\nGamma.\n");
        DocWindow* w = open(path);
        DocumentView* view = w->content()->documentView();
        ProseCard* card = nullptr;
        waitUntil([&] { return (card = cardShowing(w, "Alpha beta.")) != nullptr; });
        ASSERT_TRUE(card);
        // Editing starts with "beta" selected, so typing "delta" makes the paragraph "Alpha
        // delta.", the text looked for in the copies below.
        card->beginEditing(1, "beta");
        ASSERT_TRUE(card->editor());
        QTest::keyClicks(card->editor(), "delta");
        const std::string changed = "Alpha changed elsewhere.\n\nGamma.\n";
        test::writeFile(dir, QFileInfo(path).fileName(), changed);
        // The buffer must have taken in the outside change before the edit ends; otherwise the
        // commit could meet the old paragraph and there would be no conflict to hold.
        ASSERT_TRUE(waitUntil([&] { return view->buffer()->diskText() == changed; }));
        if (!commit) {
            // Closing with the editor still open has no commit key, yet the typed text must reach
            // a recovery copy while the file keeps the outside change.
            delete w;
            std::vector<QString> copies = newerRecoveryCopies(path.toStdString());
            ASSERT_FALSE(copies.empty());
            EXPECT_NE(bytes(copies.front()).find("Alpha delta."), std::string::npos) << bytes(copies.front());
            EXPECT_EQ(bytes(path), changed);
            EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
            continue;
        }
        // The outside change may already have closed the editor, in which case there is no key to
        // send and the edit should be held all the same.
        if (card->editor()) QTest::keyClick(card->editor(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return view->buffer()->paneWritesHeld(); }));
        ASSERT_TRUE(waitUntil([&] { return view->noticeBar()->action("Keep Mine") != nullptr; }));
        EXPECT_NE(view->noticeBar()->text().indexOf(*view->buffer()->heldCopy()), -1);
        EXPECT_NE(bytes(*view->buffer()->heldCopy()).find("Alpha delta."), std::string::npos);
        ASSERT_TRUE(view->sidePane());
        EXPECT_NE(view->sidePane()->editor()->toPlainText().indexOf("Alpha delta."), -1);
        EXPECT_EQ(bytes(path), changed);
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
        // Taken by value before the window goes, because the buffer that names the copy is reached
        // through it.
        QString copy = *view->buffer()->heldCopy();
        delete w;
        EXPECT_EQ(bytes(path), changed);
        EXPECT_NE(bytes(copy).find("Alpha delta."), std::string::npos);
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
    }
}

} // namespace
} // namespace tarlo
