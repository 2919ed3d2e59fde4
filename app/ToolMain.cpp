// The tool stage of `tarlo`, linked without Qt so that tool words and a hand-off to a running
// instance start fast: it runs the words that need no drawing, hands a windowed start's paths to
// a live instance, and executes the drawing program or the full app beside it for the rest.
#include "app/cli/AppFlags.h"
#include "app/cli/InstanceHandOff.h"
#include "app/cli/ProgramLaunch.h"
#include "app/cli/RenderCLI.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace tarlo::RenderCLI;
    std::vector<std::string> args(argv, argv + argc);
    if (!tarlo::isRunningForPreviews() && !tarlo::isTesting()) {
        if (auto status = runTool(args, std::cout, std::cerr, {})) return *status;
        if (args.size() >= 2 && isToolWord(args[1]))
            return tarlo::runProgramBeside(programFor(argc, argv), argv);
        // A word that is neither a command nor a file is a typing slip: say so and open nothing,
        // rather than a window that cannot read it.
        if (std::optional<size_t> missing = tarlo::missingPathToOpen(args);
            missing && !hiddenRenderRequested())
            return *missing == 1 ? unknownCommand(args[1], std::cerr)
                                 : fail(std::cerr, "no such file '" + escapeControls(args[*missing]) + "'");
        // A hidden whole-document render draws the canvas, which only the full app links.
        if (!hiddenRenderRequested() && tarlo::handOffToRunningInstance(tarlo::pathsToOpen(args))) return 0;
    }
    return tarlo::runProgramBeside(kAppProgramName, argv);
}
