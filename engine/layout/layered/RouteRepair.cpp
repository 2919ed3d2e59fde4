#include "engine/layout/geometry/BoxGrid.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/layered/CurveSamples.h"
#include "engine/layout/layered/GapRouting.h"
#include "engine/layout/layered/LayeredWork.h"
#include "engine/model/DrawingTable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

namespace tarlo::LayeredLayout {

namespace {

// The side of frame nearest to p: 0 top, 1 bottom, 2 left, 3 right.
int sideOf(const Rect& f, Point p) {
    const double d[] = {std::abs(p.y - minY(f)), std::abs(p.y - maxY(f)), std::abs(p.x - minX(f)),
                        std::abs(p.x - maxX(f))};
    return static_cast<int>(std::min_element(std::begin(d), std::end(d)) - std::begin(d));
}

// Whether a sample lies in some box (grid files boxes by index) that accept takes: the boxes near
// each sample only, since testing every edge against every node takes the square of the drawing.
template <class Accept>
bool entersAny(const CurveSamples& samples, BoxGrid& grid, std::span<const Rect> boxes, Accept accept) {
    for (Point p : samples.points()) {
        bool hit = false;
        grid.visit(Rect{p, {0, 0}}, [&](size_t i) {
            hit = contains(boxes[i], p) && accept(i);
            return !hit;
        });
        if (hit) return true;
    }
    return false;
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
    size_t run = 1;      // the first straight run's start, else the far end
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
        // The first sample of a turn lies at 0.104 of the way across (0.2 along the smoothstep),
        // of a wide turn at 0.028 (0.1 along it); the turn's end follows its four or six samples.
        for (auto [samples, first] : {std::pair{size_t{4}, 0.104}, std::pair{size_t{6}, 0.028}}) {
            if (i + samples + 1 >= path.size()) continue;
            double across = cross(path[i + samples + 1]) - cross(path[i]);
            if (std::abs(across) > 1 && std::abs(cross(path[i + 1]) - cross(path[i]) - first * across) <
                                            1e-6 * (1 + std::abs(across))) {
                i += samples;
                break;
            }
        }
    }
    return keys;
}

// Moves one end of a curve across the flow, with the straight run that leaves it, and draws the
// turns anew: shifting the old turns would leave a hook where the run meets them.
void moveCurveEnd(std::vector<Point>& path, bool head, bool horizontal, Point moved) {
    auto keys = turnEnds(path, horizontal);
    if (head) std::reverse(keys.begin(), keys.end());
    auto cross = [&](Point& p) -> double& { return horizontal ? p.y : p.x; };
    if (keys.size() > 2 && std::abs(cross(keys[1]) - cross(keys[0])) < 0.01)
        cross(keys[1]) = horizontal ? moved.y : moved.x;
    keys[0] = moved;
    if (head) std::reverse(keys.begin(), keys.end());
    path = turnsInGaps(keys, horizontal);
    // Four points would read as one Bézier segment with the bends as control points.
    if (path.size() == 4) path.insert(path.begin() + 2, 0.5 * (path[1] + path[2]));
}

// How far from the middle of a side an end may sit: on square corners up to 12 points from the
// corner, on other shapes within the middle three fifths, where the outline still faces the side.
double sideReach(NodeShape shape, double length) {
    bool square =
        shape == NodeShape::rectangle || shape == NodeShape::rounded || shape == NodeShape::subroutine;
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
            Point other =
                n == 4 ? (head ? e.path.front() : e.path.back()) : (head ? e.path[n - 2] : e.path[1]);
            // By the direction the edge leaves in, not by where its next point lies: a first
            // sample close to the node and a far end are not comparable places.
            double across = side < 2 ? other.x - end.x : other.y - end.y;
            double along = side < 2 ? other.y - end.y : other.x - end.x;
            sides[{id, side}].push_back(
                {i, head, across / std::max(std::abs(along), 1.0), aimAlongSide(w, e, head, *f, side)});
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
                before.first =
                    (before.first * static_cast<double>(before.second) + mean * static_cast<double>(size)) /
                    static_cast<double>(before.second + size);
                before.second += size;
            }
        }
        std::vector<double> at;
        for (auto [mean, size] : pools)
            for (size_t m = 0; m < size; ++m) at.push_back(mean + static_cast<double>(at.size()) * step);
        double reach =
            std::max(sideReach(w.shape(key.first), length), 0.5 * static_cast<double>(count - 1) * step);
        double shift = std::max(0.0, own - reach - at.front()) - std::max(0.0, at.back() - own - reach);
        for (size_t k = 0; k < count; ++k) {
            double c = at[k] + shift;
            Point toward = side == 0   ? Point{c, minY(f)}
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
            if (path.size() > 4)
                shiftLeavingRun(path, ends[k].head, side < 2, delta, edges[ends[k].edge].curved);
            end = moved;
            // A connector's control point follows its end along the side, keeping the end's direction.
            if (path.size() == 4) {
                Point& control = ends[k].head ? path[2] : path[1];
                if (side < 2)
                    control.x += delta.x;
                else
                    control.y += delta.y;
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
    }
}

