#include "ToolRunner.h"

#include "../../support/Waiting.h"
#include "engine/io/FileIO.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarlo::testing {

ToolRun runTool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                const ToolLimits& limits) {
    namespace fs = std::filesystem;
    fs::path outFile = folder / ".tool-stdout", errFile = folder / ".tool-stderr";
    std::string outPath = limits.stdoutPath.empty() ? outFile.string() : limits.stdoutPath;
    std::vector<std::string> argv = {TARLO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    // The kernel ends the child once its threads together have used the limit (SIGXCPU, then
    // SIGKILL a moment later should it be caught).
    const auto cpuLimit = static_cast<rlim_t>(std::ceil(limits.seconds));
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        struct rlimit memory {
            static_cast<rlim_t>(limits.megabytes) << 20, static_cast<rlim_t>(limits.megabytes) << 20
        };
        ::setrlimit(RLIMIT_AS, &memory);
        struct rlimit cpu {
            cpuLimit, cpuLimit + 2
        };
        ::setrlimit(RLIMIT_CPU, &cpu);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (limits.asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        ::unsetenv("TARLO_TESTING");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(cargs[0], cargs.data());
        ::_exit(127);
    }
    ToolRun run;
    int wstatus = 0;
    struct rusage usage {};
    // Only a child blocked on something (a FIFO, a lock) outlives this: one that works is ended
    // by its processor-time limit, however slowly a busy machine lets it run.
    auto deadline = start + std::chrono::milliseconds(patientMs(int(limits.seconds * 1000)));
    while (::wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.hung = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &wstatus, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
    if (limits.stdoutPath.empty()) run.out = readFile(outFile.string());
    run.err = readFile(errFile.string());
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

} // namespace tarlo::testing
