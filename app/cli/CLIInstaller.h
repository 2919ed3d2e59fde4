#pragma once
// The `tarlo` launcher script: tool words run this binary, anything else starts the app
// detached. Installed at /usr/local/bin/tarlo (TARLO_CLI_DIR names another folder, for tests)
// and kept current per user at ~/.local/bin/tarlo.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarlo::CLIInstaller {

// The folder and path of the system-wide launcher.
std::string launcherFolder();
std::string launcherPath();

// The per-user launcher each start of the app keeps current: ~/.local/bin/tarlo.
std::string userLauncherPath();

// The `tarlo` executable with links resolved (the launcher beside the program that runs), or
// nothing.
std::optional<std::string> appBinaryPath();

// A path in single quotes for sh, each ' written as '\''.
std::string shellQuote(const std::string& path);

// A path for a command line the user pastes: in double quotes, or in single quotes when it
// holds a character that double quotes would let the shell expand ($ ` " \).
std::string pasteQuote(const std::string& path);

// The script text for an executable; it ends in "esac" with no line feed.
std::string launcherScript(const std::string& binary);

// Writes the script to path without privileges, creating its folder when the parent is
// writable; mode 755. False on any failure.
bool writeLauncherDirectly(const std::string& text, const std::string& path);

// writeLauncherDirectly for a launcher in the user's own folders: every missing folder on the
// way is made, those above the launcher's own folder with mode 700. Nothing, or why it failed.
std::optional<std::string> writeUserLauncher(const std::string& text, const std::string& path);

enum class Outcome { installed, alreadyUpToDate, needsPrivileges };
// The headless install of the system-wide launcher; throws CLIError without an executable.
Outcome installWithoutUI();

// `tarlo install-cli`: the arguments after the word; returns the exit status.
int installCLI(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tarlo::CLIInstaller
