#pragma once
// The words that talk to the publishing service or the desktop's secret store (publish, login,
// logout, skill): Qt's network and keychain, so only the full app runs them.

#include "app/cli/RenderCLI.h"

namespace tarlo::RenderCLI {

std::span<const CommandRow> publishingCommands();

int publish(const Args& args, std::ostream& out, std::ostream& err);
int login(const Args& args, std::ostream& out, std::ostream& err);
int logout(const Args& args, std::ostream& out, std::ostream& err);
int skill(const Args& args, std::ostream& out, std::ostream& err);

} // namespace tarlo::RenderCLI
