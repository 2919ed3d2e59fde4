// The welcome: its three steps, the skill command copied or run in a terminal as separate
// arguments, and completing it.
#include "../../support/Waiting.h"
#include "NavigationTestSupport.h"

#include "../shell/ShellTestSupport.h"

#include "app/navigation/OnboardingController.h"
#include "app/navigation/OnboardingView.h"
#include "app/navigation/WelcomeCommand.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

constexpr const char* kRepository = "tarlo-dev/skills";

// SetUp swaps the terminal for a lambda that only records, so no test starts a real one unless it
// puts the real starter back. A test prepares the repository, the installed tool or the clipboard
// first, calls open(), clicks, then reads the view, recorder and started. The leading :: on
// ::testing matters, because inside tarlo a plain testing would find tarlo::testing from the
// waiting helper.
class Welcome : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        recorder.repository = kRepository;
        // The program is stored as element 0, ahead of its arguments, which fixes the indexes the
        // Run test reads. terminalAvailable is read at each call, so a test may change it after
        // SetUp.
        setTerminalStarter([this](const QString& program, const QStringList& arguments) {
            started << (QStringList{program} + arguments);
            return terminalAvailable;
        });
    }
    void TearDown() override {
        // The starter holds a pointer to this fixture, so it is dropped before the fixture dies.
        // The view belongs to the unique_ptr and is destroyed here, before the remaining top-level
        // windows are deleted.
        setTerminalStarter({});
        view.reset();
        test::deleteTopLevelWindows();
    }
    OnboardingView& open() {
        // When a view already exists, the new one is constructed before the assignment destroys
        // the old one. It must be shown, since Qt reports children of a hidden window as not
        // visible.
        view = std::make_unique<OnboardingView>(recorder.services());
        view->show();
        return *view;
    }

    QTemporaryDir dir;
    test::RecordingServices recorder;
    // Built from dir, so it has to stay declared after it.
    test::LauncherFolder cli{dir};
    std::unique_ptr<OnboardingView> view;
    QList<QStringList> started;
    bool terminalAvailable = true;
};

TEST(OnboardingControllerTest, SettingTheSameValueNotifiesNobody) {
    OnboardingController& c = OnboardingController::shared();
    // The controller is shared by the whole process, so its value is set to a known false before
    // the spy starts counting.
    c.setPresented(false);
    QSignalSpy spy(&c, &OnboardingController::presentedChanged);
    c.setPresented(false);
    c.setPresented(true);
    c.setPresented(true);
    c.setPresented(false);
    // Of the four calls, false on false and true on true are silent; false to true and true to
    // false give the two signals.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(Welcome, StepsFollowTheToolAndTheSkill) {
    open();
    EXPECT_TRUE(view->step(1)->done());
    EXPECT_FALSE(view->step(2)->done());
    EXPECT_FALSE(view->step(3)->done());
    EXPECT_TRUE(view->installButton()->isVisible());
    EXPECT_FALSE(view->getStartedButton()->isDefault()) << "not ready: no Return";
    EXPECT_TRUE(view->getStartedButton()->isEnabled());

    // A failed install leaves the step as it was.
    view->installButton()->click();
    EXPECT_EQ(recorder.installs, 1);
    EXPECT_FALSE(view->step(2)->done());
    // The callback puts the tool in place during the click. The step is checked straight after,
    // with no event loop in between, so the view has to look again before click() returns.
    recorder.onInstall = [&] { cli.install(true); };
    view->installButton()->click();
    EXPECT_TRUE(view->step(2)->done());
    EXPECT_FALSE(view->installButton()->isVisible()) << "\"Installed\" takes its place";
    EXPECT_FALSE(view->getStartedButton()->isDefault());

    view->copyButton()->click();
    EXPECT_TRUE(view->step(3)->done());
    EXPECT_TRUE(view->getStartedButton()->isDefault()) << "ready: Return gets started";
}

TEST_F(Welcome, AToolInstalledBeforeShowsAsInstalled) {
    cli.install(true);
    open();
    EXPECT_TRUE(view->cliInstalled());
    EXPECT_TRUE(view->step(2)->done());
    EXPECT_FALSE(view->installButton()->isVisible());
}

