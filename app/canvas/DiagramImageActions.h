#pragma once
// Copying a diagram to the clipboard as an image and saving it as a PNG, SVG or PDF file: drawn at
// scale 2 from the layout on screen, so the file shows exactly what the card shows. Every failure
// ends in one "Export Failed" alert; a cancelled save is silent. Tests replace the prompts.

#include "app/theme/ColorScheme.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <QString>

class QMenu;
class QWidget;

#include <functional>
#include <optional>
#include <string>

namespace tarlo {

struct DiagramImageRequest {
    const Diagram& diagram;
    const TarloTheme& theme;
    std::string sourceDir;
    ColorScheme scheme = ColorScheme::light;
    std::optional<LaidOutDiagram> laid; // none: laid out on the spot
};

// The dialogs behind copy and save.
struct ExportPrompts {
    // Asks where to save, proposing a file (a name, or a path) whose extension picks the format
    // first offered; answers a path ending in .png, .svg or .pdf, or nothing when cancelled.
    std::function<std::optional<QString>(const QString& proposed)> askSaveLocation;
    // Shows "Export Failed" with the text.
    std::function<void(const QString& text)> exportFailed;

    // The prompts in use: modal dialogs unless a test installed others.
    static ExportPrompts& shared();
};

// Puts the diagram's image on the clipboard (PNG, bitmap and SVG).
void copyDiagramImage(const DiagramImageRequest& request);
// Asks for a location proposing proposed (a name or path ending in .png, .svg or .pdf) and writes
// the image there atomically in the format the chosen name's extension says (PNG for any other):
// a failed write leaves an existing file whole. title names a PDF.
void saveDiagramImage(const DiagramImageRequest& request, const QString& proposed, const std::string& title);
// saveDiagramImage proposing "<title>.png".
void saveDiagramPNG(const DiagramImageRequest& request, const std::string& title);
// "Copy Image" and "Save Image…" of the request as it stands now.
QMenu* diagramImageMenu(const DiagramImageRequest& request, const QString& proposed, const std::string& title,
                        QWidget* parent);

} // namespace tarlo
