#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/layered/LayeredWork.h"

#include <cmath>
#include <map>

namespace tarlo::LayeredLayout {

namespace {

double strokeWidth(const Edge& edge) {
    if (edge.style.strokeWidth) return *edge.style.strokeWidth;
    return edge.line == EdgeLine::thick ? 3.0 : 1.6;
}

// Half the thickness of the layer band at each flow coordinate that holds a node centre.
std::map<long long, double> layerBands(const Work& w) {
    std::map<long long, double> bands;
    for (const auto& [id, f] : w.frames) {
        double flow = w.horizontal ? midX(f) : midY(f);
        double half = (w.horizontal ? f.size.width : f.size.height) / 2;
        auto& slot = bands[std::llround(flow * 4)];
        slot = std::max(slot, half);
    }
    return bands;
}

// A long edge passes straight along the flow through the band of every layer it crosses, where
// its bend point has its own slot among the layer's nodes, and turns only in the gaps between
// layers; one smooth curve runs through all the points.
std::vector<Point> throughLayers(const std::vector<Point>& bends, bool horizontal, double direction,
                                 const std::map<long long, double>& bands) {
    std::vector<Point> points;
    for (Point b : bends) {
        auto band = bands.find(std::llround((horizontal ? b.x : b.y) * 4));
        double half = band == bands.end() ? 0 : band->second * direction;
        if (std::abs(half) < 2) {
            points.push_back(b);
            continue;
        }
        Point step = horizontal ? Point{half, 0} : Point{0, half};
        points.insert(points.end(), {b - step, b, b + step});
    }
    return points;
}

// Where an edge with bend points meets a node: on the side that faces the nearest bend along the
// flow, then straight on to the edge of the node's layer band, so that however far across the
// next bend lies, the curve turns in the gap between layers and never cuts the node's neighbours.
std::vector<Point> flowSideEnd(const Rect& f, NodeShape shape, Point toward, bool horizontal,
                               const std::map<long long, double>& bands) {
    double flow = horizontal ? midX(f) : midY(f);
    double sign = (horizontal ? toward.x : toward.y) >= flow ? 1 : -1;
    constexpr double far = 100000;
    Point end = boundaryPoint(
        shape, f, horizontal ? Point{flow + sign * far, midY(f)} : Point{midX(f), flow + sign * far});
    std::vector<Point> points{end};
    auto band = bands.find(std::llround(flow * 4));
    if (band == bands.end()) return points;
    double edge = flow + sign * band->second;
    double reached = horizontal ? end.x : end.y;
    // Only when the band edge lies between the node and the bend, well clear of both.
    if ((edge - reached) * sign > 2 && ((horizontal ? toward.x : toward.y) - edge) * sign > 2)
        points.push_back(horizontal ? Point{edge, end.y} : Point{end.x, edge});
    return points;
}

// Where a twin meets a node: on the side the edge leaves by, moved across the flow by the twin's
// offset, the bundle scaled down to fit the middle three fifths of that side.
Point besideEnd(const Rect& f, NodeShape shape, Point end, Point fan, double reach, bool horizontal) {
    double side = horizontal ? f.size.height : f.size.width;
    double scale = reach > 0.3 * side ? 0.3 * side / reach : 1;
    if (horizontal)
        return boundaryPoint(shape, f, {end.x < midX(f) ? minX(f) : maxX(f), midY(f) + scale * fan.y});
    return boundaryPoint(shape, f, {midX(f) + scale * fan.x, end.y < midY(f) ? minY(f) : maxY(f)});
}

} // namespace

// Edges joining the same two nodes (either direction) bow apart, 24 points each, around the
// line between the centres, so that twins and their labels read as separate edges; the normal
// runs from the smaller id to the larger. A bundle wider than 480 points packs closer instead,
// so that a pair joined thousands of times neither makes a huge drawing nor takes quadratic
// time to paint.
void fanParallelEdges(Work& w) {
    const auto& edges = w.diagram.edges;
    std::map<std::pair<std::string, std::string>, std::vector<size_t>> bundles;
    w.fanned.assign(edges.size(), 0);
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        if (e.from == e.to || w.waypoints.count(e.id)) continue;
        auto key = e.from < e.to ? std::pair{e.from, e.to} : std::pair{e.to, e.from};
        bundles[key].push_back(i);
    }
    for (const auto& [ends, members] : bundles) {
        const Rect* lo = w.frame(ends.first);
        const Rect* hi = w.frame(ends.second);
        if (members.size() < 2 || !lo || !hi) continue;
        Point a = center(*lo), b = center(*hi);
        double dx = b.x - a.x, dy = b.y - a.y;
        double length = std::max(std::sqrt(dx * dx + dy * dy), 0.0001);
        Point normal{-dy / length, dx / length};
        double middle = (static_cast<double>(members.size()) - 1) / 2;
        double spacing = std::min(24.0, 240 / middle);
        for (size_t m = 0; m < members.size(); ++m) {
            double scale = (static_cast<double>(m) - middle) * spacing;
            if (scale != 0) w.fanOffsets[members[m]] = {normal.x * scale, normal.y * scale};
            w.fanReach[members[m]] = middle * spacing;
            w.fanned[members[m]] = 1;
        }
    }
}

