// A document window opened on a folder: its empty state and its actions, and the first document
// it selects once its scan finds one.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentSession.h"
#include "app/navigation/LauncherView.h"
#include "app/navigation/OnboardingController.h"
#include "app/publish/AccountStore.h"
#include "app/shell/AddToWorkspace.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/EmptyStateView.h"
#include "app/shell/InitPrompt.h"
#include "app/shell/MenuModel.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/WorkspaceSession.h"
#include "engine/io/FileIO.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tarlo {
namespace {

// Opens a document window on an empty folder, so each test starts from the empty state with the
// store at rest. Tests write their documents afterwards and start a scan themselves, which keeps
// the moment of discovery under their control. The window is declared after the folder and so is
// destroyed before it.
class FolderWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        QDir(dir.path()).mkpath("docs");
        window = std::make_unique<DocWindow>(dir.filePath("docs"));
        window->show();
        // Both conditions are needed: a store that has not started yet is not scanning either, and
        // a test that went on then would race with the first scan.
        ASSERT_TRUE(
            ::tarlo::testing::waitUntil([&] { return store().didStartup() && !store().isScanning(); }));
    }
    ContentView* content() const { return window->content(); }
    RepoStore& store() const { return content()->store(); }
    EmptyStateView* empty() const { return content()->emptyState(); }

    QTemporaryDir dir;
    std::unique_ptr<DocWindow> window;
};

// The menus reach the front window's workspace: its store, its selection, and selecting another.
TEST_F(FolderWindow, PublishesItsWorkspaceToTheMenus) {
    // A window with nothing selected still hands out a context with its store; just the selection
    // inside is empty.
    std::optional<ActiveProjectContext> none = window->activeProject();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->store, &store());
    EXPECT_FALSE(none->selection) << "nothing selected in the empty state";
    QString a = test::writeFile(dir, "docs/a.tarlo.md", test::kFlowDoc);
    QString b = test::writeFile(dir, "docs/b.tarlo.md", test::kFlowDoc);
    // The startup scan ended before these files were written, so they are found by asking for
    // another one.
    store().rescan();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return content()->currentPath().has_value(); }));
    std::optional<ActiveProjectContext> project = window->activeProject();
    ASSERT_TRUE(project && project->select);
    EXPECT_EQ(project->selection, content()->currentPath());
    // Takes whichever of the two files the scan did not select, so the test does not depend on
    // their order. Both sides are canonical paths, because the temporary folder may itself be
    // reached through a link.
    std::string other =
        canonicalPath((*content()->currentPath() == canonicalPath(a.toStdString()) ? b : a).toStdString());
    project->select(other);
    // No wait here: selecting must take effect before the call returns. The context is then
    // fetched again, as the one in hand was filled before the change.
    EXPECT_EQ(content()->currentPath(), std::optional(other));
    EXPECT_EQ(window->activeProject()->selection, std::optional(other));
}

TEST_F(FolderWindow, ShowsTheEmptyStateUntilAScanFindsADocumentThenSelectsIt) {
    EXPECT_FALSE(content()->currentPath());
    EXPECT_TRUE(empty()->isVisible());
    // Two folders below the root, so the scan has to descend to find it.
    QString doc = test::writeFile(dir, "docs/deep/er/plan.tarlo.md", test::kFlowDoc);
    empty()->scanRow()->click();
    // Checked straight after the click, before the event loop runs again, so the scan's result
    // cannot yet have replaced the busy row.
    EXPECT_TRUE(empty()->scanRow()->showsProgress());
    EXPECT_FALSE(empty()->scanRow()->isEnabled()) << "a running scan is not started again";
    EXPECT_EQ(empty()->scanRow()->title(), QString("Scanning") + QChar(0x2026));
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return content()->currentPath().has_value(); }));
    EXPECT_EQ(*content()->currentPath(), canonicalPath(doc.toStdString()));
    EXPECT_EQ(store().activeDocPath(), content()->currentPath());
    EXPECT_FALSE(empty()->isVisible());
    EXPECT_EQ(empty()->scanRow()->title(), "Scan directories");
}

