#pragma once
// The tool with every command: what the full app and the tests dispatch through.

#include "app/cli/RenderCLI.h"

namespace tarlo::RenderCLI {

// runTool with every program's commands and the hidden whole-document render.
std::optional<int> runIfRequested(const Args& args, std::ostream& out, std::ostream& err);

} // namespace tarlo::RenderCLI
