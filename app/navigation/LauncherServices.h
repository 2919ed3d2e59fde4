#pragma once
// What the launcher and the welcome reach in the rest of the app: windows, the command-line
// install, links and alerts. The shell fills it in; tests record instead.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace tarlo {

struct LauncherServices {
    // Opens (or brings forward) the window of a workspace record.
    std::function<void(const std::string& id)> openWorkspace;
    // Opens the window of a workspace just created, which asks for its first folder.
    std::function<void(const std::string& id)> openNewWorkspace;
    // The interactive install of the command-line tool; reports its outcome itself.
    std::function<void(QWidget* parent)> installCLI;
    std::function<void(QWidget* parent, const QUrl& url)> openURL;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> alert;
    QUrl docsURL, feedbackURL;
    // The skills installer's repository; empty when the build names none.
    std::string skillsRepository;
};

// The per-user launcher every start of the app keeps current: ~/.local/bin/tarlo.
std::string userLauncherPath();
// Whether a shell finds a command at path by its name: its folder is on PATH.
bool isOnPath(const std::string& path);
// Where the command-line tool is installed: the per-user launcher, else the system-wide one,
// whichever is an executable file; nothing when neither is.
std::optional<std::string> installedCLIPath();
bool isCLIInstalled();
// path with the home folder written "~", as a person reads it.
QString displayPath(const std::string& path);

} // namespace tarlo
