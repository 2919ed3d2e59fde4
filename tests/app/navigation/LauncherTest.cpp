// The launcher: its workspaces (create, open, rename, delete), the command-line warning, the
// welcome on the first showing and the account control.
#include "../../support/Waiting.h"
#include "NavigationTestSupport.h"

#include "../shell/ShellTestSupport.h"

#include "app/navigation/LauncherAccount.h"
#include "app/navigation/LauncherView.h"
#include "app/navigation/OnboardingController.h"
#include "app/navigation/OnboardingView.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishConfig.h"

#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// A token store that holds nothing until a sign-in keeps one.
TokenStorage memoryTokens(std::optional<std::string> token = std::nullopt) {
    // The three functions share one token through this pointer, so what one of them keeps or
    // clears is seen by the others, even when the storage is copied. It lives in memory only and
    // ends with its last holder.
    auto held = std::make_shared<std::optional<std::string>>(std::move(token));
    return {[held] { return *held; },
            [held](const std::string& t) {
                *held = t;
                // Tells the caller that the token was kept; no test here makes storing fail.
                return true;
            },
            [held] {
                held->reset();
                return true;
            }};
}

// Gives each test a library, settings and a command-line launcher of its own inside one temporary
// folder. The order of the members matters: the folder comes first because others are built on it,
// and the view comes last because it refers to the library, the account and the recorder and must
// be destroyed before them.
class Launcher : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Sends the settings to the temporary folder before anything is written, so the settings
        // of the person running the tests stay untouched.
        test::useTemporarySettings(dir);
        // Marks the welcome as already seen, so it doesn't cover the launcher. The tests about the
        // welcome remove this key again.
        QSettings().setValue("onboarding.firstRunCompleted", true);
        // The controller is shared by the whole process, so a test that ended early could
        // otherwise leave it marked as presented.
        OnboardingController::shared().setPresented(false);
    }
    void TearDown() override {
        // The fixture owns the view, so it is released here before the remaining top-level windows
        // are deleted.
        view.reset();
        OnboardingController::shared().setPresented(false);
        test::deleteTopLevelWindows();
    }
    // Builds a new view over the same library and account, so calling it again acts like opening
    // the launcher another time. What the recorder offers must be set before the call, since its
    // services are fetched here. Pending events are handled before the view is returned.
    ProjectLauncherView& show() {
        view = std::make_unique<ProjectLauncherView>(*lib.library, OnboardingController::shared(), account,
                                                     recorder.services());
        view->resize(580, 580);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }
    QStringList names() const {
        QStringList out;
        for (ProjectRow* row : view->rows()) out << row->text();
        return out;
    }
    // The first row with exactly this name, or nullptr when there is none, which the tests assert
    // before using it.
    ProjectRow* row(const QString& name) const {
        for (ProjectRow* r : view->rows())
            if (r->text() == name) return r;
        return nullptr;
    }
    // Chooses an item from a row's menu without opening it on screen: the view builds the menu for
    // the workspace id and the matching action is triggered directly. An unknown title fails the
    // test instead of passing silently.
    void triggerRowItem(const std::string& id, const QString& item) {
        std::unique_ptr<QMenu> menu(view->makeRowMenu(id, view.get()));
        for (QAction* a : menu->actions())
            if (a->text() == item) return a->trigger();
        FAIL() << "no row item " << item.toStdString();
    }

    QTemporaryDir dir;
    test::TemporaryLibrary lib{dir};
    test::RecordingServices recorder;
    test::LauncherFolder cli{dir};
    // Starts signed out, and its browser function reports that no page could be opened, so no test
    // using this account opens a real browser.
    AccountStore account{memoryTokens(), [](const QUrl&) { return false; }};
    std::unique_ptr<ProjectLauncherView> view;
};

// Starts with an empty library, so the two clicks cover both leaving the empty state and choosing
// a second name when "New Workspace" is taken.
TEST_F(Launcher, CreatingFromTheEmptyStateListsEachNewWorkspaceAtTheEnd) {
    show();
    EXPECT_TRUE(view->showsEmptyState());
    view->newWorkspaceButton()->click();
    view->newWorkspaceButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(names(), (QStringList{"New Workspace", "New Workspace 2"}));
    // The recorder keeps new and existing workspaces in separate lists. Both clicks must land in
    // this one, and the other must stay empty to the end.
    ASSERT_EQ(recorder.openedNew.size(), 2u) << "each new window asks for its first folder";
    for (size_t i = 0; i < 2; ++i) {
        std::optional<TarloProject> made = lib.library->project(recorder.openedNew[i]);
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->folders.empty());
        EXPECT_TRUE(made->showTarlo);
        EXPECT_TRUE(made->showMarkdown) << "a new workspace lists plain Markdown files";
        // The workspace must also have been written to disk under its own file name, not just held
        // in memory.
        EXPECT_TRUE(QFile::exists(dir.filePath("projects/" + QString::fromStdString(made->fileName()))));
    }
    EXPECT_TRUE(recorder.opened.empty());
}

