#include "app/diagram/TaskCheckbox.h"

#include "app/diagram/DeviceBands.h"
#include "app/diagram/DrawingStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace tarlo {

void drawTaskCheckbox(QPainter& p, bool checked, QPointF c, const Appearance& a) {
    QRectF square(c.x() - 7, c.y() - 7, 14, 14);
    QRectF box = square.adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath outline;
    outline.addRoundedRect(box, 2.35, 2.35);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // An outline row blends up to 6 spans.
    inDeviceBands(p, box.adjusted(-1, -1, 1, 1), 15, [&](const QRectF&) {
        p.strokePath(outline, linePen(checked ? a.accent : withAlpha(a.secondary, 0.78), 1.5));
    });
    if (checked) {
        // Measured on the whole square from its top edge (y grows downwards here).
        auto at = [&](double fx, double fy) {
            return QPointF(square.left() + 14 * fx, square.top() + 14 * fy);
        };
        QPainterPath tick(at(0.23, 0.51));
        tick.lineTo(at(0.43, 0.70));
        tick.lineTo(at(0.78, 0.31));
        p.strokePath(tick, linePen(a.accent, 1.8, Qt::RoundCap, Qt::RoundJoin));
    }
    p.restore();
}

} // namespace tarlo
