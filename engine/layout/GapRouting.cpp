/*
 * Routes an edge around boxes with an A* search on a sparse grid. The grid lines are the edges of
 * the obstacles, grown by the margin, together with the coordinates of the two ends, so the
 * cheapest way along the gaps lies on them. The search runs between two points set one margin
 * outside the frames; the result is traced back, stripped to its corners, joined to the real ends
 * and resampled evenly. The workspace holds the buffers between calls, so one workspace must not
 * serve two calls at once.
 */
#include "engine/layout/GapRouting.h"

#include "engine/layout/LayoutGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo::GapRouting {

namespace {

constexpr size_t kMaxGridPoints = 160000;

// The outward normal of the side of f nearest to p.
Point outward(const Rect& f, Point p) {
    // The first smallest distance wins, so a corner counts as top or bottom before left or right:
    // the top left corner gives (0, -1).
    const double d[] = {std::abs(p.y - minY(f)), std::abs(p.y - maxY(f)), std::abs(p.x - minX(f)),
                        std::abs(p.x - maxX(f))};
    const Point normals[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    return normals[std::min_element(std::begin(d), std::end(d)) - std::begin(d)];
}

void sortUnique(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return std::abs(a - b) < 0.01; }),
            v.end());
}

// The tolerance lets a coordinate be found although rounding left the stored value slightly below
// x.
size_t indexOf(const std::vector<double>& v, double x) {
    return static_cast<size_t>(std::lower_bound(v.begin(), v.end(), x - 0.005) - v.begin());
}

// The polyline resampled every step along its length, its ends kept.
std::vector<Point> resampled(const std::vector<Point>& line, double step) {
    std::vector<Point> out{line.front()};
    double carried = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        Point a = line[i - 1], b = line[i];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        // carried is the length walked since the last sample. With step 10 and segments of 25 and
        // 10, the first yields samples at 10 and 20 and carries 5, so the second yields its first
        // at 5, which is 30 along the line. A sample falling exactly on a corner is left to the
        // next segment, at distance 0.
        double at = step - carried;
        for (; at < length; at += step) out.push_back(a + (at / length) * (b - a));
        carried = length - (at - step);
    }
    // A last sample closer than half a step to the end would make a very short final piece, so the
    // end replaces it.
    if (std::hypot(out.back().x - line.back().x, out.back().y - line.back().y) < step / 2) out.pop_back();
    out.push_back(line.back());
    return out;
}

} // namespace

std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, std::span<const Rect> obstacles,
                                              double margin) {
    Workspace workspace;
    return routeAround(start, fromFrame, end, toFrame, obstacles, workspace, margin);
}