// With one folder the row shows the last part of its path, with or without a closing slash:
// "/Users/a/notes/" gives "notes". From two on it shows the number instead. The folders needn't
// exist for this.
TEST_F(Launcher, RowsSummariseTheirFoldersAndOpenTheirWorkspace) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        QString summary;
    };
    const Case cases[] = {
        {"none", {}, "No folders"},
        {"one", {"/Users/a/notes"}, "notes"},
        {"one with a trailing slash", {"/Users/a/notes/"}, "notes"},
        {"two", {"/Users/a/notes", "/srv/b"}, "2 folders"},
    };
    for (const Case& c : cases) lib.library->createProject(c.name, c.folders);
    show();
    for (const Case& c : cases) {
        ProjectRow* r = row(c.name);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->summary(), c.summary) << c.name;
    }
    row("two")->click();
    ASSERT_EQ(recorder.opened.size(), 1u);
    // The cases were created in order, so "two" is the fourth project, at index 3.
    EXPECT_EQ(*lib.library->project(recorder.opened[0]), lib.library->projects()[3]);
    // The menu's "Open" must lead to the same request as a click on the row.
    triggerRowItem(lib.library->projects()[0].id, "Open");
    EXPECT_EQ(recorder.opened.back(), lib.library->projects()[0].id);
}

TEST_F(Launcher, ARowsHoverFollowsThePointerOnceItsMenuCloses) {
    lib.library->createProject("one", {});
    show();
    ProjectRow* r = row("one");
    ASSERT_TRUE(r);
    // Moves the pointer without relying on an enter event, then asks the row to work out its state
    // from where the pointer is now.
    QCursor::setPos(r->mapToGlobal(r->rect().center()));
    r->settleHover();
    // The hover value is waited for, not read at once, because it may still be on its way to 1.0.
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return r->hover() == 1.0; }, 10000)) << "under the pointer";
    // The menu took the pointer's events; it was chosen from far below the row.
    QCursor::setPos(r->mapToGlobal(QPoint(r->width() / 2, r->height() * 4)));
    r->settleHover();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return r->hover() == 0.0; }, 10000))
        << "the pointer left meanwhile";
}

// The first half enters only blanks, the second a name with blanks around it. Both go through the
// same sheet that the row's menu opens.
TEST_F(Launcher, RenameTrimsSpacesAndTabsAndABlankNameChangesNothing) {
    TarloProject original = lib.library->createProject("Plans", {"/w"});
    show();
    // 0x2026 is the single ellipsis character, so the item sought is "Rename…" and not one with
    // three dots.
    triggerRowItem(original.id, QString("Rename") + QChar(0x2026));
    RenameWorkspaceSheet* sheet = view->renameSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), "Plans");
    sheet->field()->setText(" \t  ");
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    // The button is disabled for a blank name, but Return still has to close the sheet and leave
    // the name alone.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // A closed sheet may be gone already or merely hidden; either is accepted.
    EXPECT_FALSE(view->renameSheet() && view->renameSheet()->isVisible()) << "Return closes the sheet";
    EXPECT_EQ(lib.library->project(original.id)->name, "Plans");

    triggerRowItem(original.id, QString("Rename") + QChar(0x2026));
    // Fetched again because the sheet from the first half has been closed.
    sheet = view->renameSheet();
    ASSERT_TRUE(sheet);
    sheet->field()->setText("\t Roadmap  ");
    EXPECT_TRUE(sheet->renameButton()->isEnabled());
    sheet->renameButton()->click();
    QCoreApplication::processEvents();
    TarloProject renamed = *lib.library->project(original.id);
    EXPECT_EQ(renamed.name, "Roadmap");
    // Putting the old name back into the copy lets one comparison show that no other part of the
    // record changed.
    renamed.name = original.name;
    EXPECT_EQ(renamed, original) << "only the name changes";
    EXPECT_EQ(names(), QStringList{"Roadmap"});
}

