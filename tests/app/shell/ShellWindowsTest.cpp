// Windows and menus in process: the "doc" window, its drawn diagrams, menu states, the
// hand-off of a second start to this instance.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocSwitcher.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/cli/AppFlags.h"
#include "app/cli/ControlChannel.h"
#include "app/cli/InstanceHandOff.h"
#include "app/document/CanvasEdit.h"
#include "app/document/DocumentBuffer.h"
#include "app/editors/TarloEditorPane.h"
#include "app/navigation/LauncherAccount.h"
#include "app/navigation/LauncherView.h"
#include "app/publish/AccountStore.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/ContentView.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/ControlServer.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/InitPrompt.h"
#include "app/shell/LauncherWindow.h"
#include "app/shell/Links.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/SidePane.h"
#include "app/shell/TarloApp.h"
#include "app/shell/WindowRegistry.h"
#include "engine/io/FileIO.h"

#include "app/workspace/RepoStore.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextDocumentFragment>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tarlo {
namespace {

// Settings go to a temporary folder; alerts are recorded instead of shown.
class Shell : public ::testing::Test {
  protected:
    // The settings are moved before a test opens a window, so nothing reads or writes the user's
    // own. The alert handler captures this fixture, and each SetUp replaces the one from the test
    // before.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
    }
    // TearDown runs before the members are destroyed, so the windows go while their folder and the
    // alert list still exist.
    void TearDown() override { test::deleteTopLevelWindows(); }
    QTemporaryDir dir;
    QStringList alerts;
};

bool waitUntilShell(const std::function<bool()>& ready) {
    return ::tarlo::testing::waitUntil(ready);
}

// The model is found in the window's own object tree, so each window answers with its own menus.
// The result is null if the window has none.
MenuModel* menusOf(QWidget* window) {
    return window->findChild<MenuModel*>();
}

TEST_F(Shell, DocWindowDrawsTheDiagramsAtTheSceneSize) {
    QString a = test::writeFile(dir, "docs/a.tarlo.md", test::kFlowDoc);
    DocWindow* w = WindowRegistry::shared().openDoc(a);
    EXPECT_EQ(w->size(), QSize(1000, 720));
    EXPECT_EQ(w->windowFilePath(), a);
    DocumentView* view = w->content()->documentView();
    ASSERT_TRUE(view && view->canvasView()); // a diagram document opens on the canvas
    // Something other than the page colour and its dots was painted, on the canvas and then in the column.
    auto inked = [&] {
        // grab renders the widget into an image, so the check needs no screenshot of a real
        // screen.
        QImage frame = w->grab().toImage();
        // The page colour is taken 5 pixels in from the bottom right corner, where no diagram is
        // expected.
        QColor page = frame.pixelColor(frame.width() - 5, frame.height() - 5);
        int n = 0;
        for (int y = 0; y < frame.height(); y += 4)
            for (int x = frame.width() / 3; x < frame.width(); x += 4) {
                QColor c = frame.pixelColor(x, y);
                n += std::abs(c.lightness() - page.lightness()) > 40;
            }
        return n;
    };
    // A frame draws a budget's worth of card images; the rest show their placeholders until the
    // frames that follow draw them.
    EXPECT_TRUE(testing::waitUntil([&] { return inked() > 50; })) << inked();
    view->setDocumentView(true);
    QCoreApplication::processEvents(); // the column takes its size
    ASSERT_TRUE(view->column());
    // The view holds either the canvas or the column, so the switch must have dropped the canvas.
    EXPECT_EQ(view->canvasView(), nullptr);
    EXPECT_TRUE(testing::waitUntil([&] { return inked() > 50; })) << inked();
    auto* diagram = dynamic_cast<DiagramCard*>(view->column()->card(1)); // after the "# A" prose
    ASSERT_TRUE(diagram && diagram->laidOut());
    // The same path brings the window forward instead of opening a second one.
    EXPECT_EQ(WindowRegistry::shared().openDoc(a), w);
}