// The welcome looks where the app installs the tool (per user on the first start, system-wide
// from the install item) and says where it found it.
TEST_F(Welcome, TheToolIsFoundWhereTheAppInstallsItAndTheStepSaysWhere) {
    struct Case {
        const char* name;
        bool user, system, onPath;
        QString foundAt; // empty: not found
    } cases[] = {
        {"none", false, false, true, ""},
        {"per user, as the first start installs it", true, false, true, "Found at ~/.local/bin/tarlo"},
        {"system-wide", false, true, true, "Found at " + cli.folder + "/tarlo"},
        {"both: the user's first", true, true, true, "Found at ~/.local/bin/tarlo"},
        {"per user, before the PATH has it", true, false, false,
         "Found at ~/.local/bin/tarlo, not on your PATH yet: log in again, or add ~/.local/bin to it"},
    };
    // Each row builds PATH from this saved value, so entries do not pile up. The last row has
    // onPath false and so leaves PATH as it was; a row added after it must keep that true.
    const QByteArray path = qgetenv("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("PATH", c.onPath ? (cli.home + "/.local/bin:" + cli.folder + ":").toUtf8() + path : path);
        // Clears what the previous row installed. Without it the system-wide copy from the "both"
        // row would still be there for the last one. Removing a file that is absent just returns
        // false.
        QFile::remove(cli.home + "/.local/bin/tarlo");
        QFile::remove(cli.folder + "/tarlo");
        if (c.user) cli.installForUser();
        if (c.system) cli.install(true);
        open();
        EXPECT_EQ(view->step(2)->done(), !c.foundAt.isEmpty());
        EXPECT_EQ(view->installButton()->isVisible(), c.foundAt.isEmpty());
        EXPECT_EQ(view->cliFoundAt()->isVisible(), !c.foundAt.isEmpty());
        if (!c.foundAt.isEmpty()) {
            EXPECT_EQ(view->cliFoundAt()->text(), c.foundAt);
        }
        view.reset();
    }
}

TEST_F(Welcome, CopyLeavesTheCommandAloneAndSaysCopiedForAMoment) {
    // The clipboard takes ownership of this object. Its HTML is there so that the check on
    // formats() below would notice anything surviving the copy.
    auto* earlier = new QMimeData;
    earlier->setHtml("<b>earlier</b>");
    QGuiApplication::clipboard()->setMimeData(earlier);
    open();
    EXPECT_EQ(view->commandText(), "npx skills add tarlo-dev/skills --skill tarlo");
    EXPECT_EQ(view->copyButton()->text(), "Copy to clipboard");
    QElapsedTimer clock;
    clock.start();
    view->copyButton()->click();
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->formats(), QStringList{"text/plain"});
    EXPECT_EQ(now->text(), "npx skills add tarlo-dev/skills --skill tarlo");
    EXPECT_EQ(view->copyButton()->text(), "Copied!");
    QTest::qWait(OnboardingView::copiedMs / 2);
    // Read before the second click, so second + copiedMs is a true lower bound for a restarted
    // moment. If copiedMs were 1000, second would be about 500, and the label must change back
    // between 1000 and 1500.
    qint64 second = clock.elapsed();
    view->copyButton()->click(); // a second copy does not extend the first one's moment
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return view->copyButton()->text() == "Copy to clipboard"; },
                                            10000));
    qint64 shown = clock.elapsed();
    EXPECT_GE(shown, OnboardingView::copiedMs);
    // A moment begun again at the second copy would last until second + copiedMs at the soonest.
    EXPECT_LT(shown, second + OnboardingView::copiedMs);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(Welcome, RunHandsTheCommandToATerminalAsSeparateArguments) {
    open();
    view->runButton()->click();
    // An ASSERT, because the lines below index started[0].
    ASSERT_EQ(started.size(), 1);
    QStringList expected = {"x-terminal-emulator", "-e", "/bin/sh", "-c"};
    EXPECT_EQ(started[0].mid(0, 4), expected);
    // Element 4 is the script given to sh -c. The shell takes the next argument, "sh", as $0 and
    // the rest as $1 onwards, so the command travels as positional parameters.
    EXPECT_EQ(started[0].mid(5),
              (QStringList{"sh", "npx", "skills", "add", kRepository, "--skill", "tarlo"}));
    EXPECT_FALSE(started[0][4].contains(kRepository)) << "the script never holds the command";
    EXPECT_TRUE(view->step(3)->done());
    EXPECT_TRUE(recorder.alerts.isEmpty());
}

