// `tarlo`: a launcher linked with nothing but the C and C++ runtimes, statically, so that its own
// start costs next to nothing. A word that needs Qt goes straight to the program that runs it,
// without first loading the engine and its text libraries; everything else to the tool stage.
#include "app/cli/AppFlags.h"
#include "app/cli/ToolPrograms.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

int runProgram(std::string_view name, char** argv) {
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
    program = program.substr(0, program.rfind('/') + 1).append(name);
    if (length > 0) ::execv(program.c_str(), argv);
    std::string message = "tarlo: cannot start " + program + ": " + std::strerror(errno) + "\n";
    if (::write(STDERR_FILENO, message.data(), message.size()) < 0) return 1;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarlo::RenderCLI;
    // Tests and previews run the full app whatever the words.
    if (tarlo::isRunningForPreviews() || tarlo::isTesting()) return runProgram(kAppProgramName, argv);
    std::string_view program = programFor(argc, argv);
    return runProgram(program.empty() ? kToolProgramName : program, argv);
}