// The frames table as lists, in the table's order (the union of hits depends on that order).
struct NodeBoxes {
    std::vector<const std::string*> ids;
    std::vector<Rect> frames;
    std::vector<Rect> inner; // shrunk by 2: a curve only touching a frame does not cut it

    explicit NodeBoxes(const Work& w) {
        for (const auto& [id, frame] : w.frames) {
            ids.push_back(&id);
            frames.push_back(frame);
            inner.push_back(grown(frame, -2));
        }
    }
};

// The union of the frames of nodes other than its ends that a sample of the edge's curve enters.
std::optional<Rect> foreignNodesHit(const NodeBoxes& boxes, BoxGrid& grid, const LaidOutEdge& edge,
                                    std::vector<uint32_t>& hits) {
    const CurveSamples samples(edge.path, 1, 47, 48);
    hits.clear();
    for (Point p : samples.points())
        grid.visit(Rect{p, {0, 0}}, [&](size_t i) {
            if (contains(boxes.inner[i], p) && *boxes.ids[i] != edge.edge.from &&
                *boxes.ids[i] != edge.edge.to)
                hits.push_back(static_cast<uint32_t>(i));
        });
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    std::optional<Rect> hit;
    for (uint32_t i : hits) hit = hit ? unionRect(*hit, boxes.frames[i]) : boxes.frames[i];
    return hit;
}

// A connector that would cut through other nodes (an edge between groups, or past a taller
// neighbour) goes around them on the side nearer its middle, as one smooth curve.
void detourAroundNodes(const Work& w, std::vector<LaidOutEdge>& edges) {
    const NodeBoxes boxes(w);
    BoxGrid grid(boxes.inner);
    std::vector<uint32_t> hits;
    for (auto& edge : edges) {
        const Rect* from = w.frame(edge.edge.from);
        const Rect* to = w.frame(edge.edge.to);
        if (edge.path.size() != 4 || edge.edge.from == edge.edge.to || !from || !to) continue;
        std::optional<Rect> around;
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto hit = foreignNodesHit(boxes, grid, edge, hits);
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
        }
    }
}

struct TitleBox {
    const std::string* group;
    Rect box;
};

// Where each group's title and caption are written: a label of its own that no edge may cross,
// not even one that ends inside the group.
std::vector<TitleBox> titleBoxes(const Work& w, const std::vector<LaidOutGroup>& groups) {
    std::vector<TitleBox> titles;
    for (const LaidOutGroup& g : groups) {
        const Group& group = g.group;
        if (group.label.empty() && !hasCaption(group)) continue;
        const Rect& f = g.frame;
        const double inset = drawing::groupInset, room = std::max(0.0, f.size.width - 2 * inset);
        const Size label =
            group.label.empty() ? Size{} : w.measurer.size(group.label, MeasuredFont::groupLabel);
        double width = std::min(room, label.width), height = label.height;
        if (hasCaption(group)) {
            const Size caption = w.measurer.size(*group.caption, MeasuredFont::nodeCaption,
                                                 LayoutMetrics::groupCaptionWrapWidth(f.size.width));
            width = std::max(width, std::min(room, caption.width));
            height += 2 + caption.height;
        }
        titles.push_back({&g.id, {{minX(f) + inset, minY(f) + inset}, {width, height}}});
    }
    return titles;
}

