// Publishing from a document window: one publish at a time per window, the status card over
// the content, the unsaved pane text sent for the shown document, and the Publish menu reading
// the frontmost window.
#include "../../support/Waiting.h"
#include "app/document/DocumentBuffer.h"
#include "app/editors/TerminalSession.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishStatusCard.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/RepoStore.h"

#include "../../support/StandInService.h"
#include "../../support/TempFiles.h"
#include "../shell/ShellTestSupport.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

using testing::StandInService;
using testing::waitUntil;
using Kind = PublishController::Phase::Kind;

// Drives publishing through real document windows, with the requests answered by a local
// StandInService that the environment variables point to. The first test follows one publish from
// the window's ActivePublish record through the controller's phase and the status card to the
// request body, the remembered link and the dismissal. The second opens the Publish menu by signal
// and reads which items are enabled. The windows use the fixture's account store, so they must be
// gone before the fixture's members are destroyed.
class PublishWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(settingsDir);
        // Replaces the alert with one that returns at once; a modal box would wait for a click
        // that no one makes.
        setAlertPrompt([](QWidget*, const QString&, const QString&) {});
        // The address is known only once the service is running, and it must be in place before a
        // test publishes.
        qputenv("TARLO_PUBLISH_ENDPOINT", service.url().toEncoded());
        qputenv("TARLO_PUBLISH_TOKEN", "tok");
    }
    void TearDown() override {
        // Deletes the windows while the account store and the service still exist, since the
        // windows were given a pointer to that store.
        test::deleteTopLevelWindows();
        qunsetenv("TARLO_PUBLISH_ENDPOINT");
        qunsetenv("TARLO_PUBLISH_TOKEN");
    }
    // Returns null when the window could not be opened, so callers assert on the result. The
    // account store is swapped right away, before the test can publish with another one.
    DocWindow* open(const QString& path) {
        DocWindow* w = WindowRegistry::shared().openDoc(path);
        if (w) w->content()->setAccountStore(&account);
        return w;
    }
    static QLabel* cardTitle(PublishStatusCard* card) { return card->findChild<QLabel*>("title"); }

    QTemporaryDir dir, settingsDir;
    StandInService service;
    // The three callbacks load, save and clear the token: loading always yields "tok", and the
    // other two only report success. The browser opener returns false, so no real browser can
    // start.
    AccountStore account{{[] { return std::optional<std::string>("tok"); },
                          [](const std::string&) { return true; }, [] { return true; }},
                         [](const QUrl&) { return false; }};
};

