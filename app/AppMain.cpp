// The full app, run by `tarlo` for windows and publishing words: a tool word
// runs that command and exits; otherwise the windowed app runs.
#include "app/cli/AppFlags.h"
#include "app/shell/FullTool.h"
#include "app/shell/TarloApp.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (!tarlo::isRunningForPreviews() && !tarlo::isTesting()) {
        if (auto status = tarlo::RenderCLI::runIfRequested(args, std::cout, std::cerr)) return *status;
    }
    return tarlo::runWindowedApp(argc, argv);
}
