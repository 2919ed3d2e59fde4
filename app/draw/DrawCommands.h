#pragma once
// The words that draw (render, gallery), and the Qt start they share.

#include "app/cli/RenderCLI.h"

namespace tarlo::RenderCLI {

// render without the canvas (--whole-doc refused) and gallery: what the drawing program runs.
std::span<const CommandRow> drawingCommands();
// render with --whole-doc, for the programs that link the canvas.
std::span<const CommandRow> canvasDrawingCommands();
// The canvas of the document TARLO_RENDER_DOC names, light, at scale 2, as a PNG file at
// TARLO_RENDER_OUT; args are not read.
int hiddenRender(const Args& args, std::ostream& out, std::ostream& err);

// `tarlo gallery`: the node-shape and colour-token gallery as one PNG per appearance.
int gallery(const Args& args, std::ostream& out, std::ostream& err);

// Makes sure a GUI application object exists for off-screen drawing, on Qt's offscreen
// platform unless QT_QPA_PLATFORM names another; creates no windowing objects.
void ensureGuiApplication();

} // namespace tarlo::RenderCLI
