// The document window's side pane: its width, the divider, the toggles and their menu items,
// the tab in front being the only one that takes clicks, typing surviving a quick close and
// reopen, and the jump to a source line.
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/comments/CardFrames.h"
#include "app/editors/TarloEditorPane.h"
#include "app/editors/TerminalPane.h"
#include "app/editors/TerminalSession.h"
#include "app/navigation/SidebarView.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentToolbar.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/SidePane.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/RepoStore.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Fixture for tests on a real document window. Each test writes its documents into its own
// temporary directory, opens one through the window registry and drives the view, while alert
// texts collect in a list instead of interrupting the run. Settings are redirected before a window
// exists.
class SidePaneWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        // The layout object is shared by the whole process, so a width stored by an earlier test
        // would otherwise decide the pane's width in this one.
        EditorPaneLayout::shared().setWidth(std::nullopt);
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
        // A terminal started by a test then does not depend on the login shell of whoever runs it.
        qputenv("SHELL", "/bin/sh");
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    // Gives null when the registry opens no window, which is why callers assert on the result
    // before using it.
    DocumentView* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        if (!w) return nullptr;
        w->show();
        return w->content()->documentView();
    }
    // Reads raw bytes without text translation, so comparisons with the written text also cover
    // line endings.
    static std::string read(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    }
    // Resizes the window so that the document area is width points wide.
    static void setAreaWidth(DocumentView* view, int width) {
        QWidget* w = view->window();
        // The pane narrows as the area does, which lowers the window's minimum: try again until
        // the layout has settled on the width.
        ::tarlo::testing::waitUntil([&] {
            if (view->width() == width) return true;
            // Corrects the window by the amount the area is off: with a window of 1200, an area of
            // 900 and 1000 wanted, it asks for 1300. Returning false lets events run before the
            // width is measured again. Nothing is reported if the width is never reached, so
            // callers check it themselves.
            w->resize(w->width() + width - view->width(), w->height());
            return false;
        });
    }
    // A new empty document takes what is typed next, without a click: shown in place of one whose
    // source had the keyboard, or chosen through the menus (as File > New Tarlo shows the one it
    // made) while the sidebar had it.
    void typeIntoANewEmptyDocument(bool fromSidebar) {
        const QString first = test::writeFile(dir, "a.tarlo.md", "# A\n");
        // Both files lie in the same directory, so the window opened on the first one can come to
        // list the second.
        const QString empty = test::writeFile(dir, "b.tarlo.md", "");
        DocumentView* view = open(first);
        ASSERT_TRUE(view);
        auto* window = static_cast<DocWindow*>(view->window());
        window->activateWindow();
        // Keyboard focus only takes effect in the active window, and everything below depends on
        // where the focus is.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ContentView* content = window->content();
        QWidget* holder = nullptr;
        if (fromSidebar) {
            if (!content->isSidebarVisible()) content->toggleSidebar();
            content->sidebar()->setFocus();
            holder = content->sidebar();
        } else {
            if (!view->sidePane()) view->toggleEditor();
            ASSERT_TRUE(view->sidePane());
            holder = view->sidePane()->editor();
        }
        // The focus may sit on a child of the holder, so descendants count too. Without this wait
        // the switch could happen before the old holder had the keyboard, and the test would no
        // longer show that the new document takes it over.
        ASSERT_TRUE(test::waitFor(
            [&] {
                return QApplication::focusWidget() && (QApplication::focusWidget() == holder ||
                                                       holder->isAncestorOf(QApplication::focusWidget()));
            },
            10000));
        // Selected once the window's store lists it, as the menu's new document is.
        const auto listed = [&] {
            const std::vector<TarloDocRef>& docs = content->store().docs();
            return std::any_of(docs.begin(), docs.end(),
                               [&](const TarloDocRef& d) { return d.path == empty.toStdString(); });
        };
        ASSERT_TRUE(test::waitFor(listed, 10000));
        // The two ways of choosing a document are exercised separately: through the active project
        // for the menu case, directly on the content view for the other.
        if (fromSidebar)
            content->activeProject().select(empty.toStdString());
        else
            content->select(empty.toStdString());
        // The view is fetched anew on each try because the content may show another one after the
        // switch; the earlier pointer is not used from here on.
        ASSERT_TRUE(test::waitFor(
            [&] {
                DocumentView* shown = content->documentView();
                return shown && shown->path() == empty.toStdString() && shown->isEmptyDocument();
            },
            10000));
        // The focus widget is looked up for each character, since an early key can open the source
        // pane and move the keyboard there. With no focus widget the window itself gets the key.
        for (QChar ch : QString("# Idea"))
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                            ch.toLatin1());
        // Reading the file rather than the editor shows that the typing was saved. The write may
        // come later than the keys, hence the wait.
        EXPECT_TRUE(test::waitFor([&] { return read(empty) == "# Idea"; }, 10000)) << read(empty);
    }
    QTemporaryDir dir;
    QStringList alerts;
};

