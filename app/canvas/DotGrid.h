#pragma once
// The dot grid behind the canvas: dots on multiples of 20 * 2^k canvas points, at least 12 view
// points apart, drawn as one tiled brush placed at the grid's phase.

#include <QBrush>
#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace tarlo {

struct DotGridMetrics {
    double step = 0;     // view points between dots
    double diameter = 0; // of one dot
    int columns = 0, rows = 0;
    QPointF phase; // the first dot's centre, each component in (-step, 0]
};

// None for an empty view or a degenerate step.
std::optional<DotGridMetrics> dotGridMetrics(double scale, QPointF offset, QSizeF viewSize);

// The one dot the grid's brush repeats, kept by its canvas and redrawn when its look changes.
struct DotGridTile {
    QPixmap pixmap;
    double step = 0, diameter = 0, ratio = 0;
    QRgb colour = 0;
    std::vector<bool> inkedRows; // the pixmap's rows with a pixel not transparent
};

// The grid's brush in view coordinates for a device of ratio, its tile made anew when needed.
QBrush dotGridBrush(const DotGridMetrics& grid, const QColor& colour, double ratio, DotGridTile& tile);

// Paints the grid over rect (view coordinates) in colour.
void paintDotGrid(QPainter& painter, const QRectF& rect, const DotGridMetrics& grid, const QColor& colour,
                  DotGridTile& tile);

} // namespace tarlo
