#pragma once
// Runs the built `tarlo` binary in a child process under a processor-time limit and an
// address-space limit, with standard output sent to a file or a given path, as a user at a
// terminal would. Processor time counts every thread of the tool and none of the other work a
// busy machine does, so a limit holds the same on a loaded machine as on an idle one.

#include <filesystem>
#include <string>
#include <vector>

namespace tarlo::testing {

struct ToolRun {
    int status = -1;    // exit status, or -1 when the child was killed
    int signal = 0;     // the signal that ended the child, if any
    double seconds = 0; // processor time, all threads, user and system
    bool hung = false;  // killed for sitting far past its limit without using it up
    std::string out, err;
};

struct ToolLimits {
    // Processor seconds; a child that sits blocked is killed after many times this in wall time.
    double seconds = 60;
    size_t megabytes = 3072;  // address space, so runaway memory fails instead of swapping
    std::string stdoutPath{}; // empty: a file the run's output is read back from
    bool asNobody = false;    // under root, run as the unprivileged user 65534, for whom modes hold
};

// Runs `tarlo args...` in folder (the current directory of the child).
ToolRun runTool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                const ToolLimits& limits = {});

} // namespace tarlo::testing