// Each case sets a stored width and an area, then checks the resulting pane and the room for its
// file label. Without a stored width, 40 % of 1000 gives 400, while 40 % of 600 would be 240 and
// is raised to 280. A stored 900 in an area of 1000 is cut to 1000 - 360 = 640, and a stored 100
// is raised to 280.
TEST_F(SidePaneWindow, PaneWidthFollowsTheAreaAndTheStoredWidth) {
    DocumentView* view = open(test::writeFile(dir, "plan.tarlo.md", test::kFlowDoc));
    ASSERT_TRUE(view);
    view->toggleEditor();
    ASSERT_TRUE(view->sidePane());
    struct Case {
        const char* name;
        int area;
        std::optional<double> stored;
        int pane;
        int label;
    } cases[] = {
        {"40 % of a wide area", 1000, std::nullopt, 400, 180},
        {"never under 280", 600, std::nullopt, 280, 70},
        {"stored width leaves the content 360", 1000, 900, 640, 200},
        {"stored width under the minimum", 1000, 100, 280, 70},
    };
    for (const Case& c : cases) {
        EditorPaneLayout::shared().setWidth(c.stored);
        setAreaWidth(view, c.area);
        // Stops the test here, because the expected pane widths mean nothing for any other area
        // width.
        ASSERT_EQ(view->width(), c.area) << c.name;
        EXPECT_EQ(view->sidePane()->width(), c.pane) << c.name;
        EXPECT_EQ(SidePane::labelWidth(view->sidePane()->width()), c.label) << c.name;
        // The computed label width is an upper limit; a short file name may take less.
        EXPECT_LE(view->sidePane()->fileLabel()->width(), c.label) << c.name;
    }
}

