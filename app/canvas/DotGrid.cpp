#include "app/canvas/DotGrid.h"

#include "app/diagram/DeviceBands.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace tarlo {

std::optional<DotGridMetrics> dotGridMetrics(double scale, QPointF offset, QSizeF viewSize) {
    if (!(viewSize.width() > 0) || !(viewSize.height() > 0)) return std::nullopt;
    double step = 20 * scale;
    if (!std::isfinite(step) || !(step > 0)) return std::nullopt;
    while (step < 12) step *= 2;
    while (step > 120) step /= 2;
    if (!std::isfinite(step) || !(step > 1)) return std::nullopt;
    DotGridMetrics g;
    g.step = step;
    g.columns = std::max(1, static_cast<int>(std::ceil(viewSize.width() / step)) + 3);
    g.rows = std::max(1, static_cast<int>(std::ceil(viewSize.height() / step)) + 3);
    g.diameter = 2 * std::max(0.9, std::min(2.2, scale * 1.4));
    auto phase = [step](double v) {
        double p = std::fmod(v, step);
        return p > 0 ? p - step : p;
    };
    g.phase = QPointF(phase(offset.x()), phase(offset.y()));
    if (!std::isfinite(g.phase.x()) || !std::isfinite(g.phase.y())) return std::nullopt;
    return g;
}

QBrush dotGridBrush(const DotGridMetrics& grid, const QColor& colour, double ratio, DotGridTile& cache) {
    if (cache.step != grid.step || cache.diameter != grid.diameter || cache.ratio != ratio ||
        cache.colour != colour.rgba()) {
        int pixels = std::max(1, static_cast<int>(std::lround(grid.step * ratio)));
        cache.pixmap = QPixmap(pixels, pixels);
        cache.pixmap.fill(Qt::transparent);
        QPainter p(&cache.pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        double r = grid.diameter / 2 * ratio;
        // A dot on each corner, so the four quarters make one whole dot where tiles meet.
        for (double x : {0.0, double(pixels)})
            for (double y : {0.0, double(pixels)}) p.drawEllipse(QPointF(x, y), r, r);
        p.end();
        cache.step = grid.step, cache.diameter = grid.diameter, cache.ratio = ratio,
        cache.colour = colour.rgba();
        QImage image = cache.pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        cache.inkedRows.assign(pixels, false);
        for (int y = 0; y < pixels; ++y) {
            auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            cache.inkedRows[y] = std::any_of(row, row + pixels, [](QRgb px) { return px != 0; });
        }
    }
    QBrush brush(cache.pixmap);
    double k = grid.step / cache.pixmap.width(); // tile pixels to view points
    brush.setTransform(QTransform(k, 0, 0, k, grid.phase.x(), grid.phase.y()));
    return brush;
}

void paintDotGrid(QPainter& painter, const QRectF& rect, const DotGridMetrics& grid, const QColor& colour,
                  DotGridTile& cache) {
    double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QBrush brush = dotGridBrush(grid, colour, ratio, cache);
    QRectF covered(grid.phase, QSizeF(grid.columns * grid.step, grid.rows * grid.step));
    // In bands: a texture fill over the whole view goes to Qt's thread pool, and the frame waits
    // for the pool's threads to be scheduled.
    QRectF area = rect.intersected(covered);
    auto fill = [&](const QRectF&) { painter.fillRect(area, brush); };
    const QTransform world = painter.worldTransform();
    if (ratio != 1 || world.type() > QTransform::TxTranslate) return inDeviceBands(painter, area, 30, fill);
    // Most rows of the view cross no dot, and a transparent pixel blended over changes nothing:
    // only the rows whose pixels sample an inked row of the tile (bilinear: two rows, and one
    // more each side for rounding) are filled.
    const int pixels = cache.pixmap.height();
    const double k = grid.step / pixels, top = world.dy() + grid.phase.y();
    auto inked = [&](int y) {
        int row = static_cast<int>(std::floor((y + 0.5 - top) / k - 0.5));
        for (int r = row - 1; r <= row + 2; ++r)
            if (cache.inkedRows[((r % pixels) + pixels) % pixels]) return true;
        return false;
    };
    inDeviceBands(painter, area, 30, fill, inked);
}

} // namespace tarlo
