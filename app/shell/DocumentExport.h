#pragma once
// File > Export: the shown document's diagrams as images, the whole document as a PDF, or the
// page as HTML, written by the tool's own render and export-html commands run in the app, into
// one folder the user picks once, from the text the window shows; the result says where each
// file went.

#include "app/shell/FocusedValues.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace tarlo {

enum class ExportChoice { diagramsPNG, diagramsSVG, diagramsPDF, documentPDF, pageHTML };

struct ExportResult {
    std::vector<std::string> written; // the files written, in order
    std::string error;                // what went wrong, in the tool's words; empty when nothing did
};

// The menu item's title.
QString exportTitle(ExportChoice choice);
// Writes the document file's export into folder (made when missing).
ExportResult exportDocument(const std::string& documentPath, ExportChoice choice, const std::string& folder);
// One sentence for the window: where the files went, or why none did.
QString exportReport(const ExportResult& result, const std::string& folder);

// The folder exports go to, while it still is a folder.
std::optional<std::string> rememberedExportFolder();
void rememberExportFolder(const std::string& folder);

// The folder chooser, proposing a folder; answers the chosen one or nothing. Tests replace it.
using ExportFolderPanel =
    std::function<std::optional<std::string>(QWidget* parent, const std::string& proposed)>;
void setExportFolderPanel(ExportFolderPanel panel);

// File > Export in menu: one item per choice acting on the document active() gives (asking for
// the folder the first time), and "Choose Export Folder…". An export waits for the document's
// waiting typing to be written, runs off the main thread and tells the window's strip when it is
// done or failed. The submenu is returned.
QMenu* addExportMenu(QMenu* menu, QWidget* window, std::function<std::optional<ActiveDocument>()> active);

} // namespace tarlo
