/*
 * Holds the fixed table that pairs the words render and gallery with their handlers, and lends it
 * out as a span.
 */
#include "app/draw/DrawCommands.h"

#include "app/draw/RenderCommand.h"

namespace tarlo::RenderCLI {

namespace {

const CommandRow kDrawingCommands[] = {
    {"render", &renderDiagrams},
    {"gallery", &gallery},
};

} // namespace

std::span<const CommandRow> drawingCommands() {
    return kDrawingCommands;
}

} // namespace tarlo::RenderCLI
