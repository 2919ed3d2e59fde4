// The tool with every command: what the full app and the tests dispatch through.
#include "app/cli/RenderCLI.h"

namespace tarlo::RenderCLI {

std::optional<int> runIfRequested(const Args& args, std::ostream& out, std::ostream& err) {
    return runTool(args, out, err, QtCommands{&render, &gallery, &publish, &login, &logout, &skill, &hiddenRender});
}

} // namespace tarlo::RenderCLI
