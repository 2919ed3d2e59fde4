/*
 * Starts Qt for command-line use and fills placeholders in text; the message filter is installed
 * before the application object is built, so that messages from its construction pass through it
 * too.
 */
#include "app/cli/qtstart/ToolApplication.h"

#include <QCoreApplication>

#include <cstdio>

namespace tarlo::RenderCLI {

void quietQtMessages() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg || qEnvironmentVariable("TARLO_QT_LOG") == "1")
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    quietQtMessages();
    // QCoreApplication keeps referring to argc and argv, so they are static like the object
    // itself.
    static int argc = 1;
    static char name[] = "tarlo";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // The same settings file as the app.
    QCoreApplication::setOrganizationName("tarlo");
    QCoreApplication::setApplicationName("tarlo");
}

std::string withPlaceholder(std::string_view text, std::string_view placeholder, const std::string& value) {
    std::string out;
    // Text is consumed as it is copied, so a placeholder inside value is not expanded again.
    for (size_t at; (at = text.find(placeholder)) != std::string_view::npos;
         text.remove_prefix(at + placeholder.size()))
        out.append(text.substr(0, at)).append(value);
    return out.append(text);
}

} // namespace tarlo::RenderCLI
