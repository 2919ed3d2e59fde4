#pragma once
// Process-wide start-up switches read once from the environment; a variable counts only when
// its value is exactly "1".

#include <optional>

namespace tarlo {

// True only when the variable exists and holds exactly "1".
bool environmentFlag(const char* name);

// The previews host is running us: no updater, no tool dispatch, no control server.
bool isRunningForPreviews();
// TARLO_TESTING=1: no tool dispatch, no control server, no launcher check.
bool isTesting();
// TARLO_DEV=1: the Developer menu.
bool isDeveloperMode();
// Tests only: the Developer menu on or off for the menus built from now on, whatever the
// environment said; nothing: the environment again.
void setDeveloperMode(std::optional<bool> on);

} // namespace tarlo
