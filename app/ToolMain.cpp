// The tool stage of `tarlo`, linked without Qt so that tool words and a hand-off to a running
// instance start fast: it runs the words that need no drawing, hands a windowed start's paths to
// a live instance, and executes the drawing program or the full app beside it for the rest.
#include "app/cli/AppFlags.h"
#include "app/cli/InstanceHandOff.h"
#include "app/cli/ProgramLaunch.h"
#include "app/cli/RenderCLI.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

// Nowhere to show a window: no X or Wayland display, and no Qt platform chosen instead.
bool noDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarlo::RenderCLI;
    std::vector<std::string> args(argv, argv + argc);
    if (!tarlo::isRunningForPreviews() && !tarlo::isTesting()) {
        if (auto status = runTool(args, std::cout, std::cerr, {})) return *status;
        if (args.size() >= 2 && isToolWord(args[1]))
            return tarlo::runProgramBeside(programFor(argc, argv), argv);
        // Without a display the first word can only have been meant as a command.
        std::error_code ec;
        if (args.size() >= 2 && noDisplay() && !hiddenRenderRequested() &&
            !std::filesystem::exists(args[1], ec))
            return unknownCommand(args[1], std::cerr);
        // A hidden whole-document render draws the canvas, which only the full app links.
        if (!hiddenRenderRequested() && tarlo::handOffToRunningInstance(tarlo::pathsToOpen(args))) return 0;
    }
    return tarlo::runProgramBeside(kAppProgramName, argv);
}
