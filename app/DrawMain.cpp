// The drawing program, run by `tarlo` for the tool words that draw (render without --whole-doc,
// gallery): it links Qt's drawing library but not its widget, windowing or network ones.
#include "app/cli/RenderCLI.h"
#include "app/draw/DrawCommands.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    using namespace tarlo::RenderCLI;
    std::vector<std::string> args(argv, argv + argc);
    std::optional<int> status = runTool(args, std::cout, std::cerr, {.rows = {drawingCommands()}});
    if (!status) status = fail(std::cerr, "no drawing command given");
    // Every file is written and synced and every worker joined: tearing down Qt, the font caches
    // and the libraries would only delay the exit.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(*status);
}
