// Test entry for app tests: a QApplication on the offscreen platform, so painting and fonts work,
// and a home of its own, so no test reads or writes the user's settings, workspaces or caches.
// After every test the process-wide state goes back to how the first test found it (environment,
// current folder, settings and files of the home, the workspace library, alert prompts, quitting, open
// workspaces and windows, the Developer menu and the seams tests hook into) and the document writes it
// started have finished, so the tests pass run together in one process, in any order.
#include "Waiting.h"
#include "app/canvas/CachedCard.h"
#include "app/cli/AppFlags.h"
#include "app/comments/CommentStore.h"
#include "app/devtools/PerfLog.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"
#include "app/navigation/WelcomeCommand.h"
#include "app/shell/CLIInstallPrompt.h"
#include "app/shell/ControlServer.h"
#include "app/shell/Notices.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/DirectoryWatcher.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/WorkspaceSession.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

extern char** environ;

namespace {

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return vars;
}

class GlobalsKept : public ::testing::EmptyTestEventListener {
  public:
    explicit GlobalsKept(QString home)
        : home_(std::move(home)), settingsPath_(home_ + "/config"), environment_(environment()),
          folder_(QDir::currentPath()), organization_(QCoreApplication::organizationName()),
          application_(QCoreApplication::applicationName()), alert_(tarlo::setAlertPrompt({})),
          confirm_(tarlo::setConfirmPrompt({})) {
        tarlo::setAlertPrompt(alert_);
        tarlo::setConfirmPrompt(confirm_);
        restoreSettings();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        // First the hooks a test may have pointed at its own locals, gone by now: what runs
        // below must not reach them.
        tarlo::setAlertPrompt(alert_);
        tarlo::setConfirmPrompt(confirm_);
        tarlo::setDocumentWriteLog(nullptr);
        tarlo::setDocumentFileWriter(nullptr);
        tarlo::setDocumentWriteBeforeReplace(nullptr);
        tarlo::setPrivilegedRunner(nullptr);
        // What a test set going runs now (a window closed may open another a moment later);
        // then the windows it left open go with it.
        QCoreApplication::processEvents();
        closeWindows();
        // A closed document's last write finishes here, not in the next test, where its outcome
        // (often a conflict, its folder gone) would open an alert of its own.
        tarlo::testing::waitUntil([] { return tarlo::DocumentWriteChain::busyChains() == 0; });
        closeWindows();
        // Comments a closed window could not save stay per process.
        tarlo::CommentStore::dropReleased();
        for (const auto& [name, value] : environment())
            if (!environment_.count(name)) ::unsetenv(name.c_str());
        for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
        QDir::setCurrent(folder_);
        // Settings, data and caches start empty again, as in a process of its own.
        for (const char* dir : {"config", "data", "cache", "state"}) {
            QDir(home_ + "/" + dir).removeRecursively();
            QDir(home_).mkpath(dir);
        }
        // The shared workspace library forgets the records the test made, as a fresh process would.
        if (tarlo::ProjectLibrary* library = tarlo::existingProjectLibrary()) library->load();
        QCoreApplication::setOrganizationName(organization_);
        QCoreApplication::setApplicationName(application_);
        restoreSettings();
        bool quit = tarlo::QuitRoutine::shared().isQuitting();
        tarlo::QuitRoutine::shared().reset();
        if (quit) {
            // A quit ends every event loop started afterwards at once; a short run of the
            // application's own loop clears that.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        // What a test copied is not there for the next one to paste.
        QApplication::clipboard()->clear(QClipboard::Clipboard);
        if (QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->clear(QClipboard::Selection);
        tarlo::setDeveloperMode(std::nullopt);
        tarlo::WorkspaceSession::shared().reset();
        tarlo::PerfLog::setSink(nullptr);
        tarlo::ControlServer::setStartPause(nullptr);
        tarlo::setTerminalStarter({});
        tarlo::CachedCard::setFrameBudget(tarlo::CachedCard::defaultFrameBudget);
        tarlo::DocumentBuffer::setAutosaveDelay(tarlo::DocumentBuffer::defaultAutosaveDelayMs);
        tarlo::DirectoryWatcher::setLimitRetryInterval(std::chrono::seconds(60));
        tarlo::DirectoryWatcher::setBeforeSetupHook(nullptr);
    }

  private:
    static void closeWindows() {
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
    }

    void restoreSettings() {
        QStandardPaths::setTestModeEnabled(false);
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, settingsPath_);
    }

    QString home_, settingsPath_;
    std::map<std::string, std::string> environment_;
    QString folder_, organization_, application_;
    tarlo::AlertPrompt alert_;
    tarlo::ConfirmPrompt confirm_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("TARLO_TESTING", "1");
    QTemporaryDir home(QDir::tempPath() + "/tarlo-test-home-XXXXXX");
    if (!home.isValid()) return 2;
    const QString root = home.path();
    // A desktop's screen (the platform's own is 800 x 600), so windows open at their default
    // sizes, as on a desktop, inside its area.
    QFile screens(root + "/screens.json");
    if (!screens.open(QIODevice::WriteOnly) ||
        screens.write(
            R"({"screens":[{"name":"desk","x":0,"y":0,"width":1600,"height":1000,"logicalDpi":96}]})") < 0)
        return 2;
    screens.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toUtf8());
    for (const char* dir : {"config", "data", "cache", "state", "run"}) QDir(root).mkpath(dir);
    QFile::setPermissions(root + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/run").toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GlobalsKept(root));
    return RUN_ALL_TESTS();
}
