// `tarlo`: a launcher linked with nothing but the C and C++ runtimes, statically, so that its own
// start costs next to nothing. A word that needs Qt goes straight to the program that runs it,
// without first loading the engine and its text libraries; everything else to the tool stage.
#include "app/cli/AppFlags.h"
#include "app/cli/ProgramLaunch.h"
#include "app/cli/ToolPrograms.h"

#include <string_view>

int main(int argc, char** argv) {
    using namespace tarlo::RenderCLI;
    // Tests and previews run the full app whatever the words.
    if (tarlo::isRunningForPreviews() || tarlo::isTesting())
        return tarlo::runProgramBeside(kAppProgramName, argv);
    std::string_view program = programFor(argc, argv);
    return tarlo::runProgramBeside(program.empty() ? kToolProgramName : program, argv);
}
