#include "engine/layout/LayeredLayout.h"
#include "engine/layout/CurveSamples.h"
#include "engine/layout/GapRouting.h"
#include "engine/layout/LayoutGeometry.h"
#include "engine/layout/LayoutMetrics.h"
#include "engine/layout/NodeOutline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace tarlo::LayeredLayout {

namespace {

double strokeWidth(const Edge& edge) {
    if (edge.style.strokeWidth) return *edge.style.strokeWidth;
    return edge.line == EdgeLine::thick ? 3.0 : 1.6;
}

bool hasCaption(const Group& group) {
    return group.caption && !group.caption->empty();
}

// The tables one call builds and the later phases read.
struct Work {
    const Diagram& diagram;
    const LayoutConfig& config;
    const TextMeasuring& measurer;
    bool horizontal;
    const std::vector<GroupRoom>& room; // per group: label room beyond its pads
    std::vector<Size> sizes;
    IndexByID indexByID;
    std::unordered_map<std::string, NodeShape> shapes;
    std::unordered_map<std::string, Rect> frames;
    std::unordered_map<std::string, Rect> groupFrames; // where edges that name a group end
    std::unordered_map<std::string, std::vector<Point>> waypoints;
    std::unordered_map<size_t, Point> fanOffsets; // by edge index
    std::unordered_map<size_t, double> fanReach;  // by edge index: the widest offset of its bundle
    std::vector<char> fanned;                     // by edge index: one of a bundle of twins

    const Rect* frame(const std::string& id) const {
        auto it = frames.find(id);
        if (it != frames.end()) return &it->second;
        auto group = groupFrames.find(id);
        return group == groupFrames.end() ? nullptr : &group->second;
    }
    NodeShape shape(const std::string& id) const {
        auto it = shapes.find(id);
        return it == shapes.end() ? NodeShape::rectangle : it->second;
    }
    // The node frames table as a list: each id once, in node order.
    std::vector<Rect> uniqueFrames() const {
        std::vector<Rect> list;
        const auto& nodes = diagram.nodes;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (indexByID.at(nodes[i].id) == static_cast<int>(i))
                if (const Rect* f = frame(nodes[i].id)) list.push_back(*f);
        return list;
    }
    double captionHeight(const Group& group, double width) const {
        if (!hasCaption(group)) return 0;
        return measurer.size(*group.caption, MeasuredFont::nodeCaption, std::max(width - 12, 40.0)).height;
    }
};

void measureNodes(Work& w) {
    const auto& nodes = w.diagram.nodes;
    w.sizes.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        w.indexByID[nodes[i].id] = static_cast<int>(i);
        Size size = LayoutMetrics::nodeSize(nodes[i], w.measurer);
        // A fork or join bar lies across the flow.
        if (w.horizontal && nodes[i].shape == NodeShape::bar) std::swap(size.width, size.height);
        w.sizes.push_back(size);
    }
}

void placeUnits(Work& w) {
    const Diagram& d = w.diagram;
    auto placed =
        layoutUnits(d.nodes, w.sizes, d.edges, d.groups, w.horizontal, w.indexByID, w.config, w.measurer, w.room);
    w.frames = std::move(placed.framesByNodeID);
    w.waypoints = std::move(placed.waypointsByEdgeID);
}

// A stored position is the node's centre in the unshifted, unmirrored frame.
void applyStoredPositions(Work& w) {
    const auto& nodes = w.diagram.nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].position) continue;
        Size s = w.sizes[i];
        w.frames[nodes[i].id] = {{nodes[i].position->x - s.width / 2, nodes[i].position->y - s.height / 2},
                                 s};
    }
}

std::vector<LaidOutNode> laidOutNodes(const Work& w) {
    std::vector<LaidOutNode> result;
    for (const Node& node : w.diagram.nodes) {
        const Rect* frame = w.frame(node.id);
        if (!frame) continue;
        LaidOutNode laid{node.id, node, *frame, std::nullopt, 0, std::nullopt, std::nullopt};
        bool memberRows = node.shape == NodeShape::classBox || node.shape == NodeShape::entity;
        if (memberRows && !node.members.empty()) {
            laid.memberHeaderHeight = MemberBox::kFirstRowTop + MemberBox::headerExtra(node);
            laid.memberRowPitch = 16;
        }
        result.push_back(std::move(laid));
    }
    return result;
}

void recordShapes(Work& w) {
    for (const Node& node : w.diagram.nodes) w.shapes[node.id] = node.shape;
}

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
    Point end = boundaryPoint(shape, f, horizontal ? Point{flow + sign * far, midY(f)} : Point{midX(f), flow + sign * far});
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

