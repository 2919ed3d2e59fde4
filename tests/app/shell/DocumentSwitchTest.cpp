// A window switched to another document, by every path that switches (the switcher, the sidebar,
// goto, a path revealed once a scan lists it, the shown file renamed or trashed): the source pane
// shows the new file's exact bytes and only typing reaches it, an open prose edit or comment lands
// with the document it was typed in, and the new document is placed as opening it fresh places it.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DocSwitcher.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/document/DocumentBuffer.h"
#include "app/editors/ProseTextView.h"
#include "app/editors/TarloEditorPane.h"
#include "app/navigation/SidebarView.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Links.h"
#include "app/shell/Notices.h"
#include "app/shell/PendingReveal.h"
#include "app/shell/SidePane.h"
#include "app/shell/WindowAgent.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/RepoStore.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarlo {
namespace {

using test::readBytes;

// Plain line feeds throughout, while docB has carriage returns in its prose. The two also share no
// heading, paragraph or node name, so text carried over from the wrong document shows up in every
// comparison.
const std::string docA = "# A\n\nFirst prose of a.\n\n```mermaid\nflowchart LR\n  a1 --> a2\n```\n";
// Mixed on purpose: the heading and the paragraph end in CRLF, the fenced diagram in bare LF. Code
// that rewrote the file with one line ending would change bytes even though the text looks the
// same, and the byte comparisons below would fail.
const std::string docB = "# B\r\n\r\nProse of b.\r\n\r\n```mermaid\nflowchart TD\n  b1 --> b2\n```\n";

// Gives each test its own folder, settings and alert list. The tests drive a real window and then
// compare what is on disk, in the buffer and in the widgets. The waits are polls with a deadline
// because scans, loads and writes finish some time after the call that starts them.
class DocumentSwitch : public ::testing::Test {
  protected:
    // Settings are redirected before any window exists, so a window reads them from the test's
    // folder. The pane width lives in a shared object that outlives a single test, hence the reset
    // here, and alerts go to a list instead of a dialog that would block the run.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        EditorPaneLayout::shared().setWidth(std::nullopt);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
        qputenv("SHELL", "/bin/sh");
    }
    // Windows go first: closing one can still raise an alert, and the prompt installed in SetUp
    // writes to this fixture's list. Clearing it afterwards leaves no callback pointing at a
    // fixture that is about to be destroyed.
    void TearDown() override {
        test::deleteTopLevelWindows();
        setAlertPrompt(nullptr);
    }
    // Returns once the buffer holds a document, so a test may use the buffer straight away. The
    // wait is an EXPECT because gtest's ASSERT macros need a function returning void; on a timeout
    // the window is still returned and the test goes on with a recorded failure.
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        w->resize(1000, 720);
        w->show();
        EXPECT_TRUE(
            ::tarlo::testing::waitUntil([&] { return view(w) && view(w)->buffer()->document(); }, 5000));
        return w;
    }
    // Looked up again at each use instead of being kept across a switch. It can be null early on,
    // which is why open() tests it before asking for the buffer.
    static DocumentView* view(DocWindow* w) { return w->content()->documentView(); }
    // Switches the window to path the way the named path does.
    static void switchTo(DocWindow* w, const std::string& how, const QString& path) {
        // The window lists the folder's documents once its first scan is done.
        EXPECT_TRUE(::tarlo::testing::waitUntil(
            [&] { return w->content()->store().doc(path.toStdString()).has_value(); }, 5000));
        // Handles three of the paths; for another name it does nothing and the caller drives the
        // switch itself. It does not wait for the switch to finish either, so callers poll
        // view(w)->path() before they look at the new document.
        if (how == "switcher") {
            w->findChild<DocSwitcher*>()->select(path.toStdString());
        } else if (how == "sidebar") {
            // Emits the sidebar's own signal in place of a click, so the sidebar need not be
            // visible and no row has to be located first.
            emit w->content()->sidebar()->selectionChosen(path);
        } else if (how == "goto") {
            w->content()->agent().select(path.toStdString());
        }
    }
    // Must stay above dataHome, whose initialiser asks it for a path: members are built in the
    // order they are declared and destroyed in the reverse order.
    QTemporaryDir dir;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", dir.filePath("data")}; // the Trash a trashed document goes to
    // Holds the text of each alert without its title. The switch test expects it to stay empty
    // through all seven paths, and prints the texts if it does not.
    QStringList alerts;
};