TEST_F(Welcome, WithoutATerminalTheCommandIsCopiedAndSaidSo) {
    terminalAvailable = false;
    // Emptied first, so the text found afterwards can only come from this run.
    QGuiApplication::clipboard()->clear();
    open();
    view->runButton()->click();
    EXPECT_EQ(recorder.alerts, QStringList{"No Terminal Found"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "npx skills add tarlo-dev/skills --skill tarlo");
    EXPECT_TRUE(view->step(3)->done()) << "counted as handled whatever the terminal did";
}

TEST_F(Welcome, WithoutASkillsRepositoryTheStepSaysSoAndCannotRun) {
    recorder.repository.clear();
    open();
    EXPECT_EQ(view->commandText(), "Adding the tarlo skill is not available in this build.");
    EXPECT_FALSE(view->runButton()->isEnabled());
    EXPECT_FALSE(view->copyButton()->isEnabled());
}

TEST_F(Welcome, SkipAndGetStartedCompleteButClosingDoesNot) {
    struct Case {
        const char* name;
        std::function<void(OnboardingView&)> close;
        bool completed;
    };
    const Case cases[] = {
        {"skip", [](OnboardingView& v) { v.skipButton()->click(); }, true},
        {"get started", [](OnboardingView& v) { v.getStartedButton()->click(); }, true},
        {"escape", [](OnboardingView& v) { QTest::keyClick(&v, Qt::Key_Escape); }, false},
        {"close", [](OnboardingView& v) { v.close(); }, false},
    };
    for (const Case& c : cases) {
        // Rows share one settings store. The "get started" row leaves true behind, which would
        // make "escape" appear to complete the welcome.
        QSettings().remove("onboarding.firstRunCompleted");
        open();
        c.close(*view);
        EXPECT_FALSE(view->isVisible()) << c.name;
        EXPECT_EQ(QSettings().value("onboarding.firstRunCompleted", false).toBool(), c.completed) << c.name;
    }
}

// The real starter with a stand-in terminal and npx on PATH: a repository reference that a
// shell would expand reaches npx unchanged, and nothing else runs.
TEST_F(Welcome, TheTerminalRunsTheCommandWithoutAShellReadingIt) {
    setTerminalStarter({});
    QString bin = dir.filePath("path");
    QDir().mkpath(bin);
    QString record = dir.filePath("npx-args");
    // The terminal runs what follows -e with Return already typed; npx writes its arguments.
    test::writeFile(dir, "path/x-terminal-emulator",
                    "#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nshift\necho | \"$@\"\n");
    // Writes one argument per line, which is how recorded() splits them again; an argument
    // containing a newline would come back as two.
    test::writeFile(dir, "path/npx",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.toStdString() +
                        "'\n");
    for (const char* name : {"x-terminal-emulator", "npx"})
        QFile(bin + "/" + name).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    QString marker = dir.filePath("expanded");
    // The space, apostrophe, semicolon, $(...) and backticks would each be altered or acted on if
    // a shell parsed this text. Either touch would then create the marker file.
    std::string repository =
        "own er/re'po;$(touch " + marker.toStdString() + ")`touch " + marker.toStdString() + "`";
    bool ran = runInTerminal(skillInstallArguments(repository));
    // Restored before the ASSERT, which leaves the test at once on failure and would otherwise
    // leak the changed PATH.
    qputenv("PATH", oldPath);
    ASSERT_TRUE(ran);
    // Reads the file afresh on every poll. A missing file gives an empty list and a half-written
    // one gives a list that differs from expected, so both just mean waiting longer.
    auto recorded = [&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    const QStringList expected{"skills", "add", QString::fromStdString(repository), "--skill", "tarlo"};
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return recorded() == expected; }, 10000))
        << recorded().join('|').toStdString();
    // Checked only after npx has recorded its arguments or the wait has run out; earlier, a
    // missing marker would prove nothing.
    EXPECT_FALSE(QFile::exists(marker));
}

} // namespace
} // namespace tarlo