// Between two points that stand apart across the flow (across a gap between layers) the path
// follows an S with tangents along the flow, given as four samples of it: a smooth curve through
// sparse points would swing its tangent toward the far point and bulge into the layers' bands,
// across the nodes beside the edge, when a gap is crossed at a shallow angle.
std::vector<Point> turnsInGaps(const std::vector<Point>& points, bool horizontal) {
    std::vector<Point> result;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            Point a = points[i - 1], b = points[i];
            double across = horizontal ? b.y - a.y : b.x - a.x;
            double along = horizontal ? b.x - a.x : b.y - a.y;
            if (std::abs(across) > 1)
                for (double t : {0.2, 0.4, 0.6, 0.8}) {
                    double c = across * t * t * (3 - 2 * t);
                    double f = along * (1.5 * t * (1 - t) + t * t * t);
                    result.push_back(horizontal ? Point{a.x + f, a.y + c} : Point{a.x + c, a.y + f});
                }
        }
        result.push_back(points[i]);
    }
    return result;
}

// Where a twin meets a node: on the side the edge leaves by, moved across the flow by the twin's
// offset, the bundle scaled down to fit the middle three fifths of that side.
Point besideEnd(const Rect& f, NodeShape shape, Point end, Point fan, double reach, bool horizontal) {
    double side = horizontal ? f.size.height : f.size.width;
    double scale = reach > 0.3 * side ? 0.3 * side / reach : 1;
    if (horizontal) return boundaryPoint(shape, f, {end.x < midX(f) ? minX(f) : maxX(f), midY(f) + scale * fan.y});
    return boundaryPoint(shape, f, {midX(f) + scale * fan.x, end.y < midY(f) ? minY(f) : maxY(f)});
}

// Self-loops bulge out of the node's right side, edges through intermediate layers follow their
// bend points, and every other edge is an S-shaped connector between the two frames.
std::vector<LaidOutEdge> routeEdges(const Work& w) {
    std::vector<LaidOutEdge> result;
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
            if (laid.path.size() == 4) laid.path.insert(laid.path.begin() + 2, 0.5 * (laid.path[1] + laid.path[2]));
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
                    auto alignAcross = [&](Point& p, Point end) { (w.horizontal ? p.y : p.x) = w.horizontal ? end.y : end.x; };
                    if (fromRun) alignAcross(head[1], head.front());
                    if (toRun) alignAcross(head[head.size() - 2], head.back());
                }
                laid.path = turnsInGaps(head, w.horizontal);
                laid.labelPoint = LayoutMetrics::point(laid.path, 0.74);
            }
        }
        result.push_back(std::move(laid));
    }
    return result;
}

// The side of frame nearest to p: 0 top, 1 bottom, 2 left, 3 right.
int sideOf(const Rect& f, Point p) {
    const double d[] = {std::abs(p.y - minY(f)), std::abs(p.y - maxY(f)), std::abs(p.x - minX(f)),
                        std::abs(p.x - maxX(f))};
    return static_cast<int>(std::min_element(std::begin(d), std::end(d)) - std::begin(d));
}

// Moves the points after one end of a path with the end's move across the flow (delta): fully at
// the end, fading to nothing at the first straight run along the flow (where the curve meets its
// next layer) or at the far end; a path that leaves its end straight moves that run whole.
void shiftLeavingRun(std::vector<Point>& path, bool head, bool vertical, Point delta, bool curved) {
    size_t n = path.size();
    auto at = [&](size_t i) -> Point& { return head ? path[n - 1 - i] : path[i]; };
    auto cross = [&](Point p) { return vertical ? p.x : p.y; };
    auto flow = [&](Point p) { return vertical ? p.y : p.x; };
    double shift = vertical ? delta.x : delta.y;
    Point end = at(0);
    if (std::abs(cross(at(1)) - cross(end)) < 0.01) {
        (vertical ? at(1).x : at(1).y) += shift;
        return;
    }
    if (!curved) return; // routed polylines keep their corners
    size_t run = 1; // the first straight run's start, else the far end
    while (run < n - 1 && std::abs(cross(at(run + 1)) - cross(at(run))) >= 0.01) ++run;
    double depth = std::abs(flow(at(run)) - flow(end));
    if (depth <= 0) return;
    for (size_t i = 1; i < run; ++i) {
        double share = 1 - std::abs(flow(at(i)) - flow(end)) / depth;
        (vertical ? at(i).x : at(i).y) += shift * std::clamp(share, 0.0, 1.0);
    }
}

// The points a curve drawn by turnsInGaps runs through, without the samples of its turns.
std::vector<Point> turnEnds(const std::vector<Point>& path, bool horizontal) {
    auto cross = [&](Point p) { return horizontal ? p.y : p.x; };
    std::vector<Point> keys;
    for (size_t i = 0; i < path.size(); ++i) {
        keys.push_back(path[i]);
        if (i + 5 >= path.size()) continue;
        double across = cross(path[i + 5]) - cross(path[i]);
        // The first sample of a turn lies at 0.104 of the way across (0.2 along the smoothstep).
        if (std::abs(across) > 1 && std::abs(cross(path[i + 1]) - cross(path[i]) - 0.104 * across) < 1e-6 * (1 + std::abs(across)))
            i += 4;
    }
    return keys;
}

