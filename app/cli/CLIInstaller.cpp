/*
 * Builds a shell script that forwards to this program and writes it where a shell can find it. For
 * the system-wide command, installCLI handles arguments and messages, while installWithoutUI
 * builds the script for the running binary and writes it only if the installed text differs. Of
 * the two writers, writeLauncherDirectly answers yes or no and suits a folder that may need admin
 * rights; writeUserLauncher creates a deeper chain of folders and returns the reason for a
 * failure. Both write the file first and then make it executable.
 */
#include "app/cli/CLIInstaller.h"

#include "app/cli/RenderCLI.h"
#include "engine/io/FileIO.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo::CLIInstaller {

namespace fs = std::filesystem;

std::string launcherFolder() {
    const char* folder = std::getenv("TARLO_CLI_DIR");
    // An empty variable counts as unset, as an empty HOME does below.
    return folder && *folder ? folder : "/usr/local/bin";
}

std::string launcherPath() {
    return (fs::path(launcherFolder()) / "tarlo").string();
}

std::string userLauncherPath() {
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : "/") / ".local/bin/tarlo").string();
}

std::optional<std::string> appBinaryPath() {
    std::error_code ec;
    // /proc/self/exe is the kernel's link to the running program, so the result does not depend on
    // PATH or on how the program was called.
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // The launchers name `tarlo` beside the program, which starts each word's program directly.
    if (exe.filename() == RenderCLI::kAppProgramName || exe.filename() == RenderCLI::kToolProgramName) {
        // Without a regular file of that name beside it, the running program itself is returned.
        fs::path first = exe.parent_path() / "tarlo";
        if (fs::is_regular_file(first, ec)) return first.string();
    }
    return exe.string();
}

std::string shellQuote(const std::string& path) {
    std::string out = "'";
    // Single quotes cannot hold a single quote, so it closes them, adds an escaped one and
    // reopens: a'b becomes 'a'\''b'.
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string pasteQuote(const std::string& path) {
    if (path.find_first_of("$`\"\\") != std::string::npos) return shellQuote(path);
    return "\"" + path + "\"";
}

// The tool words become one case pattern, joined by "|", and a match on the first argument runs
// the binary in the foreground. Otherwise each argument must exist as a path or begin with
// "file:"; the first that does neither also sends the whole command line to the foreground. Each
// exec replaces the shell, so nothing after it runs. Both sides of the home comparison go through
// pwd -P, so a home reached by a symbolic link still matches.
std::string launcherScript(const std::string& binary) {
    std::string words;
    for (const std::string& w : RenderCLI::toolWords()) words += (words.empty() ? "" : "|") + w;
    // Quoted once here because the path is pasted into the script as shell source; spaces or "$"
    // in it must stay literal.
    std::string exe = shellQuote(binary);
    // Alone, it opens the folder it is run in, except in the home folder or "/", which are no
    // one project: there the launcher opens and no workspace is made. The app starts in its own
    // session with no terminal streams, so closing the shell keeps it running; a running instance takes the
    // paths over and the new process ends. A word that names no file (a slip, an option) stays on the
    // terminal, where the tool says what is wrong.
    return "#!/bin/sh\n"
           "case \"${1:-}\" in\n"
           "  " +
           words +
           ")\n"
           "    exec " +
           exe +
           " \"$@\"\n"
           "    ;;\n"
           "  *)\n"
           "    if [ \"$#\" -eq 0 ]; then\n"
           "      here=$(pwd -P)\n"
           "      if [ \"$here\" = / ] || { [ -n \"${HOME:-}\" ] && [ \"$here\" = \"$(cd \"$HOME\" "
           "2>/dev/null && "
           "pwd -P)\" ]; }; then\n"
           "        exec setsid -f " +
           exe +
           " </dev/null >/dev/null 2>&1\n"
           "      fi\n"
           "      set -- \"$(pwd)\"\n"
           "    fi\n"
           "    for a in \"$@\"; do\n"
           "      case \"$a\" in\n"
           "        file:*) ;;\n"
           "        *) [ -e \"$a\" ] || exec " +
           exe +
           " \"$@\" ;;\n"
           "      esac\n"
           "    done\n"
           "    exec setsid -f " +
           exe +
           " \"$@\" </dev/null >/dev/null 2>&1\n"
           "    ;;\n"
           "esac";
}

bool writeLauncherDirectly(const std::string& text, const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // Only one missing level is accepted: for /opt/a/b/tarlo with /opt/a missing, the probe /opt/a
    // fails the access test and nothing is created.
    fs::path probe = fs::exists(folder, ec) ? folder : folder.parent_path();
    if (::access(probe.c_str(), W_OK) != 0) return false;
    try {
        createDirectories(folder.string());
        writeFileAtomically(path, text);
    } catch (const FileError&) {
        return false;
    }
    // chmod sets the exact mode, which the umask does not reduce.
    return ::chmod(path.c_str(), 0755) == 0;
}

std::optional<std::string> writeUserLauncher(const std::string& text, const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    std::vector<fs::path> missing;
    std::error_code ec;
    // Collects the missing folders from the innermost outwards, stopping at the first that exists.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        // The root is its own parent, so without this the walk could not end there.
        if (p == p.parent_path()) break;
    }
    // Outermost first; the launcher's own folder keeps the usual mode.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // If both ~/.local and ~/.local/bin are missing, the first is made with 0700 and the
        // second with 0755, less whatever the umask removes.
        mode_t mode = *it == folder ? 0755 : 0700;
        // EEXIST is no failure: another process may have made the folder since the check above.
        if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST)
            return "cannot create " + it->string() + ": " + std::strerror(errno);
    }
    try {
        writeFileAtomically(path, text);
    } catch (const FileError& e) {
        return e.what();
    }
    if (::chmod(path.c_str(), 0755) != 0)
        return "cannot make " + path + " executable: " + std::strerror(errno);
    return std::nullopt;
}