// Between two points that stand apart across the flow (across a gap between layers) the path
// follows an S with tangents along the flow, given as four samples of it: a smooth curve through
// sparse points would swing its tangent toward the far point and bulge into the layers' bands,
// across the nodes beside the edge, when a gap is crossed at a shallow angle.
// A turn far across a gap gets two more samples near its ends: with the last sample a tenth of the
// way across still to go, the curve would run on past the turn's end into the band, by about a
// sixtieth of the run, and a long run would cut the nodes beside the edge.
constexpr double kWideTurn = 400;

std::vector<Point> turnsInGaps(const std::vector<Point>& points, bool horizontal) {
    static constexpr double narrow[] = {0.2, 0.4, 0.6, 0.8}, wide[] = {0.1, 0.2, 0.4, 0.6, 0.8, 0.9};
    std::vector<Point> result;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            Point a = points[i - 1], b = points[i];
            double across = horizontal ? b.y - a.y : b.x - a.x;
            double along = horizontal ? b.x - a.x : b.y - a.y;
            if (std::abs(across) > 1)
                for (double t : std::abs(across) > kWideTurn ? std::span<const double>(wide)
                                                             : std::span<const double>(narrow)) {
                    double c = across * t * t * (3 - 2 * t);
                    double f = along * (1.5 * t * (1 - t) + t * t * t);
                    result.push_back(horizontal ? Point{a.x + f, a.y + c} : Point{a.x + c, a.y + f});
                }
        }
        result.push_back(points[i]);
    }
    return result;
}

