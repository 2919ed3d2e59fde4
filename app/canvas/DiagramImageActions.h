#pragma once
// Copying a diagram to the clipboard as an image and saving it as a PNG file: rendered at scale 2
// from the layout on screen, so the image shows exactly what the card shows. Every failure ends
// in one "Export Failed" alert; a cancelled save is silent. Tests replace the prompts.

#include "app/theme/ColorScheme.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <QString>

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
    // Asks where to save, proposing a file name; nothing when cancelled.
    std::function<std::optional<QString>(const QString& proposedName)> askSaveLocation;
    // Shows "Export Failed" with the text.
    std::function<void(const QString& text)> exportFailed;

    // The prompts in use: modal dialogs unless a test installed others.
    static ExportPrompts& shared();
};

// Puts the diagram's image on the clipboard (PNG and bitmap).
void copyDiagramImage(const DiagramImageRequest& request);
// Asks for a location proposing "<title>.png" and writes the PNG there atomically: a failed
// write leaves an existing file whole.
void saveDiagramPNG(const DiagramImageRequest& request, const std::string& title);

} // namespace tarlo
