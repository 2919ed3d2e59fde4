// The File menu's workspace items through the real windows: New Workspace, Open Recent, New
// Tarlo, Add Folder to Workspace… and Open… with a focused workspace.
#include "../../support/Waiting.h"
#include "../shell/ShellTestSupport.h"

#include "app/shell/AddToWorkspace.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/LauncherWindow.h"
#include "app/shell/MenuModel.h"
#include "app/shell/WindowRegistry.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// The app's one library keeps its records under the data folder: a temporary one for this
// whole test program, set before anything reads it.
const bool kTemporaryHome = [] {
    // Static, so the folder outlives the lambda and is removed when the program exits.
    static QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + "/" + name).toUtf8());
    return true;
}();

// Stands in for the folder chooser. It answers within the call itself, so the result of a menu
// action can be checked right after trigger(). An empty answer plays the part of Cancel, and is
// the default.
struct ScriptedFolders : WorkspacePrompts {
    std::vector<QString> asked;
    std::optional<std::string> answer;
    void chooseFolderSheet(QWidget*, const QString& message,
                           std::function<void(std::optional<std::string>)> done) override {
        asked.push_back(message);
        done(answer);
    }
};

// The project library, window registry, prompts and open panel are shared by the whole process, so
// SetUp and TearDown put them back to a known state around each test. Tests act through a window's
// own MenuModel, then read the library, the store or the windows for the result.
class WorkspaceMenus : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kTemporaryHome);
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        QSettings().setValue("onboarding.firstRunCompleted", true);
        WorkspacePrompts::set(&prompts);
        ProjectLibrary& library = sharedProjectLibrary();
        while (!library.projects().empty()) library.remove(library.projects().front().id);
    }
    void TearDown() override {
        // Windows go first, while the prompts they may use still exist. The prompts pointer refers
        // to a member of this fixture, and an open panel set by a test may capture its locals, so
        // neither may remain for the next test.
        test::deleteTopLevelWindows();
        WorkspacePrompts::set(nullptr);
        MenuModel::setOpenPanel({});
    }
    static MenuModel* menus(QWidget* w) { return w->findChild<MenuModel*>(); }
    static QStringList recentTitles(MenuModel* m) {
        QStringList out;
        for (QAction* a : m->recentMenu()->actions()) out << a->text();
        return out;
    }
    // Returns null when no open window shows that project. The cast passes over launcher and
    // document windows, which the registry may list too.
    WorkspaceWindow* workspaceWindow(const std::string& id) {
        for (QMainWindow* w : WindowRegistry::shared().windows())
            if (auto* ws = qobject_cast<WorkspaceWindow*>(w); ws && ws->projectID() == id) return ws;
        return nullptr;
    }
    // A workspace window over a folder holding one document, scanned.
    WorkspaceWindow* workspaceOnFolder() {
        // The document and the answer must be ready before the trigger, because a new workspace
        // window asks for its folder as it opens. The new project is then taken from the back of
        // the library, where additions go.
        test::writeFile(dir, "w/specs/api.tarlo.md", test::kFlowDoc);
        prompts.answer = canonicalPath(dir.filePath("w").toStdString());
        menus(WindowRegistry::shared().openLauncher())->action("New Workspace")->trigger();
        WorkspaceWindow* w = workspaceWindow(sharedProjectLibrary().projects().back().id);
        if (!w) return nullptr;
        RepoStore& store = w->content()->store();
        // A store that has not started is not scanning either, so isScanning() alone could pass
        // too early. Waiting for a document as well shows that the scan found the file. A timeout
        // returns null, which the callers assert on.
        bool scanned = ::tarlo::testing::waitUntil(
            [&] { return store.didStartup() && !store.isScanning() && !store.docs().empty(); });
        return scanned ? w : nullptr;
    }

    QTemporaryDir dir;
    ScriptedFolders prompts;
};

