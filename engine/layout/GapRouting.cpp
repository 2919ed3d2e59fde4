#include "engine/layout/GapRouting.h"

#include "engine/layout/LayoutGeometry.h"
#include "engine/layout/LayoutMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace tarlo::GapRouting {

namespace {

constexpr size_t kMaxGridPoints = 160000;

// The outward normal of the side of f nearest to p.
Point outward(const Rect& f, Point p) {
    const double d[] = {std::abs(p.y - minY(f)), std::abs(p.y - maxY(f)), std::abs(p.x - minX(f)),
                        std::abs(p.x - maxX(f))};
    const Point normals[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    return normals[std::min_element(std::begin(d), std::end(d)) - std::begin(d)];
}

std::vector<double> sortedUnique(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return std::abs(a - b) < 0.01; }),
            v.end());
    return v;
}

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
        double at = step - carried;
        for (; at < length; at += step) out.push_back(a + (at / length) * (b - a));
        carried = length - (at - step);
    }
    if (std::hypot(out.back().x - line.back().x, out.back().y - line.back().y) < step / 2) out.pop_back();
    out.push_back(line.back());
    return out;
}

} // namespace

bool entersAny(std::span<const Point> path, std::span<const Rect> boxes) {
    std::vector<Point> samples;
    for (int k = 0; k <= 96; ++k) samples.push_back(LayoutMetrics::point(path, k / 96.0));
    double x0 = samples[0].x, x1 = x0, y0 = samples[0].y, y1 = y0;
    for (Point p : samples) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    for (const Rect& box : boxes) {
        Rect inner = grown(box, -2);
        if (maxX(inner) < x0 || minX(inner) > x1 || maxY(inner) < y0 || minY(inner) > y1) continue;
        for (Point p : samples)
            if (contains(inner, p)) return true;
    }
    return false;
}