TEST_F(DocumentSwitch, TheOpenSourcePaneShowsTheNewFilesBytesAndOnlyTypingReachesIt) {
    // Each path leaves the window on one document and its previous one either untouched or gone.
    for (const char* how : {"switcher", "sidebar", "goto", "reveal", "rename", "trash", "link"}) {
        SCOPED_TRACE(how);
        // Written again on each pass, because the pass before removed or renamed its files. Every
        // path therefore starts from the same bytes in both documents.
        QString a = test::writeFile(dir, "a.tarlo.md", docA);
        QString b = test::writeFile(dir, "b.tarlo.md", docB);
        // The file the window leaves and the file it must end on. The defaults describe a switch
        // from a to b; the rename, trash and link branches overwrite them, and the checks after
        // the branches are written in these terms alone.
        QString before = a, after = b;
        std::string afterBytes = docB;
        bool beforeGoes = false;
        // Removed before the window opens, so that the first scan cannot list b. It is written
        // again further down, once that scan is known to be over.
        if (std::string(how) == "reveal") QFile::remove(b);
        DocWindow* w = open(a);
        // Opened before the switch, since the test is about a pane that stays open while the
        // document beneath it changes.
        view(w)->toggleEditor();
        ASSERT_TRUE(view(w)->sidePane());
        if (std::string(how) == "rename") {
            after = dir.filePath("renamed.tarlo.md");
            afterBytes = docA;
            beforeGoes = true;
            if (!w->content()->isSidebarVisible()) w->content()->toggleSidebar();
            SidebarView* sidebar = w->content()->sidebar();
            // The row appears after a scan, later than the window itself. Its identifier is the
            // "main:" prefix followed by the path, and a negative index means it is not listed
            // yet.
            ASSERT_TRUE(::tarlo::testing::waitUntil(
                [&] { return sidebar->rowIndex("main:" + a.toStdString()) >= 0; }, 5000));
            sidebar->beginNameEdit(a.toStdString(), false);
            ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return sidebar->nameField()->isVisible(); }, 5000));
            // Just the bare name is typed, and the file is expected as renamed.tarlo.md: the
            // rename keeps the document suffix. The bytes stay those of docA, so here the path
            // changes and the content does not.
            sidebar->nameField()->setText("renamed");
            QTest::keyClick(sidebar->nameField(), Qt::Key_Return);
        } else if (std::string(how) == "trash") {
            // Trashing the shown document brings back the one the window was opened on.
            switchTo(w, "switcher", b);
            ASSERT_TRUE(
                ::tarlo::testing::waitUntil([&] { return view(w)->path() == b.toStdString(); }, 5000));
            before = b;
            after = a;
            afterBytes = docA;
            beforeGoes = true;
            // The sidebar takes the store's own record of the document, so b must be listed by
            // now; switchTo has already waited for that.
            std::optional<TarloDocRef> doc = w->content()->store().doc(b.toStdString());
            ASSERT_TRUE(doc);
            w->content()->sidebar()->moveToTrash(*doc);
        } else if (std::string(how) == "link") {
            // A document link (a hint window's, a linked document's) to the file the window was
            // opened on, while it shows another.
            switchTo(w, "switcher", b);
            ASSERT_TRUE(
                ::tarlo::testing::waitUntil([&] { return view(w)->path() == b.toStdString(); }, 5000));
            before = b;
            after = a;
            afterBytes = docA;
            openLinkedDocument(w, a);
        } else if (std::string(how) == "reveal") {
            // A path handed to the running app that the window does not list yet (the launcher,
            // goto of a new file): the window selects it once a scan lists it.
            RepoStore& store = w->content()->store();
            // Waiting for a shows that the first scan is over. If b were written earlier, that
            // scan could list it and the late reveal would go untested.
            ASSERT_TRUE(
                ::tarlo::testing::waitUntil([&] { return store.doc(a.toStdString()).has_value(); }, 5000));
            test::writeFile(dir, "b.tarlo.md", docB);
            // Registered before the rescan, so that the request is already waiting when the scan
            // lists b.
            PendingReveal::shared().add(workspaceKey(store), b.toStdString());
            store.rescan();
        } else {
            switchTo(w, how, b);
        }
        ASSERT_TRUE(
            ::tarlo::testing::waitUntil([&] { return view(w)->path() == after.toStdString(); }, 5000));
        ASSERT_TRUE(view(w)->sidePane()) << "the pane stays open";
        TarloEditorPane* pane = view(w)->sidePane()->editor();
        // At once, without waiting: never blank, never the old document.
        EXPECT_EQ(view(w)->buffer()->editorText(), afterBytes);
        // The text widget separates lines with a bare LF, while the buffer keeps the file's own
        // endings. For docB the buffer must hold "# B\r\n\r\nProse" and the pane "# B\n\nProse";
        // comparing the pane with the raw bytes would fail for the wrong reason.
        EXPECT_EQ(pane->toPlainText(), QString::fromStdString(afterBytes).replace("\r\n", "\n"));
        // Loading the new document must not count as an edit, and no step of the old one may
        // remain. Otherwise Ctrl+Z could put old text into the new file.
        EXPECT_EQ(view(w)->undoStack()->count(), 0);
        // After a rename or a trashing the old path must no longer exist. After the other switches
        // the file must still hold its first bytes, which are docA's or docB's depending on which
        // one was left.
        auto beforeKept = [&] {
            if (beforeGoes) return !QFile::exists(before);
            return readBytes(before) == (before == a ? docA : docB);
        };

        pane->setFocus();
        QTextCursor c = pane->textCursor();
        // With the cursor at the very start, the expected file is simply "x" followed by the old
        // bytes. That also proves that typing one character leaves the CRLF endings after it
        // alone.
        c.setPosition(0);
        pane->setTextCursor(c);
        QTest::keyClick(pane, Qt::Key_X);
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return readBytes(after) == "x" + afterBytes; }, 5000))
            << readBytes(after);
        EXPECT_TRUE(beforeKept());
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return readBytes(after) == afterBytes; }, 5000))
            << readBytes(after);
        // The first undo took the x away, so this one has nothing left to undo. As no change is
        // expected there is nothing to poll for: posted events are run and pending writes awaited
        // first, or a wrong write could land after the check.
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !view(w)->buffer()->writesPending(); }, 5000));
        EXPECT_EQ(readBytes(after), afterBytes) << "undo goes no further than the new document's text";
        EXPECT_TRUE(beforeKept());
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
        // The window goes before its files do, so it does not react to their removal, and the next
        // path starts with a new window.
        test::deleteTopLevelWindows();
        QFile::remove(after);
        QFile::remove(before);
    }
}

