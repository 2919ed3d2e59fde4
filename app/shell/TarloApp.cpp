#include "app/shell/TarloApp.h"

#include "app/cli/AppFlags.h"
#include "app/cli/ControlChannel.h"
#include "app/cli/InstanceHandOff.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"
#include "app/navigation/AppIcon.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/CLIInstallPrompt.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/ControlServer.h"
#include "app/shell/ExternalOpenCoordinator.h"
#include "app/shell/HintWindow.h"
#include "app/shell/PasteGuard.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/SettingsFile.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/WorkspacePaths.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <sys/resource.h>

Q_LOGGING_CATEGORY(controlLog, "app.tarlo.control")

namespace tarlo {

namespace {

// Desktops start programs with a low soft limit (1,024) under a much higher hard one; windows,
// watches and control connections all take descriptors.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

// Starts every buffer's waiting writes and reports when the last has finished; each returned
// write finishes only after its document's earlier ones.
void flushDocumentWrites(std::function<void()> done) {
    // A write waiting for another program to finish with its file would hold the quit up for as
    // long as that program writes: it stops waiting and keeps its text in a copy instead.
    DocumentQuiet::setQuitting(true);
    std::vector<QFuture<void>> writes = DocumentBuffer::flushAllPendingWrites();
    auto left = std::make_shared<int>(1);
    auto finishOne = [left, done] {
        if (--*left == 0) done();
    };
    for (QFuture<void>& write : writes) {
        if (write.isFinished()) continue;
        ++*left;
        auto* watcher = new QFutureWatcher<void>(qApp);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, finishOne] {
            watcher->deleteLater();
            finishOne();
        });
        watcher->setFuture(write);
    }
    finishOne();
}

namespace {

// The instance's life: control server, quit routine, windows and the event loop.
int runInstance(QApplication& app, const std::vector<std::string>& paths, bool instanceChecks) {
    QApplication::setWindowIcon(applicationIcon());
    AppearanceWatch::shared();
    QuitRoutine::shared().install();
    QuitRoutine::shared().addFlusher(flushDocumentWrites);
    installHintActions();

    ControlServer server([](const std::string& request) {
        return ControlCommands::handle(request, WindowAgentRegistry::shared());
    });
    if (instanceChecks) {
        std::string why;
        std::optional<std::string> socket = ControlChannel::socketPath(&why);
        // Two starts at once: the one that lost the name hands its paths to the winner.
        if (socket && !server.start(*socket) && handOffToRunningInstance(paths)) return 0;
        if (!socket)
            qCWarning(controlLog,
                      "tarlo: %s; the command line cannot reach this app and another start opens a "
                      "second one",
                      why.c_str());
    }

    // Before the launcher's first look: on the first start it finds the tool just installed.
    checkLauncherAtLaunch();
    WindowRegistry& windows = WindowRegistry::shared();
    QStringList queued;
    for (const std::string& p : paths)
        if (std::optional<QString> local = ExternalOpenCoordinator::localPath(QString::fromStdString(p)))
            queued << *local;
    if (queued.isEmpty()) windows.openLauncher();
    windows.restoreWorkspaces();
    ExternalOpenCoordinator::shared().append(queued);
    return app.exec();
}

} // namespace

int runWindowedApp(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::vector<std::string> paths = pathsToOpen(args);
    bool instanceChecks = !isRunningForPreviews() && !isTesting();
    if (instanceChecks && handOffToRunningInstance(paths)) return 0;
    raiseOpenFileLimit();

    QApplication::setOrganizationName("tarlo");
    QApplication::setApplicationName("tarlo");
    QApplication::setApplicationDisplayName("Tarlo");
    QApplication::setDesktopFileName("app.tarlo");
    setAsideUnusableSettings(std::cerr);
    QApplication app(argc, argv);
    moveOldAppData();   // before the library or a recovery copy reads it
    guardEmptyPastes(); // every text editor, a window's or not
    int status = runInstance(app, paths, instanceChecks);
    // The text is written; what a worker still computes is thrown away rather than waited for.
    constexpr int kWorkerGraceMs = 500;
    if (QuitRoutine::shared().workersOutlastQuit(kWorkerGraceMs)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace tarlo
