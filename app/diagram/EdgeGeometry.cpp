/*
 * Computes new paths for edges whose end rectangles have moved. edgeEndpointsAvoidingNodes looks
 * at the resting path: a four-point curve is rebuilt as an S-curve or refitted with its old bulge,
 * and other paths become a straight line between the two borders. Only the two given rectangles
 * enter the calculation. LabelTrackingCache separately remembers how far along its resting path
 * each label sits.
 */
#include "app/diagram/EdgeGeometry.h"

#include "engine/layout/geometry/LayoutMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo {

namespace {

Point center(const Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

} // namespace

Point rectBorderPoint(const Rect& rect, Point q) {
    Point c = center(rect);
    double dx = q.x - c.x, dy = q.y - c.y;
    // With both distances 0 the scale below would be infinite, and infinity times 0 is not a
    // number.
    if (dx == 0 && dy == 0) return c;
    const double inf = std::numeric_limits<double>::infinity();
    double sx = dx == 0 ? inf : (rect.size.width / 2) / std::abs(dx);
    double sy = dy == 0 ? inf : (rect.size.height / 2) / std::abs(dy);
    // The face reached first has the smaller scale. For a 100 by 40 rectangle centred at (50, 20)
    // and q at (150, 70), the scales are 0.5 and 0.4, so the ray leaves through the bottom at (90,
    // 40). A q inside the rectangle gives a scale above 1 and is still carried out to the border.
    double s = std::min(sx, sy);
    return {c.x + s * dx, c.y + s * dy};
}

CurveOrientation curveOrientation(const std::vector<Point>& p) {
    if (p.size() != 4) return CurveOrientation::free;
    // The end tangents count as horizontal when their vertical offsets add up to at most 0.75.
    // This test comes first, so it decides when both would pass.
    if (std::abs(p[1].y - p[0].y) + std::abs(p[2].y - p[3].y) <= 0.75) return CurveOrientation::horizontalS;
    if (std::abs(p[2].x - p[3].x) + std::abs(p[1].x - p[0].x) <= 0.75) return CurveOrientation::verticalS;
    return CurveOrientation::free;
}

std::vector<Point> sCurvePoints(const Rect& from, const Rect& to, bool vertical) {
    Point fc = center(from), tc = center(to);
    if (vertical) {
        bool down = tc.y >= fc.y;
        Point start{fc.x, down ? from.origin.y + from.size.height : from.origin.y};
        Point end{tc.x, down ? to.origin.y : to.origin.y + to.size.height};
        // The control points reach half the gap, but at least 30, so close rectangles still get a
        // visible bend: a gap of 100 gives 50, a gap of 40 gives 30. The sign points from the
        // first rectangle to the second.
        double o = std::max(30.0, std::abs(end.y - start.y) / 2) * (down ? 1 : -1);
        return {start, {start.x, start.y + o}, {end.x, end.y - o}, end};
    }
    bool right = tc.x >= fc.x;
    Point start{right ? from.origin.x + from.size.width : from.origin.x, fc.y};
    Point end{right ? to.origin.x : to.origin.x + to.size.width, tc.y};
    double o = std::max(30.0, std::abs(end.x - start.x) / 2) * (right ? 1 : -1);
    return {start, {start.x + o, start.y}, {end.x - o, end.y}, end};
}

std::vector<Point> refittedCurvePoints(const std::vector<Point>& p, const Rect& from, const Rect& to) {
    Point s = rectBorderPoint(from, center(to));
    Point e = rectBorderPoint(to, center(from));
    Point d{e.x - s.x, e.y - s.y};
    double bulge = 0;
    if (p.size() == 4) {
        Point a{p[3].x - p[0].x, p[3].y - p[0].y};
        double len = std::max(std::hypot(a.x, a.y), 1e-4);
        Point n{-a.y / len, a.x / len};
        // Measures how far each control point lies off the chord's third points, along the chord's
        // normal. Averaged and divided by the chord length, this is a bulge independent of size:
        // offsets of 12 and 8 on a chord of 100 give 0.1, which becomes 20 on a new chord of 200.
        double b1 = (p[1].x - (p[0].x + a.x / 3)) * n.x + (p[1].y - (p[0].y + a.y / 3)) * n.y;
        double b2 = (p[2].x - (p[0].x + 2 * a.x / 3)) * n.x + (p[2].y - (p[0].y + 2 * a.y / 3)) * n.y;
        bulge = (b1 + b2) / 2 / len;
    }
    double dl = std::max(std::hypot(d.x, d.y), 1e-4);
    double o = std::clamp(bulge * dl, -80.0, 80.0);
    Point m{-d.y / dl, d.x / dl};
    return {s,
            {s.x + d.x / 3 + o * m.x, s.y + d.y / 3 + o * m.y},
            {s.x + 2 * d.x / 3 + o * m.x, s.y + 2 * d.y / 3 + o * m.y},
            e};
}

EdgePathGeometry edgeEndpointsAvoidingNodes(const LaidOutEdge& edge, const Rect& from, const Rect& to) {
    if (edge.curved && edge.path.size() == 4) {
        switch (curveOrientation(edge.path)) {
        case CurveOrientation::horizontalS: return {sCurvePoints(from, to, false), true};
        case CurveOrientation::verticalS: return {sCurvePoints(from, to, true), true};
        case CurveOrientation::free: return {refittedCurvePoints(edge.path, from, to), true};
        }
    }
    return {{rectBorderPoint(from, center(to)), rectBorderPoint(to, center(from))}, false};
}

std::optional<double> LabelTrackingCache::labelT(const LaidOutEdge& edge) {
    if (!edge.labelPoint) return std::nullopt;
    auto it = byEdgeID_.find(edge.id);
    // Both the label point and the path must be unchanged; otherwise the entry is computed again
    // and overwritten.
    if (it != byEdgeID_.end() && it->second.labelPoint == *edge.labelPoint && it->second.path == edge.path)
        return it->second.t;
    if (edge.path.size() < 2) return std::nullopt;
    double t = LayoutMetrics::arcFraction(*edge.labelPoint, edge.path, 96);
    byEdgeID_[edge.id] = Entry{*edge.labelPoint, edge.path, t};
    ++computed_;
    return t;
}

} // namespace tarlo