TEST_F(FolderWindow, EmptyStateCopiesThePromptAndAddsAChosenFolder) {
    // Puts a known text on the clipboard first, so a click that copies nothing cannot pass on what
    // was there before.
    QApplication::clipboard()->setText("before");
    empty()->copyRow()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), initPrompt());
    EXPECT_EQ(empty()->copyRow()->title(), "Copied!");
    EXPECT_EQ(empty()->copyRow()->symbol(), ActionRow::Symbol::checkmark);
    // The row goes back to its first title by itself after copiedMs; the further ten seconds are
    // slack for a slow machine.
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return !empty()->copied(); }, EmptyStateView::copiedMs + 10000));
    EXPECT_EQ(empty()->copyRow()->title(), "Copy init prompt");

    QDir(dir.path()).mkpath("more");
    // Stands in for the folder dialog, which would block the test. An empty string means the user
    // cancelled, and the folder the window was opened on stays the single root.
    empty()->chooseFolder = [&](QWidget*) { return QString(); };
    empty()->pickRow()->click();
    EXPECT_EQ(store().scanRoots().size(), 1u) << "cancelled";
    empty()->chooseFolder = [&](QWidget*) { return dir.filePath("more"); };
    empty()->pickRow()->click();
    std::vector<std::string> roots = store().normalizedScanRoots();
    EXPECT_NE(std::find(roots.begin(), roots.end(), canonicalPath(dir.filePath("more").toStdString())),
              roots.end());
}

// Gives each test a library of its own with one workspace, W, that watches a folder holding one
// document. The project member is a copy taken at set-up: what a window changes later has to be
// read back through library->project(), as the tests do.
class WorkspaceWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        // Set before the library is made from these settings, so its records go into the temporary
        // folder.
        settings.setValue("tarlo.projectsDirectory", dir.filePath("projects"));
        library = std::make_unique<ProjectLibrary>(settings);
        QDir(dir.path()).mkpath("w");
        test::writeFile(dir, "w/plan.tarlo.md", test::kFlowDoc);
        project = library->createProject("W", {canonicalPath(dir.filePath("w").toStdString())});
        // Clears the opened mark in the stored record too, so a test can tell that opening a
        // window is what sets it.
        project.lastOpenedAt.reset();
        library->save(project);
    }
    void TearDown() override { test::deleteTopLevelWindows(); } // before the library they show goes
    QTemporaryDir dir;
    QSettings settings;
    std::unique_ptr<ProjectLibrary> library;
    TarloProject project;
};

TEST_F(WorkspaceWindows, AnUnknownIdShowsProjectNotFound) {
    // Well formed as an id, but the library holds no record for it.
    auto* window = new WorkspaceWindow("6A1B7C2D-0000-4000-8000-00000000000F", *library);
    window->show();
    EXPECT_TRUE(window->missing());
    QStringList texts;
    for (QLabel* l : window->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Project not found"));
    EXPECT_TRUE(texts.contains("This project may have been deleted or moved."));
    // Turns null when the window is destroyed, so the wait below shows that the button gets rid of
    // this window, not just hides it.
    QPointer<WorkspaceWindow> guard(window);
    QPushButton* open = window->findChild<QPushButton*>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), "Open Launcher");
    open->click();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return guard.isNull(); }));
    EXPECT_TRUE(WorkspaceSession::shared().openIDs().empty()) << "never registered";
    test::deleteTopLevelWindows();
}

TEST_F(WorkspaceWindows, OpeningMarksAndRegistersClosingForgetsUnlessQuitting) {
    EXPECT_FALSE(library->project(project.id)->lastOpenedAt);
    auto* window = new WorkspaceWindow(project.id, *library);
    window->show();
    ASSERT_FALSE(window->missing());
    EXPECT_TRUE(library->project(project.id)->lastOpenedAt) << "marked opened";
    // The shared session lists the open workspaces by id; the window adds itself when it is made
    // and takes itself out when closed.
    EXPECT_EQ(WorkspaceSession::shared().openIDs(), std::vector<std::string>{project.id});
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return window->content()->currentPath().has_value(); }))
        << "the first document once the scan lists it";
    window->close();
    EXPECT_TRUE(WorkspaceSession::shared().openIDs().empty());

    auto* kept = new WorkspaceWindow(project.id, *library);
    kept->show();
    // From here on a closing window leaves its id in the session. Without this mark, closing the
    // windows one after another during a quit would empty the list of what was open.
    WorkspaceSession::shared().markTerminating();
    kept->close();
    EXPECT_EQ(WorkspaceSession::shared().openIDs(), std::vector<std::string>{project.id});
}

