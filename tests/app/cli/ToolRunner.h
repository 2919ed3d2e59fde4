#pragma once
// Runs the built `tarlo` binary in a child process under a wall-clock limit and an address-space
// limit, with standard output sent to a file or a given path, as a user at a terminal would.

#include <filesystem>
#include <string>
#include <vector>

namespace tarlo::testing {

struct ToolRun {
    int status = -1;    // exit status, or -1 when the child was killed
    int signal = 0;     // the signal that ended the child, if any
    double seconds = 0; // wall-clock time
    std::string out, err;
};

struct ToolLimits {
    double seconds = 60;
    size_t megabytes = 3072;  // address space, so runaway memory fails instead of swapping
    std::string stdoutPath{}; // empty: a file the run's output is read back from
    bool asNobody = false;    // under root, run as the unprivileged user 65534, for whom modes hold
};

// Runs `tarlo args...` in folder (the current directory of the child).
ToolRun runTool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                const ToolLimits& limits = {});

} // namespace tarlo::testing
