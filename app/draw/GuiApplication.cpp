#include "app/cli/qtstart/ToolApplication.h"
#include "app/draw/DrawCommands.h"

#include <QGuiApplication>
#include <QThreadPool>

namespace tarlo::RenderCLI {

void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The drawing program runs no event loop: Qt's own dispatcher spares setting up GLib's.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    quietQtMessages();
    static int argc = 1;
    static char name[] = "tarlo";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    // The same settings file as the app, whose switches the drawings follow.
    QCoreApplication::setOrganizationName("tarlo");
    QCoreApplication::setApplicationName("tarlo");
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

} // namespace tarlo::RenderCLI
