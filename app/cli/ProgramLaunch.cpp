/*
 * Finds the folder of the running executable through /proc/self/exe and replaces the process with
 * the named program from that folder.
 */
#include "app/cli/ProgramLaunch.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

namespace tarlo {

int runProgramBeside(std::string_view name, char** argv) {
    char self[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the length it returns.
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
    program = program.substr(0, program.rfind('/') + 1).append(name);
    if (length > 0) ::execv(program.c_str(), argv);
    std::string message = "tarlo: cannot start " + program + ": " + std::strerror(errno) + "\n";
    if (::write(STDERR_FILENO, message.data(), message.size()) < 0) return 1;
    return 1;
}

} // namespace tarlo
