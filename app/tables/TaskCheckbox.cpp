#include "app/tables/TaskCheckbox.h"

#include "app/diagram/DrawingStyle.h"
#include "app/diagram/DeviceBands.h"

#include <QPainter>
#include <QPainterPath>

namespace tarlo {

void drawTaskCheckbox(QPainter& p, bool checked, QPointF c, const Appearance& a) {
    QRectF box(c.x() - 7, c.y() - 7, 14, 14);
    box.adjust(0.75, 0.75, -0.75, -0.75);
    QPainterPath square;
    square.addRoundedRect(box, 2.35, 2.35);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // An outline row blends up to 6 spans.
    inDeviceBands(p, box.adjusted(-1, -1, 1, 1), 15, [&](const QRectF&) {
        p.strokePath(square, linePen(checked ? a.accent : withAlpha(a.secondary, 0.6), 1.5));
    });
    if (checked) {
        // y grows downwards here, so the tick's short arm rises to the left.
        QPainterPath tick(QPointF(box.left() + 2.8, c.y() + 0.2));
        tick.lineTo(c.x() - 0.8, box.bottom() - 3);
        tick.lineTo(box.right() - 2.6, box.top() + 3);
        p.strokePath(tick, linePen(a.accent, 1.8, Qt::RoundCap, Qt::RoundJoin));
    }
    p.restore();
}

} // namespace tarlo