// Answers the questions as told and remembers them.
struct ScriptedPrompts : WorkspacePrompts {
    AddFolderChoice answer = AddFolderChoice::cancel;
    std::vector<std::vector<std::string>> asked;
    std::vector<QString> sheets;
    // Left empty, it answers the folder sheet as a cancel.
    std::optional<std::string> chosenFolder;
    AddFolderChoice addFolderOrFile(QWidget*, const std::vector<std::string>& outside) override {
        asked.push_back(outside);
        return answer;
    }
    void chooseFolderSheet(QWidget*, const QString& message,
                           std::function<void(std::optional<std::string>)> done) override {
        sheets.push_back(message);
        done(chosenFolder);
    }
};

// Adds to the workspace one file inside its watched folder and one outside it, and drops paths on
// a store with the prompts scripted. What the drop does with a file shows in two lists: revealed
// for files shown in the workspace, opened for files opened on their own.
class Adding : public WorkspaceWindows {
  protected:
    void SetUp() override {
        // Comes first, since the store below is built from the library's record of the project.
        WorkspaceWindows::SetUp();
        WorkspacePrompts::set(&prompts);
        store = std::make_unique<RepoStore>(*library->project(project.id), nullptr);
        inside = test::writeFile(dir, "w/in.md", "# in\n").toStdString();
        // The extension is in capitals, so the tests that drop it also need it taken as a Markdown
        // file whatever its case.
        notes = test::writeFile(dir, "out/NOTES.MD", "# n\n").toStdString();
    }
    void TearDown() override { WorkspacePrompts::set(nullptr); }
    void drop(const std::vector<std::string>& paths, RepoStore& into) {
        addURLsToWorkspace(
            paths, into, nullptr, [&](const std::string& p) { revealed.push_back(p); },
            [&](const std::string& p) { opened.push_back(p); });
    }
    ScriptedPrompts prompts;
    std::unique_ptr<RepoStore> store;
    std::string inside, notes;
    std::vector<std::string> revealed, opened;
};

TEST_F(Adding, InsideFilesAreRevealedWithoutAQuestion) {
    // The first two paths are never written. They lie outside the watched folder, so if missing
    // files counted there would be a question about them; they are passed over and the third is
    // still revealed.
    drop({dir.filePath("gone.md").toStdString(), dir.filePath("x.txt").toStdString(), inside}, *store);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(revealed, std::vector<std::string>{inside});
}

TEST_F(Adding, TheAlertNamesOneFileOrCountsSeveral) {
    AddFolderAlert one = addFolderAlert({"/x/notes.md"});
    EXPECT_EQ(one.title, "Add to Workspace");
    EXPECT_EQ(one.text,
              QString::fromUtf8("\u201Cnotes.md\u201D isn\u2019t in a watched folder. Add its folder to the "
                                "workspace, or just this file?"));
    EXPECT_EQ(one.addButton, "Add Folder");
    EXPECT_EQ(one.filesButton, "Just This File");
    // Three files in two folders: the text counts the files, not the folders, and both buttons
    // turn plural.
    AddFolderAlert three = addFolderAlert({"/x/a.md", "/x/b.md", "/y/c.md"});
    EXPECT_TRUE(three.text.startsWith(QString::fromUtf8("3 files aren\u2019t in a watched folder. ")));
    EXPECT_EQ(three.addButton, "Add Folders");
    EXPECT_EQ(three.filesButton, "Just These Files");
}

