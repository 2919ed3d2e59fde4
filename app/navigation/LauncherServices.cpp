/*
 * Looks for the installed command-line tool on disk at each call, trying the per-user launcher
 * before the system-wide one, so the answer follows what is on disk at that moment.
 */
#include "app/navigation/LauncherServices.h"

#include "app/cli/CLIInstaller.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string userLauncherPath() {
    return CLIInstaller::userLauncherPath();
}

bool isOnPath(const std::string& path) {
    const char* value = std::getenv("PATH");
    // The comparison is on text: a PATH entry "/opt/bin/" is cleaned to "/opt/bin" and matches,
    // but symbolic links are not resolved.
    QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    for (const QString& entry : QString::fromLocal8Bit(value ? value : "").split(':', Qt::SkipEmptyParts))
        if (QDir::cleanPath(entry) == folder) return true;
    return false;
}

std::optional<std::string> installedCLIPath() {
    for (const std::string& path : {userLauncherPath(), CLIInstaller::launcherPath()})
        if (isExecutableFile(path)) return path;
    return std::nullopt;
}

bool isCLIInstalled() {
    return installedCLIPath().has_value();
}

QString displayPath(const std::string& path) {
    QString text = QString::fromStdString(path), home = QDir::homePath();
    // The added slash keeps siblings apart: with home /home/al, /home/al/x becomes ~/x while
    // /home/alan/x stays whole.
    if (home.size() > 1 && text.startsWith(home + "/")) return "~" + text.mid(home.size());
    return text;
}

} // namespace tarlo