TEST_F(PublishWindow, TwoQuickWorkspacePublishesSendOneRequestAndTheCardFollows) {
    service.setHandler([](const StandInService::Request&) {
        return StandInService::Reply{
            200, R"({"url":"/b/notes","bookId":"bk1","visibility":"private"})", {}, 300};
    });
    QString plan = test::writeFile(dir, "notes/plan.tarlo.md", test::kFlowDoc);
    // A second document in the same folder makes this a workspace of two files, which the size
    // check on the request body relies on.
    test::writeFile(dir, "notes/other.md", "# Other\n");
    DocWindow* window = open(plan);
    ASSERT_TRUE(window);
    window->resize(1000, 720);
    window->show();
    // The workspace's documents are known once the folder's first scan is in.
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return window->content()->store().didStartup() && !window->content()->store().isScanning(); }));
    DocumentView* view = window->content()->documentView();
    ASSERT_TRUE(view && view->statusCard());
    PublishStatusCard* card = view->statusCard();
    EXPECT_FALSE(card->isVisible()) << "idle: no card";

    // Unsaved text in the source pane goes out for the shown document.
    view->toggleEditor();
    // The text is changed in the buffer only and the file on disk stays as written, so "Unsaved."
    // can reach the request from the pane alone.
    view->buffer()->setEditorText(std::string(test::kFlowDoc) + "Unsaved.\n");

    std::optional<ActivePublish> active = window->activePublish();
    ASSERT_TRUE(active && active->publishWorkspace);
    // Both calls are made before the event loop runs again, so the second one meets a publish that
    // is still under way. The phase has to change inside the first call for the second to be
    // dropped.
    active->publishWorkspace();
    active->publishWorkspace();
    EXPECT_EQ(window->content()->publisher()->phase().kind, Kind::publishing);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(cardTitle(card)->text(), "Publishing…");
    QWidget* content = card->parentWidget();
    // geometry() is relative to the parent widget, so the card's top and centre are compared
    // within the content area, not on the screen.
    EXPECT_EQ(card->geometry().top(), PublishStatusCard::topPadding);
    EXPECT_EQ(card->geometry().center().x(), content->rect().center().x()) << "top centre";

    // Waits for the phase to leave publishing, whether by success or by failure; the card's title
    // then tells which of the two it was.
    ASSERT_TRUE(
        waitUntil([&] { return window->content()->publisher()->phase().kind != Kind::publishing; }, 10000));
    ASSERT_EQ(service.requests().size(), 1u) << "the second publish was dropped";
    EXPECT_EQ(cardTitle(card)->text(), "Published privately");
    EXPECT_TRUE(card->isVisible());

    QJsonObject body = QJsonDocument::fromJson(service.requests()[0].body).object();
    EXPECT_EQ(body["book"].toObject()["visibility"].toString(), "private");
    EXPECT_EQ(body["book"].toObject()["title"].toString(), "notes");
    // Maps each sent path to its source, so the check does not depend on the order of the files in
    // the request.
    std::map<QString, QString> files;
    for (const QJsonValue& f : body["files"].toArray())
        files[f.toObject()["relPath"].toString()] = f.toObject()["source"].toString();
    ASSERT_EQ(files.size(), 2u);
    // Matches on the end of the path, so the test does not care whether the folder name is part of
    // it.
    auto shown = std::find_if(files.begin(), files.end(),
                              [](const auto& f) { return f.first.endsWith("plan.tarlo.md"); });
    ASSERT_NE(shown, files.end());
    EXPECT_TRUE(shown->second.endsWith("Unsaved.\n")) << shown->second.toStdString();

    // Remembered under the folder; the next record offers the link.
    std::optional<ActivePublish> after = window->activePublish();
    ASSERT_TRUE(after && after->workspaceLink);
    // The reply gave only the path "/b/notes"; the remembered link is that path joined to the
    // service's origin. It is read from a newly fetched record, since the one used for publishing
    // was taken before any link existed.
    EXPECT_EQ(after->workspaceLink->toString(), service.origin() + "/b/notes");
    EXPECT_EQ(after->workspaceCloudID, "bk1");

    auto* dismiss = card->findChild<QAbstractButton*>("dismiss");
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->toolTip(), "Dismiss");
    // click() runs the handler before it returns, so phase and card can be checked without
    // waiting.
    dismiss->click();
    EXPECT_EQ(window->content()->publisher()->phase().kind, Kind::idle);
    EXPECT_FALSE(card->isVisible());
}

TEST_F(PublishWindow, TheMenuReadsTheFrontWindowAndNothingWithoutOne) {
    QSettings().setValue(kPublishMenuSetting, true);
    // The menu brings its items up to date when it is about to be shown, so the signal is emitted
    // by hand and the states are read afterwards. Separators have no useful text and are left out
    // of the map.
    auto enabled = [](QMainWindow* w) {
        auto* menu = w->menuBar()->findChild<QMenu*>("publishMenu");
        emit menu->aboutToShow();
        std::map<QString, bool> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out[a->text()] = a->isEnabled();
        return out;
    };
    DocWindow* window = open(test::writeFile(dir, "plan.tarlo.md", test::kFlowDoc));
    ASSERT_TRUE(window);
    EXPECT_TRUE(enabled(window)["Export canvas to PNG…"]) << "the document has a diagram";
    // A document with words alone has nothing to draw, so the same menu item must be disabled for
    // it.
    DocWindow* prose = open(test::writeFile(dir, "prose.md", "# Only words\n"));
    ASSERT_TRUE(prose);
    EXPECT_FALSE(enabled(prose)["Export canvas to PNG…"]);

    // The launcher is a bare main window with no document behind it. The two document windows
    // above have not been closed, yet none of the listed items may be enabled here.
    QMainWindow launcher;
    MenuModel::install(&launcher, nullptr);
    for (const char* item : {"Publish this workspace", "Copy link to workspace", "Copy link to this document",
                             "Sharing…", "Export canvas to PNG…"})
        EXPECT_FALSE(enabled(&launcher)[item]) << item;
}

} // namespace
} // namespace tarlo
