// `tarlo skill`: installs or updates the authoring skill for coding agents by handing the
// terminal to the `skills` installer through npx.
#include "app/cli/publish/PublishingCommands.h"
#include "app/cli/qtstart/ToolApplication.h"

#include "app/publish/PublishConfig.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarlo::RenderCLI {

namespace {

constexpr std::string_view kSkillUsage = R"(usage: tarlo skill <install | update> [skills options]

Installs or updates the Tarlo authoring skill for your AI coding agents
(Claude Code, Codex, Cursor, …) by running the `skills` CLI through npx —
no need to copy the command out of the docs. Requires Node.js (`npx`).

commands:
  install               add the tarlo skill from {repository}
  update                update the installed tarlo skill to the latest version

Extra flags pass through to `skills` — e.g. -g (global), -p (project),
--agent '*' (all agents). See `npx skills add --help`.)";

std::string skillUsage() {
    static const std::string text =
        withPlaceholder(kSkillUsage, "{repository}",
                        skillsRepository().empty() ? "the skills repository" : skillsRepository());
    return text;
}

// Runs "/usr/bin/env npx --yes skills <args>" on the user's terminal; its status is ours.
int runNpx(const Args& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> argv = {"/usr/bin/env", "npx", "--yes", "skills"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    out.flush();
    err.flush();
    pid_t pid = 0;
    int failed = ::posix_spawn(&pid, cargs[0], nullptr, nullptr, cargs.data(), environ);
    if (failed != 0)
        return fail(err, std::string("could not launch npx — is Node.js installed and on your PATH? (") +
                             std::strerror(failed) + ")");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int skill(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        out << skillUsage() << '\n' << std::flush;
        return 0;
    }
    const std::string& command = args[0];
    Args extra(args.begin() + 1, args.end());
    Args list;
    if (command == "install" || command == "add") {
        if (skillsRepository().empty()) return fail(err, kNoSkillsRepository);
        list = {"add", skillsRepository(), "--skill", "tarlo"};
    } else if (command == "update" || command == "upgrade") {
        list = {"update", "tarlo"};
    } else {
        return fail(err, "unknown skill command '" + command + "' — try: tarlo skill install | update");
    }
    list.insert(list.end(), extra.begin(), extra.end());
    return runNpx(list, out, err);
}

} // namespace tarlo::RenderCLI
