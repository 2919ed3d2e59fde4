// The drawing program, run by `tarlo` for the tool words that draw (render without --whole-doc,
// gallery): it links Qt's drawing library but not its widget, windowing or network ones.
#include "app/cli/RenderCLI.h"
#include "app/cli/draw/RenderCommand.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tarlo::RenderCLI::QtCommands drawing{.render = &tarlo::RenderCLI::renderDiagrams, .gallery = &tarlo::RenderCLI::gallery};
    std::optional<int> status = tarlo::RenderCLI::runTool(args, std::cout, std::cerr, drawing);
    if (!status) status = tarlo::RenderCLI::fail(std::cerr, "no drawing command given");
    // Every file is written and synced and every worker joined: tearing down Qt, the font caches
    // and the libraries would only delay the exit.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(*status);
}