// A drag whose points are screen positions fixed when it starts: the strip moves under the
// pointer as the pane widens.
void dragStrip(QWidget* strip, std::initializer_list<double> dxs) {
    // Offsets passed in are all measured from this press point, not from the previous move, so
    // {-20, -50} ends 50 points to the left and not 70.
    QPointF local(5, 100);
    QPointF global = strip->mapToGlobal(local);
    auto send = [&](QEvent::Type type, double dx) {
        QPointF at = global + QPointF(dx, 0);
        // The local position is worked out again for each event, because the strip may have moved
        // since the last one while the screen position follows the planned path. A move names no
        // button of its own but reports the left one as held; a release reports none held.
        QMouseEvent event(type, strip->mapFromGlobal(at), at,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    };
    send(QEvent::MouseButtonPress, 0);
    double last = 0;
    // Remembers the last offset so that the button is released where the pointer stopped. With no
    // moves it is released at the press point.
    for (double dx : dxs) send(QEvent::MouseMove, last = dx);
    send(QEvent::MouseButtonRelease, last);
}

TEST_F(SidePaneWindow, DraggingTheDividerResizesFromTheShownWidth) {
    DocumentView* view = open(test::writeFile(dir, "plan.tarlo.md", test::kFlowDoc));
    ASSERT_TRUE(view);
    setAreaWidth(view, 1000);
    view->toggleEditor();
    ASSERT_TRUE(view->sidePane() && view->paneDivider());
    // The default 40 % of 1000 is the starting point for the sums below.
    ASSERT_EQ(view->sidePane()->width(), 400);
    QWidget* strip = view->paneDivider();
    // Under 10 points is no drag yet; leftwards widens.
    dragStrip(strip, {-6});
    EXPECT_EQ(view->sidePane()->width(), 400);
    dragStrip(strip, {-20, -50});
    // The whole distance from the press counts, including the part under the threshold: 400 + 50 =
    // 450.
    EXPECT_EQ(view->sidePane()->width(), 450);
    // The drag also stores its width in the shared layout, so it outlives this pane.
    EXPECT_EQ(EditorPaneLayout::shared().width(), 450);
    // Rightwards stops at the minimum; the next drag starts from the shown width.
    dragStrip(strip, {400});
    EXPECT_EQ(view->sidePane()->width(), 280);
    // Dragging 400 to the right asked for 450 - 400 = 50 and showed 280. Starting from the shown
    // 280, 20 to the left gives 300; starting from 50 it would give 70 and stay stuck at the
    // minimum.
    dragStrip(strip, {-20});
    EXPECT_EQ(view->sidePane()->width(), 300);
}

TEST_F(SidePaneWindow, TogglesSwitchTabsAndTheHiddenTabTakesNoClicks) {
    // Set before the terminal is first opened, since the agent to launch is chosen from it; the
    // test later expects a plain shell.
    QSettings().setValue(kTerminalAgentSetting, "shell");
    DocumentView* view = open(test::writeFile(dir, "notes.md", test::kPlainDoc));
    ASSERT_TRUE(view);
    auto* window = static_cast<DocWindow*>(view->window());
    MenuModel* menus = window->findChild<MenuModel*>();
    TerminalSession* session = window->content()->terminalSession();

    menus->action("Show Editor")->trigger();
    // The check marks are brought up to date by refresh(), so it runs after each trigger and
    // before they are read.
    menus->refresh();
    ASSERT_TRUE(view->sidePane());
    EXPECT_TRUE(menus->action("Show Editor")->isChecked());
    EXPECT_FALSE(menus->action("Show Terminal")->isChecked());
    EXPECT_FALSE(window->toolbar()->action("Edit source")) << "the pane has its own controls";
    EXPECT_TRUE(view->sidePane()->editor()->isVisible());

    // With the pane already open on the source, this switches the tab in place rather than closing
    // the pane.
    menus->action("Show Terminal")->trigger();
    menus->refresh();
    ASSERT_TRUE(view->sidePane());
    EXPECT_EQ(session->launchedAgent(), TerminalAgent::shell);
    EXPECT_EQ(session->activeTab(), EditorPaneTab::terminal);
    EXPECT_TRUE(menus->action("Show Terminal")->isChecked());
    EXPECT_FALSE(menus->action("Show Editor")->isChecked());
    ASSERT_TRUE(view->sidePane()->terminal());
    EXPECT_TRUE(view->sidePane()->terminal()->isVisible());
    EXPECT_FALSE(view->sidePane()->editor()->isVisible()) << "the editor behind takes no clicks";
    EXPECT_EQ(view->sidePane()->agentButton()->text(), "Terminal");
    // Keys typed into the terminal are its own: "c" does not enter comment mode.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    TarloTerminalView* terminalView = view->sidePane()->terminal()->view();
    terminalView->setFocus();
    QTest::keyClick(terminalView, Qt::Key_C);
    EXPECT_FALSE(view->commentMode());

    // The hide button keeps the tab and the terminal; the toggle reopens on it.
    view->sidePane()->hideButton()->click();
    EXPECT_FALSE(view->sidePane());
    EXPECT_EQ(session->activeTab(), EditorPaneTab::terminal);
    // The terminal's view belongs to the session's lifetime and not to the pane's, so it is still
    // there while no pane exists.
    ASSERT_TRUE(session->terminalView());
    EXPECT_TRUE(window->toolbar()->action("Open Terminal in a terminal"));
    view->togglePane();
    ASSERT_TRUE(view->sidePane() && view->sidePane()->terminal());
    EXPECT_EQ(view->sidePane()->terminal()->view(), session->terminalView()) << "the same process";

    // Closing the window ends nothing it should not: no notice was ever shown.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
    // Toggling the tab that is already in front closes the pane, in contrast to the earlier switch
    // from the source to the terminal.
    view->toggleTerminal();
    EXPECT_FALSE(view->sidePane());
}

TEST_F(SidePaneWindow, TypingSurvivesAQuickCloseAndReopenAndReachesTheFile) {
    QString path = test::writeFile(dir, "notes.md", test::kPlainDoc);
    DocumentView* view = open(path);
    ASSERT_TRUE(view);
    view->window()->activateWindow();
    view->toggleEditor();
    ASSERT_TRUE(view->sidePane());
    // This pointer is good only until the pane closes; after reopening, the editor is fetched
    // again from the new pane.
    TarloEditorPane* editor = view->sidePane()->editor();
    editor->setFocus();
    // Puts the caret at a known place, so that the expected text is simply the typed letter
    // followed by the document.
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor, "x");
    EXPECT_FALSE(view->commentMode()) << "typing is not a shortcut";
    view->toggleEditor();
    ASSERT_FALSE(view->sidePane());
    // Lets events run briefly, including the deletion of the closed pane, yet reopens soon after
    // the typing.
    QTest::qWait(100);
    view->toggleEditor();
    ASSERT_TRUE(view->sidePane());
    std::string expected = "x" + std::string(test::kPlainDoc);
    // Checked without waiting: the reopened editor must hold the letter from the start, whether or
    // not the file has been written yet.
    EXPECT_EQ(view->sidePane()->editor()->toPlainText().toStdString(), expected);
    EXPECT_TRUE(test::waitFor([&] { return read(path) == expected; }, 10000)) << read(path);
}

