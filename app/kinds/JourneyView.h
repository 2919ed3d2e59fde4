#pragma once
// A user journey: tinted section columns, guide lines, the score line, one score marker per
// step with its label, actors and caption, notes and hint badges.

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;
class QPainterPath;
class QRectF;
class QPointF;

namespace tarlo {

// What the journey's drag layer holds while it scores a step: that step's marker and the score
// line give way to the live ones the layer draws.
struct JourneyViewState {
    std::optional<size_t> activeStep;
};

// The part of the diagram a raster device shows, with a margin; none on other devices (recorders
// and exports take every mark). A long journey draws only what lies in view.
std::optional<QRectF> journeyRasterView(const QPainter& painter);
// The polyline through points, less the segments wholly left or right of view.
QPainterPath journeyScoreLine(const std::vector<QPointF>& points, const std::optional<QRectF>& view);

// A step's marker: its fill when the theme resolves it, else red (<= 2), orange (3, 4) or
// green (>= 5) by score.
QColor journeyMarkerColor(int64_t score, const std::optional<std::string>& fill, const KindEnv& env);
// The score's digit on its marker: white or black, whichever reads at 4.5:1.
QColor journeyScoreInk(const QColor& marker, const Appearance& appearance);

// Each step's marker colour (as its fill), by step.
std::vector<MarkColors> journeyMarks(const LaidOutDiagram& laid, const TarloTheme& theme,
                                     const Appearance& appearance);

// The part of the diagram a raster device shows, with a margin; none on other devices (recorders
// and exports take every mark). A long journey draws only what lies in view.
std::optional<QRectF> journeyRasterView(const QPainter& painter);
// The polyline through points, less the segments wholly left or right of view.
QPainterPath journeyScoreLine(const std::vector<QPointF>& points, const std::optional<QRectF>& view);

// A step's marker: an 18-unit disc of fill with a white rim and the score, grown by scale.
void drawJourneyMarker(QPainter& painter, QPointF centre, int64_t score, const QColor& fill,
                       const Appearance& appearance, double scale = 1);

void drawJourneyView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
