#include "app/shell/TarloApp.h"

#include "app/cli/ControlChannel.h"
#include "app/cli/InstanceHandOff.h"
#include "app/document/DocumentBuffer.h"
#include "app/shell/AppAppearance.h"
#include "app/cli/AppFlags.h"
#include "app/shell/CLIInstallPrompt.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/ControlServer.h"
#include "app/shell/ExternalOpenCoordinator.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/WindowRegistry.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QTimer>

#include <memory>

namespace tarlo {

// Starts every buffer's waiting writes and reports when the last has finished; each returned
// write finishes only after its document's earlier ones.
void flushDocumentWrites(std::function<void()> done) {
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

int runWindowedApp(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::vector<std::string> paths = pathsToOpen(args);
    bool instanceChecks = !isRunningForPreviews() && !isTesting();
    if (instanceChecks && handOffToRunningInstance(paths)) return 0;

    QApplication::setOrganizationName("tarlo");
    QApplication::setApplicationName("tarlo");
    QApplication::setApplicationDisplayName("Tarlo");
    QApplication::setDesktopFileName("app.tarlo");
    QApplication app(argc, argv);
    AppearanceWatch::shared();
    QuitRoutine::shared().install();
    QuitRoutine::shared().addFlusher(flushDocumentWrites);

    ControlServer server([](const std::string& request) {
        return ControlCommands::handle(request, WindowAgentRegistry::shared());
    });
    if (instanceChecks) {
        std::optional<std::string> socket = ControlChannel::socketPath();
        // Two starts at once: the one that lost the name hands its paths to the winner.
        if (socket && !server.start(*socket) && handOffToRunningInstance(paths)) return 0;
    }

    WindowRegistry& windows = WindowRegistry::shared();
    QStringList queued;
    for (const std::string& p : paths)
        if (std::optional<QString> local = ExternalOpenCoordinator::localPath(QString::fromStdString(p))) queued << *local;
    if (queued.isEmpty()) windows.openLauncher();
    ExternalOpenCoordinator::shared().append(queued);
    QTimer::singleShot(0, [] { checkLauncherAtLaunch(); });
    return app.exec();
}

} // namespace tarlo