// Moves one end of a curve across the flow, with the straight run that leaves it, and draws the
// turns anew: shifting the old turns would leave a hook where the run meets them.
void moveCurveEnd(std::vector<Point>& path, bool head, bool horizontal, Point moved) {
    auto keys = turnEnds(path, horizontal);
    if (head) std::reverse(keys.begin(), keys.end());
    auto cross = [&](Point& p) -> double& { return horizontal ? p.y : p.x; };
    if (keys.size() > 2 && std::abs(cross(keys[1]) - cross(keys[0])) < 0.01) cross(keys[1]) = horizontal ? moved.y : moved.x;
    keys[0] = moved;
    if (head) std::reverse(keys.begin(), keys.end());
    path = turnsInGaps(keys, horizontal);
    // Four points would read as one Bézier segment with the bends as control points.
    if (path.size() == 4) path.insert(path.begin() + 2, 0.5 * (path[1] + path[2]));
}

// How far from the middle of a side an end may sit: on square corners up to 12 points from the
// corner, on other shapes within the middle three fifths, where the outline still faces the side.
double sideReach(NodeShape shape, double length) {
    bool square = shape == NodeShape::rectangle || shape == NodeShape::rounded || shape == NodeShape::subroutine;
    return square ? std::max(0.5 * length - 12, 0.3 * length) : 0.3 * length;
}

// Where an end would sit on its side with no other end there: toward the bend point next to it,
// or toward the middle between the two nodes (so that nodes that overlap across the flow are
// joined straight), no closer to a corner than the shape allows.
double aimAlongSide(const Work& w, const LaidOutEdge& e, bool head, const Rect& f, int side) {
    bool along = side < 2;
    double own = along ? midX(f) : midY(f);
    double length = along ? f.size.width : f.size.height;
    double reach = sideReach(w.shape(head ? e.edge.to : e.edge.from), length);
    double aim = own;
    auto bends = w.waypoints.find(e.id);
    if (bends != w.waypoints.end() && !bends->second.empty()) {
        Point next = head ? bends->second.back() : bends->second.front();
        aim = along ? next.x : next.y;
    } else if (const Rect* other = w.frame(head ? e.edge.from : e.edge.to)) {
        aim = (own + (along ? midX(*other) : midY(*other))) / 2;
    }
    return std::clamp(aim, own - reach, own + reach);
}