TEST_F(Shell, DocSwitcherOpensAnotherDocumentOfTheFolder) {
    QString a = test::writeFile(dir, "a.tarlo.md", test::kFlowDoc);
    QString b = test::writeFile(dir, "b.md", test::kPlainDoc);
    DocWindow* w = WindowRegistry::shared().openDoc(a);
    w->content()->store().setShowMarkdown(true); // the sidebar's filter lets plain Markdown in
    auto* switcher = w->findChild<DocSwitcher*>();
    ASSERT_TRUE(switcher);
    EXPECT_EQ(switcher->text(), "a");
    ASSERT_TRUE(waitUntilShell([&] { return switcher->menu()->actions().size() == 2; })); // the first scan
    QList<QAction*> rows = switcher->menu()->actions();
    EXPECT_EQ(rows[1]->text(), "b");
    // Triggering the row does what a click in the menu does. The same window then takes up b, so
    // the path is read from w and not from a new window.
    rows[1]->trigger();
    ASSERT_TRUE(waitUntilShell([&] { return w->content()->currentPath() == b.toStdString(); }));
    EXPECT_EQ(switcher->text(), "b");
    // Plain Markdown reads in the column.
    ASSERT_TRUE(w->content()->documentView()->column());
}

TEST_F(Shell, DocSwitcherListsTheShownFolderThroughTheSidebarFilters) {
    QString plan = test::writeFile(dir, "a/plan.tarlo.md", test::kFlowDoc);
    test::writeFile(dir, "a/other.tarlo.md", test::kFlowDoc);
    test::writeFile(dir, "a/notes.md", test::kPlainDoc);
    test::writeFile(dir, "a/sub/deep.tarlo.md", test::kFlowDoc);
    DocWindow* w = WindowRegistry::shared().openDoc(plan);
    auto* switcher = w->findChild<DocSwitcher*>();
    ASSERT_TRUE(switcher);
    RepoStore& store = w->content()->store();
    // All four documents have to be known before the rows are compared. Otherwise a missing "deep"
    // could mean that the scan was not finished and not that subfolders are left out.
    ASSERT_TRUE(waitUntilShell([&] { return store.docs().size() == 4; })); // the scan reaches a/sub
    // The rows are read from the menu on each call, so every check sees what the last filter
    // change left there.
    auto rows = [&] {
        QStringList names;
        for (QAction* row : switcher->menu()->actions()) names << row->text();
        return names;
    };
    EXPECT_EQ(rows(), (QStringList{"notes", "other", "plan"})) << "plain Markdown is listed by default";
    EXPECT_FALSE(switcher->menu()->actions()[2]->icon().isNull()); // the shown one is ticked
    store.setShowMarkdown(false);
    // No wait is needed here: the menu follows the store's filter within the call.
    EXPECT_EQ(rows(), (QStringList{"other", "plan"}));
    store.setShowMarkdown(true);
    store.setShowTarlo(false);
    // The filter applies to the shown document as well: "plan" is still open, yet it leaves the
    // list.
    EXPECT_EQ(rows(), (QStringList{"notes"}));
}

TEST_F(Shell, DocWindowShowsTheLoadError) {
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the file can't be read as text.
    test::writeFile(dir, "bad.md", std::string("\xff\xfe not text"));
    DocWindow* w = WindowRegistry::shared().openDoc(dir.filePath("bad.md"));
    EXPECT_EQ(w->content()->documentView()->document(), nullptr);
    EXPECT_TRUE(w->content()->documentView()->loadError().has_value());
    // A path without a file still gets a window, and the window carries the error.
    DocWindow* missing = WindowRegistry::shared().openDoc(dir.filePath("gone.tarlo.md"));
    EXPECT_TRUE(missing->content()->documentView()->loadError().has_value());
}