TEST_F(SidePaneWindow, RevealingALineSelectsItOnceThePaneShows) {
    DocumentView* view = open(test::writeFile(dir, "notes.md", "# B\n\nSome prose.\n"));
    ASSERT_TRUE(view);
    view->revealSourceLine(3);
    ASSERT_TRUE(view->sidePane());
    EXPECT_EQ(view->editorPosition().selections.front(), std::pair(5, 16));
    EXPECT_TRUE(test::waitFor(
        [&] { return view->sidePane()->editor()->textCursor().selectedText() == "Some prose."; }, 10000));
    // Past the end: the pane shows the source tab, nothing is selected anew.
    view->revealSourceLine(9);
    EXPECT_EQ(view->editorPosition().selections.front(), std::pair(5, 16));
}

TEST_F(SidePaneWindow, JumpToSourceOpensTheNodesLineOnlyWithTheSwitchOn) {
    DocumentView* view = open(test::writeFile(dir, "plan.tarlo.md", test::kFlowDoc));
    ASSERT_TRUE(view && view->canvasView());
    // Gives the canvas a chance to lay out its cards, without which the node might have no
    // rectangle yet.
    QCoreApplication::processEvents();
    std::optional<QRectF> node = view->elementRect("draw");
    ASSERT_TRUE(node);
    view->openSource(node->center());
    EXPECT_FALSE(view->sidePane()) << "the developer switch is off";

    // The switch is changed while the view is open, so the call below also shows that it is read
    // on use and not once at opening.
    QSettings().setValue("tarlo.dev.jumpToSource", true);
    view->openSource(node->center());
    ASSERT_TRUE(view->sidePane());
    EXPECT_TRUE(test::waitFor(
        [&] { return view->sidePane()->editor()->textCursor().selectedText() == "lay --> draw[Draw]"; },
        2000))
        << view->sidePane()->editor()->textCursor().selectedText().toStdString();
}