// The workspace disappears while its sheet is open, so the rename arrives with an id the library
// no longer knows.
TEST_F(Launcher, RenamingAWorkspaceDeletedMeanwhileOnlyClosesTheSheet) {
    TarloProject p = lib.library->createProject("Gone soon", {});
    show();
    triggerRowItem(p.id, QString("Rename") + QChar(0x2026));
    ASSERT_TRUE(view->renameSheet());
    // Removed through the library directly, as could happen from elsewhere while the sheet is
    // waiting.
    lib.library->remove(p.id);
    view->renameSheet()->field()->setText("Back");
    view->renameSheet()->renameButton()->click();
    EXPECT_TRUE(lib.library->projects().empty()) << "no record comes back";
}

// Uses a real folder on disk, so the test can tell deleting the workspace's record from deleting
// the user's files.
TEST_F(Launcher, DeleteRemovesTheWorkspaceAtOnceAndLeavesItsFolders) {
    QDir(dir.path()).mkpath("notes");
    TarloProject keep = lib.library->createProject("Keep", {});
    TarloProject doomed = lib.library->createProject("Doomed", {dir.filePath("notes").toStdString()});
    show();
    triggerRowItem(doomed.id, "Delete");
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), QStringList{"Keep"});
    EXPECT_FALSE(QFile::exists(dir.filePath("projects/" + QString::fromStdString(doomed.fileName()))));
    EXPECT_TRUE(QDir(dir.filePath("notes")).exists());
    // Deleting the last workspace must bring the empty state back.
    triggerRowItem(keep.id, "Delete");
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->showsEmptyState());
}

// Begins with a launcher file that exists but isn't executable, which has to count as missing.
TEST_F(Launcher, TheCommandLineWarningShowsOnlyWhileNoExecutableLauncherExists) {
    cli.install(false);
    show();
    EXPECT_FALSE(view->cliInstalled()) << "a launcher that cannot run is not installed";
    EXPECT_FALSE(view->cliWarning()->isHidden());
    // Takes the place of the real installation: when the recorder is asked to install, an
    // executable launcher appears. The view must then look again without being reopened.
    recorder.onInstall = [&] { cli.install(true); };
    view->cliWarning()->click();
    EXPECT_EQ(recorder.installs, 1);
    EXPECT_TRUE(view->cliInstalled());
    EXPECT_TRUE(view->cliWarning()->isHidden());
}

// The first start writes the tool into ~/.local/bin: the launcher looks there too.
TEST_F(Launcher, TheToolTheFirstStartInstalledForTheUserHidesTheWarning) {
    QString path = cli.installForUser();
    show();
    EXPECT_TRUE(view->cliInstalled());
    EXPECT_TRUE(view->cliWarning()->isHidden());
    // The path is compared too, so that finding some other launcher doesn't pass for finding this
    // one.
    EXPECT_EQ(view->cliPath(), path.toStdString());
}

// An empty address means that the build has no such page. Each page is taken away in turn while
// the other stays, to show that the two buttons don't depend on each other.
TEST_F(Launcher, PagesTheBuildWasNotGivenHaveNoButtons) {
    recorder.docs = QUrl();
    show();
    EXPECT_TRUE(view->docsButton()->isHidden());
    EXPECT_FALSE(view->feedbackButton()->isHidden());
    // The first view is released before the addresses change, and the next one is built from the
    // new ones.
    view.reset();
    recorder.docs = QUrl("https://docs.example/");
    recorder.feedback = QUrl();
    show();
    EXPECT_FALSE(view->docsButton()->isHidden());
    EXPECT_TRUE(view->feedbackButton()->isHidden());
}

TEST_F(Launcher, LinksOpenTheDocsAndTheFeedbackPage) {
    show();
    view->docsButton()->click();
    view->feedbackButton()->click();
    EXPECT_EQ(recorder.urls,
              (std::vector<QUrl>{QUrl("https://docs.example/"), QUrl("https://docs.example/feedback")}));
}