// Each end moves along its side toward where its edge goes, which shortens the run across the
// flow; ends meeting one side stay at distinct points in the order of where they come from, so
// that end marks never pile up on one point. Twins already stand apart and keep their ends.
void spreadPorts(const Work& w, std::vector<LaidOutEdge>& edges) {
    struct End {
        size_t edge;
        bool head;
        double key, aim;
    };
    std::map<std::pair<std::string, int>, std::vector<End>> sides;
    for (size_t i = 0; i < edges.size(); ++i) {
        const auto& e = edges[i];
        size_t n = e.path.size();
        if (e.edge.from == e.edge.to || n < 2 || (i < w.fanned.size() && w.fanned[i])) continue;
        for (bool head : {false, true}) {
            const std::string& id = head ? e.edge.to : e.edge.from;
            const Rect* f = w.frame(id);
            if (!f) continue;
            Point end = head ? e.path.back() : e.path.front();
            int side = sideOf(*f, end);
            Point other = n == 4 ? (head ? e.path.front() : e.path.back()) : (head ? e.path[n - 2] : e.path[1]);
            // By the direction the edge leaves in, not by where its next point lies: a first
            // sample close to the node and a far end are not comparable places.
            double across = side < 2 ? other.x - end.x : other.y - end.y;
            double along = side < 2 ? other.y - end.y : other.x - end.x;
            sides[{id, side}].push_back({i, head, across / std::max(std::abs(along), 1.0), aimAlongSide(w, e, head, *f, side)});
        }
    }
    for (auto& [key, ends] : sides) {
        const Rect& f = *w.frame(key.first);
        int side = key.second;
        std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.key < b.key; });
        double length = side < 2 ? f.size.width : f.size.height;
        double own = side < 2 ? midX(f) : midY(f);
        size_t count = ends.size();
        double step = count < 2 ? 0 : std::min(0.6 * length / (static_cast<double>(count) - 1), 28.0);
        // Nearest to the aims with every neighbour a step on (pooling adjacent violators), then
        // moved back inside the middle of the side as far as needed.
        std::vector<std::pair<double, size_t>> pools; // (mean of aim less offset, members)
        for (size_t k = 0; k < count; ++k) {
            pools.push_back({ends[k].aim - static_cast<double>(k) * step, 1});
            while (pools.size() > 1 && pools[pools.size() - 2].first >= pools.back().first) {
                auto [mean, size] = pools.back();
                pools.pop_back();
                auto& before = pools.back();
                before.first = (before.first * static_cast<double>(before.second) + mean * static_cast<double>(size)) /
                               static_cast<double>(before.second + size);
                before.second += size;
            }
        }
        std::vector<double> at;
        for (auto [mean, size] : pools)
            for (size_t m = 0; m < size; ++m) at.push_back(mean + static_cast<double>(at.size()) * step);
        double reach = std::max(sideReach(w.shape(key.first), length), 0.5 * static_cast<double>(count - 1) * step);
        double shift = std::max(0.0, own - reach - at.front()) - std::max(0.0, at.back() - own - reach);
        for (size_t k = 0; k < count; ++k) {
            double c = at[k] + shift;
            Point toward = side == 0 ? Point{c, minY(f)}
                           : side == 1 ? Point{c, maxY(f)}
                           : side == 2 ? Point{minX(f), c}
                                       : Point{maxX(f), c};
            auto& path = edges[ends[k].edge].path;
            Point& end = ends[k].head ? path.back() : path.front();
            Point moved = boundaryPoint(w.shape(key.first), f, toward);
            Point delta = moved - end;
            if (std::abs(delta.x) + std::abs(delta.y) < 1e-9) continue;
            // The straight run out of the layer band moves with its end; so do the samples of a
            // curve leaving the end, less and less toward the first straight run, so that the
            // moved end makes no hook.
            bool flowSide = (side < 2) != w.horizontal;
            if (path.size() > 4 && flowSide && edges[ends[k].edge].curved) {
                moveCurveEnd(path, ends[k].head, w.horizontal, moved);
                continue;
            }
            if (path.size() > 4) shiftLeavingRun(path, ends[k].head, side < 2, delta, edges[ends[k].edge].curved);
            end = moved;
            // A connector's control point follows its end along the side, keeping the end's direction.
            if (path.size() == 4) {
                Point& control = ends[k].head ? path[2] : path[1];
                if (side < 2) control.x += delta.x;
                else control.y += delta.y;
            }
        }
    }
}

// A connector reaches at least 30 points along the flow from each end; across a narrower gap
// that flattens its middle, and two connectors crossing there would run along each other as one
// line. Where its ends stand apart across the flow, each reach is held to half the gap.
void fitConnectorsToGaps(const Work& w, std::vector<LaidOutEdge>& edges) {
    for (size_t i = 0; i < edges.size(); ++i) {
        auto& path = edges[i].path;
        if (path.size() != 4 || !edges[i].curved || edges[i].edge.from == edges[i].edge.to ||
            (i < w.fanned.size() && w.fanned[i]))
            continue;
        auto flow = [&](Point p) { return w.horizontal ? p.x : p.y; };
        auto cross = [&](Point p) { return w.horizontal ? p.y : p.x; };
        double gap = flow(path[3]) - flow(path[0]);
        // Only ends that face each other across the gap, both reaching into it.
        bool facing = gap * (flow(path[1]) - flow(path[0])) > 0 && gap * (flow(path[3]) - flow(path[2])) > 0;
        if (!facing || std::abs(cross(path[3]) - cross(path[0])) <= 1) continue;
        double half = std::abs(gap) / 2;
        for (auto [end, control] : {std::pair{0, 1}, std::pair{3, 2}}) {
            double reach = std::abs(flow(path[control]) - flow(path[end]));
            if (reach > half) path[control] = path[end] + (half / reach) * (path[control] - path[end]);
        }
        edges[i].labelPoint = LayoutMetrics::point(path, 0.74);
    }
}

void trimArrows(LaidOutEdge& edge) {
    auto trims = LayoutMetrics::arrowTrims(edge.edge.arrow, edge.edge.tailArrow,
                                           LayoutMetrics::pathLength(edge.path), strokeWidth(edge.edge));
    edge.headTrim = trims.head;
    edge.tailTrim = trims.tail;
}

void trimArrows(std::vector<LaidOutEdge>& edges) {
    for (auto& edge : edges) trimArrows(edge);
}

