/*
 * Builds edge curves and answers questions about positions along them. A path is a bare list of
 * points whose count decides whether it is evaluated as a segment, a cubic or a spline, so adding
 * a point can change the whole curve. selfLoopPath and connectorPath build 4-point cubics with a
 * label point. EdgeArcLength samples a path once through LayoutMetrics::point into parallel
 * tables, then uses them to convert between an arc-length fraction and the curve parameter.
 */
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo {

namespace {

// NaN has to be caught first, because clamp would hand it through and spline would then convert it
// to an index.
double clampUnit(double v) {
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

Point cubic(Point p0, Point p1, Point p2, Point p3, double t) {
    double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Uniform Catmull-Rom through every point, one cubic piece per neighbouring pair.
Point spline(std::span<const Point> p, double t) {
    size_t n = p.size();
    // The small subtraction keeps t = 1 on the last piece: with 5 points s becomes 3.999999, so i
    // is 3 and f is just under 1.
    double s = std::min(clampUnit(t) * double(n - 1), double(n - 1) - 0.000001);
    size_t i = std::min(size_t(s), n - 2);
    double f = s - double(i);
    Point a = p[i == 0 ? 0 : i - 1], b = p[i], c = p[i + 1], d = p[std::min(i + 2, n - 1)];
    // The Catmull-Rom tangent at b is (c - a) / 2, and a Bezier control point sits a third of the
    // tangent away, hence 1/6.
    return cubic(b, b + (1.0 / 6) * (c - a), c - (1.0 / 6) * (d - b), c, f);
}

} // namespace

namespace LayoutMetrics {

Point point(std::span<const Point> path, double t) {
    size_t n = path.size();
    if (n == 0) return {0, 0};
    if (n <= 2) return path.front() + t * (path.back() - path.front());
    if (n == 4) return cubic(path[0], path[1], path[2], path[3], t);
    return spline(path, t);
}

Point labelOffsetDirection(std::span<const Point> path, double t) {
    size_t n = path.size();
    Point d{0, 0};
    if (n == 4) {
        double u = 1 - t;
        d = 3 * (u * u * (path[1] - path[0]) + 2 * u * t * (path[2] - path[1]) + t * t * (path[3] - path[2]));
    } else if (n >= 5) {
        d = spline(path, std::min(t + 0.01, 1.0)) - spline(path, std::max(t - 0.01, 0.0));
    } else if (n >= 1) {
        d = path.back() - path.front();
    }
    double len = std::max(std::hypot(d.x, d.y), 0.0001);
    Point v{d.x / len, -d.y / len};
    // A tangent of (3, 4) gives v = (0.6, -0.8), which points right and is flipped to (-0.6, 0.8);
    // a tangent of (0, 5) gives (0, -1), already up, and stays.
    if (v.x > 0 || (std::abs(v.x) < 0.001 && v.y > 0)) return {-v.x, -v.y};
    return v;
}

double pathLength(std::span<const Point> path) {
    double total = 0;
    for (size_t i = 1; i < path.size(); ++i) total += distance(path[i - 1], path[i]);
    return total;
}

Point pointAtArcFraction(double fraction, std::span<const Point> path) {
    return EdgeArcLength(path, 64).point(fraction);
}

double arcFraction(Point nearest, std::span<const Point> path, int samples) {
    if (path.size() < 2 || samples < 1) return 0.5;
    return EdgeArcLength(path, samples).fraction(nearest);
}

ArrowTrims arrowTrims(ArrowKind head, ArrowKind tail, double pathLength, double lineWidth) {
    auto base = [](ArrowKind k) -> std::optional<double> {
        switch (k) {
        case ArrowKind::none: return std::nullopt;
        case ArrowKind::open:
        case ArrowKind::filled:
        case ArrowKind::halfTop:
        case ArrowKind::halfBottom: return 10;
        // A stick's barb leaves the line's own end, so the line runs to the tip.
        case ArrowKind::stickTop:
        case ArrowKind::stickBottom: return std::nullopt;
        case ArrowKind::async: return 11;
        case ArrowKind::cross: return 9;
        case ArrowKind::circle: return 8;
        case ArrowKind::filledDiamond:
        case ArrowKind::hollowDiamond: return 14;
        }
        return std::nullopt;
    };
    ArrowTrims trims{base(head), base(tail)};
    if (trims.head) *trims.head += 0.5 * lineWidth;
    if (trims.tail) *trims.tail += 0.5 * lineWidth;
    double sum = trims.head.value_or(0) + trims.tail.value_or(0);
    // Keep 4 points of line visible.
    if (sum > 0 && pathLength - sum < 4) {
        // With a filled head, no tail and line width 2 the trim is 11; on a path of length 12 the
        // factor is 8 / 11, so the trim shrinks to 8 and 4 remain.
        double factor = (pathLength - 4) / sum;
        if (trims.head) *trims.head *= factor;
        if (trims.tail) *trims.tail *= factor;
    }
    return trims;
}

PathWithLabel selfLoopPath(const Rect& r, NodeShape shape, bool above, int nest, bool endMarks) {
    // A mark is up to 21 long and 12 wide: the ends stand a mark's width and more apart, and the
    // loop turns only beyond twice a mark's length.
    const double minReach = endMarks ? 48 : 26;
    // Marked ends aim for 16 from the middle, but a short side limits that to 3 inside its
    // corners: a side of 30 gives min(16, 12) = 12.
    auto markSpread = [&](double side, double spread) {
        return endMarks ? std::max(spread, std::min(16.0, 0.5 * side - 3)) : spread;
    };
    double reach = std::clamp(0.65 * r.size.height, minReach, std::max(64.0, minReach)) + 18.0 * nest;
    double spread = markSpread(r.size.height, std::clamp(0.28 * r.size.height, 10.0, 26.0));
    if (above) {
        double y = minY(r) - reach;
        spread = markSpread(r.size.width, std::clamp(0.2 * r.size.width, 10.0, 26.0)) + 6.0 * nest;
        // Marked ends sit on the box's side itself, not where a ray from the centre leaves it.
        Point a =
            endMarks ? Point{midX(r) + spread, minY(r)} : boundaryPoint(shape, r, {midX(r) + spread, y});
        Point b =
            endMarks ? Point{midX(r) - spread, minY(r)} : boundaryPoint(shape, r, {midX(r) - spread, y});
        // Both control points lie at y, so the curve bends only about three quarters of the way
        // there and the label, 10 beyond y, stays outside it.
        return {{a, {a.x, y}, {b.x, y}, b}, {midX(r), y - 10}};
    }
    spread += 6.0 * nest;
    double x = maxX(r) + reach;
    Point a = endMarks ? Point{maxX(r), midY(r) - spread} : boundaryPoint(shape, r, {x, midY(r) - spread});
    Point b = endMarks ? Point{maxX(r), midY(r) + spread} : boundaryPoint(shape, r, {x, midY(r) + spread});
    return {{a, {x, a.y}, {x, b.y}, b}, {x + 10, midY(r)}};
}

PathWithLabel connectorPath(bool horizontal, const Rect& s, NodeShape sShape, const Rect& t, NodeShape tShape,
                            Point offset) {
    constexpr double far = 100000;
    Point p0, p3, c1, c2;
    if (horizontal) {
        // The ray points towards the other frame. Equal centres count as rightwards here, for p3
        // and for the sign of k, so the three tests must keep agreeing.
        p0 = boundaryPoint(sShape, s, {midX(s) + (midX(s) <= midX(t) ? far : -far), midY(s)});
        p3 = boundaryPoint(tShape, t, {midX(t) + (midX(t) >= midX(s) ? -far : far), midY(t)});
        // Half the gap, but at least 30: ends at 100 and 140 give k = 30, so the control points
        // pass each other at 130 and 110 and the curve still leaves horizontally.
        double k = std::max(std::abs(p3.x - p0.x) / 2, 30.0) * (midX(t) >= midX(s) ? 1 : -1);
        c1 = {p0.x + k, p0.y};
        c2 = {p3.x - k, p3.y};
    } else {
        p0 = boundaryPoint(sShape, s, {midX(s), midY(s) + (midY(s) <= midY(t) ? far : -far)});
        p3 = boundaryPoint(tShape, t, {midX(t), midY(t) + (midY(t) >= midY(s) ? -far : far)});
        double k = std::max(std::abs(p3.y - p0.y) / 2, 30.0) * (midY(t) >= midY(s) ? 1 : -1);
        c1 = {p0.x, p0.y + k};
        c2 = {p3.x, p3.y - k};
    }
    // Moving the control points changes the direction in which the curve leaves each frame, so
    // both ends are clipped again towards them.
    if (offset.x != 0 || offset.y != 0) {
        c1 = c1 + offset;
        c2 = c2 + offset;
        p0 = boundaryPoint(sShape, s, c1);
        p3 = boundaryPoint(tShape, t, c2);
    }
    std::vector<Point> path{p0, c1, c2, p3};
    Point label = point(path, 0.74);
    return {std::move(path), label};
}

} // namespace LayoutMetrics

EdgeArcLength::EdgeArcLength(std::span<const Point> p, int samples) : path(p.begin(), p.end()) {
    if (p.size() < 2) {
        points = path;
        rawTs = {0};
        cumulative = {0};
        return;
    }
    int m = std::max(samples, 2);
    points.reserve(size_t(m) + 1);
    rawTs.reserve(size_t(m) + 1);
    cumulative.reserve(size_t(m) + 1);
    for (int i = 0; i <= m; ++i) {
        double t = double(i) / m;
        Point q = LayoutMetrics::point(path, t);
        // points.back() is still the previous sample here, so the distance must be taken before q
        // is appended; the first step has no previous sample.
        cumulative.push_back(i == 0 ? 0 : cumulative.back() + distance(points.back(), q));
        points.push_back(q);
        rawTs.push_back(t);
    }
    totalLength = cumulative.back();
}

double EdgeArcLength::t(double fraction) const {
    if (!(totalLength > 0) || cumulative.size() < 2) return clampUnit(fraction);
    double target = clampUnit(fraction) * totalLength;
    size_t lo = 0, hi = cumulative.size() - 1;
    // Finds the first sample whose running length reaches the target, relying on cumulative never
    // decreasing. The last entry equals totalLength, so a match exists.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (target > cumulative[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    size_t k = lo;
    if (k == 0) return rawTs[0];
    double seg = cumulative[k] - cumulative[k - 1];
    // Linear within the interval: for lengths {0, 4, 10} at t {0, 0.5, 1}, fraction 0.7 targets 7,
    // lands on k = 2 and returns 0.5 + 0.5 * 3 / 6 = 0.75.
    if (seg > 0) return rawTs[k - 1] + (rawTs[k] - rawTs[k - 1]) * (target - cumulative[k - 1]) / seg;
    return rawTs[k];
}

Point EdgeArcLength::point(double fraction) const {
    return LayoutMetrics::point(path, t(fraction));
}

// Snaps to the nearest sample without interpolating, so precision depends on the sample count; on
// a tie the earlier sample wins.
double EdgeArcLength::fraction(Point p) const {
    if (!(totalLength > 0)) return 0.5;
    size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < points.size(); ++k) {
        double dx = points[k].x - p.x, dy = points[k].y - p.y, d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = k;
        }
    }
    return cumulative[best] / totalLength;
}

} // namespace tarlo
