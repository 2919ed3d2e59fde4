// A document window opened on a folder: its empty state and its actions, and the first document
// it selects once its scan finds one.
#include "ShellTestSupport.h"

#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/EmptyStateView.h"
#include "app/shell/InitPrompt.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/WorkspaceSession.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarlo {
namespace {

class FolderWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        QDir(dir.path()).mkpath("docs");
        window = std::make_unique<DocWindow>(dir.filePath("docs"));
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store().didStartup() && !store().isScanning(); }));
    }
    ContentView* content() const { return window->content(); }
    RepoStore& store() const { return content()->store(); }
    EmptyStateView* empty() const { return content()->emptyState(); }

    QTemporaryDir dir;
    std::unique_ptr<DocWindow> window;
};

TEST_F(FolderWindow, ShowsTheEmptyStateUntilAScanFindsADocumentThenSelectsIt) {
    EXPECT_FALSE(content()->currentPath());
    EXPECT_TRUE(empty()->isVisible());
    QString doc = test::writeFile(dir, "docs/deep/er/plan.tarlo.md", test::kFlowDoc);
    empty()->scanRow()->click();
    EXPECT_TRUE(empty()->scanRow()->showsProgress());
    EXPECT_FALSE(empty()->scanRow()->isEnabled()) << "a running scan is not started again";
    EXPECT_EQ(empty()->scanRow()->title(), QString("Scanning") + QChar(0x2026));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content()->currentPath().has_value(); }));
    EXPECT_EQ(*content()->currentPath(), canonicalPath(doc.toStdString()));
    EXPECT_EQ(store().activeDocPath(), content()->currentPath());
    EXPECT_FALSE(empty()->isVisible());
    EXPECT_EQ(empty()->scanRow()->title(), "Scan directories");
}

TEST_F(FolderWindow, EmptyStateCopiesThePromptAndAddsAChosenFolder) {
    QApplication::clipboard()->setText("before");
    empty()->copyRow()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), initPrompt());
    EXPECT_EQ(empty()->copyRow()->title(), "Copied!");
    EXPECT_EQ(empty()->copyRow()->symbol(), ActionRow::Symbol::checkmark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !empty()->copied(); }, EmptyStateView::copiedMs + 1000));
    EXPECT_EQ(empty()->copyRow()->title(), "Copy init prompt");

    QDir(dir.path()).mkpath("more");
    empty()->chooseFolder = [&](QWidget*) { return QString(); };
    empty()->pickRow()->click();
    EXPECT_EQ(store().scanRoots().size(), 1u) << "cancelled";
    empty()->chooseFolder = [&](QWidget*) { return dir.filePath("more"); };
    empty()->pickRow()->click();
    std::vector<std::string> roots = store().normalizedScanRoots();
    EXPECT_NE(std::find(roots.begin(), roots.end(), canonicalPath(dir.filePath("more").toStdString())),
              roots.end());
}

class WorkspaceWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        settings.setValue("tarlo.projectsDirectory", dir.filePath("projects"));
        library = std::make_unique<ProjectLibrary>(settings);
        QDir(dir.path()).mkpath("w");
        test::writeFile(dir, "w/plan.tarlo.md", test::kFlowDoc);
        project = library->createProject("W", {canonicalPath(dir.filePath("w").toStdString())});
        project.lastOpenedAt.reset();
        library->save(project);
    }
    QTemporaryDir dir;
    QSettings settings;
    std::unique_ptr<ProjectLibrary> library;
    TarloProject project;
};

TEST_F(WorkspaceWindows, AnUnknownIdShowsProjectNotFound) {
    auto* window = new WorkspaceWindow("6A1B7C2D-0000-4000-8000-00000000000F", *library);
    window->show();
    EXPECT_TRUE(window->missing());
    QStringList texts;
    for (QLabel* l : window->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Project not found"));
    EXPECT_TRUE(texts.contains("This project may have been deleted or moved."));
    QPointer<WorkspaceWindow> guard(window);
    QPushButton* open = window->findChild<QPushButton*>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), "Open Launcher");
    open->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_TRUE(WorkspaceSession::shared().openIDs().empty()) << "never registered";
    test::deleteTopLevelWindows();
}

TEST_F(WorkspaceWindows, OpeningMarksAndRegistersClosingForgetsUnlessQuitting) {
    EXPECT_FALSE(library->project(project.id)->lastOpenedAt);
    auto* window = new WorkspaceWindow(project.id, *library);
    window->show();
    ASSERT_FALSE(window->missing());
    EXPECT_TRUE(library->project(project.id)->lastOpenedAt) << "marked opened";
    EXPECT_EQ(WorkspaceSession::shared().openIDs(), std::vector<std::string>{project.id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->content()->currentPath().has_value(); }))
        << "the first document once the scan lists it";
    window->close();
    EXPECT_TRUE(WorkspaceSession::shared().openIDs().empty());

    auto* kept = new WorkspaceWindow(project.id, *library);
    kept->show();
    WorkspaceSession::shared().markTerminating();
    kept->close();
    EXPECT_EQ(WorkspaceSession::shared().openIDs(), std::vector<std::string>{project.id});
}

} // namespace
} // namespace tarlo
