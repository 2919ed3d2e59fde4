// The tool stage of `tarlo`, linked without Qt so that tool words and a hand-off to a running
// instance start fast: it runs the words that need no drawing, hands a windowed start's paths to
// a live instance, and executes the drawing program or the full app beside it for the rest.
#include "app/cli/AppFlags.h"
#include "app/cli/InstanceHandOff.h"
#include "app/cli/RenderCLI.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace {

int runProgram(std::string_view name, char** argv) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    std::string app = (self.parent_path() / name).string();
    if (!ec) ::execv(app.c_str(), argv);
    std::cerr << "tarlo: cannot start " << app << ": " << std::strerror(ec ? ec.value() : errno) << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (!tarlo::isRunningForPreviews() && !tarlo::isTesting()) {
        if (auto status = tarlo::RenderCLI::runTool(args, std::cout, std::cerr, {})) return *status;
        if (args.size() >= 2 && tarlo::RenderCLI::isToolWord(args[1]))
            return runProgram(tarlo::RenderCLI::programFor(argc, argv), argv);
        // A hidden whole-document render draws the canvas, which only the full app links.
        if (!tarlo::RenderCLI::hiddenRenderRequested() && tarlo::handOffToRunningInstance(tarlo::pathsToOpen(args)))
            return 0;
    }
    return runProgram(tarlo::RenderCLI::kAppProgramName, argv);
}
