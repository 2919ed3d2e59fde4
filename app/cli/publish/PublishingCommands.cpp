#include "app/cli/publish/PublishingCommands.h"

namespace tarlo::RenderCLI {

namespace {

const CommandRow kPublishingCommands[] = {
    {"publish", &publish},
    {"login", &login},
    {"logout", &logout},
    {"skill", &skill},
};

} // namespace

std::span<const CommandRow> publishingCommands() {
    return kPublishingCommands;
}

} // namespace tarlo::RenderCLI
