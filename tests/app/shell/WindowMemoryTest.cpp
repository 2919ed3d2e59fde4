// A workspace's window opens again where and as the user left it: place, size, maximised state
// and the panes that were open, after closing it and after quitting with Ctrl+Q.
#include "ShellTestSupport.h"

#include "app/editors/TerminalSession.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocumentView.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowMemory.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/WorkspaceSession.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

class WindowMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        settings.setValue("tarlo.projectsDirectory", dir.filePath("projects"));
        // The terminal pane runs a plain shell here, whatever starts it.
        SettingsWatch::shared().setValue(kTerminalAgentSetting, "shell");
        library = std::make_unique<ProjectLibrary>(settings);
        QDir(dir.path()).mkpath("w");
        test::writeFile(dir, "w/plan.tarlo.md", test::kFlowDoc);
        project = library->createProject("W", {canonicalPath(dir.filePath("w").toStdString())});
    }
    void TearDown() override {
        test::deleteTopLevelWindows();
        WorkspaceSession::shared().reset();
    }
    // As at a new start: no quit under way, and event loops run again (a quit ends each one
    // started after it until the application's own loop has run).
    static void clearQuit() {
        if (!QuitRoutine::shared().isQuitting()) return;
        QuitRoutine::shared().reset();
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    // A window of the workspace, shown with its first document.
    WorkspaceWindow* open() {
        auto* window = new WorkspaceWindow(project.id, *library);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->content()->documentView() != nullptr; }, 20000));
        return window;
    }
    // Ctrl+Q on the window, waited out until the app would end (no event loop: once the app was
    // told to exit, a new loop would end at once).
    static void quitWithKeys(QWidget* window) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        bool ended = false;
        QObject context;
        QObject::connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, &context, [&] { ended = true; });
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    }
    QTemporaryDir dir;
    QSettings settings;
    std::unique_ptr<ProjectLibrary> library;
    TarloProject project;
};

TEST_F(WindowMemory, AWindowReopensAsItWasLeft) {
    struct Case {
        const char* name;
        QRect geometry;
        bool maximised;
        bool sidebar;
        std::optional<EditorPaneTab> pane;
        bool quit; // Ctrl+Q rather than closing the window
    } cases[] = {
        {"moved and resized, closed", {130, 110, 900, 600}, false, true, std::nullopt, false},
        {"sidebar hidden and source open, quit",
         {60, 80, 1000, 650},
         false,
         false,
         EditorPaneTab::source,
         true},
        {"terminal open, closed", {200, 90, 950, 700}, false, true, EditorPaneTab::terminal, false},
        {"maximised, quit", {150, 120, 800, 560}, true, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWindow* first = open();
        first->setGeometry(c.geometry);
        if (c.maximised) first->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->isMaximized() == c.maximised; }));
        // Each case sets every part, over what the case before left.
        if (first->content()->isSidebarVisible() != c.sidebar) first->content()->toggleSidebar();
        DocumentView* view = first->content()->documentView();
        TerminalSession* was = first->content()->terminalSession();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->sidePane() != nullptr || !was->paneOpen(); }));
        if (was->paneOpen()) view->togglePane();
        if (c.pane == EditorPaneTab::source) view->toggleEditor();
        if (c.pane == EditorPaneTab::terminal) view->toggleTerminal();
        QRect normal = first->normalGeometry();
        if (c.quit)
            quitWithKeys(first);
        else
            first->close();
        test::deleteTopLevelWindows();
        clearQuit();

        WorkspaceWindow* again = open();
        EXPECT_EQ(again->isMaximized(), c.maximised);
        EXPECT_EQ(again->normalGeometry(), normal);
        if (!c.maximised) {
            EXPECT_EQ(again->geometry(), c.geometry);
        }
        EXPECT_EQ(again->content()->isSidebarVisible(), c.sidebar);
        TerminalSession* session = again->content()->terminalSession();
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->paneOpen() == c.pane.has_value(); }, 20000));
        if (c.pane) {
            EXPECT_EQ(session->activeTab(), *c.pane);
        }
        if (c.pane == EditorPaneTab::terminal) {
            EXPECT_EQ(session->launchedAgent(), TerminalAgent::shell);
        }
        test::deleteTopLevelWindows();
    }
}

// A workspace never opened before takes the usual place; one window's layout is not another's.
TEST_F(WindowMemory, AnotherWorkspaceKeepsItsOwnLayout) {
    WorkspaceWindow* first = open();
    first->setGeometry(40, 60, 700, 500);
    first->content()->toggleSidebar();
    first->close();
    test::deleteTopLevelWindows();
    QDir(dir.path()).mkpath("v");
    test::writeFile(dir, "v/other.tarlo.md", test::kFlowDoc);
    project = library->createProject("V", {canonicalPath(dir.filePath("v").toStdString())});
    WorkspaceWindow* other = open();
    EXPECT_EQ(other->size(), QSize(1100, 760));
    EXPECT_TRUE(other->content()->isSidebarVisible());
}

// Deleting a workspace forgets how its window was left; other workspaces keep theirs.
TEST_F(WindowMemory, ADeletedWorkspaceLeavesNoLayoutBehind) {
    ProjectLibrary& shared = sharedProjectLibrary();
    const std::string folder = canonicalPath(dir.filePath("w").toStdString());
    const TarloProject gone = shared.createProject("Gone", {folder});
    const TarloProject kept = shared.createProject("Kept", {folder});
    const WindowLayout layout{QByteArray("geometry"), false, EditorPaneTab::source};
    storeWindowLayout(gone.id, layout);
    storeWindowLayout(kept.id, layout);
    shared.remove(gone.id);
    EXPECT_FALSE(storedWindowLayout(gone.id));
    EXPECT_EQ(storedWindowLayout(kept.id), layout);
    shared.remove(kept.id);
}

} // namespace
} // namespace tarlo
