// Process entry: a tool word runs that command and exits; otherwise the windowed app would run.
#include "app/cli/RenderCLI.h"

#include <QString>

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (qEnvironmentVariable("TARLO_TESTING") != "1") {
        if (auto status = tarlo::RenderCLI::runIfRequested(args, std::cout, std::cerr)) return *status;
    }
    return tarlo::RenderCLI::fail(std::cerr,
                                  "the windowed app is not available in this build; run `tarlo help`");
}