TEST_F(Adding, TheAnswerAddsTheFoldersTheFilesOrNothing) {
    struct Case {
        const char* name;
        AddFolderChoice answer;
        // What must hold afterwards: the outside file's folder is a scan root, the file itself is
        // kept as a loose file, the file is revealed. Adding the folder reveals nothing.
        bool folderAdded, looseFile, revealed;
    };
    const Case cases[] = {
        {"add folders", AddFolderChoice::addFolders, true, false, false},
        {"just files", AddFolderChoice::justFiles, false, true, true},
        {"cancel", AddFolderChoice::cancel, false, false, false},
    };
    std::string outFolder = canonicalPath(dir.filePath("out").toStdString());
    for (const Case& c : cases) {
        // A new store for each case, or the folder added in the first would still be a root in the
        // second, and the file would no longer count as outside.
        RepoStore fresh(*library->project(project.id), nullptr);
        prompts.answer = c.answer;
        prompts.asked.clear();
        revealed.clear();
        // A folder of its own for each case: "add folders" gives "droppedadd_folders".
        QDir(dir.path()).mkpath("dropped" + QString(c.name).replace(' ', '_'));
        std::string droppedFolder = dir.filePath("dropped" + QString(c.name).replace(' ', '_')).toStdString();
        // A mixed drop: the folder is added without a question and stays even on cancel, and the
        // question names just the outside file. The inside file is not revealed here, though it is
        // when no question comes up.
        drop({droppedFolder, inside, notes}, fresh);
        ASSERT_EQ(prompts.asked.size(), 1u) << c.name;
        EXPECT_EQ(prompts.asked[0], std::vector<std::string>{notes}) << c.name << ": only the outside file";
        std::vector<std::string> roots = fresh.normalizedScanRoots();
        auto has = [&](const std::string& f) {
            return std::find(roots.begin(), roots.end(), f) != roots.end();
        };
        EXPECT_TRUE(has(canonicalPath(droppedFolder))) << c.name << ": a dropped folder stays added";
        EXPECT_EQ(has(outFolder), c.folderAdded) << c.name;
        EXPECT_EQ(!fresh.looseFiles().empty(), c.looseFile) << c.name;
        EXPECT_EQ(revealed,
                  c.revealed ? std::vector<std::string>{canonicalPath(notes)} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(Adding, AStoreWithoutARecordOpensEachFile) {
    // Built from a folder path instead of a project record. There is no workspace to add to, so
    // inside and outside files alike go to the open callback, in the order dropped.
    RepoStore bare(dir.filePath("w").toStdString());
    drop({inside, notes}, bare);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(opened, (std::vector<std::string>{inside, notes}));
}

TEST_F(WorkspaceWindows, TheEditMenuUndoesTheShownDocumentsEdits) {
    auto* window = new WorkspaceWindow(project.id, *library);
    window->show();
    std::string path = canonicalPath(dir.filePath("w/plan.tarlo.md").toStdString());
    // The view comes once a document is selected, and its document once loaded, so both are waited
    // for before the session is used.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        DocumentView* view = window->content()->documentView();
        return view && view->session()->document() != nullptr;
    }));
    DocumentSession* session = window->content()->documentView()->session();
    // Records the edit on the session's own undo stack. The menu's Undo has to act on that same
    // stack to become enabled and take the edit back.
    session->buffer()->applyNamedChange([](const std::string& base) { return base + "\nMore.\n"; }, "Edit",
                                        [] { return false; }, session->undoStack());
    QAction* undo = window->findChild<MenuModel*>()->action("Undo");
    ASSERT_TRUE(undo);
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    // Compares the file on disk, not the buffer, and the write may follow the undo a little later,
    // hence the wait.
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return readUtf8File(path) == test::kFlowDoc; }, 5000))
        << readUtf8File(path);
    window->close();
}

// The title names the shown document's file, then the workspace's name as it is now: taken from
// the first folder, then renamed in the launcher.
TEST_F(WorkspaceWindows, TheTitleFollowsTheWorkspacesName) {
    // No folders yet, so there is no document to name and the title is the workspace's name alone.
    TarloProject fresh = library->createProject(library->uniqueProjectName("New Workspace"), {});
    auto* window = new WorkspaceWindow(fresh.id, *library);
    window->show();
    EXPECT_EQ(window->windowTitle(), "New Workspace");
    // Sets off two changes: the workspace takes the folder's name, "w", and the scan selects its
    // document. The title is right once both have happened.
    window->content()->store().addFolder(dir.filePath("w").toStdString());
    const QString shown = QString::fromUtf8("plan.tarlo.md \u2014 ");
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return window->windowTitle() == shown + "w"; }, 5000))
        << window->windowTitle().toStdString();

    OnboardingController::shared().setPresented(false);
    AccountStore account({}, [](const QUrl&) { return false; });
    // Works on the same library object as the window, which is how a rename made here can reach
    // the window's title.
    ProjectLauncherView launcher(*library, OnboardingController::shared(), account, LauncherServices{});
    std::unique_ptr<QMenu> menu(launcher.makeRowMenu(fresh.id, &launcher));
    // The menu entry is found by its text, which ends in the single ellipsis character, not three
    // dots.
    for (QAction* a : menu->actions())
        if (a->text() == QString("Rename") + QChar(0x2026)) a->trigger();
    ASSERT_TRUE(launcher.renameSheet());
    launcher.renameSheet()->field()->setText("Road map");
    launcher.renameSheet()->renameButton()->click();
    EXPECT_EQ(window->windowTitle(), shown + "Road map");
    window->close();
    // Read after closing, since a window that saved an older copy of the record on its way out
    // would bring the old name back.
    EXPECT_EQ(library->project(fresh.id)->name, "Road map") << "the window's own save keeps the new name";
}

