#pragma once
// Small rectangle and point arithmetic the layouts share (y grows downwards).

#include "engine/model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace tarlo {

inline double minX(const Rect& r) {
    return r.origin.x;
}
inline double minY(const Rect& r) {
    return r.origin.y;
}
inline double maxX(const Rect& r) {
    return r.origin.x + r.size.width;
}
inline double maxY(const Rect& r) {
    return r.origin.y + r.size.height;
}
inline double midX(const Rect& r) {
    return r.origin.x + r.size.width / 2;
}
inline double midY(const Rect& r) {
    return r.origin.y + r.size.height / 2;
}
inline Point center(const Rect& r) {
    return {midX(r), midY(r)};
}

// The rectangle of the given size centred on c.
inline Rect centeredRect(Point c, Size s) {
    return {{c.x - s.width / 2, c.y - s.height / 2}, s};
}
// r grown by d on every side (shrunk for negative d).
inline Rect grown(const Rect& r, double d) {
    return {{r.origin.x - d, r.origin.y - d}, {r.size.width + 2 * d, r.size.height + 2 * d}};
}
// The smallest rectangle enclosing both.
inline Rect unionRect(const Rect& a, const Rect& b) {
    double x0 = std::min(minX(a), minX(b)), y0 = std::min(minY(a), minY(b));
    return {{x0, y0}, {std::max(maxX(a), maxX(b)) - x0, std::max(maxY(a), maxY(b)) - y0}};
}
// True when the interiors overlap; rectangles that only touch do not intersect.
inline bool intersects(const Rect& a, const Rect& b) {
    return minX(a) < maxX(b) && minX(b) < maxX(a) && minY(a) < maxY(b) && minY(b) < maxY(a);
}
// Half-open containment: the minimum edges belong to the rectangle, the maximum edges do not.
inline bool contains(const Rect& r, Point p) {
    return p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}
inline Rect offsetRect(const Rect& r, double dx, double dy) {
    return {{r.origin.x + dx, r.origin.y + dy}, r.size};
}

inline Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
inline Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
inline Point operator*(double s, Point p) {
    return {s * p.x, s * p.y};
}
inline double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace tarlo