TEST_F(Shell, MenuStatesFollowTheWindowAndTheSetting) {
    QString md = test::writeFile(dir, "b.md", test::kPlainDoc);
    QString tarlo = test::writeFile(dir, "a.tarlo.md", test::kFlowDoc);
    // The menu itself writes the setting in lower case, as "dark". The capitalised value matches
    // neither item, so both stay unticked, and both stay enabled so that the user can choose.
    QSettings().setValue("appearance", "Dark");
    // The setting was changed behind the watch's back, so it has to be told to read it again.
    AppearanceWatch::shared().refresh();
    // The modes flag is what all the canvas items should show. kPlainDoc holds a flowchart too, so
    // the disabled modes of b.md are not due to a lack of diagrams.
    struct Row {
        const char* name;
        QString path;
        bool modes;
    } rows[] = {{"plain Markdown", md, false}, {"diagram document", tarlo, true}};
    // The diagram document shows the canvas, which Fit and 100% act on; plain Markdown the column.
    for (const Row& row : rows) {
        DocWindow* w = WindowRegistry::shared().openDoc(row.path);
        MenuModel* m = menusOf(w);
        // The action states are computed on refresh, so they are brought up to date before they
        // are read.
        m->refresh();
        EXPECT_FALSE(m->action("Light Mode")->isChecked()) << row.name;
        EXPECT_FALSE(m->action("Dark Mode")->isChecked()) << row.name;
        EXPECT_TRUE(m->action("Light Mode")->isEnabled()) << row.name;
        EXPECT_EQ(m->action("Fit")->isEnabled(), row.modes) << row.name;
        EXPECT_EQ(m->action("100%")->isEnabled(), row.modes) << row.name;
        EXPECT_EQ(m->action("Canvas Mode")->isEnabled(), row.modes) << row.name;
        EXPECT_EQ(m->action("Document Mode")->isEnabled(), row.modes) << row.name;
        // For plain Markdown this item is ticked and disabled at once: the column is what is
        // shown, and there is no other mode to change to.
        EXPECT_EQ(m->action("Document Mode")->isChecked(), !row.modes) << row.name;
        EXPECT_EQ(m->action("Canvas Mode")->isChecked(), row.modes) << row.name;
        EXPECT_TRUE(m->action("Show Editor")->isEnabled()) << row.name;
    }
}

TEST_F(Shell, AppearanceItemsTickAndStayTicked) {
    DocWindow* w = WindowRegistry::shared().openDoc(test::writeFile(dir, "a.tarlo.md", test::kFlowDoc));
    MenuModel* m = menusOf(w);
    m->action("Dark Mode")->trigger();
    EXPECT_EQ(QSettings().value("appearance").toString(), "dark");
    EXPECT_EQ(AppearanceWatch::shared().scheme(), ColorScheme::dark);
    // Triggering a ticked checkable action would normally untick it. Choosing the current mode
    // again has to leave the tick in place.
    m->action("Dark Mode")->trigger();
    EXPECT_TRUE(m->action("Dark Mode")->isChecked());
    EXPECT_FALSE(m->action("Light Mode")->isChecked());
    m->action("Light Mode")->trigger();
    EXPECT_EQ(AppearanceWatch::shared().scheme(), ColorScheme::light);
}

TEST_F(Shell, FileViewerTogglesTheSidebarAndLaterItemsSaySo) {
    DocWindow* w = WindowRegistry::shared().openDoc(test::writeFile(dir, "a.tarlo.md", test::kFlowDoc));
    MenuModel* m = menusOf(w);
    EXPECT_FALSE(m->action("Show File Viewer")->isChecked()); // a file opens with the sidebar collapsed
    m->action("Show File Viewer")->trigger();
    EXPECT_TRUE(w->content()->isSidebarVisible());
    EXPECT_TRUE(m->action("Show File Viewer")->isChecked());
    // The document has both modes, so each item takes effect at once on the window's own document
    // view.
    m->action("Document Mode")->trigger();
    EXPECT_TRUE(w->content()->documentView()->isDocumentView());
    m->action("Canvas Mode")->trigger();
    EXPECT_FALSE(w->content()->documentView()->isDocumentView());
}

