// A window's publishing: one publish at a time, dismissal, the clipboard, remembered links, and
// what the menu and the card show.
#include "app/publish/PublishController.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishMenu.h"
#include "app/shell/MenuModel.h"

#include "../../support/StandInService.h"
#include "../../support/TempFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarlo {
namespace {

using testing::StandInService;
using testing::waitUntil;
using Kind = PublishController::Phase::Kind;

// A storage that yields the same token at every read. The other two functions report success and
// keep nothing, so no test using it touches the desktop's secret store.
TokenStorage signedIn() {
    return {[] { return std::optional<std::string>("tok"); }, [](const std::string&) { return true; },
            [] { return true; }};
}

struct ControllerFixture : ::testing::Test {
    StandInService service;
    QNetworkAccessManager network;
    // The callback that gets a URL answers false, so a sign-in started by mistake would fail
    // instead of opening a browser.
    AccountStore account{signedIn(), [](const QUrl&) { return false; }};
    PublishController controller;
    QTemporaryDir settingsDir; // remembered links of this process only: other tests run beside it

    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        // Comes before the first QSettings object below, because setPath has no effect on objects
        // that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings().remove("tarlo.publishedWorkspaces");
        QSettings().remove("tarlo.publishedWorkspaceIDs");
        qputenv("TARLO_PUBLISH_ENDPOINT", service.url().toEncoded());
        // A known text to compare with: if it is still there after a publish, nothing was copied.
        QGuiApplication::clipboard()->setText("sentinel");
    }
    // The variable belongs to the whole process and would otherwise carry over into the tests that
    // follow.
    void TearDown() override { qunsetenv("TARLO_PUBLISH_ENDPOINT"); }

    // Sets the answer for the requests that follow. The handler runs after this method has
    // returned, so it holds its own copy of the text and the delay.
    void reply(const char* body, int delayMs = 0) {
        std::string text = body;
        service.setHandler([text, delayMs](const StandInService::Request&) {
            return StandInService::Reply{200, QByteArray::fromStdString(text), {}, delayMs};
        });
    }
    // Makes a new publish of one fixed document. Nothing is sent until the result is handed to
    // start().
    PublishController::Operation document() {
        return PublishController::publishDocument(network, [] {
            return DocInput{"plan.tarlo.md", "Plan", "# Plan\n"};
        });
    }
    // Waits up to ten seconds for the publish to end and gives false if it does not. Any phase
    // other than publishing counts as settled, idle included, so tests check the kind afterwards.
    bool settled() {
        return waitUntil([&] { return controller.phase().kind != Kind::publishing; }, 10000);
    }
};

TEST_F(ControllerFixture, TwoStartsSendOneRequestAndAPublicLinkIsCopied) {
    // The delay keeps the first publish under way when the second start comes, which must then be
    // ignored rather than queued.
    reply(R"({"url":"/b/plan","bookId":"bk1"})", 200);
    controller.start(account, document());
    controller.start(account, document());
    ASSERT_TRUE(settled());
    EXPECT_EQ(service.requests().size(), 1u);
    ASSERT_EQ(controller.phase().kind, Kind::success);
    // The reply names no visibility, and the link is copied as a public one. Its path has been
    // completed with the service's origin.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), service.origin() + "/b/plan");
}

TEST_F(ControllerFixture, DismissBeforeTheReplyLeavesTheClipboardAlone) {
    reply(R"({"url":"/b/plan"})", 60000); // long after the dismissal, however busy the machine
    controller.start(account, document());
    // Makes sure the request is really out. A dismissal before that would test a publish that
    // never reached the service.
    ASSERT_TRUE(waitUntil([&] { return !service.requests().empty(); }));
    controller.dismiss();
    EXPECT_EQ(controller.phase().kind, Kind::idle);
    // The request is dropped: no answer can reach the controller.
    ASSERT_TRUE(waitUntil([&] { return service.hangUps() == 1; }));
    // Delivers whatever the dropped request may have left in the queue, so that a late change of
    // phase or clipboard would show in the checks below.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.phase().kind, Kind::idle);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "sentinel");
}