// A group's box pads the union of its members' frames and of the boxes of the groups inside it;
// it never moves a member. Outer groups come first, so that inner ones are drawn over them.
std::vector<LaidOutGroup> frameGroups(const Work& w) {
    const LayoutConfig& c = w.config;
    const auto& groups = w.diagram.groups;
    const std::vector<int> parents = groupParents(groups);
    const std::vector<int> depths = groupDepths(parents);
    std::vector<size_t> order(groups.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] > depths[b]; });
    std::vector<std::optional<Rect>> inner(groups.size());
    std::vector<std::optional<LaidOutGroup>> framed(groups.size());
    for (size_t k : order) {
        const Group& group = groups[k];
        std::optional<Rect> members = inner[k];
        for (const auto& id : group.nodeIDs)
            if (const Rect* f = w.frame(id)) members = members ? unionRect(*members, *f) : *f;
        if (!members) continue;
        const GroupRoom extra = k < w.room.size() ? w.room[k] : GroupRoom{};
        double width = members->size.width + 2 * c.groupSidePad + extra.left + extra.right;
        double top = LayoutMetrics::groupTopPad(group, c) + w.captionHeight(group, width) + extra.top;
        Rect frame{{members->origin.x - c.groupSidePad - extra.left, members->origin.y - top},
                   {width, members->size.height + top + c.groupBottomPad + extra.bottom}};
        framed[k] = LaidOutGroup{group.id, group, frame};
        if (int p = parents[k]; p >= 0) inner[p] = inner[p] ? unionRect(*inner[p], frame) : frame;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] < depths[b]; });
    std::vector<LaidOutGroup> result;
    for (size_t k : order)
        if (framed[k]) result.push_back(std::move(*framed[k]));
    return result;
}

// The groups an edge end lies in: its node's group, or the group it names, and all around that.
struct EndGroups {
    GroupTree tree;
    std::unordered_map<std::string, std::string> groupOf; // node id -> its group

    explicit EndGroups(const Diagram& d) : tree(d.groups) {
        for (const Node& node : d.nodes)
            if (node.groupID) groupOf[node.id] = *node.groupID;
    }
    bool holds(const std::string& groupID, const std::string& end) const {
        auto it = groupOf.find(end);
        const std::string& start = it == groupOf.end() ? end : it->second;
        return start == groupID || tree.within(start, groupID);
    }
};

// The first group, other than those of the edge's own ends, that a sample of the curve enters.
const LaidOutGroup* obstacleOf(const LaidOutEdge& edge, const std::vector<LaidOutGroup>& groups,
                               const EndGroups& ends) {
    auto exempt = [&](const std::string& groupID) {
        for (const auto* end : {&edge.edge.from, &edge.edge.to})
            if (*end == groupID || ends.holds(groupID, *end)) return true;
        return false;
    };
    // A cubic stays inside the box of its control points (padded against rounding), so a group
    // clear of that box holds no sample and is not sampled.
    double x0 = edge.path[0].x, x1 = x0, y0 = edge.path[0].y, y1 = y0;
    for (Point p : edge.path) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    double pad = 1e-6 * (1 + std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)}));
    Rect hull{{x0 - pad, y0 - pad}, {x1 - x0 + 2 * pad, y1 - y0 + 2 * pad}};
    std::optional<CurveSamples> samples; // taken once, and only when a group is near
    for (const auto& group : groups) {
        if (exempt(group.id) || !intersects(hull, group.frame)) continue;
        if (!samples) samples.emplace(edge.path, 0, 24, 24);
        if (samples->enters(group.frame)) return &group;
    }
    return nullptr;
}

// An edge that cuts through a foreign group goes around it on the side nearer its middle.
void detourAroundGroups(const Work& w, std::vector<LaidOutEdge>& edges,
                        const std::vector<LaidOutGroup>& groups) {
    if (groups.empty()) return;
    const EndGroups ends(w.diagram);
    for (auto& edge : edges) {
        const Rect* from = w.frame(edge.edge.from);
        const Rect* to = w.frame(edge.edge.to);
        if (edge.path.size() != 4 || edge.edge.from == edge.edge.to || !from || !to) continue;
        const LaidOutGroup* obstacle = obstacleOf(edge, groups, ends);
        if (!obstacle) continue;
        const Rect& g = obstacle->frame;
        Point m = LayoutMetrics::point(edge.path, 0.5);
        Point first, second;
        if (!w.horizontal) {
            double x = midX(g) >= m.x ? minX(g) - 16 : maxX(g) + 16;
            first = {x, minY(g) - 16};
            second = {x, maxY(g) + 16};
        } else {
            double y = midY(g) >= m.y ? minY(g) - 16 : maxY(g) + 16;
            first = {minX(g) - 16, y};
            second = {maxX(g) + 16, y};
        }
        edge.path = {boundaryPoint(w.shape(edge.edge.from), *from, first), first, second,
                     boundaryPoint(w.shape(edge.edge.to), *to, second)};
        trimArrows(edge);
    }
}

struct NodeBox {
    const std::string* id;
    Rect frame;
    Rect inner; // shrunk by 2: a curve only touching a frame does not cut it
};

