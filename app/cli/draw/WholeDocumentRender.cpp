// `tarlo render` with --whole-doc and the hidden whole-document render, for the programs that
// link the canvas.
#include "app/canvas/DocumentRender.h"
#include "app/cli/draw/RenderCommand.h"

namespace tarlo::RenderCLI {

int render(const Args& args, std::ostream& out, std::ostream& err) {
    return renderWith(args, out, err, &renderDocumentImage);
}

int hiddenRender(const Args&, std::ostream&, std::ostream& err) {
    return hiddenRender(err, &renderDocumentImage);
}

} // namespace tarlo::RenderCLI
