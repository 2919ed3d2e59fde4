#pragma once
// A quadrant chart: four tinted cells cut by dashed axes, their titles, the axis end labels and
// the named points on the fixed 380-point plot.

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

// The fill of quadrant index (0 top-right, 1 top-left, 2 bottom-left, 3 bottom-right).
std::optional<QColor> quadrantColor(const QuadrantData& data, int index, const KindEnv& env);

constexpr size_t kQuadrants = 4;

// The four quadrants' fills (invalid where unset), by index, then each point's fill.
std::vector<MarkColors> quadrantMarks(const LaidOutDiagram& laid, const TarloTheme& theme,
                                      const Appearance& appearance);

// Where each point's label goes (width by label): above its dot unless that box meets a placed
// label, another dot or a reserved box, then below, right, left; always within the canvas width.
std::vector<QRectF> quadrantLabelRects(const std::vector<QPointF>& dots, const std::vector<double>& widths,
                                       const std::vector<QRectF>& reserved, double canvasWidth);

// The colour of a quadrant's title on its cell tinted with fill, over the page or the window
// colour (the fill's hue, darkened or lightened toward the text until it reads on both); the
// secondary text colour where fill is unset.
QColor quadrantTitleColor(const QColor& fill, const Appearance& a);

// The alpha of a quadrant's tint.
constexpr double kQuadrantTint = 0.12;

void drawQuadrantView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