// The frames table as a list, in the table's order (the union of hits depends on that order).
std::vector<NodeBox> nodeBoxes(const Work& w) {
    std::vector<NodeBox> boxes;
    boxes.reserve(w.frames.size());
    for (const auto& [id, frame] : w.frames) boxes.push_back({&id, frame, grown(frame, -2)});
    return boxes;
}

// The union of the frames of nodes other than its ends that a sample of the edge's curve enters.
std::optional<Rect> foreignNodesHit(std::span<const NodeBox> boxes, const LaidOutEdge& edge) {
    std::optional<Rect> hit;
    const CurveSamples samples(edge.path, 1, 47, 48);
    for (const NodeBox& box : boxes) {
        if (!samples.enters(box.inner) || *box.id == edge.edge.from || *box.id == edge.edge.to) continue;
        hit = hit ? unionRect(*hit, box.frame) : box.frame;
    }
    return hit;
}

// A connector that would cut through other nodes (an edge between groups, or past a taller
// neighbour) goes around them on the side nearer its middle, as one smooth curve.
void detourAroundNodes(const Work& w, std::vector<LaidOutEdge>& edges) {
    const std::vector<NodeBox> boxes = nodeBoxes(w);
    for (auto& edge : edges) {
        const Rect* from = w.frame(edge.edge.from);
        const Rect* to = w.frame(edge.edge.to);
        if (edge.path.size() != 4 || edge.edge.from == edge.edge.to || !from || !to) continue;
        std::optional<Rect> around;
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto hit = foreignNodesHit(boxes, edge);
            if (!hit) break;
            around = around ? unionRect(*around, *hit) : *hit;
            const Rect& g = *around;
            Point m = 0.5 * (center(*from) + center(*to));
            Point a, mid, b;
            if (!w.horizontal) {
                double x = midX(g) >= m.x ? minX(g) - 16 : maxX(g) + 16;
                bool down = midY(*to) >= midY(*from);
                a = {x, down ? minY(g) - 16 : maxY(g) + 16};
                b = {x, down ? maxY(g) + 16 : minY(g) - 16};
                mid = {x, midY(g)};
            } else {
                double y = midY(g) >= m.y ? minY(g) - 16 : maxY(g) + 16;
                bool right = midX(*to) >= midX(*from);
                a = {right ? minX(g) - 16 : maxX(g) + 16, y};
                b = {right ? maxX(g) + 16 : minX(g) - 16, y};
                mid = {midX(g), y};
            }
            edge.path = {boundaryPoint(w.shape(edge.edge.from), *from, a), a, mid, b,
                         boundaryPoint(w.shape(edge.edge.to), *to, b)};
            trimArrows(edge);
        }
    }
}

// What the detours leave cutting through other nodes, or through a group that holds neither
// end, runs along the gaps between them instead.
void routeLeftoversThroughGaps(const Work& w, std::vector<LaidOutEdge>& edges,
                               const std::vector<LaidOutGroup>& groups) {
    const EndGroups ends(w.diagram);
    const std::vector<Rect> boxes = w.uniqueFrames();
    std::vector<Rect> nodes, all;
    GapRouting::Workspace workspace;
    for (auto& edge : edges) {
        const Rect* from = w.frame(edge.edge.from);
        const Rect* to = w.frame(edge.edge.to);
        if (edge.edge.from == edge.edge.to || edge.path.size() < 2 || !from || !to) continue;
        auto foreign = [&](const LaidOutGroup& g) {
            return !ends.holds(g.id, edge.edge.from) && !ends.holds(g.id, edge.edge.to);
        };
        // Most edges are clear: test the samples first, collect the obstacles only for the rest.
        const CurveSamples samples(edge.path, 0, 96, 96);
        bool hitsNode = std::any_of(boxes.begin(), boxes.end(), [&](const Rect& box) {
            return box != *from && box != *to && samples.enters(grown(box, -2));
        });
        // A curve grazing a group's border reads as inside.
        bool hitsGroup = std::any_of(groups.begin(), groups.end(), [&](const LaidOutGroup& g) {
            return foreign(g) && samples.enters(grown(grown(g.frame, 4), -2));
        });
        if (!hitsNode && !hitsGroup) continue;
        nodes.clear();
        for (const Rect& box : boxes)
            if (box != *from && box != *to) nodes.push_back(box);
        all = nodes;
        for (const auto& g : groups)
            if (foreign(g)) all.push_back(grown(g.frame, 4));
        auto path = GapRouting::routeAround(edge.path.front(), *from, edge.path.back(), *to, all, workspace);
        if (!path && hitsNode)
            path = GapRouting::routeAround(edge.path.front(), *from, edge.path.back(), *to, nodes, workspace);
        if (!path) continue;
        edge.path = std::move(*path);
        trimArrows(edge);
    }
}