// While the shown document's file is gone (an agent moved it away), the switcher goes on naming
// it and ticks no other document; back in place, it is ticked again.
TEST_F(DocumentSwitch, TheSwitcherNamesTheShownDocumentWhileItsFileIsMissing) {
    QString a = test::writeFile(dir, "a.tarlo.md", docA);
    QString b = test::writeFile(dir, "b.tarlo.md", docB);
    DocWindow* w = open(a);
    // Moves away from the document the window was opened on. If the switcher fell back to that one
    // when b disappears, the tick would land on a and the test would notice.
    switchTo(w, "switcher", b);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view(w)->path() == b.toStdString(); }, 5000));
    auto* switcher = w->findChild<DocSwitcher*>();
    // A row counts as ticked when it has an icon. The list is built anew on each call, so polling
    // it follows changes to the menu, and comparing it with a single name also rules out a second
    // tick.
    auto ticked = [&] {
        QStringList rows;
        for (QAction* row : switcher->menu()->actions())
            if (!row->icon().isNull()) rows << row->text();
        return rows;
    };
    const QString name = QString::fromStdString(TarloDocRef::fromPath(b.toStdString()).name);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return ticked() == QStringList{name}; }, 5000));

    // A second temporary folder, outside the one the window lists, so the moved file does not turn
    // up again under another path.
    QTemporaryDir elsewhere;
    const QString away = elsewhere.filePath("b.tarlo.md");
    ASSERT_TRUE(QFile::rename(b, away));
    // The test does not ask for a rescan: the store has to notice the move by itself, hence the
    // longer deadline.
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return !w->content()->store().doc(b.toStdString()).has_value(); }, 10000));
    EXPECT_EQ(view(w)->path(), b.toStdString());
    EXPECT_EQ(switcher->text(), name);
    EXPECT_TRUE(ticked().isEmpty()) << ticked().join(", ").toStdString();

    ASSERT_TRUE(QFile::rename(away, b));
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return ticked() == QStringList{name}; }, 10000));
    EXPECT_EQ(switcher->text(), name);
}

TEST_F(DocumentSwitch, AnOpenProseEditLandsInTheFileItWasTypedIn) {
    QString a = test::writeFile(dir, "a.tarlo.md", docA);
    QString b = test::writeFile(dir, "b.tarlo.md", docB);
    DocWindow* w = open(a);
    ProseCard* card = nullptr;
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] {
            // The canvas or its cards may not be there on the first polls. The loop stops at the
            // first index without a card and the whole search runs again on the next poll.
            DocumentCanvas* canvas = view(w)->documentCanvas();
            for (int i = 0; canvas && canvas->card(i); ++i)
                if (auto* p = dynamic_cast<ProseCard*>(canvas->card(i));
                    p && p->text().find("First") != std::string::npos)
                    card = p;
            return card != nullptr;
        },
        5000));
    std::string_view text = card->text();
    // Editing starts from a line number that counts from 1, so it is one more than the newlines
    // before "First". With two newlines ahead of the word the line is 3; with none it is 1.
    card->beginEditing(1 + int(std::count(text.begin(), text.begin() + long(text.find("First")), '\n')),
                       "First");
    ASSERT_TRUE(card->editor());
    // The typed word takes the place of "First", giving "Edited prose of a." No key commits the
    // edit, so the switch that follows has to.
    QTest::keyClicks(card->editor(), "Edited");
    switchTo(w, "switcher", b);
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return readBytes(a).find("Edited prose of a.") != std::string::npos; }, 5000))
        << readBytes(a);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view(w)->path() == b.toStdString(); }, 5000));
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !view(w)->buffer()->writesPending(); }, 5000));
    // Checked after b's pending writes are done, so that an edit sent to the wrong file would
    // already be on disk.
    EXPECT_EQ(readBytes(b), docB);
}

