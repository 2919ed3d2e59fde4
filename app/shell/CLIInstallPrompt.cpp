/*
 * Puts the launcher script for the command line in place, by two routes. The interactive one tries
 * a plain write, falls back to a copy made through pkexec, and ends in an alert, which on failure
 * lists commands to paste. The one at launch works on the per-user launcher without asking: it
 * creates a missing one at most once, remembered in the settings, and otherwise rewrites only a
 * file whose opening lines it recognises. The privileged call goes through a replaceable function,
 * so the fallback can run without real administrator rights.
 */
#include "app/shell/CLIInstallPrompt.h"

#include "app/cli/AppFlags.h"
#include "app/cli/CLIInstaller.h"
#include "app/navigation/LauncherServices.h"
#include "app/shell/Notices.h"
#include "engine/io/FileIO.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace tarlo {

namespace {

// Blocks with no time limit, since the user may take a while over the password dialog. A program
// that did not start or that crashed gives -1, which cannot be mistaken for one of the exit codes
// tested later. argv needs at least the program name.
int runPrivileged(const QStringList& argv, QString& standardError) {
    QProcess p;
    p.setProgram(argv.front());
    p.setArguments(argv.mid(1));
    p.start();
    if (!p.waitForStarted()) {
        standardError = p.errorString();
        return -1;
    }
    p.waitForFinished(-1);
    standardError = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Returned by reference so that setPrivilegedRunner can assign to the same object the install
// calls.
PrivilegedRunner& runner() {
    static PrivilegedRunner run = runPrivileged;
    return run;
}

// Installs text through pkexec: the file goes to a 0700 folder of ours first, and install(1)
// copies it with its mode, so no shell ever sees the paths. Returns the error, or nothing.
std::optional<QString> installWithAdminRights(const std::string& text) {
    // mkdtemp fills in the six X characters in place, so after the call pattern holds the real
    // folder path.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarlo-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return QString("Could not create a temporary folder.");
    std::string file = pattern + "/tarlo";
    // Removes the folder on each way out, the early error returns included; the error code keeps a
    // failed removal from throwing out of the destructor.
    struct Cleanup {
        std::string folder;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } cleanup{pattern};
    try {
        writeFileAtomically(file, text);
    } catch (const FileError& e) {
        return QString::fromStdString(e.what());
    }
    QString pkexec = QStandardPaths::findExecutable("pkexec");
    if (pkexec.isEmpty()) return QString("pkexec was not found, so no administrator prompt can be shown.");
    QString standardError;
    // With -T the target is taken as the file itself, so an existing directory of that name makes
    // install fail instead of receiving a copy inside it; -- ends the options before the paths.
    int status = runner()({pkexec, "/usr/bin/install", "-m", "0755", "-T", "--", QString::fromStdString(file),
                           QString::fromStdString(CLIInstaller::launcherPath())},
                          standardError);
    if (status == 0) return std::nullopt;
    // pkexec exits with 126 when the user dismisses the dialog, so this is told apart from a
    // failed copy and its error text is not shown.
    if (status == 126) return QString("Installation was cancelled.");
    if (standardError.isEmpty()) return QString("Authenticated install failed.");
    return standardError;
}

} // namespace

void setPrivilegedRunner(PrivilegedRunner r) {
    runner() = r ? std::move(r) : PrivilegedRunner(runPrivileged);
}

void installWithAdminPrompt(QWidget* parent) {
    std::optional<std::string> binary = CLIInstaller::appBinaryPath();
    if (!binary) {
        showAlert(parent, "Couldn’t install command line tool", "Could not locate the Tarlo binary.");
        return;
    }
    std::string script = CLIInstaller::launcherScript(*binary);
    std::optional<QString> error;
    if (!CLIInstaller::writeLauncherDirectly(script, CLIInstaller::launcherPath()))
        error = installWithAdminRights(script);
    QString installed = QString::fromStdString(CLIInstaller::launcherPath());
    if (!error) {
        showAlert(
            parent, "Command line tool installed",
            "You can now run `tarlo` from your terminal, e.g.\n\n    tarlo render path/to/doc.tarlo.md\n\n"
            "Installed at " +
                installed + ".");
        return;
    }
    QString folder = QString::fromStdString(CLIInstaller::launcherFolder());
    // The commands are meant for pasting into a shell, so each path goes through pasteQuote. They
    // link to the binary itself instead of recreating the script.
    showAlert(parent, "Couldn’t install command line tool",
              *error + "\n\nYou can install it manually:\n\n    sudo mkdir -p " +
                  QString::fromStdString(CLIInstaller::pasteQuote(folder.toStdString())) +
                  "\n    sudo ln -sf " + QString::fromStdString(CLIInstaller::pasteQuote(*binary)) + " " +
                  QString::fromStdString(CLIInstaller::pasteQuote(installed.toStdString())));
}

void checkLauncherAtLaunch() {
    static bool ran = false;
    if (ran || isTesting()) return;
    // Set before the binary is looked up, so a failed lookup is not repeated in this process.
    ran = true;
    std::optional<std::string> binary = CLIInstaller::appBinaryPath();
    if (!binary) return;
    std::string path = userLauncherPath();
    std::string script = CLIInstaller::launcherScript(*binary);
    std::string current;
    try {
        current = readRegularFile(path, 64 * 1024);
    } catch (const FileError&) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as something already
        // there. Such an entry, or a file that could not be read, is left alone; only a path with
        // nothing at it goes on to the install.
        if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) return;
        QSettings settings;
        if (settings.value("cli.didAttemptAutoInstall", false).toBool()) return;
        // Stored before the write, so a failed attempt is not repeated at the next launch, and a
        // launcher the user deletes later is not brought back.
        settings.setValue("cli.didAttemptAutoInstall", true);
        // Tried once: a failure is kept with its reason and said this one time.
        if (std::optional<std::string> why = CLIInstaller::writeUserLauncher(script, path)) {
            settings.setValue("cli.autoInstallFailure", QString::fromStdString(*why));
            std::fprintf(stderr, "tarlo: could not install the launcher at %s: %s\n", path.c_str(),
                         why->c_str());
        } else {
            // Written without asking: said where, once (the welcome shows it too).
            std::fprintf(stderr, "tarlo: installed the tarlo command for you at %s%s\n", path.c_str(),
                         isOnPath(path) ? ""
                                        : " (not on your PATH yet: log in again, or add ~/.local/bin to it)");
        }
        return;
    }
    // Only a launcher of ours is rewritten; a file the user put there is theirs.
    if (current != script && current.starts_with("#!/bin/sh\ncase \"${1:-}\" in\n"))
        CLIInstaller::writeLauncherDirectly(script, path);
}

} // namespace tarlo
