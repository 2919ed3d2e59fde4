#include "app/shell/FullTool.h"

#include "app/cli/publish/PublishingCommands.h"
#include "app/draw/DrawCommands.h"

namespace tarlo::RenderCLI {

std::optional<int> runIfRequested(const Args& args, std::ostream& out, std::ostream& err) {
    // The canvas's render first: it is the one that also draws --whole-doc.
    static const ProgramCommands every{
        .rows = {canvasDrawingCommands(), drawingCommands(), publishingCommands()},
        .hiddenRender = &hiddenRender,
    };
    return runTool(args, out, err, every);
}

} // namespace tarlo::RenderCLI
