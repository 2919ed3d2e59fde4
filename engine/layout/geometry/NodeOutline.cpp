#include "engine/layout/geometry/NodeOutline.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/measure/TextMeasuring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace tarlo {

namespace {

constexpr double kRayEps = 1e-6;
constexpr double kParallelEps = 1e-9;

struct Ray {
    Point o, d;
    Point at(double t) const { return {o.x + t * d.x, o.y + t * d.y}; }
};

bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Roots of the ray against the unit circle after mapping (p - q) / (rx, ry); largest or
// smallest counting root.
std::optional<double> ellipseRoot(const Ray& ray, Point q, double rx, double ry, bool largest,
                                  std::optional<double> minY = {}, std::optional<double> maxY = {}) {
    double a = (ray.d.x / rx) * (ray.d.x / rx) + (ray.d.y / ry) * (ray.d.y / ry);
    if (a <= kParallelEps) return std::nullopt;
    Point p{(ray.o.x - q.x) / rx, (ray.o.y - q.y) / ry};
    double b = 2 * (p.x * ray.d.x / rx + p.y * ray.d.y / ry);
    double e = p.x * p.x + p.y * p.y - 1;
    double disc = b * b - 4 * a * e;
    if (disc < 0) return std::nullopt;
    double s = std::sqrt(disc);
    std::optional<double> best;
    for (double t : {(-b - s) / (2 * a), (-b + s) / (2 * a)}) {
        if (!std::isfinite(t) || t <= kRayEps) continue;
        double y = ray.at(t).y;
        if ((minY && y < *minY) || (maxY && y > *maxY)) continue;
        if (!best || (largest ? t > *best : t < *best)) best = t;
    }
    return best;
}

std::optional<double> circleRoot(const Ray& ray, Point q, double r, bool largest) {
    if (r <= 0.0001) return std::nullopt;
    return ellipseRoot(ray, q, r, r, largest);
}

// Ray parameter of the hit on segment a-b, if any.
std::optional<double> segmentHit(const Ray& ray, Point a, Point b) {
    Point e = b - a;
    double den = ray.d.x * e.y - ray.d.y * e.x;
    if (std::abs(den) <= kParallelEps) return std::nullopt;
    double t = ((a.x - ray.o.x) * e.y - (a.y - ray.o.y) * e.x) / den;
    double u = ((a.x - ray.o.x) * ray.d.y - (a.y - ray.o.y) * ray.d.x) / den;
    if (t > kRayEps && u >= -kRayEps && u <= 1 + kRayEps) return t;
    return std::nullopt;
}

std::optional<Point> polygonHit(const Ray& ray, std::span<const Point> v) {
    std::optional<double> best;
    for (size_t i = 0; i < v.size(); ++i)
        if (auto t = segmentHit(ray, v[i], v[(i + 1) % v.size()]); t && (!best || *t < *best)) best = t;
    if (!best) return std::nullopt;
    return ray.at(*best);
}

Point roundedRectHit(const Ray& ray, const Rect& f, double nominal, Point box) {
    double hw = f.size.width / 2, hh = f.size.height / 2;
    double r = std::min({nominal, hw, hh});
    if (r <= 0.01) return box;
    double ax = hw - r, ay = hh - r;
    Point c = ray.o, d = ray.d;
    bool horizontalSide = d.x == 0 ? true : d.y == 0 ? false : hh / std::abs(d.y) < hw / std::abs(d.x);
    if (horizontalSide ? std::abs(box.x - c.x) <= ax : std::abs(box.y - c.y) <= ay) return box;
    Point corner{c.x + (d.x >= 0 ? ax : -ax), c.y + (d.y >= 0 ? ay : -ay)};
    auto t = circleRoot(ray, corner, r, true);
    if (!t) return box;
    Point hit = ray.at(*t);
    return finite(hit) ? hit : box;
}

std::optional<Point> cylinderHit(const Ray& ray, const Rect& f) {
    double k = cylinderCapHeight(f.size.height), hw = f.size.width / 2;
    std::optional<double> best;
    auto take = [&](std::optional<double> t) {
        if (t && (!best || *t < *best)) best = t;
    };
    take(segmentHit(ray, {minX(f), minY(f) + k}, {minX(f), maxY(f) - k}));
    take(segmentHit(ray, {maxX(f), maxY(f) - k}, {maxX(f), minY(f) + k}));
    if (k > 0.0001 && hw > 0.0001) {
        double bottom = maxY(f) - k, top = minY(f) + k;
        take(ellipseRoot(ray, {midX(f), bottom}, hw, k, false, bottom - kRayEps, std::nullopt));
        take(ellipseRoot(ray, {midX(f), top}, hw, k, false, std::nullopt, top + kRayEps));
    }
    if (!best) return std::nullopt;
    return ray.at(*best);
}

} // namespace

