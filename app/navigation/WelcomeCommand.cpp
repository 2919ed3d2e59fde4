/*
 * Builds the install command as a list of separate arguments; the string form is that same list
 * joined with spaces. Running a list wraps it in the terminal's own arguments and hands it to the
 * replaceable starter, or to a detached process when the starter is empty.
 */
#include "app/navigation/WelcomeCommand.h"

#include <QProcess>
#include <QStandardPaths>

namespace tarlo {

namespace {

// The command arrives as "$@"; nothing of it is ever read by the shell as script text.
constexpr const char* kHoldOpenScript =
    "\"$@\"; status=$?; printf '\\n%s' 'Press Return to close this window.'; read -r _; exit $status";

// The function-local static is built on first use, and an empty std::function here means the real
// launch path.
TerminalStarter& starter() {
    static TerminalStarter current;
    return current;
}

bool startDetached(const QString& program, const QStringList& arguments) {
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) return false;
    return QProcess::startDetached(found, arguments);
}

} // namespace

QStringList skillInstallArguments(const std::string& repository) {
    return {"npx", "skills", "add", QString::fromStdString(repository), "--skill", "tarlo"};
}

QString skillInstallCommand(const std::string& repository) {
    return skillInstallArguments(repository).join(' ');
}

QStringList terminalArguments(const QStringList& command) {
    // With sh -c the first word after the script becomes $0, so the extra "sh" fills that place
    // and "$@" begins at the command's first entry, such as "npx".
    return QStringList{"-e", "/bin/sh", "-c", kHoldOpenScript, "sh"} + command;
}

bool runInTerminal(const QStringList& command) {
    QStringList arguments = terminalArguments(command);
    if (starter()) return starter()(kTerminalProgram, arguments);
    return startDetached(kTerminalProgram, arguments);
}

void setTerminalStarter(TerminalStarter s) {
    starter() = std::move(s);
}

} // namespace tarlo
