#include "app/cli/qtstart/ToolApplication.h"
#include "app/draw/DrawCommands.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <filesystem>

namespace tarlo::RenderCLI {

namespace {

// Qt reads the metadata of every platform plugin on its search paths before it loads the one it
// is told to use. The build keeps the offscreen plugin alone in a folder beside the program;
// where that folder is, it is the only place Qt looks for plugins. Drawing loads no other kind.
void searchOwnPluginFolder() {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH"))
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const fs::path folder = program.parent_path() / "qtplugins";
    if (!fs::exists(folder / "platforms" / "libqoffscreen.so", ec)) return;
    QCoreApplication::setLibraryPaths({QString::fromStdString(folder.string())});
}

} // namespace

void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // Images are drawn off screen whether or not there is a display: nothing of a windowing
    // system is loaded.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The drawing program runs no event loop: Qt's own dispatcher spares setting up GLib's.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    quietQtMessages();
    searchOwnPluginFolder();
    static int argc = 1;
    static char name[] = "tarlo";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    // The same settings file as the app, whose switches the drawings follow.
    QCoreApplication::setOrganizationName("tarlo");
    QCoreApplication::setApplicationName("tarlo");
    // Diagrams are drawn on the pool's thread, where Qt fills in place; the pieces that other
    // threads (encoders) hand Qt's pool need no more than one. No job there waits for another.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

} // namespace tarlo::RenderCLI