double MemberBox::widestMember(const Node& node, const TextMeasuring& measurer) {
    double widest = 0;
    for (const std::string& member : node.members)
        widest = std::max(widest, measurer.size(member, MeasuredFont::classMember).width);
    return widest;
}

bool MemberBox::hasNote(const Node& node) {
    for (size_t i = 0; i < std::min(node.members.size(), node.memberNotes.size()); ++i)
        if (!node.memberNotes[i].empty()) return true;
    return false;
}

std::string MemberBox::stereotypeLine(const Node& node) {
    if (!node.stereotype || node.stereotype->empty()) return {};
    return "\u00ab" + *node.stereotype + "\u00bb";
}

std::optional<double> outlineCornerRadius(NodeShape shape, Size frame) {
    switch (shape) {
    case NodeShape::rectangle:
    case NodeShape::subroutine:
    case NodeShape::entity:
    case NodeShape::classBox: return drawing::radiusRectangle;
    case NodeShape::rounded:
    case NodeShape::actor: return drawing::radiusRounded;
    case NodeShape::stateNode: return drawing::radiusStateNode;
    case NodeShape::stadium: return std::min(frame.width, frame.height) / 2;
    case NodeShape::participant: return drawing::radiusParticipant;
    case NodeShape::bar: return drawing::radiusBar;
    default: return std::nullopt;
    }
}

std::vector<Point> outlinePolygon(NodeShape shape, const Rect& f) {
    const double w = f.size.width;
    // The slant of parallelograms and trapezoids.
    const double s = std::min(drawing::slantShare * w, kMaxOutlineSlant);
    switch (shape) {
    case NodeShape::diamond:
        return {{midX(f), minY(f)}, {maxX(f), midY(f)}, {midX(f), maxY(f)}, {minX(f), midY(f)}};
    case NodeShape::hexagon: {
        double i = std::min(drawing::hexagonInsetShare * w, kMaxOutlineSlant);
        return {{minX(f) + i, minY(f)}, {maxX(f) - i, minY(f)}, {maxX(f), midY(f)},
                {maxX(f) - i, maxY(f)}, {minX(f) + i, maxY(f)}, {minX(f), midY(f)}};
    }
    case NodeShape::asymmetric: {
        double n = std::min(drawing::asymmetricNotchShare * w, drawing::asymmetricNotchMax);
        return {{minX(f), minY(f)},
                {maxX(f), minY(f)},
                {maxX(f), maxY(f)},
                {minX(f), maxY(f)},
                {minX(f) + n, midY(f)}};
    }
    case NodeShape::parallelogram:
        return {{minX(f) + s, minY(f)}, {maxX(f), minY(f)}, {maxX(f) - s, maxY(f)}, {minX(f), maxY(f)}};
    case NodeShape::parallelogramAlt:
        return {{minX(f), minY(f)}, {maxX(f) - s, minY(f)}, {maxX(f), maxY(f)}, {minX(f) + s, maxY(f)}};
    case NodeShape::trapezoid:
        return {{minX(f) + s, minY(f)}, {maxX(f) - s, minY(f)}, {maxX(f), maxY(f)}, {minX(f), maxY(f)}};
    case NodeShape::trapezoidAlt:
        return {{minX(f), minY(f)}, {maxX(f), minY(f)}, {maxX(f) - s, maxY(f)}, {minX(f) + s, maxY(f)}};
    default: return {};
    }
}

double cylinderCapHeight(double height) {
    return std::min(kCylinderCapShare * height, kCylinderCapMax);
}

Point boundaryPoint(NodeShape shape, const Rect& f, Point target) {
    Point c = center(f);
    double w = f.size.width, h = f.size.height;
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0 || !finite(f.origin)) return c;
    if (!finite(target)) return c;
    Point d = target - c;
    if (std::abs(d.x) < 1e-6 && std::abs(d.y) < 1e-6) return c;
    double inf = std::numeric_limits<double>::infinity();
    double hw = w / 2, hh = h / 2;
    double t = std::min(d.x == 0 ? inf : hw / std::abs(d.x), d.y == 0 ? inf : hh / std::abs(d.y));
    Ray ray{c, d};
    Point box = ray.at(t);

    if (shape == NodeShape::participant) return box;
    if (std::optional<double> radius = outlineCornerRadius(shape, f.size))
        return roundedRectHit(ray, f, *radius, box);
    switch (shape) {
    case NodeShape::circle:
    case NodeShape::doubleCircle:
    case NodeShape::start:
    case NodeShape::end: {
        auto root = circleRoot(ray, c, std::min(w, h) / 2, false);
        return root ? ray.at(*root) : box;
    }
    case NodeShape::cylinder: return cylinderHit(ray, f).value_or(box);
    default: break;
    }
    std::vector<Point> corners = outlinePolygon(shape, f);
    if (corners.empty()) return box;
    return polygonHit(ray, corners).value_or(box);
}

} // namespace tarlo