void placeLabels(const Work& w, std::vector<LaidOutEdge>& edges, const std::vector<LaidOutGroup>& groups) {
    std::vector<Rect> headers;
    for (const auto& g : groups)
        headers.push_back(
            {g.frame.origin,
             {g.frame.size.width,
              LayoutMetrics::groupTopPad(g.group, w.config) + w.captionHeight(g.group, g.frame.size.width)}});
    LayoutMetrics::placeEdgeLabels(edges, w.uniqueFrames(), headers, w.config, w.measurer);
}

// How far the label of each edge inside a group reaches past that group's frame (the innermost
// frame that holds both its ends), per group in the diagram's order; nothing when all fit.
std::optional<std::vector<GroupRoom>> labelOverhang(const Work& w, const std::vector<LaidOutEdge>& edges,
                                                    const std::vector<LaidOutGroup>& groups) {
    if (groups.empty()) return std::nullopt;
    constexpr double margin = 4;
    const auto& all = w.diagram.groups;
    const std::vector<int> depths = groupDepths(groupParents(all));
    std::unordered_map<std::string, size_t> indexOf;
    for (size_t k = 0; k < all.size(); ++k) indexOf.try_emplace(all[k].id, k);
    const EndGroups ends(w.diagram);
    // A node end lies in its group and those around it; a group end only in those around it.
    auto within = [&](const std::string& group, const std::string& end) {
        return ends.holds(group, end) && (w.indexByID.contains(end) || end != group);
    };
    std::vector<GroupRoom> room(all.size());
    bool any = false;
    for (const LaidOutEdge& e : edges) {
        if (!e.labelPoint || !e.labelSize || e.edge.from == e.edge.to) continue;
        const LaidOutGroup* holder = nullptr;
        for (const LaidOutGroup& g : groups)
            if (within(g.id, e.edge.from) && within(g.id, e.edge.to) &&
                (!holder || depths[indexOf.at(g.id)] > depths[indexOf.at(holder->id)]))
                holder = &g;
        if (!holder) continue;
        const Rect label = centeredRect(*e.labelPoint, *e.labelSize), f = grown(holder->frame, -margin);
        GroupRoom& r = room[indexOf.at(holder->id)];
        const GroupRoom out{minX(f) - minX(label), minY(f) - minY(label), maxX(label) - maxX(f), maxY(label) - maxY(f)};
        r = {std::max(r.left, out.left), std::max(r.top, out.top), std::max(r.right, out.right),
             std::max(r.bottom, out.bottom)};
        any = any || out.left > 0.5 || out.top > 0.5 || out.right > 0.5 || out.bottom > 0.5;
    }
    if (!any) return std::nullopt;
    return room;
}

// Grows each frame by what its labels still overhang, inner frames first, and every frame around
// one that grew so that it keeps its pads around it.
void growToHold(const Work& w, std::vector<LaidOutGroup>& groups, std::vector<GroupRoom> over) {
    const LayoutConfig& c = w.config;
    const auto& all = w.diagram.groups;
    const std::vector<int> parents = groupParents(all);
    const std::vector<int> depths = groupDepths(parents);
    std::unordered_map<std::string, size_t> indexOf;
    for (size_t k = 0; k < all.size(); ++k) indexOf.try_emplace(all[k].id, k);
    std::unordered_map<size_t, LaidOutGroup*> laidOf;
    for (auto& g : groups) laidOf.try_emplace(indexOf.at(g.id), &g);
    std::vector<LaidOutGroup*> order;
    for (auto& g : groups) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(), [&](const LaidOutGroup* a, const LaidOutGroup* b) {
        return depths[indexOf.at(a->id)] > depths[indexOf.at(b->id)];
    });
    for (LaidOutGroup* g : order) {
        const size_t k = indexOf.at(g->id);
        const GroupRoom r = over[k];
        Rect& f = g->frame;
        const double left = std::max(0.0, r.left), top = std::max(0.0, r.top);
        f = {{f.origin.x - left, f.origin.y - top},
             {f.size.width + left + std::max(0.0, r.right), f.size.height + top + std::max(0.0, r.bottom)}};
        auto parent = parents[k] >= 0 ? laidOf.find(static_cast<size_t>(parents[k])) : laidOf.end();
        if (parent == laidOf.end()) continue;
        const Rect& p = parent->second->frame;
        GroupRoom& up = over[static_cast<size_t>(parents[k])];
        up = {std::max(up.left, minX(p) - (minX(f) - c.groupSidePad)),
              std::max(up.top, minY(p) - (minY(f) - c.groupSidePad)),
              std::max(up.right, maxX(f) + c.groupSidePad - maxX(p)),
              std::max(up.bottom, maxY(f) + c.groupBottomPad - maxY(p))};
    }
}

