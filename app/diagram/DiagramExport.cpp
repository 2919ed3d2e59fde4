#include "app/diagram/DiagramExport.h"

namespace tarlo::DiagramExport {

QImage render(const Diagram&, const TarloTheme&, const std::string&, ColorScheme, double,
              const std::optional<LaidOutDiagram>&) {
    throw ExportError("drawing diagrams is not available in this build");
}

} // namespace tarlo::DiagramExport