// A document opened on its own makes a workspace named after it: its name is said once.
TEST_F(WorkspaceWindows, AWorkspaceNamedAfterItsDocumentNamesItOnce) {
    TarloProject lone = library->createProject("plan.tarlo.md", {});
    auto* window = new WorkspaceWindow(lone.id, *library);
    window->show();
    // Unlike "New Workspace" above, this name is not replaced by the folder's; the title would
    // otherwise end in "w".
    window->content()->store().addFolder(dir.filePath("w").toStdString());
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return window->content()->currentPath().has_value(); }));
    EXPECT_EQ(window->windowTitle().toStdString(), "plan.tarlo.md");
    window->close();
}

// After a restart the window shows the document it showed, as the record keeps it, not the
// folder's first.
TEST_F(WorkspaceWindows, AReopenedWindowShowsTheDocumentItShowedLast) {
    test::writeFile(dir, "w/a.tarlo.md", test::kPlainDoc);
    std::string shown = canonicalPath(test::writeFile(dir, "w/zz.tarlo.md", test::kPlainDoc).toStdString());
    auto* window = new WorkspaceWindow(project.id, *library);
    window->show();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return window->content()->currentPath().has_value(); }));
    EXPECT_NE(window->content()->currentPath(), shown) << "the first document, before any choice";
    // The selection can arrive before the list is known to hold this file, so the test waits until
    // the store lists it.
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return window->content()->store().doc(shown).has_value(); }));
    window->activeProject()->select(shown);
    ASSERT_EQ(window->content()->currentPath(), shown);
    window->close();
    // Scan results are written in the background; waiting here keeps a late write from the first
    // window out of what the second one reads.
    RepoStore::waitForScanCacheWrites();

    // A new process: the library reads the records again.
    ProjectLibrary again(settings);
    EXPECT_EQ(again.project(project.id)->shownPath, shown);
    auto* reopened = new WorkspaceWindow(project.id, again);
    reopened->show();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return reopened->content()->currentPath().has_value(); }));
    // The scan that follows does not move it.
    const RepoStore& store = reopened->content()->store();
    // A queued rescan would start after the running one ends and could still move the selection,
    // so it has to be over as well.
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return store.didStartup() && !store.isScanning() && !store.rescanQueued(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened->content()->currentPath(), shown);
    reopened->close();

    // A document gone meanwhile: the first one instead.
    std::filesystem::remove(shown);
    auto* third = new WorkspaceWindow(project.id, again);
    third->show();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        std::optional<std::string> path = third->content()->currentPath();
        return path && *path != shown;
    }));
    third->close();
}

TEST_F(Adding, ANewWorkspaceAsksForItsFirstFolderOnce) {
    QDir(dir.path()).mkpath("first");
    prompts.chosenFolder = canonicalPath(dir.filePath("first").toStdString());
    // Marks the workspace as still waiting for its first folder. It has to be set before the
    // window is made, and the first window to ask uses it up.
    PendingFolderPrompt::shared().insert(project.id);
    auto* window = new WorkspaceWindow(project.id, *library);
    window->show();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !prompts.sheets.empty(); }));
    EXPECT_EQ(prompts.sheets, std::vector<QString>{kFirstFolderMessage});
    // The scripted sheet gives its answer in the same call that records the message, so the folder
    // is already a root once the wait ends.
    std::vector<std::string> roots = window->content()->store().normalizedScanRoots();
    EXPECT_NE(std::find(roots.begin(), roots.end(), *prompts.chosenFolder), roots.end());
    window->close();
    auto* again = new WorkspaceWindow(project.id, *library);
    again->show();
    QCoreApplication::sendPostedEvents(); // anything the first one set off has run
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.sheets.size(), 1u) << "asked once";
    again->close();
}

} // namespace
} // namespace tarlo
