/*
 * Answers start-up questions from environment variables. Each named switch is cached on its first
 * call, so later changes to the environment go unnoticed; only developer mode can be overridden
 * while running.
 */
#include "app/cli/AppFlags.h"

#include <cstdlib>
#include <cstring>

namespace tarlo {

bool environmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

bool isRunningForPreviews() {
    static const bool flag =
        environmentFlag("XCODE_RUNNING_FOR_PREVIEWS") || environmentFlag("XCODE_RUNNING_FOR_PLAYGROUNDS");
    return flag;
}

bool isTesting() {
    static const bool flag = environmentFlag("TARLO_TESTING");
    return flag;
}

namespace {
// A held false also counts: it turns the mode off even under TARLO_DEV=1.
std::optional<bool> developerModeOverride;
}

bool isDeveloperMode() {
    static const bool flag = environmentFlag("TARLO_DEV");
    return developerModeOverride.value_or(flag);
}

void setDeveloperMode(std::optional<bool> on) {
    developerModeOverride = on;
}

} // namespace tarlo
