// `tarlo render` with --whole-doc and the hidden whole-document render, for the programs that
// link the canvas.
#include "app/canvas/DocumentRender.h"
#include "app/draw/DrawCommands.h"
#include "app/draw/RenderCommand.h"

namespace tarlo::RenderCLI {

namespace {

int render(const Args& args, std::ostream& out, std::ostream& err) {
    return renderWith(args, out, err, {&renderDocumentImage, &renderDocumentVector});
}

const CommandRow kCanvasDrawingCommands[] = {
    {"render", &render},
};

} // namespace

std::span<const CommandRow> canvasDrawingCommands() {
    return kCanvasDrawingCommands;
}

int hiddenRender(const Args&, std::ostream&, std::ostream& err) {
    return hiddenRender(err, &renderDocumentImage);
}

} // namespace tarlo::RenderCLI