// An empty document's canvas and column say how to start writing; a double-click on the canvas
// where no card is opens the source with the caret at its end.
TEST_F(SidePaneWindow, TheEmptyCanvasLeadsToTheSource) {
    const struct {
        const char* name;
        std::string text;
        const char* placeholder;
    } cases[] = {
        {"an empty file", "", kEmptyDocumentPlaceholder},
        {"front matter only", "---\ntitle: New\n---\n", kEmptyDocumentPlaceholder},
        {"a document", test::kFlowDoc, ""},
    };
    for (const auto& c : cases) {
        // Every round rewrites the same path, which is why the windows are deleted at the end of
        // the round: the next one must open the new text afresh.
        DocumentView* view = open(test::writeFile(dir, "new.tarlo.md", c.text));
        ASSERT_TRUE(view && view->canvasView()) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(view->canvasView()->placeholder(), QString(c.placeholder)) << c.name;
        // A corner of the view that no card or control covers.
        QWidget* viewport = view->canvasView()->viewport();
        std::optional<QPoint> empty;
        // Takes the first corner, 10 points inside the edge, where there is neither a canvas item
        // nor a child widget such as a control. Cards may cover different corners in each case.
        for (QPoint corner :
             {QPoint(viewport->width() - 10, viewport->height() - 10), QPoint(viewport->width() - 10, 10),
              QPoint(10, viewport->height() - 10), QPoint(10, 10)})
            if (!empty && !view->canvasView()->itemAt(corner) && !viewport->childAt(corner)) empty = corner;
        ASSERT_TRUE(empty) << c.name;
        // Qt reports a double-click as press, release, double-click, release, and the test sends
        // the same order.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            test::mouse(viewport, type, *empty);
        ASSERT_TRUE(view->sidePane()) << c.name;
        // The caret is counted in QString units. The front matter case has lines of 4, 11 and 4
        // characters with their endings, so the caret belongs at 19; the empty file gives 0.
        const int end = int(QString::fromStdString(c.text).size());
        EXPECT_EQ(view->editorPosition().selections.front(), std::pair(end, end)) << c.name;
        EXPECT_TRUE(
            test::waitFor([&] { return view->sidePane()->editor()->textCursor().position() == end; }, 10000))
            << c.name;
        EXPECT_EQ(view->canvasView()->placeholder(), QString()) << c.name << ": the source it names is open";
        // The placeholder must follow the pane in both layouts: hidden while the source is open,
        // back once it closes. The column is checked for both halves.
        view->setDocumentView(true);
        ASSERT_TRUE(view->column()) << c.name;
        EXPECT_EQ(view->column()->placeholder(), QString()) << c.name << ", in the column";
        view->toggleEditor();
        ASSERT_FALSE(view->sidePane()) << c.name;
        EXPECT_EQ(view->column()->placeholder(), QString(c.placeholder)) << c.name << ", in the column";
        test::deleteTopLevelWindows();
    }
}