// Goes through three showings: the welcome closed without an answer, then skipped, then no longer
// offered. Only skipping writes the setting that ends it.
TEST_F(Launcher, TheWelcomeShowsOnTheFirstShowingUntilSkipped) {
    QSettings().remove("onboarding.firstRunCompleted");
    show();
    // The welcome appears after the launcher is shown, not during the call, so the test has to
    // wait for it.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view->welcome() != nullptr; }));
    EXPECT_TRUE(OnboardingController::shared().isPresented());
    EXPECT_EQ(view->welcome()->windowModality(), Qt::WindowModal);
    // Closing it any other way leaves it for the next time.
    view->welcome()->close();
    // The mark must be cleared on closing, or the next launcher would take the welcome to be open
    // still.
    EXPECT_FALSE(OnboardingController::shared().isPresented());
    EXPECT_FALSE(QSettings().value("onboarding.firstRunCompleted", false).toBool());

    show();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view->welcome() != nullptr; }));
    recorder.onInstall = [&] { cli.install(true); };
    view->welcome()->installButton()->click();
    // Installing from the welcome doesn't update the launcher behind it yet; the warning goes once
    // the welcome has closed.
    EXPECT_FALSE(view->cliWarning()->isHidden()) << "checked again when the welcome closes";
    view->welcome()->skipButton()->click();
    EXPECT_TRUE(QSettings().value("onboarding.firstRunCompleted", false).toBool());
    EXPECT_FALSE(OnboardingController::shared().isPresented());
    EXPECT_TRUE(view->cliWarning()->isHidden());

    show();
    // Gives a delayed welcome time to appear; checking at once would pass even if one were about
    // to open.
    QTest::qWait(50);
    EXPECT_EQ(view->welcome(), nullptr) << "no welcome once skipped";
}

// Reopened workspaces close the launcher at once: its welcome waits for the next showing.
TEST_F(Launcher, ALauncherClosedAtOnceShowsNoWelcome) {
    QSettings().remove("onboarding.firstRunCompleted");
    // Built here and not with show(), because that handles pending events and would let the
    // welcome open before the launcher is hidden.
    view = std::make_unique<ProjectLauncherView>(*lib.library, OnboardingController::shared(), account,
                                                 recorder.services());
    view->show();
    view->hide();
    QTest::qWait(50);
    EXPECT_EQ(view->welcome(), nullptr);
    EXPECT_FALSE(OnboardingController::shared().isPresented());
    // Showing the same view again must still bring the welcome: the hidden start didn't use it up.
    view->show();
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return view->welcome() != nullptr; }));
}

TEST_F(Launcher, TheAccountControlFollowsTheStore) {
    // A sign-in service named, as a build configured with one names it.
    qputenv("TARLO_AUTH_ENDPOINT", "http://127.0.0.1:9");
    show();
    LauncherAccountControl* control = view->accountControl();
    EXPECT_TRUE(control->signInButton()->isVisible());
    EXPECT_EQ(control->signInButton()->text(), "Sign in with GitHub");
    EXPECT_EQ(control->signInButton()->toolTip(), "Sign in to publish diagrams to tarlo-cloud");

    // No browser can be opened: the sign-in fails and says why in the button's help.
    control->signInButton()->click();
    // The failure is reported later through the event loop, so the test waits for the attempt to
    // end before reading the error.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !account.isSigningIn(); }));
    ASSERT_TRUE(account.lastError());
    EXPECT_EQ(control->signInButton()->toolTip(), QString::fromStdString(*account.lastError()));

    struct Case {
        const char* name;
        std::optional<std::string> username;
        QString shown;
    };
    // Without a user name the control falls back to "Signed in"; with one it puts "@" in front.
    const Case cases[] = {{"named", "ann", "@ann"}, {"unnamed", std::nullopt, "Signed in"}};
    for (const Case& c : cases) {
        // The account's details are saved before the store is created, so that the store can find
        // them along with the token it is given.
        AccountStore::persistAccount(c.username, std::nullopt);
        AccountStore signedIn(memoryTokens("t0ken"), [](const QUrl&) { return false; });
        LauncherAccountControl shown(signedIn);
        shown.show();
        EXPECT_EQ(shown.nameLabel()->text(), c.shown) << c.name;
        EXPECT_TRUE(shown.signOutButton()->isVisible()) << c.name;
        EXPECT_FALSE(shown.signInButton()->isVisible()) << c.name;
        // Signing out must change both the store and the control, which goes back to offering the
        // sign-in.
        shown.signOutButton()->click();
        EXPECT_FALSE(signedIn.isSignedIn()) << c.name;
        EXPECT_TRUE(shown.signInButton()->isVisible()) << c.name;
    }
    // The environment belongs to the whole process, so the variable is removed to keep it from
    // later tests.
    qunsetenv("TARLO_AUTH_ENDPOINT");
}

// A build that names no sign-in service offers no sign-in; an account signed in all the same can
// still sign out.
TEST_F(Launcher, NoSignInWithoutAService) {
    // A service built into the program would still be found with the variable removed, and there
    // would be nothing to test.
    if (!serviceBaseURL().isEmpty()) GTEST_SKIP() << "this build names a service";
    qunsetenv("TARLO_AUTH_ENDPOINT");
    show();
    // The whole control is hidden, not only its button, so no empty space is left for it.
    EXPECT_FALSE(view->accountControl()->isVisible());
    EXPECT_FALSE(view->accountControl()->signInButton()->isVisible());
    // Holding a token makes this store signed in although no service is named.
    AccountStore signedIn(memoryTokens("t0ken"), [](const QUrl&) { return false; });
    LauncherAccountControl shown(signedIn);
    shown.show();
    EXPECT_TRUE(shown.signOutButton()->isVisible());
    shown.signOutButton()->click();
    EXPECT_FALSE(shown.isVisible()) << "signed out: nothing more to offer";
}