Outcome installWithoutUI() {
    std::optional<std::string> binary = appBinaryPath();
    if (!binary) throw CLIError("could not locate the Tarlo binary");
    std::string script = launcherScript(*binary);
    try {
        // The whole text is compared, so a moved program or a changed list of tool words leads to
        // a rewrite. A file that cannot be read counts as different and goes on to the write.
        if (readUtf8File(launcherPath()) == script) return Outcome::alreadyUpToDate;
    } catch (const FileError&) {}
    return writeLauncherDirectly(script, launcherPath()) ? Outcome::installed : Outcome::needsPrivileges;
}

int installCLI(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help is looked for among all arguments before any is refused, so it wins over an unknown
    // option beside it.
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") {
            out << "usage: tarlo install-cli\n\n"
                   "Installs the `tarlo` command for every user at "
                << launcherPath()
                << ",\n"
                   "pointing at this copy of Tarlo — the headless equivalent of the app's\n"
                   "Help ▸ Install Command Line Tool… item. If "
                << launcherFolder()
                << " needs admin rights,\n"
                   "it prints the sudo command to run instead of prompting.\n\n"
                   "You may not need it: the app's first start writes the command for you alone\n"
                   "at "
                << userLauncherPath()
                << ", and each start keeps that one pointing at the running\n"
                   "copy. ~/.local/bin is on the PATH of most desktops once you log in again.\n"
                << std::flush;
            return 0;
        }
    if (!args.empty())
        return RenderCLI::fail(err, "unknown option " + args[0] + " — install-cli takes no arguments");
    // A CLIError from here is not caught and reaches the caller.
    switch (installWithoutUI()) {
    case Outcome::installed: out << "installed " << launcherPath() << '\n' << std::flush; return 0;
    case Outcome::alreadyUpToDate:
        out << launcherPath() << " is already installed and up to date\n" << std::flush;
        return 0;
    // Leaves the switch for the instructions below, which end in status 1; the other outcomes have
    // returned 0.
    case Outcome::needsPrivileges: break;
    }
    err << "tarlo: " << launcherFolder() << " isn't writable — installing there needs admin rights.\n"
        << "Either rerun with sudo:\n\n"
        << "    sudo " << pasteQuote(*appBinaryPath()) << " install-cli\n\n"
        << "or use the app menu: Help ▸ Install Command Line Tool… (one admin prompt).\n"
        << std::flush;
    return 1;
}

} // namespace tarlo::CLIInstaller