std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, std::span<const Rect> obstacles,
                                              double margin) {
    const Point outFrom = outward(fromFrame, start), outTo = outward(toFrame, end);
    const Point s = start + margin * outFrom, e = end + margin * outTo;
    // The search stays in a window around both ends, wide enough to go around a neighbour.
    const double pad = std::max({200.0, std::abs(e.x - s.x) / 2, std::abs(e.y - s.y) / 2});
    const Rect window{{std::min(s.x, e.x) - pad, std::min(s.y, e.y) - pad},
                      {std::abs(e.x - s.x) + 2 * pad, std::abs(e.y - s.y) + 2 * pad}};
    std::vector<Rect> blocks;
    std::vector<double> xs{s.x, e.x, minX(window), maxX(window)}, ys{s.y, e.y, minY(window), maxY(window)};
    for (const Rect& o : obstacles) {
        if (o == fromFrame || o == toFrame) continue;
        Rect r = grown(o, margin);
        if (!intersects(r, window)) continue;
        blocks.push_back(r);
        for (double x : {minX(r), maxX(r)})
            if (x > minX(window) && x < maxX(window)) xs.push_back(x);
        for (double y : {minY(r), maxY(r)})
            if (y > minY(window) && y < maxY(window)) ys.push_back(y);
    }
    xs = sortedUnique(std::move(xs));
    ys = sortedUnique(std::move(ys));
    const size_t nx = xs.size(), ny = ys.size();
    // A crowded window costs more than the crossing it would save; huge drawings keep their path.
    if (nx * ny > kMaxGridPoints) return std::nullopt;
    // Grid points strictly inside a block, and grid segments through one, are closed.
    std::vector<char> closedPoint(nx * ny, 0), closedRight(nx * ny, 0), closedDown(nx * ny, 0);
    auto at = [ny](size_t i, size_t j) { return i * ny + j; };
    constexpr double eps = 0.005;
    auto inside = [](double v, double lo, double hi) { return v > lo + eps && v < hi - eps; };
    for (const Rect& r : blocks) {
        size_t i0 = indexOf(xs, minX(r)), i1 = indexOf(xs, maxX(r) + 2 * eps);
        size_t j0 = indexOf(ys, minY(r)), j1 = indexOf(ys, maxY(r) + 2 * eps);
        for (size_t i = i0 > 0 ? i0 - 1 : 0; i < i1 && i < nx; ++i)
            for (size_t j = j0 > 0 ? j0 - 1 : 0; j < j1 && j < ny; ++j) {
                bool inX = inside(xs[i], minX(r), maxX(r)), inY = inside(ys[j], minY(r), maxY(r));
                if (inX && inY) closedPoint[at(i, j)] = 1;
                if (i + 1 < nx && inY && inside((xs[i] + xs[i + 1]) / 2, minX(r), maxX(r)))
                    closedRight[at(i, j)] = 1;
                if (j + 1 < ny && inX && inside((ys[j] + ys[j + 1]) / 2, minY(r), maxY(r)))
                    closedDown[at(i, j)] = 1;
            }
    }
    const size_t si = indexOf(xs, s.x), sj = indexOf(ys, s.y), ei = indexOf(xs, e.x), ej = indexOf(ys, e.y);
    if (closedPoint[at(si, sj)] || closedPoint[at(ei, ej)]) return std::nullopt;

    // A* over (point, axis of arrival); a turn costs as much as a short detour.
    const double turn = 4 * margin;
    const size_t states = nx * ny * 2;
    std::vector<double> cost(states, std::numeric_limits<double>::infinity());
    std::vector<size_t> previous(states, std::numeric_limits<size_t>::max());
    using Entry = std::pair<double, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    auto estimate = [&](size_t i, size_t j) { return std::abs(xs[i] - e.x) + std::abs(ys[j] - e.y); };
    const size_t startAxis = outFrom.x != 0 ? 0 : 1, endAxis = outTo.x != 0 ? 0 : 1;
    const size_t first = at(si, sj) * 2 + startAxis;
    cost[first] = 0;
    open.push({estimate(si, sj), first});
    size_t reached = std::numeric_limits<size_t>::max();
    while (!open.empty()) {
        const double f = open.top().first;
        const size_t state = open.top().second; // a plain name: lambdas below capture it
        open.pop();
        const size_t point = state / 2, axis = state % 2, i = point / ny, j = point % ny;
        if (f - estimate(i, j) > cost[state] + 1e-9) continue;
        if (i == ei && j == ej) {
            reached = state;
            break;
        }
        auto relax = [&](size_t ni, size_t nj, size_t nAxis, double length) {
            if (closedPoint[at(ni, nj)]) return;
            double c = cost[state] + length + (nAxis != axis ? turn : 0);
            if (ni == ei && nj == ej && nAxis != endAxis) c += turn;
            size_t next = at(ni, nj) * 2 + nAxis;
            if (c >= cost[next]) return;
            cost[next] = c;
            previous[next] = state;
            open.push({c + estimate(ni, nj), next});
        };
        if (i + 1 < nx && !closedRight[at(i, j)]) relax(i + 1, j, 0, xs[i + 1] - xs[i]);
        if (i > 0 && !closedRight[at(i - 1, j)]) relax(i - 1, j, 0, xs[i] - xs[i - 1]);
        if (j + 1 < ny && !closedDown[at(i, j)]) relax(i, j + 1, 1, ys[j + 1] - ys[j]);
        if (j > 0 && !closedDown[at(i, j - 1)]) relax(i, j - 1, 1, ys[j] - ys[j - 1]);
    }
    if (reached == std::numeric_limits<size_t>::max()) return std::nullopt;

    std::vector<Point> corners;
    for (size_t state = reached; state != std::numeric_limits<size_t>::max(); state = previous[state]) {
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
    corners.front() = s;
    corners.back() = e;
    corners.insert(corners.begin(), start);
    corners.push_back(end);
    // Evenly spaced points keep the spline within half a step of the polyline's corners.
    std::vector<Point> path = resampled(corners, margin);
    if (path.size() == 4) path.insert(path.begin() + 2, 0.5 * (path[1] + path[2]));
    return path;
}

} // namespace tarlo::GapRouting
