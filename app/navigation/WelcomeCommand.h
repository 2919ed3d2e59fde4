#pragma once
// The agent skill's install command as the welcome shows, copies and runs it. It runs in the
// desktop's terminal with the command as separate arguments, never as shell text, and the
// terminal stays open until Return so its output can be read.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace tarlo {

// "npx skills add <repository> --skill tarlo".
QString skillInstallCommand(const std::string& repository);
// The same command as program and arguments.
QStringList skillInstallArguments(const std::string& repository);

// The terminal program looked up on PATH.
inline constexpr const char* kTerminalProgram = "x-terminal-emulator";
// Arguments for the terminal: "-e", a fixed sh script that runs its own arguments and waits for
// Return, then the command's entries.
QStringList terminalArguments(const QStringList& command);

// Starts program detached with arguments; false when it could not be started.
using TerminalStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
// Runs command in a new terminal window; false when there is no terminal to run it in.
bool runInTerminal(const QStringList& command);
// Tests put their own starter in place (empty: the real one again).
void setTerminalStarter(TerminalStarter starter);

} // namespace tarlo
