// The drawing program, run by the first stage of `tarlo` for the tool words that draw (render,
// gallery) and for the hidden whole-document render: it links Qt's drawing library but not its windowing or network ones.
#include "app/cli/RenderCLI.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tarlo::RenderCLI::QtCommands drawing{.render = &tarlo::RenderCLI::render,
                                         .gallery = &tarlo::RenderCLI::gallery,
                                         .hiddenRender = &tarlo::RenderCLI::hiddenRender};
    if (auto status = tarlo::RenderCLI::runTool(args, std::cout, std::cerr, drawing)) return *status;
    return tarlo::RenderCLI::fail(std::cerr, "no drawing command given");
}