// What the detours leave cutting through other nodes, through a group that holds neither end or
// through a group's title, runs along the gaps between them instead.
void routeLeftoversThroughGaps(const Work& w, std::vector<LaidOutEdge>& edges,
                               const std::vector<LaidOutGroup>& groups) {
    const EndGroups ends(w.diagram);
    const std::vector<Rect> boxes = w.uniqueFrames();
    std::vector<Rect> inner;
    for (const Rect& box : boxes) inner.push_back(grown(box, -2));
    BoxGrid grid(inner);
    const std::vector<TitleBox> titles = titleBoxes(w, groups);
    const GapRouting::SharedObstacles nodes(boxes);
    std::vector<Rect> titlesAndGroups;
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
        bool hitsNode =
            entersAny(samples, grid, inner, [&](size_t i) { return boxes[i] != *from && boxes[i] != *to; });
        // A curve grazing a group's border reads as inside.
        bool hitsGroup = std::any_of(groups.begin(), groups.end(), [&](const LaidOutGroup& g) {
            return foreign(g) && samples.enters(grown(grown(g.frame, 4), -2));
        });
        // An edge that names a group ends on its frame, beside its title.
        auto crossable = [&](const TitleBox& t) {
            return *t.group == edge.edge.from || *t.group == edge.edge.to;
        };
        bool hitsTitle = std::any_of(titles.begin(), titles.end(), [&](const TitleBox& t) {
            return !crossable(t) && samples.enters(t.box);
        });
        if (!hitsNode && !hitsGroup && !hitsTitle) continue;
        // The router passes over obstacles equal to the end frames, as it does the ends' own boxes.
        titlesAndGroups.clear();
        for (const TitleBox& t : titles)
            if (!crossable(t)) titlesAndGroups.push_back(t.box);
        for (const auto& g : groups)
            if (foreign(g)) titlesAndGroups.push_back(grown(g.frame, 4));
        auto path = GapRouting::routeAround(edge.path.front(), *from, edge.path.back(), *to, nodes,
                                            titlesAndGroups, workspace);
        if (!path && hitsNode)
            path = GapRouting::routeAround(edge.path.front(), *from, edge.path.back(), *to, nodes, {},
                                           workspace);
        if (!path) continue;
        edge.path = std::move(*path);
    }
}

// The part of a node's box an edge never enters: its middle. Curves may graze the rim on their
// way to the outline, and a diamond's or a circle's outline, where edges end, lies inside the box.
Rect ownCore(const Rect& frame) {
    return grown(frame, -std::min(frame.size.width, frame.size.height) / 4);
}

// Whether the drawn curve runs through one of the nodes it joins.
bool crossesOwnEnd(const CurveSamples& samples, const Rect& fromCore, const Rect& toCore) {
    return samples.enters(fromCore) || samples.enters(toCore);
}

// Whether the drawn curve runs through a node that is not one of its ends (a curve only grazing
// a frame does not cut it); grid files the boxes shrunk by 2.
bool crossesOtherNode(const CurveSamples& samples, const std::vector<Rect>& boxes,
                      const std::vector<Rect>& inner, BoxGrid& grid, const Rect& from, const Rect& to) {
    return entersAny(samples, grid, inner, [&](size_t i) { return boxes[i] != from && boxes[i] != to; });
}