TEST_F(ControllerFixture, APrivateResultIsNotCopied) {
    // Visibility is what makes the difference here: the publish succeeds as before, but the user's
    // clipboard must be left alone.
    reply(R"({"url":"/b/plan","visibility":"private"})");
    controller.start(account, document());
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller.phase().kind, Kind::success);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "sentinel");
}

TEST_F(ControllerFixture, AnEmptyWorkspaceFailsUnsent) {
    // The provider gives a name and no documents. The publish must end with a message of its own
    // before any request is made.
    controller.start(account, PublishController::publishWorkspace(
                                  network, [] { return WorkspacePublishInput{"W"}; }, "K"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller.phase().kind, Kind::failure);
    EXPECT_EQ(controller.phase().message, "No documents found in this workspace.");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ControllerFixture, AWorkspacePublishIsRememberedUnderItsKey) {
    testing::TempFolder dir;
    std::string doc = dir.path("a.tarlo.md");
    testing::writeBytes(doc, "# A\n");
    reply(R"({"url":"https://pub.test/w","bookId":"w1","visibility":"private"})");
    // Refers to the local folder and path, so both have to live until the publish has settled.
    auto provider = [&] {
        return collectWorkspaceInput("W", {dir.dir.path().toStdString()}, {TarloDocRef::fromPath(doc)}, {},
                                     doc, std::nullopt);
    };
    controller.start(account, PublishController::publishWorkspace(network, provider, "K"));
    ASSERT_TRUE(settled());
    // The lookups are static and go by key alone, so they read what the publish left in the
    // settings and not the state of this controller.
    EXPECT_EQ(PublishController::publishedWorkspaceURL("K"), QUrl("https://pub.test/w"));
    EXPECT_EQ(PublishController::publishedWorkspaceID("K"), "w1");
    // Nothing was remembered for this key before, and such a first publish asks for a private
    // page.
    Json book = readJson(service.requests()[0].body.toStdString())["book"];
    EXPECT_EQ(book["visibility"], "private");
    // An empty id keeps the older one.
    PublishController::rememberPublishedWorkspace(QUrl("https://pub.test/w2"), "", "K");
    EXPECT_EQ(PublishController::publishedWorkspaceID("K"), "w1");
    // A non-text value makes the dictionary count as absent.
    QSettings().setValue("tarlo.publishedWorkspaces", QVariantMap{{"K", 5}});
    EXPECT_FALSE(PublishController::publishedWorkspaceURL("K"));
}

TEST_F(ControllerFixture, SignedOutAndSignInFailingNeedsSignIn) {
    // The storage has no token and the sign-in callback reports failure, so there is no way to get
    // one. The other two storage functions are left empty because this path has no use for them.
    AccountStore signedOut({[] { return std::optional<std::string>(); }, {}, {}},
                           [](const QUrl&) { return false; });
    controller.start(signedOut, document());
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller.phase().message, "Sign-in is required to publish.");
}

// The same builder is called signed out without a window, then signed in with one. Comparing whole
// lists checks order, titles and enabled state together.
TEST(PublishMenu, ItemsFollowTheAccountAndTheWindow) {
    AccountStore out({[] { return std::optional<std::string>(); }, {}, {}}, [](const QUrl&) { return true; });
    // Writes each item as one string, "+" for enabled and "-" for disabled. A separator has no
    // title and is not enabled, so it appears as a bare "-".
    auto titles = [](const std::vector<PublishMenuItem>& items) {
        std::vector<std::string> t;
        for (const auto& i : items) t.push_back((i.enabled ? "+" : "-") + i.title.toStdString());
        return t;
    };
    // With no active window the workspace and document items are disabled, but signing in and
    // choosing the service stay open to the user.
    EXPECT_EQ(titles(publishMenuItems(out, std::nullopt, {})),
              (std::vector<std::string>{"+Sign in with GitHub", "+Publishing Service…", "-",
                                        "-Publish this workspace", "-Copy link to workspace",
                                        "-Copy link to this document", "-", "-Sharing…", "-",
                                        "-Export canvas to PNG…"}));
    QStandardPaths::setTestModeEnabled(true);
    // Removes a name that an earlier run may have remembered, so the expected list does not depend
    // on it.
    QSettings().remove("account.username");
    AccountStore in(signedIn(), {});
    ActivePublish active;
    // Only the workspace link is filled in, and that is enough to enable both copy items.
    active.workspaceLink = QUrl("https://pub.test/w");
    QString copied;
    auto items = publishMenuItems(in, active, {[&](const QString& t) { copied = t; }, {}});
    EXPECT_EQ(titles(items),
              (std::vector<std::string>{"-Publish", "+Publishing Service…", "-", "+Publish this workspace",
                                        "+Copy link to workspace", "+Copy link to this document", "-",
                                        "-Sharing…", "-", "-Export canvas to PNG…"}));
    // Separators count in the index: Publish is 0, the service item 1, the separator 2, Publish
    // this workspace 3, so 4 is the workspace link.
    items[4].run();
    EXPECT_EQ(copied, "https://pub.test/w");
}

TEST(PublishMenu, ShownOnlyWithTheSettingAndFilledWhenOpened) {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().remove(kPublishMenuSetting);
    QMainWindow window;
    MenuModel* model = MenuModel::install(&window, nullptr);
    auto* menu = window.menuBar()->findChild<QMenu*>("publishMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->menuAction()->isVisible());
    QSettings().setValue(kPublishMenuSetting, true);
    // The window is already built at this point, so the new setting is applied by asking the model
    // to refresh.
    model->refresh();
    EXPECT_TRUE(menu->menuAction()->isVisible());
    // The items are put in when the menu is about to open. Sending the signal does the same
    // without showing a popup.
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) titles << a->text();
    // Separators were left out above, so 2 is the third real item. value() gives an empty text
    // when the list is too short, which fails the check instead of crashing.
    EXPECT_EQ(titles.value(2), "Publish this workspace");
    // Settings outlast the test, so the menu is switched off again for whatever runs next.
    QSettings().remove(kPublishMenuSetting);
}

// Publish ▸ Publishing Service… keeps the address the user types, and refuses one a token may not
// travel to, leaving the kept one as it was.
TEST(PublishMenu, PublishingServiceDialogKeepsTheAddress) {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().setValue(kPublishMenuSetting, true);
    QSettings().remove("publish.server");
    // The checks below read endpoint(), which must answer from the kept address and not from this
    // variable.
    qunsetenv("TARLO_PUBLISH_ENDPOINT");
    QMainWindow window;
    MenuModel::install(&window, nullptr);
    auto* menu = window.menuBar()->findChild<QMenu*>("publishMenu");
    ASSERT_NE(menu, nullptr);
    // Opens the menu, triggers the item and answers the dialogs as a user would. The item is
    // looked up anew each time, because opening the menu fills it again.
    auto choose = [&](const QString& typed) {
        emit menu->aboutToShow();
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Publishing Service…") item = a;
        // Leaves only this lambda when it fails, not the whole test.
        ASSERT_NE(item, nullptr);
        bool answered = false;
        // The dialogs are modal: answered from the event loops they run.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The address is entered once. Later ticks then look for a message box, such as the
            // one for a refused address, and close it.
            if (auto* dialog = qobject_cast<QInputDialog*>(modal); dialog && !answered) {
                dialog->setTextValue(typed);
                dialog->accept();
                answered = true;
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->accept();
            }
        });
        poll.start();
        // Does not return until the dialogs are closed, so the timer must already be running and
        // no wait is needed afterwards.
        item->trigger();
        poll.stop();
        EXPECT_TRUE(answered);
    };
    // The final slash is dropped before the address is kept, and endpoint() adds /api/publish to
    // it. Plain http is accepted for this loopback address.
    choose("http://127.0.0.1:8417/");
    EXPECT_EQ(QSettings().value("publish.server").toString(), "http://127.0.0.1:8417");
    EXPECT_EQ(PublishService::endpoint(), QUrl("http://127.0.0.1:8417/api/publish"));
    // Plain http to a host elsewhere is refused, so the setting still holds the loopback address
    // from the step before.
    choose("http://publish.example.com");
    EXPECT_EQ(QSettings().value("publish.server").toString(), "http://127.0.0.1:8417");
    // The typed path is ignored: only the scheme and host remain in front of /api/publish.
    choose("https://publish.example.com/anything");
    EXPECT_EQ(PublishService::endpoint(), QUrl("https://publish.example.com/api/publish"));
    // An empty answer removes the key altogether instead of storing an empty address.
    choose("");
    EXPECT_FALSE(QSettings().contains("publish.server"));
    QSettings().remove(kPublishMenuSetting);
}

