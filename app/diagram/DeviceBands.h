#pragma once
// Qt's raster engine hands a fill that blends 96 spans or more at once to its global thread
// pool, and waking the pool costs more than the fill itself. Tall shapes are therefore painted
// in device bands short enough to stay on this thread. Each band is a whole-pixel clip, so
// every pixel is blended exactly once, as in one pass.

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tarlo {

// Calls paint(band) once per band of at most rows device rows across area (clipped to the
// device and the painter's clip); band is in the painter's coordinates, and paint may draw only
// what crosses it.
template <class Paint> void inDeviceBands(QPainter& p, const QRectF& area, int rows, Paint paint) {
    const QTransform world = p.worldTransform();
    QRect device =
        world.mapRect(area).toAlignedRect() & QRect(0, 0, p.device()->width(), p.device()->height());
    if (p.hasClipping()) device &= world.mapRect(p.clipBoundingRect()).toAlignedRect();
    if (device.isEmpty()) return;
    if (world.isRotating() || !world.isInvertible() || device.height() <= rows) return paint(area);
    const QTransform inverse = world.inverted();
    for (int y = device.top(); y <= device.bottom(); y += rows) {
        QRect band(device.left(), y, device.width(), std::min(rows, device.bottom() + 1 - y));
        p.save();
        p.resetTransform();
        p.setClipRect(band, Qt::IntersectClip);
        p.setWorldTransform(world);
        paint(inverse.mapRect(QRectF(band)));
        p.restore();
    }
}

} // namespace tarlo