// A sign-in that waits for its browser can be cancelled from the launcher.
TEST_F(Launcher, SigningInShowsProgressAndCancelEndsIt) {
    // Accepts connections but has no handler for them, so no answer ever arrives and the sign-in
    // can't end by itself.
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    qputenv("TARLO_AUTH_ENDPOINT", QString("http://127.0.0.1:%1").arg(service.serverPort()).toUtf8());
    // The browser function claims that it opened the page, which leaves the sign-in waiting for a
    // reply, unlike the fixture's account, which fails at once.
    AccountStore waiting(memoryTokens(), [](const QUrl&) { return true; });
    LauncherAccountControl control(waiting);
    control.show();
    control.signInButton()->click();
    EXPECT_TRUE(waiting.isSigningIn());
    EXPECT_TRUE(control.signingInLabel()->isVisible());
    EXPECT_EQ(control.signingInLabel()->text(), QString("Signing in") + QChar(0x2026));
    EXPECT_FALSE(control.signInButton()->isVisible());
    control.cancelButton()->click();
    // Cancelling may take a turn of the event loop, so its end is waited for before the button is
    // checked.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return !waiting.isSigningIn(); }));
    qunsetenv("TARLO_AUTH_ENDPOINT");
    EXPECT_TRUE(control.signInButton()->isVisible());
    EXPECT_TRUE(control.signInButton()->isEnabled());
    EXPECT_FALSE(waiting.lastError()) << "a cancelled sign-in is no failure";
}

// Serves one PNG to each request on loopback and counts the requests.
struct AvatarServer {
    // Encodes a small red picture once and then serves it from memory. Listening without a port
    // number lets the system pick a free one, which url() reads back, so the address is valid only
    // after construction.
    AvatarServer() {
        QImage face(8, 8, QImage::Format_ARGB32);
        face.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        face.save(&buffer, "PNG");
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A blank line ends the header of an HTTP request; until a read contains one,
                // nothing is counted or answered.
                if (!socket->readAll().contains("\r\n\r\n")) return;
                ++requests;
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(png.size()) + "\r\n\r\n" + png);
                // Closes once the written data has been sent, in keeping with the "Connection:
                // close" header.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/a.png").arg(server.serverPort())); }
    QTcpServer server;
    QByteArray png;
    int requests = 0;
};

// First checks the rule on addresses alone, without any network traffic: the scheme must be http
// or https, in either case of letters, and a host must be present. Then it checks that loading
// follows the same rule.
TEST_F(Launcher, TheAvatarIsFetchedOnlyOverTheWeb) {
    struct Case {
        const char* name;
        QUrl url;
        bool fetchable;
    };
    const Case cases[] = {
        {"https", QUrl("https://avatars.example/u/1"), true},
        {"http", QUrl("http://avatars.example/u/1"), true},
        {"upper-case scheme", QUrl("HTTPS://avatars.example/u/1"), true},
        {"local file", QUrl::fromLocalFile("/tmp/face.png"), false},
        {"ftp", QUrl("ftp://avatars.example/u/1"), false},
        {"data", QUrl("data:image/png;base64,iVBORw0KGgo="), false},
        {"no host", QUrl("https:///u/1"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(AvatarImage::isFetchable(c.url), c.fetchable) << c.name;

    AvatarServer server;
    // The same picture that the server sends, so the file is refused for where it lies and not
    // because it can't be decoded.
    QString local = test::writeFile(dir, "face.png", server.png.toStdString());
    AvatarImage avatar;
    avatar.setURL(QUrl::fromLocalFile(local));
    // A wrongly started load would need time to finish, so the test waits before checking that no
    // image came.
    QTest::qWait(200);
    EXPECT_FALSE(avatar.hasImage()) << "a picture on disk is never read for an avatar";
    avatar.setURL(server.url());
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return avatar.hasImage(); }));
    // One address leads to one request, and the refused file caused none.
    EXPECT_EQ(server.requests, 1);
    // Taking the address away must clear the old picture, or it would stay on show after the
    // account is gone.
    avatar.setURL(std::nullopt);
    EXPECT_FALSE(avatar.hasImage());
}

} // namespace
} // namespace tarlo