std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, std::span<const Rect> obstacles,
                                              Workspace& ws, double margin) {
    const Point outFrom = outward(fromFrame, start), outTo = outward(toFrame, end);
    const Point s = start + margin * outFrom, e = end + margin * outTo;
    // The search stays in a window around both ends, wide enough to go around a neighbour.
    const double pad = std::max({200.0, std::abs(e.x - s.x) / 2, std::abs(e.y - s.y) / 2});
    // For s = (0, 0) and e = (600, 100) pad is 300, and the window runs from -300 to 900 in x and
    // from -300 to 400 in y.
    const Rect window{{std::min(s.x, e.x) - pad, std::min(s.y, e.y) - pad},
                      {std::abs(e.x - s.x) + 2 * pad, std::abs(e.y - s.y) + 2 * pad}};
    auto& blocks = ws.blocks;
    auto& xs = ws.xs;
    auto& ys = ws.ys;
    blocks.clear();
    xs.assign({s.x, e.x, minX(window), maxX(window)});
    ys.assign({s.y, e.y, minY(window), maxY(window)});
    for (const Rect& o : obstacles) {
        // The edge has to touch its own two frames, so they are no obstacles. They are recognised
        // by value, not by identity.
        if (o == fromFrame || o == toFrame) continue;
        Rect r = grown(o, margin);
        if (!intersects(r, window)) continue;
        blocks.push_back(r);
        for (double x : {minX(r), maxX(r)})
            if (x > minX(window) && x < maxX(window)) xs.push_back(x);
        for (double y : {minY(r), maxY(r)})
            if (y > minY(window) && y < maxY(window)) ys.push_back(y);
    }
    sortUnique(xs);
    sortUnique(ys);
    const size_t nx = xs.size(), ny = ys.size();
    // A crowded window costs more than the crossing it would save; huge drawings keep their path.
    if (nx * ny > kMaxGridPoints) return std::nullopt;
    // Grid points strictly inside a block, and grid segments through one, are closed.
    constexpr uint8_t closedPoint = 1, closedRight = 2, closedDown = 4;
    auto& closed = ws.closed;
    closed.assign(nx * ny, 0);
    auto at = [ny](size_t i, size_t j) { return i * ny + j; };
    constexpr double eps = 0.005;
    auto inside = [](double v, double lo, double hi) { return v > lo + eps && v < hi - eps; };
    for (const Rect& r : blocks) {
        size_t i0 = indexOf(xs, minX(r)), i1 = indexOf(xs, maxX(r) + 2 * eps);
        size_t j0 = indexOf(ys, minY(r)), j1 = indexOf(ys, maxY(r) + 2 * eps);
        // Starts one index early because a segment's flag is kept at its lower end, which may lie
        // before the block.
        for (size_t i = i0 > 0 ? i0 - 1 : 0; i < i1 && i < nx; ++i)
            for (size_t j = j0 > 0 ? j0 - 1 : 0; j < j1 && j < ny; ++j) {
                bool inX = inside(xs[i], minX(r), maxX(r)), inY = inside(ys[j], minY(r), maxY(r));
                uint8_t& c = closed[at(i, j)];
                if (inX && inY) c |= closedPoint;
                // Block edges inside the window are grid lines, so a segment does not cross one
                // midway and its midpoint decides for the whole. Segments along a block's edge
                // stay open: they keep exactly the margin.
                if (i + 1 < nx && inY && inside((xs[i] + xs[i + 1]) / 2, minX(r), maxX(r))) c |= closedRight;
                if (j + 1 < ny && inX && inside((ys[j] + ys[j + 1]) / 2, minY(r), maxY(r))) c |= closedDown;
            }
    }
    const size_t si = indexOf(xs, s.x), sj = indexOf(ys, s.y), ei = indexOf(xs, e.x), ej = indexOf(ys, e.y);
    if ((closed[at(si, sj)] | closed[at(ei, ej)]) & closedPoint) return std::nullopt;

    // A* over (point, axis of arrival); a turn costs as much as a short detour.
    const double turn = 4 * margin;
    const size_t stateCount = nx * ny * 2;
    // States are not cleared between calls: an entry counts only if its stamp equals the current
    // generation, otherwise its cost reads as infinite. New entries get the old generation and
    // turn stale with the increment that follows.
    if (ws.states.size() < stateCount) ws.states.resize(stateCount, {0, 0, ws.generation});
    if (++ws.generation == 0) { // wrapped: no stamp may look current
        for (auto& st : ws.states) st.stamp = 0;
        ws.generation = 1;
    }
    const uint32_t generation = ws.generation;
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    auto* states = ws.states.data();
    auto costOf = [&](size_t s) {
        return states[s].stamp == generation ? states[s].cost : std::numeric_limits<double>::infinity();
    };
    // The distance still to go, kept per column and row: the same sums, computed once.
    auto& toEndX = ws.toEndX;
    auto& toEndY = ws.toEndY;
    toEndX.resize(nx);
    toEndY.resize(ny);
    for (size_t i = 0; i < nx; ++i) toEndX[i] = std::abs(xs[i] - e.x);
    for (size_t j = 0; j < ny; ++j) toEndY[j] = std::abs(ys[j] - e.y);
    auto estimate = [&](size_t i, size_t j) { return toEndX[i] + toEndY[j]; };
    // (f, state) pairs order totally, so the pops come in one order whatever the heap's shape.
    auto& open = ws.open;
    open.clear();
    auto push = [&](double f, size_t state) {
        open.emplace_back(f, static_cast<uint32_t>(state));
        std::push_heap(open.begin(), open.end(), std::greater<>{});
    };
    // Axis 0 is horizontal, 1 vertical. Starting on the axis of the outward normal makes a first
    // move sideways pay for its turn.
    const size_t startAxis = outFrom.x != 0 ? 0 : 1, endAxis = outTo.x != 0 ? 0 : 1;
    const size_t first = at(si, sj) * 2 + startAxis;
    states[first] = {0, none, generation};
    push(estimate(si, sj), first);
    uint32_t reached = none;
    while (!open.empty()) {
        const double f = open.front().first;
        const uint32_t state = open.front().second; // a plain name: lambdas below capture it
        std::pop_heap(open.begin(), open.end(), std::greater<>{});
        open.pop_back();
        const size_t point = state / 2, axis = state % 2, i = point / ny, j = point % ny;
        const double cost = costOf(state);
        // A cheaper way to this state was pushed later and has been handled already; old heap
        // entries are skipped here instead of being removed.
        if (f - estimate(i, j) > cost + 1e-9) continue;
        if (i == ei && j == ej) {
            reached = state;
            break;
        }
        const uint8_t here = closed[point];
        auto relax = [&](size_t ni, size_t nj, size_t nAxis, double length) {
            const size_t nPoint = at(ni, nj);
            if (closed[nPoint] & closedPoint) return;
            double c = cost + length + (nAxis != axis ? turn : 0);
            // Arriving across the end's normal forces one more turn on the last leg into the
            // frame, so it is charged here. With margin 10 that adds 40.
            if (ni == ei && nj == ej && nAxis != endAxis) c += turn;
            const size_t next = nPoint * 2 + nAxis;
            if (c >= costOf(next)) return;
            states[next] = {c, state, generation};
            push(c + estimate(ni, nj), next);
        };
        if (i + 1 < nx && !(here & closedRight)) relax(i + 1, j, 0, xs[i + 1] - xs[i]);
        // Leftward and upward moves read the flag of the neighbour, where the shared segment is
        // recorded.
        if (i > 0 && !(closed[at(i - 1, j)] & closedRight)) relax(i - 1, j, 0, xs[i] - xs[i - 1]);
        if (j + 1 < ny && !(here & closedDown)) relax(i, j + 1, 1, ys[j + 1] - ys[j]);
        if (j > 0 && !(closed[at(i, j - 1)] & closedDown)) relax(i, j - 1, 1, ys[j] - ys[j - 1]);
    }
    if (reached == none) return std::nullopt;

    std::vector<Point> corners;
    // Follows the links from the end back to the start, dropping the middle one of three points in
    // a line.
    for (uint32_t state = reached; state != none; state = states[state].previous) {
        Point p{xs[state / 2 / ny], ys[state / 2 % ny]};
        if (corners.size() >= 2) {
            Point a = corners[corners.size() - 2], b = corners.back();
            bool straight = (std::abs(a.x - b.x) < 0.01 && std::abs(b.x - p.x) < 0.01) ||
                            (std::abs(a.y - b.y) < 0.01 && std::abs(b.y - p.y) < 0.01);
            if (straight) corners.pop_back();
        }
        if (corners.empty() || corners.back() != p) corners.push_back(p);
    }
    std::reverse(corners.begin(), corners.end());
    // Grid coordinates may differ slightly from s and e after near-equal ones were merged; the
    // exact points go back in.
    corners.front() = s;
    corners.back() = e;
    corners.insert(corners.begin(), start);
    corners.push_back(end);
    // Evenly spaced points keep the spline within half a step of the polyline's corners.
    std::vector<Point> path = resampled(corners, margin);
    // A path of exactly four points gains the midpoint of its middle pair, so the caller never
    // receives one of that length.
    if (path.size() == 4) path.insert(path.begin() + 2, 0.5 * (path[1] + path[2]));
    return path;
}

} // namespace tarlo::GapRouting