TEST_F(DocumentSwitch, AnOpenCommentEditorLandsWithTheDocumentItWasTypedOn) {
    QString a = test::writeFile(dir, "a.tarlo.md", docA);
    QString b = test::writeFile(dir, "b.tarlo.md", docB);
    DocWindow* w = open(a);
    QApplication::setActiveWindow(w);
    // The click needs a card to aim at, and the frames stay empty until the cards are laid out.
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return view(w)->documentCanvas() && !view(w)->documentCanvas()->cardFrames().outer().empty(); },
        5000));
    view(w)->setCommentMode(true);
    InfiniteCanvas* canvas = view(w)->canvasView();
    // The frame is in the coordinates of the canvas content. It goes through the scene to the
    // viewport, which is where the mouse event is delivered; sending the raw point would miss the
    // card once the canvas is panned or zoomed.
    QPointF card = view(w)->documentCanvas()->cardFrames().outer().begin()->second.center();
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {},
                      canvas->mapFromScene(canvas->contentRoot()->mapToScene(card)));
    CommentEditor* editor = view(w)->canvasPins()->editor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->field(), "typed on a");
    switchTo(w, "switcher", b);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view(w)->path() == b.toStdString(); }, 5000));
    // Comments are saved separately from the document, so the sidecar is read only after
    // outstanding saves are done.
    CommentStore::waitForSaved();
    std::vector<Comment> onA = readCommentSidecar(CommentStore::sidecarPath(a.toStdString())).comments;
    ASSERT_EQ(onA.size(), 1u);
    EXPECT_EQ(onA[0].text, "typed on a");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(CommentStore::sidecarPath(b.toStdString()))));
    // After the switch the view's store must be that of b. An empty list here, with one comment in
    // a's sidecar, shows that the comment was stored once and in the right place.
    EXPECT_TRUE(view(w)->commentStore()->comments().empty());
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !view(w)->buffer()->writesPending(); }, 5000));
    EXPECT_EQ(readBytes(a), docA);
    EXPECT_EQ(readBytes(b), docB);
}

TEST_F(DocumentSwitch, TheNewDocumentIsPlacedAsOpeningItFreshPlacesIt) {
    std::string wide = "# Wide\n\n```mermaid\nflowchart LR\n";
    // Runs from a to y, which gives 25 edges and 26 nodes in one row: the first line is "na[Node
    // a] --> nb", the last "ny[Node y] --> nz". Such a long row needs a placement unlike that of
    // docA, so a camera left where it was would be noticed.
    for (char c = 'a'; c < 'z'; ++c)
        wide += std::string("  n") + c + "[Node " + c + "] --> n" + char(c + 1) + "\n";
    wide += "```\n";
    QString a = test::writeFile(dir, "a.tarlo.md", docA);
    QString b = test::writeFile(dir, "wide.tarlo.md", wide);
    // Reads the camera after it has fitted and the event queue has been run, and returns scale and
    // offset for comparison. It serves the fresh window and the switched one alike, so both are
    // measured at the same stage.
    auto placed = [](DocWindow* w) {
        CanvasController* camera = view(w)->camera();
        EXPECT_TRUE(
            ::tarlo::testing::waitUntil([&] { return camera->didFit() && view(w)->documentCanvas(); }, 5000));
        // Layout passes already posted must not move it either.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return std::pair(camera->scale(), camera->offset());
    };
    DocWindow* fresh = open(b);
    auto [freshScale, freshOffset] = placed(fresh);
    // Deleted so that the second half starts with a window of its own, opened on a.
    delete fresh;
    DocWindow* w = open(a);
    // Lets the fit for a finish first. The switch then has to place b over a camera that has
    // already settled, which is the case under test.
    placed(w);
    switchTo(w, "switcher", b);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view(w)->path() == b.toStdString(); }, 5000));
    auto [scale, offset] = placed(w);
    // Compared with a small tolerance because the placement is floating-point arithmetic: a
    // thousandth in scale and one unit in each direction of the offset.
    EXPECT_NEAR(scale, freshScale, 0.001);
    EXPECT_NEAR(offset.x(), freshOffset.x(), 1.0);
    EXPECT_NEAR(offset.y(), freshOffset.y(), 1.0);
}

} // namespace
} // namespace tarlo
