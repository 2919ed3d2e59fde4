#pragma once
// The `serve` tool word, run by the Qt-free tool program.

#include "app/cli/RenderCLI.h"

#include <span>

namespace tarlo::RenderCLI {

int serve(const Args& args, std::ostream& out, std::ostream& err);
std::span<const CommandRow> serveCommands();

} // namespace tarlo::RenderCLI
