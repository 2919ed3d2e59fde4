#pragma once
// The off-screen export view of one diagram: its title block above the drawing, 28-point
// margins, over the text-background colour of the appearance.

#include "app/diagram/ImageLimit.h"
#include "app/theme/ColorScheme.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <stdexcept>
#include <string>

namespace tarlo {

namespace DiagramExport {

// Images above this many pixels are refused, so no document can exhaust memory.
inline constexpr double kMaxPixels = kMaxImagePixels;
// Drawings whose edges add up to more pixels of line than this are refused: painting a line costs
// its length, and a fan of thousands of edges across a tall column would paint for minutes.
inline constexpr double kMaxLinePixels = 20'000'000;

// Draws the diagram at the pixel scale; lays it out with the default constants and the font
// measurer when laid is absent. Throws ExportError when the image would be past limit.
QImage render(const Diagram& diagram, const TarloTheme& theme, const std::string& sourceDir,
              ColorScheme scheme, double scale, const std::optional<LaidOutDiagram>& laid = std::nullopt,
              const ImageLimit& limit = {});

// The same drawing as an SVG or a PDF page of the drawing's size times scale (its viewBox, its
// page in points), under the same limits as an image, a point counted as a pixel: drawing a vector
// file costs what its image would. title names the PDF.
QByteArray renderVector(const Diagram& diagram, const TarloTheme& theme, ColorScheme scheme, double scale,
                        OutputFormat format, const std::string& title,
                        const std::optional<LaidOutDiagram>& laid = std::nullopt);

} // namespace DiagramExport

} // namespace tarlo
