#include "engine/layout/layered/GapRouting.h"

#include "engine/layout/geometry/LayoutGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

void sortUnique(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return std::abs(a - b) < 0.01; }),
            v.end());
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

struct SearchArea {
    Point s, e; // the ends, a margin out from their frames
    Rect window;
};

SearchArea searchArea(Point start, const Rect& fromFrame, Point end, const Rect& toFrame, double margin) {
    const Point s = start + margin * outward(fromFrame, start), e = end + margin * outward(toFrame, end);
    // The search stays in a window around both ends, wide enough to go around a neighbour.
    const double pad = std::max({200.0, std::abs(e.x - s.x) / 2, std::abs(e.y - s.y) / 2});
    return {s, e,
            Rect{{std::min(s.x, e.x) - pad, std::min(s.y, e.y) - pad},
                 {std::abs(e.x - s.x) + 2 * pad, std::abs(e.y - s.y) + 2 * pad}}};
}

// Counts sorted values as sortUnique keeps them: one for each run within 0.01 of the last kept.
class DistinctCount {
  public:
    void add(double v) {
        if (count_ == 0 || !(std::abs(last_ - v) < 0.01)) last_ = v, ++count_;
    }
    size_t count() const { return count_; }

  private:
    double last_ = 0;
    size_t count_ = 0;
};

} // namespace

SharedObstacles::SharedObstacles(std::span<const Rect> obstacles, double margin) : margin_(margin) {
    for (const Rect& o : obstacles) {
        const Rect r = grown(o, margin);
        // A side that is not a number keeps the obstacle out of every window, and would not sort.
        if (std::isnan(minX(r)) || std::isnan(maxX(r)) || std::isnan(minY(r)) || std::isnan(maxY(r)))
            continue;
        const auto index = static_cast<uint32_t>(rects_.size());
        rects_.push_back(o);
        grownRects_.push_back(r);
        xSides_.insert(xSides_.end(), {{minX(r), index}, {maxX(r), index}});
        ySides_.insert(ySides_.end(), {{minY(r), index}, {maxY(r), index}});
    }
    auto byAt = [](const Side& a, const Side& b) { return a.at < b.at; };
    std::sort(xSides_.begin(), xSides_.end(), byAt);
    std::sort(ySides_.begin(), ySides_.end(), byAt);
}

size_t SharedObstacles::lineCount(const Rect& region, bool alongX, const Rect& fromFrame, const Rect& toFrame,
                                  std::span<const Rect> extra, std::vector<double>& values) const {
    // The obstacles a search whose window is region would take, as it takes them.
    auto blocks = [&](const Rect& o, const Rect& r) {
        return o != fromFrame && o != toFrame && intersects(r, region);
    };
    const double lo = alongX ? minX(region) : minY(region), hi = alongX ? maxX(region) : maxY(region);
    for (const Rect& o : extra) {
        const Rect r = grown(o, margin_);
        if (!blocks(o, r)) continue;
        for (double v : {alongX ? minX(r) : minY(r), alongX ? maxX(r) : maxY(r)})
            if (v > lo && v < hi) values.push_back(v);
    }
    std::sort(values.begin(), values.end());
    const std::vector<Side>& sides = alongX ? xSides_ : ySides_;
    DistinctCount count;
    size_t next = 0;
    auto side =
        std::upper_bound(sides.begin(), sides.end(), lo, [](double v, const Side& x) { return v < x.at; });
    for (; side != sides.end() && side->at < hi; ++side) {
        if (!blocks(rects_[side->index], grownRects_[side->index])) continue;
        for (; next < values.size() && values[next] <= side->at; ++next) count.add(values[next]);
        count.add(side->at);
    }
    for (; next < values.size(); ++next) count.add(values[next]);
    return count.count();
}

bool SharedObstacles::crowds(const Rect& region, const Rect& fromFrame, const Rect& toFrame,
                             std::span<const Rect> extra, Workspace& ws) const {
    // A larger window holds every side this one does (and its obstacle), and more values only
    // ever make more lines.
    ws.few.clear();
    const size_t across = lineCount(region, true, fromFrame, toFrame, extra, ws.few);
    ws.few.clear();
    return across * lineCount(region, false, fromFrame, toFrame, extra, ws.few) > kMaxGridPoints;
}

Rect searchWindow(Point start, const Rect& fromFrame, Point end, const Rect& toFrame, double margin) {
    return searchArea(start, fromFrame, end, toFrame, margin).window;
}