std::vector<LaidOutNote> placeNotes(const Work& w, const std::vector<LaidOutEdge>& edges,
                                    const std::vector<LaidOutGroup>& groups) {
    std::vector<Rect> obstacles = w.uniqueFrames();
    for (const auto& g : groups) obstacles.push_back(g.frame);
    auto anchor = [&](const std::string& id) -> std::optional<Rect> {
        const Rect* f = w.frame(id);
        return f ? std::optional<Rect>(*f) : std::nullopt;
    };
    return LayoutMetrics::placeNotes(w.diagram.notes, anchor, obstacles, edges, w.config, w.measurer);
}

// Everything moves so that the content starts at the canvas padding; the bounds start at (0, 0).
Rect fitToCanvas(LaidOutDiagram& result, const LayoutConfig& config) {
    std::vector<Lifeline> noLifelines;
    return LayoutMetrics::fitToCanvas(result.nodes, result.edges, result.groups, result.notes, noLifelines,
                                      config.canvasPad);
}

Rect mirrored(const Rect& r, Direction direction, const Rect& bounds) {
    Rect m = r;
    if (direction == Direction::rightToLeft) m.origin.x = bounds.size.width - r.origin.x - r.size.width;
    if (direction == Direction::bottomToTop) m.origin.y = bounds.size.height - r.origin.y - r.size.height;
    return m;
}

Point mirrored(Point p, Direction direction, const Rect& bounds) {
    if (direction == Direction::rightToLeft) p.x = bounds.size.width - p.x;
    if (direction == Direction::bottomToTop) p.y = bounds.size.height - p.y;
    return p;
}

} // namespace

LaidOutDiagram layout(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    LaidOutDiagram result;
    result.kind = diagram.kind;
    result.title = diagram.title;
    if (diagram.nodes.empty()) {
        result.bounds = {{0, 0}, {120, 60}};
        return result;
    }
    bool horizontal =
        diagram.direction == Direction::leftToRight || diagram.direction == Direction::rightToLeft;
    // A label that reaches past the group holding its edge gets that much room inside the
    // group, and the layout runs again; what two more runs leave outside, the frame grows over.
    std::vector<GroupRoom> room;
    for (int pass = 0;; ++pass) {
        Work w{diagram, config, measurer, horizontal, room, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        measureNodes(w);
        placeUnits(w);
        applyStoredPositions(w);
        result.nodes = laidOutNodes(w);
        recordShapes(w);
        result.groups = frameGroups(w);
        for (const auto& g : result.groups) w.groupFrames.try_emplace(g.id, g.frame);
        fanParallelEdges(w);
        result.edges = routeEdges(w);
        spreadPorts(w, result.edges);
        fitConnectorsToGaps(w, result.edges);
        trimArrows(result.edges);
        detourAroundGroups(w, result.edges, result.groups);
        detourAroundNodes(w, result.edges);
        routeLeftoversThroughGaps(w, result.edges, result.groups);
        placeLabels(w, result.edges, result.groups);
        auto over = labelOverhang(w, result.edges, result.groups);
        if (over && pass < 2) {
            room.resize(over->size());
            for (size_t k = 0; k < room.size(); ++k) {
                room[k].left += std::max(0.0, (*over)[k].left);
                room[k].top += std::max(0.0, (*over)[k].top);
                room[k].right += std::max(0.0, (*over)[k].right);
                room[k].bottom += std::max(0.0, (*over)[k].bottom);
            }
            continue;
        }
        if (over) growToHold(w, result.groups, std::move(*over));
        result.notes = placeNotes(w, result.edges, result.groups);
        break;
    }
    result.bounds = fitToCanvas(result, config);
    if (isReversed(diagram.direction))
        mirror(diagram.direction, result.nodes, result.edges, result.groups, result.notes, result.bounds);
    return result;
}

void mirror(Direction direction, std::vector<LaidOutNode>& nodes, std::vector<LaidOutEdge>& edges,
            std::vector<LaidOutGroup>& groups, std::vector<LaidOutNote>& notes, const Rect& bounds) {
    for (auto& n : nodes) n.frame = mirrored(n.frame, direction, bounds);
    for (auto& e : edges) {
        for (auto& p : e.path) p = mirrored(p, direction, bounds);
        if (e.labelPoint) e.labelPoint = mirrored(*e.labelPoint, direction, bounds);
        for (auto* end : {&e.tailLabelFrame, &e.headLabelFrame})
            if (*end) *end = mirrored(**end, direction, bounds);
    }
    for (auto& g : groups) g.frame = mirrored(g.frame, direction, bounds);
    for (auto& note : notes) {
        note.frame = mirrored(note.frame, direction, bounds);
        note.anchorFrame = mirrored(note.anchorFrame, direction, bounds);
        if (note.leaderTo) note.leaderTo = mirrored(*note.leaderTo, direction, bounds);
    }
}

} // namespace tarlo::LayeredLayout