// Typing on an empty document, after a click on its canvas or column, writes into the file
// through the source pane; no letter is taken as a shortcut.
TEST_F(SidePaneWindow, TypingOnAnEmptyDocumentWritesIt) {
    // The typed text ends in "c", the letter that enters comment mode elsewhere, so a key lost to
    // that shortcut would show both in the mode and in the text. Front matter must stay in place,
    // with the typing after it.
    const struct {
        const char* name;
        std::string text;
        bool column;
        std::string written;
    } cases[] = {
        {"an empty file on the canvas", "", false, "# Plan, c"},
        {"front matter only, on the canvas", "---\ntitle: New\n---\n", false,
         "---\ntitle: New\n---\n# Plan, c"},
        {"an empty file in the column", "", true, "# Plan, c"},
    };
    for (const auto& c : cases) {
        QString path = test::writeFile(dir, "new.tarlo.md", c.text);
        DocumentView* view = open(path);
        ASSERT_TRUE(view) << c.name;
        if (c.column) view->setDocumentView(true);
        QWidget* window = view->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << c.name;
        QCoreApplication::processEvents();
        QWidget* viewport = c.column ? view->column()->viewport() : view->canvasView()->viewport();
        const QPoint middle = viewport->rect().center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, middle);
        // Each key goes where the keyboard is, as a person's typing does.
        for (QChar ch : QString::fromStdString("# Plan, c"))
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                            ch.toLatin1());
        EXPECT_FALSE(view->commentMode()) << c.name;
        ASSERT_TRUE(view->sidePane()) << c.name;
        EXPECT_EQ(view->sidePane()->editor()->toPlainText().toStdString(), c.written) << c.name;
        EXPECT_TRUE(test::waitFor([&] { return read(path) == c.written; }, 10000))
            << c.name << ": " << read(path);
        if (!c.column) {
            // What was typed starts in sight, at the left, beside the pane that opened for it.
            const auto typedShows = [&] {
                // No frame yet means the new text has not been laid out, so the wait goes on.
                // Otherwise the first card's top left corner is taken from content to scene to
                // viewport coordinates, and must lie in the left quarter of what is visible.
                const FrameMap& cards = view->documentCanvas()->cardFrames().inner();
                if (cards.empty()) return false;
                InfiniteCanvas* canvas = view->canvasView();
                const QPointF start =
                    canvas->mapFromScene(canvas->contentRoot()->mapToScene(cards.begin()->second.topLeft()));
                const QRect area = canvas->viewport()->rect();
                return area.contains(start.toPoint()) && start.x() < area.width() / 4;
            };
            EXPECT_TRUE(test::waitFor(typedShows, 10000)) << c.name;
        }
        // Undo takes the typing back out of the file.
        view->undoStack()->undo();
        EXPECT_TRUE(test::waitFor([&] { return read(path) == c.text; }, 10000))
            << c.name << ": " << read(path);
        test::deleteTopLevelWindows();
    }
}

// The keyboard starts in the first document's source pane, which goes out of view when the empty
// document replaces it.
TEST_F(SidePaneWindow, TypingAfterSwitchingToAnEmptyDocumentWritesIt) {
    typeIntoANewEmptyDocument(false);
}

// The keyboard starts in the sidebar, which stays on screen after the switch, so the new document
// has to take the focus away from it.
TEST_F(SidePaneWindow, ADocumentChosenFromTheMenusTakesTheKeysFromTheSidebar) {
    typeIntoANewEmptyDocument(true);
}

TEST(LineRange, FindsALineWithoutItsEnding) {
    struct Case {
        const char* name;
        int64_t line;
        QString text;
        std::optional<std::pair<int, int>> range;
    } cases[] = {
        {"first line", 1, "ab\ncd", std::pair(0, 2)},
        {"last line without ending", 2, "ab\ncd", std::pair(3, 5)},
        {"carriage return and line feed", 2, "ab\r\ncd\r\n", std::pair(4, 6)},
        {"lone carriage return", 2, "ab\rcd", std::pair(3, 5)},
        {"line separator", 2, QString("ab") + QChar(0x2028) + "cd", std::pair(3, 5)},
        {"empty line", 2, "a\n\nb", std::pair(2, 2)},
        {"past the end", 3, "ab\ncd\n", std::nullopt},
        {"empty text", 1, "", std::nullopt},
        {"line zero", 0, "ab", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lineRange(c.line, c.text), c.range) << c.name;
}

} // namespace
} // namespace tarlo
