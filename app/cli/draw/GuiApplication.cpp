#include "app/cli/RenderCLI.h"
#include "app/cli/ToolApplication.h"

#include <QGuiApplication>

namespace tarlo::RenderCLI {

void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quietQtMessages();
    static int argc = 1;
    static char name[] = "tarlo";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace tarlo::RenderCLI