TEST_F(WorkspaceMenus, NewWorkspaceOpensAWindowThatAsksForAFolderOnceAndListsItInOpenRecent) {
    QMainWindow* launcher = WindowRegistry::shared().openLauncher();
    MenuModel* m = menus(launcher);
    EXPECT_FALSE(m->recentMenu()->isEnabled()) << "an empty library";
    EXPECT_FALSE(m->action("New Tarlo")->isEnabled());
    EXPECT_FALSE(m->action("Add Folder to Workspace…")->isEnabled());

    m->action("New Workspace")->trigger();
    m->action("New Workspace")->trigger();
    // Lets queued work run, so that both windows have asked for their folder before the prompts
    // are counted.
    QCoreApplication::processEvents();
    const std::vector<TarloProject>& projects = sharedProjectLibrary().projects();
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].name, "New Workspace");
    EXPECT_EQ(projects[1].name, "New Workspace 2");
    for (const TarloProject& p : projects) {
        WorkspaceWindow* w = workspaceWindow(p.id);
        ASSERT_TRUE(w) << p.name;
        EXPECT_EQ(w->size(), QSize(1100, 760)) << p.name;
    }
    // No answer was set, so both requests were cancelled. The windows and projects stay all the
    // same, each having asked once.
    EXPECT_EQ(prompts.asked, (std::vector<QString>{kFirstFolderMessage, kFirstFolderMessage}));
    m->refresh(); // as opening the menu does
    EXPECT_TRUE(m->recentMenu()->isEnabled());
    EXPECT_EQ(recentTitles(m), (QStringList{"New Workspace", "New Workspace 2"}));

    // Opening it again brings the same window forward and asks nothing.
    m->recentMenu()->actions().front()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.asked.size(), 2u);
    int windows = 0;
    // The comparison adds 1 for a workspace window and 0 for any other, so the launcher is not
    // counted.
    for (QMainWindow* w : WindowRegistry::shared().windows())
        windows += qobject_cast<WorkspaceWindow*>(w) != nullptr;
    EXPECT_EQ(windows, 2);
}

TEST_F(WorkspaceMenus, NewTarloCreatesAndSelectsAnUntitledDocumentBesideTheSelection) {
    WorkspaceWindow* w = workspaceOnFolder();
    ASSERT_TRUE(w);
    // The selection is compared as a canonical path, so a temporary folder reached through a
    // symbolic link still matches.
    std::string api = canonicalPath(dir.filePath("w/specs/api.tarlo.md").toStdString());
    w->content()->select(api);
    MenuModel* m = menus(w);
    // Brings the enabled states up to date with the selection before they are read.
    m->refresh();
    ASSERT_TRUE(m->action("New Tarlo")->isEnabled());
    ASSERT_TRUE(m->action("Add Folder to Workspace…")->isEnabled());
    m->action("New Tarlo")->trigger();
    // Expected in w/specs, next to api.tarlo.md, and not in the workspace's root folder w.
    QString created = dir.filePath("w/specs/Untitled.tarlo.md");
    ASSERT_TRUE(QFile::exists(created));
    EXPECT_EQ(QFileInfo(created).size(), 0);
    EXPECT_EQ(w->content()->selection(), std::optional(canonicalPath(created.toStdString())));
    // The first new document is now selected, in the same folder, and its name is taken, so the
    // next one gets the number 2.
    m->action("New Tarlo")->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("w/specs/Untitled 2.tarlo.md")));
}

TEST_F(WorkspaceMenus, AddFolderAddsTheChosenFolderAndCancelAddsNothing) {
    WorkspaceWindow* w = workspaceOnFolder();
    ASSERT_TRUE(w);
    RepoStore& store = w->content()->store();
    size_t before = store.normalizedScanRoots().size();
    // Opening the workspace already asked for its first folder; clearing that leaves only the
    // message from Add Folder.
    prompts.asked.clear();
    prompts.answer.reset();
    menus(w)->action("Add Folder to Workspace…")->trigger();
    EXPECT_EQ(prompts.asked, std::vector<QString>{kAddFolderMessage});
    EXPECT_EQ(store.normalizedScanRoots().size(), before);
    // Created beside w rather than inside it, so it is not already covered by the existing root.
    QDir(dir.path()).mkpath("more");
    prompts.answer = dir.filePath("more").toStdString();
    menus(w)->action("Add Folder to Workspace…")->trigger();
    std::vector<std::string> roots = store.normalizedScanRoots();
    // Roots are held in normalized form, so the chosen path is made canonical before the search.
    EXPECT_NE(std::find(roots.begin(), roots.end(), canonicalPath(dir.filePath("more").toStdString())),
              roots.end());
}

TEST_F(WorkspaceMenus, OpenWithAFocusedWorkspaceSelectsAFileInsideIt) {
    WorkspaceWindow* w = workspaceOnFolder();
    ASSERT_TRUE(w);
    // Written after the awaited scan has finished, so that scan did not list it.
    QString readme = test::writeFile(dir, "w/readme.tarlo.md", test::kPlainDoc);
    // Replaces the file dialog. The lambda refers to the local readme, so it is valid only within
    // this test; TearDown removes it.
    MenuModel::setOpenPanel([&](QWidget*) { return QStringList{readme}; });
    menus(w)->action("Open…")->trigger();
    EXPECT_EQ(w->content()->selection(), std::optional(readme.toStdString()));
    for (QMainWindow* other : WindowRegistry::shared().windows())
        EXPECT_FALSE(qobject_cast<DocWindow*>(other)) << "no separate window for a file of the workspace";
}

} // namespace
} // namespace tarlo
