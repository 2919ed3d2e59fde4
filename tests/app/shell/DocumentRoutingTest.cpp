// Links and `tarlo goto` stay in the window that asked when its workspace holds the document, or
// when it lies beside the loose document shown; another workspace's document shows in that
// workspace's window; one outside every workspace in a window of its own that says so.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/editors/TerminalSession.h"
#include "app/shell/ContentView.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Links.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

class DocumentRouting : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    std::string canonical(const QString& name) { return canonicalPath(dir.filePath(name).toStdString()); }
    static bool shows(ContentView* content, const std::string& path) {
        return ::tarlo::testing::waitUntil([&] {
            return content->currentPath() == path && content->documentView() &&
                   content->documentView()->path() == path;
        });
    }
    static WorkspaceWindow* open(const QString& path) {
        auto* window = qobject_cast<WorkspaceWindow*>(WindowRegistry::shared().openFromOutside(path));
        EXPECT_TRUE(window);
        EXPECT_TRUE(window && ::tarlo::testing::waitUntil([&] {
                        return window->content() && window->content()->currentPath().has_value() &&
                               !window->content()->store().isScanning();
                    }));
        return window;
    }
    Json ask(const std::string& token, const std::string& arg) {
        return readJson(ControlCommands::handle(Json{{"cmd", "goto"}, {"arg", arg}, {"window", token}}.dump(),
                                                WindowAgentRegistry::shared()));
    }
    QTemporaryDir dir;
};

// The agent's case: `tarlo a.tarlo.md` (a loose document), its pane open; `tarlo goto b` for the
// document beside it shows b in the same window with the pane still open, and Alt+Left (View ▸
// Back) comes back to a.
TEST_F(DocumentRouting, GotoBesideALooseDocumentStaysInTheWindow) {
    test::writeFile(dir, "notes/a.tarlo.md", test::kFlowDoc);
    test::writeFile(dir, "notes/b.tarlo.md", test::kPlainDoc);
    WorkspaceWindow* window = open(dir.filePath("notes/a.tarlo.md"));
    ASSERT_TRUE(window);
    ContentView* content = window->content();
    ASSERT_TRUE(shows(content, canonical("notes/a.tarlo.md")));
    content->terminalSession()->setPaneOpen(true);
    size_t windows = WindowRegistry::shared().windows().size();

    Json reply = ask(content->agent().token, "b");
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["switched"], "b");
    EXPECT_TRUE(shows(content, canonical("notes/b.tarlo.md")));
    EXPECT_EQ(WindowRegistry::shared().windows().size(), windows) << "no second window";
    EXPECT_TRUE(content->terminalSession()->paneOpen()) << "the pane stays open";
    EXPECT_EQ(content->agent().documentPath, canonical("notes/b.tarlo.md")) << "state names b";
    // A path given from the terminal goes the same way.
    EXPECT_EQ(ask(content->agent().token, canonical("notes/a.tarlo.md"))["switched"], "a");
    EXPECT_TRUE(shows(content, canonical("notes/a.tarlo.md")));

    MenuModel* menus = window->findChild<MenuModel*>();
    ASSERT_TRUE(menus);
    menus->refresh();
    QAction* back = menus->action("Back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->shortcut(), QKeySequence("Alt+Left"));
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_TRUE(shows(content, canonical("notes/b.tarlo.md")));
    EXPECT_TRUE(content->goForward());
    EXPECT_TRUE(shows(content, canonical("notes/a.tarlo.md")));
}

// A relative link: to a document of the same workspace, the same window; to one of another open
// workspace, that window, which goto's reply names; to one outside every workspace, a window of
// its own that says so.
TEST_F(DocumentRouting, LinksFollowTheWorkspaceThatHoldsTheDocument) {
    test::writeFile(dir, "repo/a.tarlo.md", test::kFlowDoc);
    test::writeFile(dir, "repo/docs/b.md", test::kPlainDoc);
    test::writeFile(dir, "other/c.tarlo.md", test::kPlainDoc);
    test::writeFile(dir, "loose/d.md", test::kPlainDoc);
    WorkspaceWindow* other = open(dir.filePath("other"));
    WorkspaceWindow* repo = open(dir.filePath("repo"));
    ASSERT_TRUE(other && repo);
    ContentView* content = repo->content();
    content->select(canonical("repo/a.tarlo.md"));
    ASSERT_TRUE(shows(content, canonical("repo/a.tarlo.md")));
    const QString folder = QString::fromStdString(canonical("repo"));

    handleDocumentLink(content->documentView(), QUrl("docs/b.md"), folder);
    EXPECT_TRUE(shows(content, canonical("repo/docs/b.md"))) << "the same window";
    EXPECT_TRUE(content->canGoBack());

    handleDocumentLink(content->documentView(), QUrl("../other/c.tarlo.md"), folder);
    EXPECT_TRUE(shows(other->content(), canonical("other/c.tarlo.md"))) << "the other workspace's window";
    EXPECT_EQ(content->currentPath(), canonical("repo/docs/b.md")) << "this window keeps its document";
    Json reply = ask(content->agent().token, canonical("other/c.tarlo.md"));
    EXPECT_EQ(reply["switched"], "c");
    EXPECT_EQ(reply["workspace"], sharedProjectLibrary().project(other->projectID())->name);
    EXPECT_EQ(reply["window"], other->content()->agent().token);

    size_t windows = WindowRegistry::shared().windows().size();
    handleDocumentLink(content->documentView(), QUrl("../loose/d.md"), folder);
    DocWindow* loose = nullptr;
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        for (QMainWindow* w : WindowRegistry::shared().windows())
            if (auto* d = qobject_cast<DocWindow*>(w)) loose = d;
        return loose != nullptr;
    }));
    EXPECT_EQ(WindowRegistry::shared().windows().size(), windows + 1);
    EXPECT_TRUE(loose->content()->noticeBar()->text().contains("in no workspace"))
        << loose->content()->noticeBar()->text().toStdString();
    EXPECT_EQ(content->currentPath(), canonical("repo/docs/b.md"));
}

// "architecture.md" beside "architecture.tarlo.md": a bare name could be either and says so; the
// file name picks one.
TEST_F(DocumentRouting, GotoTellsTwinsApart) {
    test::writeFile(dir, "twins/architecture.md", test::kPlainDoc);
    test::writeFile(dir, "twins/architecture.tarlo.md", test::kFlowDoc);
    WorkspaceWindow* window = open(dir.filePath("twins"));
    ASSERT_TRUE(window);
    ContentView* content = window->content();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return content->store().docs().size() == 2; }));
    const std::string token = content->agent().token;
    Json reply = ask(token, "architecture");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(
        reply["error"],
        "'architecture' names 2 documents: architecture.md, architecture.tarlo.md — give the file name");
    for (const char* name : {"architecture.md", "architecture.tarlo.md", "ARCHITECTURE.MD"}) {
        reply = ask(token, name);
        EXPECT_EQ(reply["ok"], true) << name << reply.dump();
        std::string expected = lowercased(name);
        EXPECT_TRUE(shows(content, canonical(QString::fromStdString("twins/" + expected)))) << name;
    }
}

} // namespace
} // namespace tarlo
