#pragma once
// The app's side of the command-line launcher: the interactive install with an administrator
// prompt, and the launch check that keeps the per-user launcher current.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tarlo {

// "Install Command Line Tool…": writes the launcher directly, else through pkexec; alerts
// the outcome.
void installWithAdminPrompt(QWidget* parent);

// Runs a privileged program and returns its exit status (pkexec by default; tests record, and
// an empty runner puts the default back).
using PrivilegedRunner = std::function<int(const QStringList& argv, QString& standardError)>;
void setPrivilegedRunner(PrivilegedRunner runner);

// Once per process: writes ~/.local/bin/tarlo on the first launch ever, and rewrites it when
// it is a launcher for another copy of Tarlo. Never prompts.
void checkLauncherAtLaunch();

} // namespace tarlo
