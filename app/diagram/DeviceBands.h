#pragma once
// Qt's raster engine hands a fill that blends 96 spans or more at once to its global thread
// pool, and waking the pool costs more than the fill itself. Tall shapes are therefore painted
// in device bands short enough to stay on this thread. Each band is a whole-pixel clip, so
// every pixel is blended exactly once, as in one pass.

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tarlo {

// The device pixels of area (painter coordinates) the painter reaches.
inline QRect deviceRectOf(const QPainter& p, const QRectF& area) {
    const QTransform world = p.worldTransform();
    QRect device =
        world.mapRect(area).toAlignedRect() & QRect(0, 0, p.device()->width(), p.device()->height());
    if (p.hasClipping()) device &= world.mapRect(p.clipBoundingRect()).toAlignedRect();
    return device;
}

// Calls paint(band) once per band of at most rows device rows across area (clipped to the
// device and the painter's clip), over only the device rows for which inked(row) holds: rows the
// paint would leave as they are need no pass. band is in the painter's coordinates, and paint may
// draw only what crosses it.
template <class Paint, class Inked>
void inDeviceBands(QPainter& p, const QRectF& area, int rows, Paint paint, Inked inked) {
    const QTransform world = p.worldTransform();
    QRect device = deviceRectOf(p, area);
    if (device.isEmpty()) return;
    if (world.isRotating() || !world.isInvertible()) return paint(area);
    const QTransform inverse = world.inverted();
    for (int y = device.top(); y <= device.bottom();) {
        if (!inked(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end <= device.bottom() && end - y < rows && inked(end)) ++end;
        QRect band(device.left(), y, device.width(), end - y);
        p.save();
        p.resetTransform();
        p.setClipRect(band, Qt::IntersectClip);
        p.setWorldTransform(world);
        paint(inverse.mapRect(QRectF(band)));
        p.restore();
        y = end;
    }
}

// As above over every row.
template <class Paint> void inDeviceBands(QPainter& p, const QRectF& area, int rows, Paint paint) {
    QRect device = deviceRectOf(p, area);
    if (device.isEmpty()) return;
    if (device.height() <= rows) return paint(area);
    inDeviceBands(p, area, rows, paint, [](int) { return true; });
}

} // namespace tarlo
