#pragma once
// Engine points and rectangles as Qt's.

#include "engine/model/Geometry.h"

#include <QPointF>
#include <QRectF>

namespace tarlo {

inline QPointF qpoint(Point p) {
    return {p.x, p.y};
}

inline QRectF qrect(const Rect& r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

} // namespace tarlo