std::optional<std::vector<Point>> routeAround(Point start, const Rect& fromFrame, Point end,
                                              const Rect& toFrame, const SharedObstacles& shared,
                                              std::span<const Rect> extra, Workspace& ws) {
    const double margin = shared.margin();
    const auto area = searchArea(start, fromFrame, end, toFrame, margin);
    // The grid lines along one axis, counted as the search would sort and merge them.
    auto lineCount = [&](bool alongX) {
        const auto& [s, e, window] = area;
        if (alongX)
            ws.few.assign({s.x, e.x, minX(window), maxX(window)});
        else
            ws.few.assign({s.y, e.y, minY(window), maxY(window)});
        return shared.lineCount(window, alongX, fromFrame, toFrame, extra, ws.few);
    };
    if (lineCount(true) * lineCount(false) > kMaxGridPoints) return std::nullopt;
    ws.obstacles.assign(shared.rects().begin(), shared.rects().end());
    ws.obstacles.insert(ws.obstacles.end(), extra.begin(), extra.end());
    return routeAround(start, fromFrame, end, toFrame, ws.obstacles, ws, margin);
}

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
    const auto [s, e, window] = searchArea(start, fromFrame, end, toFrame, margin);
    auto& blocks = ws.blocks;
    auto& xs = ws.xs;
    auto& ys = ws.ys;
    blocks.clear();
    xs.assign({s.x, e.x, minX(window), maxX(window)});
    ys.assign({s.y, e.y, minY(window), maxY(window)});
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
    // The lines (and the segments after them, by their middles) strictly inside lo..hi: sorted
    // values give one run of indexes each.
    struct Span {
        size_t lineFrom, lineTo, segmentFrom, segmentTo;
    };
    auto spanOf = [&](const std::vector<double>& v, double lo, double hi) {
        Span sp{0, 0, 0, 0};
        const size_t first = indexOf(v, lo), last = std::min(indexOf(v, hi + 2 * eps), v.size());
        sp.lineFrom = sp.segmentFrom = first > 0 ? first - 1 : 0;
        sp.lineTo = sp.segmentTo = sp.lineFrom;
        for (size_t k = sp.lineFrom; k < last; ++k) {
            if (inside(v[k], lo, hi)) {
                if (sp.lineTo == sp.lineFrom) sp.lineFrom = k;
                sp.lineTo = k + 1;
            }
            if (k + 1 < v.size() && inside((v[k] + v[k + 1]) / 2, lo, hi)) {
                if (sp.segmentTo == sp.segmentFrom) sp.segmentFrom = k;
                sp.segmentTo = k + 1;
            }
        }
        return sp;
    };
    for (const Rect& r : blocks) {
        const Span x = spanOf(xs, minX(r), maxX(r)), y = spanOf(ys, minY(r), maxY(r));
        for (size_t i = x.lineFrom; i < x.lineTo; ++i)
            for (size_t j = y.lineFrom; j < y.lineTo; ++j) closed[at(i, j)] |= closedPoint;
        for (size_t i = x.segmentFrom; i < x.segmentTo; ++i)
            for (size_t j = y.lineFrom; j < y.lineTo; ++j) closed[at(i, j)] |= closedRight;
        for (size_t i = x.lineFrom; i < x.lineTo; ++i)
            for (size_t j = y.segmentFrom; j < y.segmentTo; ++j) closed[at(i, j)] |= closedDown;
    }
    const size_t si = indexOf(xs, s.x), sj = indexOf(ys, s.y), ei = indexOf(xs, e.x), ej = indexOf(ys, e.y);
    if ((closed[at(si, sj)] | closed[at(ei, ej)]) & closedPoint) return std::nullopt;

    // A way only needs the stretches of grid lines that a block's side, an end or the window's
    // border lies on, each stretch running until a block stops it: some cheapest way keeps to
    // them, and the rest of the grid would only widen the search.
    constexpr uint8_t alongRow = 8, alongColumn = 16;
    // Marks the run of open segments through (i, j) along one axis, once.
    auto markRun = [&](size_t i, size_t j, bool row) {
        const uint8_t along = row ? alongRow : alongColumn, shut = row ? closedRight : closedDown;
        const size_t stride = row ? ny : 1, count = row ? nx : ny;
        size_t k = row ? i : j;
        const size_t base = at(i, j) - k * stride;
        if (closed[base + k * stride] & along) return;
        while (k > 0 && !(closed[base + (k - 1) * stride] & shut)) --k;
        for (;; ++k) {
            closed[base + k * stride] |= along;
            if (k + 1 >= count || (closed[base + k * stride] & shut)) break;
        }
    };
    auto lines = [](const std::vector<double>& v, double at) {
        constexpr double merged = 0.011; // sortUnique keeps one value for neighbours this close
        return std::pair{static_cast<size_t>(std::lower_bound(v.begin(), v.end(), at - merged) - v.begin()),
                         static_cast<size_t>(std::upper_bound(v.begin(), v.end(), at + merged) - v.begin())};
    };
    for (const Rect& r : blocks) {
        const auto [i0, i1] = lines(xs, minX(r));
        const auto [i2, i3] = lines(xs, maxX(r));
        const auto [j0, j1] = lines(ys, minY(r));
        const auto [j2, j3] = lines(ys, maxY(r));
        for (auto [a, b] : {std::pair{j0, j1}, std::pair{j2, j3}})
            for (size_t j = a; j < b; ++j)
                for (size_t i = i0; i < i3; ++i) markRun(i, j, true);
        for (auto [a, b] : {std::pair{i0, i1}, std::pair{i2, i3}})
            for (size_t i = a; i < b; ++i)
                for (size_t j = j0; j < j3; ++j) markRun(i, j, false);
    }
    for (size_t i = 0; i < nx; ++i) markRun(i, 0, true), markRun(i, ny - 1, true);
    for (size_t j = 0; j < ny; ++j) markRun(0, j, false), markRun(nx - 1, j, false);
    for (size_t k : {at(si, sj), at(ei, ej)}) markRun(k / ny, k % ny, true), markRun(k / ny, k % ny, false);

    // A* over (point, axis of arrival); a turn costs as much as a short detour.
    const double turn = 4 * margin;
    const size_t stateCount = nx * ny * 2;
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
    const size_t startAxis = outFrom.x != 0 ? 0 : 1, endAxis = outTo.x != 0 ? 0 : 1;
    // The distance still to go plus the turns no way can avoid: the cost of the way with no
    // obstacles, so the search rarely strays from the few cheapest ways.
    auto estimate = [&](size_t i, size_t j, size_t axis) {
        const bool alongX = i != ei, alongY = j != ej;
        int turns = 0;
        if (alongX && alongY)
            turns = axis == endAxis ? 2 : 1;
        else if (alongX)
            turns = (axis != 0) + (endAxis != 0);
        else if (alongY)
            turns = (axis != 1) + (endAxis != 1);
        return toEndX[i] + toEndY[j] + turns * turn;
    };
    // Entries order totally, so the pops come in one order whatever the heap's shape; among
    // equally promising entries the one nearer the end goes first.
    // A heap of four children to a node: the order being total, it pops what a binary heap would,
    // through half as many levels.
    auto& open = ws.open;
    open.clear();
    auto later = [](const Workspace::Entry& a, const Workspace::Entry& b) {
        if (a.f != b.f) return a.f > b.f;
        if (a.h != b.h) return a.h > b.h;
        return a.state > b.state;
    };
    auto push = [&](double g, double h, size_t state) {
        const Workspace::Entry entry{g + h, h, static_cast<uint32_t>(state)};
        size_t k = open.size();
        open.push_back(entry);
        for (; k > 0 && later(open[(k - 1) / 4], entry); k = (k - 1) / 4) open[k] = open[(k - 1) / 4];
        open[k] = entry;
    };
    auto popFirst = [&] {
        const Workspace::Entry last = open.back();
        open.pop_back();
        const size_t n = open.size();
        if (n == 0) return;
        size_t k = 0;
        for (;;) {
            const size_t child = 4 * k + 1;
            if (child >= n) break;
            size_t first = child;
            for (size_t c = child + 1; c < std::min(child + 4, n); ++c)
                if (later(open[first], open[c])) first = c;
            if (!later(last, open[first])) break;
            open[k] = open[first];
            k = first;
        }
        open[k] = last;
    };
    const size_t first = at(si, sj) * 2 + startAxis;
    states[first] = {0, none, generation};
    push(0, estimate(si, sj, startAxis), first);
    uint32_t reached = none;
    while (!open.empty()) {
        const Workspace::Entry top = open.front();
        const uint32_t state = top.state; // a plain name: lambdas below capture it
        popFirst();
        const double cost = states[state].cost; // stamped when pushed
        if (top.f - top.h > cost + 1e-9) continue;
        const size_t point = state / 2, axis = state % 2, i = point / ny, j = point % ny;
        if (i == ei && j == ej) {
            reached = state;
            break;
        }
        // Moves along the marked stretches; a point where no turn is possible is passed over.
        auto move = [&](size_t nAxis, bool forward) {
            size_t ni = i, nj = j;
            double length = 0;
            const uint8_t along = nAxis == 0 ? alongRow : alongColumn,
                          across = nAxis == 0 ? alongColumn : alongRow;
            if (!(closed[point] & along)) return;
            for (;;) {
                const size_t from = at(ni, nj);
                if (nAxis == 0) {
                    if (forward ? ni + 1 >= nx || (closed[from] & closedRight)
                                : ni == 0 || (closed[at(ni - 1, nj)] & closedRight))
                        return;
                    const size_t to = forward ? ni + 1 : ni - 1;
                    length += std::abs(xs[to] - xs[ni]);
                    ni = to;
                } else {
                    if (forward ? nj + 1 >= ny || (closed[from] & closedDown)
                                : nj == 0 || (closed[at(ni, nj - 1)] & closedDown))
                        return;
                    const size_t to = forward ? nj + 1 : nj - 1;
                    length += std::abs(ys[to] - ys[nj]);
                    nj = to;
                }
                const uint8_t c = closed[at(ni, nj)];
                if (c & closedPoint) return;
                if ((c & across) || (ni == ei && nj == ej)) break;
            }
            const size_t nPoint = at(ni, nj);
            double c = cost + length + (nAxis != axis ? turn : 0);
            if (ni == ei && nj == ej && nAxis != endAxis) c += turn;
            const size_t next = nPoint * 2 + nAxis;
            if (c >= costOf(next)) return;
            states[next] = {c, state, generation};
            push(c, estimate(ni, nj, nAxis), next);
        };
        move(0, true);
        move(0, false);
        move(1, true);
        move(1, false);
    }
    if (reached == none) return std::nullopt;

    std::vector<Point> corners;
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