// The prompt replaces what the clipboard held, as plain text alone.
TEST_F(Shell, CopyInitPromptLeavesOnlyThePromptOnTheClipboard) {
    DocWindow* w = WindowRegistry::shared().openDoc(test::writeFile(dir, "a.tarlo.md", test::kFlowDoc));
    // The earlier content has two formats, so a leftover HTML part would show in the list of
    // formats. The clipboard takes ownership in setMimeData, which is why nothing deletes it here.
    auto* earlier = new QMimeData;
    earlier->setHtml("<b>earlier</b>");
    earlier->setText("earlier");
    QGuiApplication::clipboard()->setMimeData(earlier);
    menusOf(w)->action("Copy Init Prompt")->trigger();
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(now);
    // The whole list is compared: finding the prompt under text/plain alone would not show that
    // the HTML is gone.
    EXPECT_EQ(now->formats(), QStringList{"text/plain"});
    EXPECT_EQ(now->text(), initPrompt());
    EXPECT_TRUE(initPrompt().startsWith("You are setting up **Tarlo** in this repository.\n"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(Shell, OpenOpensEachChosenFile) {
    QString a = test::writeFile(dir, "a.tarlo.md", test::kFlowDoc);
    QString b = test::writeFile(dir, "b.md", test::kPlainDoc);
    // The panel is replaced by a function that returns both files at once, so no dialog opens and
    // waits for a user.
    MenuModel::setOpenPanel([&](QWidget*) { return QStringList{a, b}; });
    QMainWindow* launcher = WindowRegistry::shared().openLauncher();
    EXPECT_EQ(launcher->size(), QSize(580, 580));
    menusOf(launcher)->action("Open…")->trigger();
    QStringList shown;
    // The registry lists the launcher among its windows too, so the cast picks out the document
    // windows.
    for (QMainWindow* w : WindowRegistry::shared().windows())
        if (auto* d = qobject_cast<DocWindow*>(w)) shown << d->windowFilePath();
    // Sorting makes the check independent of the order in which the registry keeps its windows.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{a, b}));
}

TEST_F(Shell, DeveloperMenuOnlyWithTheFlag) {
    QMainWindow* launcher = WindowRegistry::shared().openLauncher();
    // action returns null for a title that the menus don't have, so the item must exist exactly
    // when developer mode is on.
    EXPECT_EQ(menusOf(launcher)->action("Layout Tuning Panel") != nullptr, isDeveloperMode());
    EXPECT_FALSE(environmentFlag("TARLO_NO_SUCH_FLAG"));
    // Only "1" turns a flag on; a word such as "true" counts as off, just like a variable that
    // isn't set.
    qputenv("TARLO_SHELL_FLAG", "true");
    EXPECT_FALSE(environmentFlag("TARLO_SHELL_FLAG"));
    qputenv("TARLO_SHELL_FLAG", "1");
    EXPECT_TRUE(environmentFlag("TARLO_SHELL_FLAG"));
}

// A second start hands its file to this instance, which opens a "doc" window for it.
TEST_F(Shell, SecondStartHandsOffItsFile) {
    QString b = test::writeFile(dir, "b.md", test::kPlainDoc);
    QString runtime = dir.filePath("run");
    QDir().mkpath(runtime);
    // The folder is closed to everyone else, as a desktop's runtime folder is, so the socket can
    // lie in it directly.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // The path is derived from XDG_RUNTIME_DIR, so it is asked for only after the variable is set.
    std::optional<std::string> socket = ControlChannel::socketPath();
    ASSERT_TRUE(socket);
    WindowRegistry::shared(); // as at start-up: the registry drains outside opens before the server runs
    ControlServer server(
        [](const std::string& r) { return ControlCommands::handle(r, WindowAgentRegistry::shared()); });
    ASSERT_TRUE(server.start(*socket));
    std::atomic<bool> handed = false, done = false;
    // The hand-off waits for the server's reply, and the server needs this thread's event loop to
    // give it. Called on this thread it would wait for itself, so it runs on its own while
    // waitUntilShell keeps events moving.
    std::thread second([&] {
        handed = handOffToRunningInstance({b.toStdString()});
        done = true;
    });
    EXPECT_TRUE(waitUntilShell([&] { return done.load(); }));
    // join comes before handed is checked, so the other thread has finished with both flags and
    // with b.
    second.join();
    EXPECT_TRUE(handed);
    // The reply may arrive before the window is open, so bringing it to the front is tried until
    // it works.
    EXPECT_TRUE(waitUntilShell([&] { return WindowRegistry::shared().bringDocumentWindowToFront(b); }));
    qunsetenv("XDG_RUNTIME_DIR");
}

// Every desktop binding of Redo redoes, Ctrl+Y among them (Ctrl+Shift+Z is the other).
TEST_F(Shell, RedoAnswersEveryDesktopBinding) {
    QString a = test::writeFile(dir, "docs/a.tarlo.md", test::kFlowDoc);
    DocWindow* w = WindowRegistry::shared().openDoc(a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    DocumentView* view = w->content()->documentView();
    ASSERT_TRUE(view && view->document());
    // The card to move is named by the line on which its diagram's body starts.
    int64_t body = view->document()->diagrams().at(0).bodyStartLine;
    // The file is read afresh each time, because undo and redo have to reach the disk and not only
    // the buffer.
    auto text = [&] {
        QFile f(a);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    };
    // The list depends on the platform and its theme. The two assertions make sure that the loop
    // really covers the bindings this test is about.
    QList<QKeySequence> redo = QKeySequence::keyBindings(QKeySequence::Redo);
    ASSERT_TRUE(redo.contains(QKeySequence("Ctrl+Y")));
    ASSERT_TRUE(redo.contains(QKeySequence("Ctrl+Shift+Z")));
    for (const QKeySequence& binding : redo) {
        SCOPED_TRACE(binding.toString().toStdString());
        // Each round goes from the original text to the moved card, back with Ctrl+Z and forward
        // again with the binding under test. The position {10, 20} appears in the file as "x=10
        // y=20".
        view->buffer()->applyCanvasEdit(canvas_edit::CardMoved{body, {10, 20}});
        ASSERT_TRUE(waitUntilShell([&] { return text().find("x=10 y=20") != std::string::npos; })) << text();
        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(waitUntilShell([&] { return text() == test::kFlowDoc; })) << text();
        // binding[0] is the first key combination of the sequence, sent with its own modifiers.
        QTest::keyClick(w, binding[0].key(), binding[0].keyboardModifiers());
        EXPECT_TRUE(waitUntilShell([&] { return text().find("x=10 y=20") != std::string::npos; })) << text();
        // This undo goes through the stack and not the keyboard. It only restores the original
        // text, so the next binding starts from the same state.
        view->undoStack()->undo();
        ASSERT_TRUE(waitUntilShell([&] { return text() == test::kFlowDoc; }));
    }
}

// Escape and Ctrl+W close the acknowledgements and the layout tuner.
TEST_F(Shell, UtilityWindowsCloseOnEscapeAndCtrlW) {
    // The cases hold functions and not windows, so each window is opened within its own round,
    // after the previous one was deleted.
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {"acknowledgements, Escape",
         [] { return WindowRegistry::shared().openAcknowledgements(); },
         Qt::Key_Escape,
         {}},
        {"acknowledgements, Ctrl+W", [] { return WindowRegistry::shared().openAcknowledgements(); },
         Qt::Key_W, Qt::ControlModifier},
        {"layout tuner, Escape",
         [] { return WindowRegistry::shared().openLayoutTuner(); },
         Qt::Key_Escape,
         {}},
        {"layout tuner, Ctrl+W", [] { return WindowRegistry::shared().openLayoutTuner(); }, Qt::Key_W,
         Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing may hide the window or delete it. The QPointer turns null on deletion, so the
        // wait below accepts both, and deleting a null pointer does nothing.
        QPointer<QWidget> window = c.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // A real key press goes to the widget with the focus, which may be a child that handles
        // Escape itself. The window takes it only when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(), c.key,
                        c.mods);
        EXPECT_TRUE(waitUntilShell([&] { return !window || !window->isVisible(); }));
        delete window.data(); // the next case opens a fresh one
    }
}

// A sign-in that fails says why in an alert, once; a cancelled one says nothing.
TEST_F(Shell, FailedSignInShowsItsReason) {
    // This storage never yields a token and reports success for the rest, so the test neither
    // finds nor changes a real account.
    TokenStorage none{[] { return std::optional<std::string>(); }, [](const std::string&) { return true; },
                      [] { return true; }};
    AccountStore refused(none, [](const QUrl&) { return false; }); // no service, or no browser
    alertFailedSignIns(refused);
    refused.signIn();
    ASSERT_TRUE(waitUntilShell([&] { return !alerts.isEmpty(); }));
    // The extra 50 ms give a second alert for the same failure time to turn up before they are
    // counted.
    QTest::qWait(50);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("Sign-in failed (")) << alerts[0].toStdString();
    // The reason is cleared once it has been shown, so it can't be shown again later.
    EXPECT_FALSE(refused.lastError());

    // Here the browser seems to open, so the sign-in stays pending until it is cancelled. The
    // count remains 1, from the refused one above.
    AccountStore cancelled(none, [](const QUrl&) { return true; });
    alertFailedSignIns(cancelled);
    cancelled.signIn();
    cancelled.cancelSignIn();
    QTest::qWait(100);
    EXPECT_EQ(alerts.size(), 1);
}

// The Edit menu's pasteboard items come before its own and act on the text that has the keyboard:
// here the source pane, whose edits reach the file.
TEST_F(Shell, TheEditMenusPasteboardItemsActOnTheFocusedText) {
    QString path = test::writeFile(dir, "docs/a.tarlo.md", test::kFlowDoc);
    DocWindow* w = WindowRegistry::shared().openDoc(path);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    MenuModel* menus = menusOf(w);
    QMenu* edit = nullptr;
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == "&Edit") edit = a->menu();
    ASSERT_TRUE(edit);
    QStringList titles;
    for (QAction* a : edit->actions()) titles << a->text();
    qsizetype cut = titles.indexOf("Cut");
    // At least two items must precede Cut. A missing Cut gives -1 and fails here too.
    ASSERT_GE(cut, 2) << titles.join('|').toStdString();
    EXPECT_EQ(titles.mid(cut, 4), QStringList({"Cut", "Copy", "Paste", "Select All"}));
    EXPECT_LT(cut, titles.indexOf("Enable Canvas Edit (Experimental)"));
    EXPECT_EQ(menus->action("Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
    menus->refresh();
    for (const char* item : {"Cut", "Copy", "Paste", "Select All"})
        EXPECT_FALSE(menus->action(item)->isEnabled()) << item << ": the canvas holds no text";

    DocumentView* view = w->content()->documentView();
    view->toggleEditor();
    TarloEditorPane* editor = view->sidePane()->editor();
    // The pane appears and is filled after the toggle, so both are awaited; selecting earlier
    // could catch an empty text.
    ASSERT_TRUE(
        waitUntilShell([&] { return editor->isVisible() && editor->toPlainText() == test::kFlowDoc; }));
    editor->setFocus();
    ASSERT_TRUE(waitUntilShell([&] { return editor->hasFocus(); }));
    // Which items are enabled depends on the widget with the focus, so the states are computed
    // again after the focus has moved.
    menus->refresh();
    EXPECT_TRUE(menus->action("Select All")->isEnabled());
    EXPECT_TRUE(menus->action("Paste")->isEnabled());
    EXPECT_FALSE(menus->action("Copy")->isEnabled()) << "nothing selected";

    menus->action("Select All")->trigger();
    // toPlainText of the selection gives line breaks as newlines. The cursor's selectedText would
    // give paragraph separators, which never equal the document's text.
    EXPECT_EQ(editor->textCursor().selection().toPlainText(), test::kFlowDoc);
    menus->refresh();
    EXPECT_TRUE(menus->action("Copy")->isEnabled());
    menus->action("Copy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), test::kFlowDoc);

    // Cut "Lay out" and paste it after "Parse": the file follows.
    QString text = editor->toPlainText();
    QTextCursor c = editor->textCursor();
    // The first call sets both ends of the selection, and the second moves only the position, 7
    // characters on, which is the length of "Lay out".
    c.setPosition(int(text.indexOf("Lay out")));
    c.setPosition(int(text.indexOf("Lay out")) + 7, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    menus->action("Cut")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Lay out");
    // The position is looked up again in the text as it is after the cut. Adding 5 puts the cursor
    // just behind "Parse".
    c.setPosition(int(editor->toPlainText().indexOf("Parse")) + 5);
    editor->setTextCursor(c);
    menus->action("Paste")->trigger();
    // The search is case-sensitive, so it passes over the node id "parse" and finds the label. The
    // line goes from "parse[Parse] --> lay[Lay out]" to "parse[ParseLay out] --> lay[]".
    std::string expected = test::kFlowDoc;
    expected.replace(expected.find("[Lay out]"), 9, "[]");
    expected.insert(expected.find("Parse") + 5, "Lay out");
    EXPECT_TRUE(waitUntilShell([&] { return readUtf8File(path.toStdString()) == expected; }))
        << readUtf8File(path.toStdString());
}

// The Help menu and the launcher offer only the pages the build was given.
TEST_F(Shell, OnlyThePagesTheBuildWasGivenAreOffered) {
    std::vector<QUrl> opened;
    setDesktopOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // The destructor puts both settings back even when an ASSERT leaves the test early. The opener
    // refers to the local list, so it must not outlive this test.
    struct Restore {
        ~Restore() {
            setLinkPages(std::nullopt);
            setDesktopOpener(nullptr);
        }
    } restore;
    QSettings().setValue("onboarding.firstRunCompleted", true);
    const QUrl docs("https://docs.example"), feedback("https://docs.example/feedback");
    struct Case {
        const char* name;
        LinkPages pages;
        QStringList items;
    } cases[] = {{"none", {}, {}},
                 {"docs only", {docs, {}}, {"Tarlo Docs"}},
                 {"both", {docs, feedback}, {"Tarlo Docs", "Send Feedback"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pages are set before the window is built, so its menu and buttons are made from this
        // case's pages.
        setLinkPages(c.pages);
        LauncherWindow window;
        QAction* help = nullptr;
        for (QAction* a : window.menuBar()->actions())
            if (a->text() == "&Help") help = a;
        ASSERT_TRUE(help);
        // The pages first; the app's own items always follow (a separator has no title).
        QStringList items, expected = c.items;
        for (QAction* a : help->menu()->actions()) items << a->text();
        // The separator is there only when a page precedes it. With docs alone the menu starts
        // "Tarlo Docs", separator, "Copy Init Prompt"; with no pages it starts at "Copy Init
        // Prompt".
        if (!expected.isEmpty()) expected << "";
        expected << "Copy Init Prompt"
                 << "Install Command Line Tool…"
                 << "Check for Updates…"
                 << ""
                 << "Acknowledgements…"
                 << "About Tarlo";
        EXPECT_EQ(items, expected);
        // The window is never shown, so isVisible would be false for every button. isHidden tells
        // whether the button itself was hidden.
        EXPECT_EQ(window.view()->docsButton()->isHidden(), c.pages.docs.isEmpty());
        EXPECT_EQ(window.view()->feedbackButton()->isHidden(), c.pages.feedback.isEmpty());
        if (!c.items.isEmpty()) {
            // In both cases that have pages the docs come first, so the first item must open that
            // address.
            help->menu()->actions().front()->trigger();
            ASSERT_FALSE(opened.empty());
            EXPECT_EQ(opened.back(), docs);
        }
    }
}

// The launcher's "Sign in" that fails says why in an alert, not only in the button's help.
TEST_F(Shell, TheLaunchersSignInSaysWhyItFailed) {
    // The launcher uses the shared account, and the sign-in button is needed for this test.
    if (AccountStore::shared().isSignedIn()) GTEST_SKIP() << "this machine's account is signed in";
    QSettings().setValue("onboarding.firstRunCompleted", true);
    // A service over plain http is refused before any browser opens.
    qputenv("TARLO_AUTH_ENDPOINT", "http://sign-in.example.invalid");
    auto* launcher = qobject_cast<LauncherWindow*>(WindowRegistry::shared().openLauncher());
    ASSERT_TRUE(launcher);
    QPushButton* signIn = launcher->view()->accountControl()->signInButton();
    ASSERT_TRUE(signIn->isVisible());
    signIn->click();
    // The result is kept and the variable removed before the assertion, so a failure doesn't leave
    // the address set for later tests.
    bool said = waitUntilShell([&] { return !alerts.isEmpty(); });
    qunsetenv("TARLO_AUTH_ENDPOINT");
    ASSERT_TRUE(said);
    EXPECT_TRUE(alerts.back().contains("refusing to sign in over plain http")) << alerts.back().toStdString();
    QCoreApplication::sendPostedEvents(); // anything the first one set off has run
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.size(), 1) << "said once";
}

} // namespace
} // namespace tarlo

namespace tarlo {
namespace {

// As on the Linux desktop: Quit under File with Ctrl+Q, no menu named after the app.
TEST_F(Shell, QuitIsUnderFile) {
    QMainWindow* launcher = WindowRegistry::shared().openLauncher();
    QStringList menus;
    QMenu* file = nullptr;
    for (QAction* a : launcher->menuBar()->actions()) {
        menus << a->text();
        if (a->text() == "&File") file = a->menu();
    }
    EXPECT_FALSE(menus.contains("&Tarlo"));
    ASSERT_TRUE(file);
    // Quit is checked by position as well as by title: it has to be the last item of the File
    // menu.
    QAction* quit = file->actions().back();
    EXPECT_EQ(quit->text(), "Quit");
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
}

// "Open…" is titled in one word and lists Markdown documents whatever the case of their names,
// from one pattern.
TEST_F(Shell, TheOpenDialogMatchesMarkdownInAnyCase) {
    for (const char* name : {"a.MD", "b.md", "c.txt", "d.Md"})
        test::writeFile(dir, QString("pick/") + name, "# x\n");
    QFileDialog dialog;
    // Qt's own dialog is needed, because the file model searched for below is a child of it; a
    // native dialog would offer none to inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    configureOpenDialog(dialog);
    dialog.setDirectory(dir.filePath("pick"));
    EXPECT_EQ(dialog.windowTitle(), "Open");
    // A single "*.md" is enough, since the listing below shows that it also matches "a.MD" and
    // "d.Md". The file c.txt is there to be filtered out.
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"Markdown documents (*.md)", "All files (*)"}));
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    QModelIndex folder = model->index(dir.filePath("pick"));
    QStringList listed;
    // The model reads folders in the background, so its rows arrive over time. The list is built
    // anew on each try, and a failure prints the last one seen.
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] {
        listed.clear();
        for (int row = 0; row < model->rowCount(folder); ++row)
            listed << model->index(row, 0, folder).data().toString();
        listed.sort();
        return listed == QStringList{"a.MD", "b.md", "d.Md"};
    })) << listed.join(' ').toStdString();
}

} // namespace
} // namespace tarlo