double pathLength(const std::vector<Point>& path) {
    double length = 0;
    for (size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    return length;
}

// An edge that still runs through its own start or end node, or through another node (a node
// or a group moved so that the ends overlap, face away from each other or have others between
// them), leaves and enters by the sides that give the shortest way around both boxes and every
// other node.
void keepOffNodes(const Work& w, std::vector<LaidOutEdge>& edges) {
    constexpr double kSharedEndDetour = 100;
    const std::vector<Rect> boxes = w.uniqueFrames();
    std::vector<Rect> inner;
    for (const Rect& box : boxes) inner.push_back(grown(box, -2));
    BoxGrid grid(inner);
    const GapRouting::SharedObstacles nodes(boxes);
    GapRouting::Workspace workspace;
    const Point normals[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (auto& edge : edges) {
        const Rect* from = w.frame(edge.edge.from);
        const Rect* to = w.frame(edge.edge.to);
        if (edge.edge.from == edge.edge.to || edge.edge.line == EdgeLine::invisible || edge.path.size() < 2 ||
            !from || !to)
            continue;
        const Rect fromCore = ownCore(*from), toCore = ownCore(*to);
        auto clear = [&](const std::vector<Point>& path) {
            const CurveSamples samples(path, 0, 96, 96);
            return !crossesOwnEnd(samples, fromCore, toCore) &&
                   !crossesOtherNode(samples, boxes, inner, grid, *from, *to);
        };
        if (clear(edge.path)) continue;
        // The ends are obstacles too: shrunk a little, so the router does not take them for the
        // boxes it starts and ends at (which it passes over among the other nodes).
        const Rect ends[] = {grown(*from, -0.5), grown(*to, -0.5)};
        // Each pair of sides, the nearest ends first: no way is shorter than the straight line
        // between its ends, so pairs farther apart than the best way found are not routed. The
        // way kept is the one the pairs in their first order would give.
        struct Ends {
            Point start, end;
            double reach;
        };
        std::vector<Ends> pairs;
        for (Point a : normals)
            for (Point b : normals) {
                const Point start = boundaryPoint(
                    w.shape(edge.edge.from), *from,
                    center(*from) + Point{a.x * (from->size.width + 1), a.y * (from->size.height + 1)});
                const Point end = boundaryPoint(
                    w.shape(edge.edge.to), *to,
                    center(*to) + Point{b.x * (to->size.width + 1), b.y * (to->size.height + 1)});
                pairs.push_back({start, end, std::hypot(end.x - start.x, end.y - start.y)});
            }
        // Where the windows of all pairs overlap: when the nodes there alone are too many for a
        // search, every pair's search is refused, and none need be tried.
        Rect common = GapRouting::searchWindow(pairs[0].start, *from, pairs[0].end, *to);
        for (const Ends& p : pairs) {
            const Rect window = GapRouting::searchWindow(p.start, *from, p.end, *to);
            const double x0 = std::max(minX(common), minX(window)), y0 = std::max(minY(common), minY(window));
            common = {{x0, y0},
                      {std::min(maxX(common), maxX(window)) - x0, std::min(maxY(common), maxY(window)) - y0}};
        }
        common = grown(common, -0.01); // inside every window, whatever the rounding of its sides
        if (common.size.width > 0 && common.size.height > 0 &&
            nodes.crowds(common, *from, *to, ends, workspace))
            continue;
        std::vector<size_t> order(pairs.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return pairs[x].reach < pairs[y].reach; });
        // An end where another edge already meets the node (a diamond's corner, the middle of a
        // side) would lay its last stretch and its mark over that edge's: such a way counts as
        // longer by a detour.
        auto taken = [&](Point p, const std::string& node) {
            return std::any_of(edges.begin(), edges.end(), [&](const LaidOutEdge& other) {
                if (&other == &edge || other.path.size() < 2) return false;
                auto near = [&](Point q) { return std::abs(q.x - p.x) + std::abs(q.y - p.y) < 4; };
                return (other.edge.from == node && near(other.path.front())) ||
                       (other.edge.to == node && near(other.path.back()));
            });
        };
        std::optional<std::vector<Point>> best;
        double bestLength = 0;
        size_t bestPair = 0;
        for (size_t k : order) {
            if (best && pairs[k].reach - 1e-6 > bestLength) break;
            auto path =
                GapRouting::routeAround(pairs[k].start, *from, pairs[k].end, *to, nodes, ends, workspace);
            if (!path || !clear(*path)) continue;
            const double length =
                pathLength(*path) + kSharedEndDetour * (taken(pairs[k].start, edge.edge.from) +
                                                        taken(pairs[k].end, edge.edge.to));
            if (!best || length < bestLength || (length == bestLength && k < bestPair))
                best = std::move(path), bestLength = length, bestPair = k;
        }
        if (best) edge.path = std::move(*best);
    }
}

} // namespace

void repairRoutes(Work& w) {
    std::vector<LaidOutEdge>& edges = w.result.edges;
    spreadPorts(w, edges);
    fitConnectorsToGaps(w, edges);
    detourAroundGroups(w, edges, w.result.groups);
    detourAroundNodes(w, edges);
    routeLeftoversThroughGaps(w, edges, w.result.groups);
    keepOffNodes(w, edges);
}

} // namespace tarlo::LayeredLayout