TEST(PublishKey, RecordFirstThenFirstFolder) {
    // A record's id wins even though a folder is given. Without one the first folder is the key,
    // so /w is taken and /x ignored, and with neither the key is empty.
    EXPECT_EQ(workspaceKey(std::string("6F1C0D2E-0000-4000-8000-000000000001"), {"/w"}),
              "6F1C0D2E-0000-4000-8000-000000000001");
    EXPECT_EQ(workspaceKey(std::nullopt, {"/w", "/x"}), "/w");
    EXPECT_EQ(workspaceKey(std::nullopt, {}), "");
}

TEST(PublishCard, ContentFollowsThePhase) {
    const QUrl endpoint("https://pub.test/api/publish");
    using Phase = PublishController::Phase;
    struct Case {
        const char* name;
        Phase phase;
        const char* title;
        std::vector<std::string> buttons;
    };
    PublishResult privateResult{"bk1", QUrl("https://pub.test/b"), "private", false};
    // Same as the result above but without an id. The sharing page is addressed by that id, so the
    // card cannot offer "Set up sharing" here.
    PublishResult privateNoId{"", QUrl("https://pub.test/b"), "private", false};
    PublishResult shared{"", QUrl("https://pub.test/b"), "public", true};
    // A "*" marks a prominent button. Among the private results only sharing is prominent, while a
    // shared link makes both Copy Link and Open prominent.
    const Case cases[] = {
        {"private",
         {Kind::success, privateResult, {}},
         "Published privately",
         {"*Set up sharing", "Copy Link", "Open"}},
        {"private without id",
         {Kind::success, privateNoId, {}},
         "Published privately",
         {"Copy Link", "Open"}},
        {"share code",
         {Kind::success, shared, {}},
         "Published — link copied (needs the share code)",
         {"*Copy Link", "*Open"}},
        {"failure", {Kind::failure, {}, "boom"}, "Publish failed", {}},
        {"publishing", {Kind::publishing}, "Publishing…", {}},
    };
    for (const Case& c : cases) {
        StatusCardContent card = statusCardContent(c.phase, endpoint);
        EXPECT_TRUE(card.visible) << c.name;
        EXPECT_EQ(card.title.toStdString(), c.title) << c.name;
        std::vector<std::string> buttons;
        for (const CardButton& b : card.buttons)
            buttons.push_back((b.prominent ? "*" : "") + b.title.toStdString());
        EXPECT_EQ(buttons, c.buttons) << c.name;
    }
    // The first button leads to the endpoint's host with its path replaced: /api/publish becomes
    // /library, and the id bk1 goes into ws.
    EXPECT_EQ(statusCardContent({Kind::success, privateResult, {}}, endpoint).buttons[0].opens,
              QUrl("https://pub.test/library?ws=bk1"));
    EXPECT_FALSE(statusCardContent({Kind::idle}, endpoint).visible);
}

} // namespace
} // namespace tarlo