// Self-loops bulge out of the node's right side, edges through intermediate layers follow their
// bend points, and every other edge is an S-shaped connector between the two frames.
void routeEdges(Work& w) {
    std::vector<LaidOutEdge>& result = w.result.edges;
    result.clear();
    const auto bands = layerBands(w);
    std::unordered_map<std::string, int> loopsSoFar;
    const auto& edges = w.diagram.edges;
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        const Rect* from = w.frame(e.from);
        const Rect* to = w.frame(e.to);
        if (!from || !to) continue;
        NodeShape fromShape = w.shape(e.from), toShape = w.shape(e.to);
        LaidOutEdge laid{e.id,         e, {}, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt,
                         std::nullopt, 0};
        auto bends = w.waypoints.find(e.id);
        if (e.from == e.to) {
            // Across the flow, away from the sides where the node's other edges arrive and leave.
            auto loop = LayoutMetrics::selfLoopPath(*from, fromShape, w.horizontal, loopsSoFar[e.from]++,
                                                    e.headCardinality || e.tailCardinality);
            laid.path = std::move(loop.path);
            laid.labelPoint = loop.labelPoint;
        } else if (bends != w.waypoints.end() && !bends->second.empty()) {
            double flowFrom = w.horizontal ? midX(*from) : midY(*from);
            double flowTo = w.horizontal ? midX(*to) : midY(*to);
            auto points = throughLayers(bends->second, w.horizontal, flowTo >= flowFrom ? 1 : -1, bands);
            laid.path = flowSideEnd(*from, fromShape, points.front(), w.horizontal, bands);
            laid.path.insert(laid.path.end(), points.begin(), points.end());
            auto tail = flowSideEnd(*to, toShape, points.back(), w.horizontal, bands);
            laid.path.insert(laid.path.end(), tail.rbegin(), tail.rend());
            laid.path = turnsInGaps(laid.path, w.horizontal);
            // Four points would read as one Bézier segment with the bends as control points.
            if (laid.path.size() == 4)
                laid.path.insert(laid.path.begin() + 2, 0.5 * (laid.path[1] + laid.path[2]));
            laid.labelPoint = LayoutMetrics::point(laid.path, 0.74);
        } else {
            auto offset = w.fanOffsets.find(i);
            Point fan = offset == w.fanOffsets.end() ? Point{} : offset->second;
            auto connector = LayoutMetrics::connectorPath(w.horizontal, *from, fromShape, *to, toShape, fan);
            laid.path = std::move(connector.path);
            laid.labelPoint = connector.labelPoint;
            if (fan.x != 0 || fan.y != 0) {
                // Twins keep their distance to their ends, where they would otherwise converge.
                double reach = w.fanReach.at(i);
                laid.path.front() = besideEnd(*from, fromShape, laid.path.front(), fan, reach, w.horizontal);
                laid.path.back() = besideEnd(*to, toShape, laid.path.back(), fan, reach, w.horizontal);
            }
            // An end thinner than its layer leaves the band straight, clear of taller neighbours;
            // a connector bowed out as a twin would cut them.
            auto head = flowSideEnd(*from, fromShape, center(*to), w.horizontal, bands);
            auto tail = flowSideEnd(*to, toShape, center(*from), w.horizontal, bands);
            if (head.size() + tail.size() > 2) {
                const bool fromRun = head.size() > 1, toRun = tail.size() > 1;
                head.insert(head.end(), tail.rbegin(), tail.rend());
                // Twins stand apart across the flow where they leave and enter the bands.
                Point across = w.horizontal ? Point{0, fan.y} : Point{fan.x, 0};
                for (size_t k = 1; k + 1 < head.size(); ++k) head[k] = head[k] + across;
                if (fan.x != 0 || fan.y != 0) {
                    // ... and at their ends, each straight run leaving from its moved end.
                    double reach = w.fanReach.at(i);
                    head.front() = besideEnd(*from, fromShape, head.front(), fan, reach, w.horizontal);
                    head.back() = besideEnd(*to, toShape, head.back(), fan, reach, w.horizontal);
                    auto alignAcross = [&](Point& p, Point end) {
                        (w.horizontal ? p.y : p.x) = w.horizontal ? end.y : end.x;
                    };
                    if (fromRun) alignAcross(head[1], head.front());
                    if (toRun) alignAcross(head[head.size() - 2], head.back());
                }
                laid.path = turnsInGaps(head, w.horizontal);
                laid.labelPoint = LayoutMetrics::point(laid.path, 0.74);
            }
        }
        result.push_back(std::move(laid));
    }
}

void trimArrows(Work& w) {
    for (LaidOutEdge& edge : w.result.edges) {
        auto trims = LayoutMetrics::arrowTrims(edge.edge.arrow, edge.edge.tailArrow,
                                               LayoutMetrics::pathLength(edge.path), strokeWidth(edge.edge));
        edge.headTrim = trims.head;
        edge.tailTrim = trims.tail;
    }
}

} // namespace tarlo::LayeredLayout
