#include "engine/layout/geometry/BoxGrid.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/LayoutOrderings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace tarlo::LayoutMetrics {

std::optional<std::string> edgeLabelText(const Edge& edge) {
    if (edge.label && !edge.label->empty()) return edge.label;
    if (edge.payload && !edge.payload->empty()) return edge.payload;
    return std::nullopt;
}

std::optional<Size> edgeLabelSize(const Edge& edge, const LayoutConfig& config,
                                  const TextMeasuring& measurer) {
    auto text = edgeLabelText(edge);
    if (!text) return std::nullopt;
    // A bare payload (no label at all) reads as a message name, set in the heavier style.
    MeasuredFont font = edge.label ? MeasuredFont::edgeLabelPlain : MeasuredFont::edgeLabel;
    return measurer.size(*text, font, config.edgeLabelMaxWidth - 12);
}

double clampT(double value, size_t edgeIndex, const std::unordered_map<size_t, FractionRange>& ranges) {
    auto it = ranges.find(edgeIndex);
    if (it == ranges.end()) return value;
    return std::max(it->second.lo, std::min(value, it->second.hi));
}

namespace {

double clamp01(double v) {
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

// How far the mark drawn at one end reaches back along the line from its tip, and how far it
// spreads to each side: a crow's foot with its ring or bars, or an arrowhead.
struct MarkExtent {
    double reach = 0;
    double half = 0;
};

MarkExtent markExtent(const Edge& edge, bool head) {
    if (head ? edge.headCardinality : edge.tailCardinality) return {21, 6};
    if ((head ? edge.arrow : edge.tailArrow) != ArrowKind::none) return {10, 5.5};
    return {};
}

// Room the mark at one end claims along the path, in points.
double endPad(const LaidOutEdge& e, bool head, double half) {
    double reach = markExtent(e.edge, head).reach;
    if (reach == 0) return 0;
    std::optional<double> trim = head ? e.headTrim : e.tailTrim;
    return std::max(trim.value_or(10), 0.0) + std::max(reach - 10, 0.0) + half;
}

// The box each drawn end mark covers, so no label is set over one; the direction at a tip is the
// one the mark is drawn along.
std::vector<Rect> endMarkBoxes(const std::vector<LaidOutEdge>& edges) {
    std::vector<Rect> boxes;
    for (const LaidOutEdge& e : edges) {
        const auto& p = e.path;
        size_t n = p.size();
        if (n < 2) continue;
        for (bool head : {false, true}) {
            MarkExtent mark = markExtent(e.edge, head);
            if (mark.reach == 0) continue;
            size_t guide = n >= 5 ? 2 : 1;
            Point tip = head ? p[n - 1] : p[0], toward = head ? p[n - 1 - guide] : p[guide];
            Point u = toward - tip;
            double len = std::hypot(u.x, u.y);
            if (!(len > 1e-9) || !std::isfinite(len)) continue;
            u = (1 / len) * u;
            Point side{-u.y * mark.half, u.x * mark.half};
            Point back = tip + (std::max((head ? e.headTrim : e.tailTrim).value_or(0), 0.0) + mark.reach) * u;
            double x0 = std::min({tip.x + side.x, tip.x - side.x, back.x + side.x, back.x - side.x});
            double x1 = std::max({tip.x + side.x, tip.x - side.x, back.x + side.x, back.x - side.x});
            double y0 = std::min({tip.y + side.y, tip.y - side.y, back.y + side.y, back.y - side.y});
            double y1 = std::max({tip.y + side.y, tip.y - side.y, back.y + side.y, back.y - side.y});
            boxes.push_back({{x0, y0}, {x1 - x0, y1 - y0}});
        }
    }
    return boxes;
}

FractionRange allowedRange(const LaidOutEdge& e, double length) {
    if (!(length > 0) || e.path.empty()) return {};
    Point d = e.path.back() - e.path.front();
    double half = std::abs(d.y) <= std::abs(d.x) ? e.labelSize->width / 2 : e.labelSize->height / 2;
    double lo = std::min(1.0, endPad(e, false, half) / length);
    double hi = std::max(0.0, 1 - endPad(e, true, half) / length);
    if (hi >= lo) return {lo, hi};
    return {};
}

// Fixed boxes (node frames, obstacles, end marks) bucketed once, so a candidate meets only the
// boxes near it.
// A candidate far from every box (the grid would send it to its border cells) meets none; one
// in a crowd counts at most kMaxBoxHits of it.
constexpr size_t kMaxBoxHits = 8;

class FixedBoxes {
  public:
    explicit FixedBoxes(std::span<const Rect> boxes) : boxes_(boxes.begin(), boxes.end()) {
        std::vector<Rect> reach;
        reach.reserve(boxes_.size());
        for (const Rect& r : boxes_) {
            reach.push_back(grown(r, 2));
            const Rect& g = reach.back();
            bool finite = std::isfinite(minX(g)) && std::isfinite(maxX(g)) && std::isfinite(minY(g)) &&
                          std::isfinite(maxY(g));
            if (!finite) {
                bounded_ = false;
            } else if (!any_) {
                bounds_ = g;
                any_ = true;
            } else {
                double x0 = std::min(minX(bounds_), minX(g)), y0 = std::min(minY(bounds_), minY(g));
                double x1 = std::max(maxX(bounds_), maxX(g)), y1 = std::max(maxY(bounds_), maxY(g));
                bounds_ = {{x0, y0}, {x1 - x0, y1 - y0}};
            }
        }
        grid_ = BoxGrid(reach);
    }
    size_t count(const Rect& candidate) {
        if (boxes_.empty() || (bounded_ && any_ && !intersects(bounds_, candidate))) return 0;
        size_t hits = 0;
        grid_.visit(candidate, [&](size_t i) {
            hits += intersects(grown(boxes_[i], 2), candidate) ? 1 : 0;
            return hits < kMaxBoxHits;
        });
        return hits;
    }

  private:
    std::vector<Rect> boxes_;
    Rect bounds_{};
    bool any_ = false, bounded_ = true;
    BoxGrid grid_;
};

// The labels placed so far, bucketed by a uniform grid as they are added, so that a candidate
// is tested against the labels near it only: a label set beside a thousand others stays cheap.
class PlacedLabels {
  public:
    void add(const Rect& r) {
        size_t i = rects_.size();
        rects_.push_back(r);
        seen_.push_back(0);
        Rect g = grown(r, 2);
        if (!bucketable(g)) {
            aside_.push_back(i);
            return;
        }
        forCells(g, [&](int64_t key) { cells_[key].push_back(i); });
    }

    size_t count(const Rect& candidate) { return scan(candidate, false); }
    bool any(const Rect& candidate) { return scan(candidate, true) > 0; }

  private:
    static constexpr double kCell = 64;
    static constexpr double kMaxCells = 64;

    static bool bucketable(const Rect& r) {
        auto near = [](double v) { return std::isfinite(v) && std::abs(v) < 1e12; };
        return near(minX(r)) && near(maxX(r)) && near(minY(r)) && near(maxY(r)) && minX(r) <= maxX(r) &&
               minY(r) <= maxY(r) && (maxX(r) - minX(r)) / kCell < kMaxCells &&
               (maxY(r) - minY(r)) / kCell < kMaxCells;
    }
    template <class F> static void forCells(const Rect& r, F&& f) {
        auto x0 = static_cast<int64_t>(std::floor(minX(r) / kCell)),
             x1 = static_cast<int64_t>(std::floor(maxX(r) / kCell));
        auto y0 = static_cast<int64_t>(std::floor(minY(r) / kCell)),
             y1 = static_cast<int64_t>(std::floor(maxY(r) / kCell));
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) f(x * 2'000'000'003LL + y);
    }
    // The labels the candidate meets (a label listed in several cells counts once); with first,
    // stops at the first.
    size_t scan(const Rect& candidate, bool first) {
        size_t hits = 0;
        if (++stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        auto test = [&](size_t i) {
            if (seen_[i] == stamp_) return false;
            seen_[i] = stamp_;
            if (!intersects(grown(rects_[i], 2), candidate)) return false;
            ++hits;
            return first;
        };
        if (!bucketable(candidate)) {
            for (size_t i = 0; i < rects_.size(); ++i)
                if (test(i)) return hits;
            return hits;
        }
        for (size_t i : aside_)
            if (test(i)) return hits;
        bool done = false;
        forCells(candidate, [&](int64_t key) {
            auto it = done ? cells_.end() : cells_.find(key);
            if (it == cells_.end()) return;
            for (size_t i : it->second)
                if (test(i)) {
                    done = true;
                    return;
                }
        });
        return hits;
    }

    std::vector<Rect> rects_;
    std::vector<size_t> aside_;
    std::unordered_map<int64_t, std::vector<size_t>> cells_;
    std::vector<uint32_t> seen_;
    uint32_t stamp_ = 0;
};

// Whether segment pq enters rectangle r (Liang-Barsky clipping).
bool segmentEnters(Point p, Point q, const Rect& r) {
    double t0 = 0, t1 = 1, dx = q.x - p.x, dy = q.y - p.y;
    const double pairs[4][2] = {
        {-dx, p.x - minX(r)}, {dx, maxX(r) - p.x}, {-dy, p.y - minY(r)}, {dy, maxY(r) - p.y}};
    for (const auto& [den, num] : pairs) {
        if (den == 0) {
            if (num < 0) return false;
            continue;
        }
        double t = num / den;
        if (den < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// The drawn curves of the edges, flattened, with their boxes; a label is not set across any
// edge but its own. A curve is flattened only once a candidate comes near the box that bounds it.
struct Curve {
    std::vector<Point> points;
    Rect box;
    std::vector<Rect> runs; // the box of each run of kRun segments; empty unless all points are finite
    bool flattened = false;
};

constexpr size_t kRun = 8;

// The query box widened by a margin far above rounding: a segment wholly outside it is sure to
// miss the box, so the clipping test need not run.
struct Clear {
    double x0, x1, y0, y1;
    explicit Clear(const Rect& box) {
        double m = 1e-9 * (1 + std::max({std::abs(minX(box)), std::abs(maxX(box)), std::abs(minY(box)),
                                         std::abs(maxY(box))}));
        x0 = minX(box) - m, x1 = maxX(box) + m, y0 = minY(box) - m, y1 = maxY(box) + m;
    }
    bool of(const Rect& r) const { return maxX(r) < x0 || minX(r) > x1 || maxY(r) < y0 || minY(r) > y1; }
    bool of(Point p, Point q) const {
        return (p.x < x0 && q.x < x0) || (p.x > x1 && q.x > x1) || (p.y < y0 && q.y < y0) ||
               (p.y > y1 && q.y > y1);
    }
};

// The box of the Bezier control points of every piece of the path, which holds the curve; padded
// against rounding. Absent for non-finite points, whose curve is flattened at once.
std::optional<Rect> controlBound(std::span<const Point> path) {
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = x1;
    auto add = [&](Point p) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    };
    size_t n = path.size();
    if (n == 4) {
        for (Point p : path) add(p);
    } else { // Catmull-Rom pieces, as LayoutMetrics::point draws them
        for (size_t i = 0; i + 1 < n; ++i) {
            Point a = path[i == 0 ? 0 : i - 1], b = path[i], c = path[i + 1],
                  d = path[std::min(i + 2, n - 1)];
            add(b);
            add(b + (1.0 / 6) * (c - a));
            add(c - (1.0 / 6) * (d - b));
            add(c);
        }
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return std::nullopt;
    double pad = 1e-6 * (1 + std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)}));
    return Rect{{x0 - pad, y0 - pad}, {x1 - x0 + 2 * pad, y1 - y0 + 2 * pad}};
}

// Edges drawn along one path (parallel edges routed through one corridor) are one curve here,
// and a candidate counts at most kMaxCurveHits crossings: past a few, more tell nothing, and
// counting them all makes a thousand twins quadratic.
constexpr size_t kMaxCurveHits = 8;
// And it is tested against at most this many curves whose boxes it meets: a fan of thousands
// of twins all pass near every candidate of every label.
constexpr size_t kMaxCurvesTested = 64;

class Curves {
  public:
    Curves(const std::vector<LaidOutEdge>& edges, std::vector<std::optional<EdgeArcLength>>& arcs)
        : edges_(edges), arcs_(arcs), slotOf_(edges.size()) {
        std::unordered_map<std::string, size_t> byPath;
        for (size_t i = 0; i < edges.size(); ++i) {
            const auto& path = edges[i].path;
            std::string key(reinterpret_cast<const char*>(path.data()), path.size() * sizeof(Point));
            auto [it, fresh] = byPath.try_emplace(std::move(key), slots_.size());
            slotOf_[i] = it->second;
            if (fresh) slots_.push_back(i);
        }
        curves_.resize(slots_.size());
        reach_.resize(slots_.size());
        for (size_t k = 0; k < slots_.size(); ++k) {
            const auto& path = edges[slots_[k]].path;
            std::optional<Rect> bound = path.size() >= 4 ? controlBound(path) : std::nullopt;
            if (bound)
                reach_[k] = grown(*bound, 1);
            else
                flatten(k);
        }
        grid_ = BoxGrid(reach_);
    }

    size_t hits(const Rect& candidate, size_t own) {
        size_t count = 0;
        size_t ownSlot = own < slotOf_.size() ? slotOf_[own] : std::numeric_limits<size_t>::max();
        Rect box = grown(candidate, 1);
        const Clear clear(box);
        size_t tested = 0;
        grid_.visit(box, [&](size_t j) {
            if (j == ownSlot || !intersects(reach_[j], box)) return true;
            if (crosses(j, box, clear)) ++count;
            return count < kMaxCurveHits && ++tested < kMaxCurvesTested;
        });
        return count;
    }

  private:
    bool crosses(size_t j, const Rect& box, const Clear& clear) {
        const Curve& c = flatten(j);
        if (c.points.size() < 2 || !intersects(grown(c.box, 1), box)) return false;
        if (c.runs.empty()) { // not finite: clip every segment
            for (size_t k = 1; k < c.points.size(); ++k)
                if (segmentEnters(c.points[k - 1], c.points[k], box)) return true;
            return false;
        }
        // Runs and segments that lie clear of the query are skipped unclipped.
        for (size_t r = 0; r < c.runs.size(); ++r) {
            if (clear.of(c.runs[r])) continue;
            size_t end = std::min(c.points.size(), (r + 1) * kRun + 1);
            for (size_t k = r * kRun + 1; k < end; ++k)
                if (!clear.of(c.points[k - 1], c.points[k]) &&
                    segmentEnters(c.points[k - 1], c.points[k], box))
                    return true;
        }
        return false;
    }

    const Curve& flatten(size_t slot) {
        Curve& c = curves_[slot];
        if (c.flattened) return c;
        c.flattened = true;
        size_t i = slots_[slot];
        const auto& path = edges_[i].path;
        if (path.size() == 2 || path.size() == 3) {
            c.points = path;
        } else {
            if (!arcs_[i]) arcs_[i].emplace(path, 64);
            c.points.reserve(33);
            for (int k = 0; k <= 32; ++k) c.points.push_back(arcs_[i]->point(k / 32.0));
        }
        if (!c.points.empty()) {
            double x0 = c.points[0].x, x1 = x0, y0 = c.points[0].y, y1 = y0;
            for (Point p : c.points) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
            c.box = {{x0, y0}, {x1 - x0, y1 - y0}};
        }
        bool finite = std::all_of(c.points.begin(), c.points.end(),
                                  [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
        for (size_t start = 0; finite && start + 1 < c.points.size(); start += kRun) {
            size_t end = std::min(c.points.size(), start + kRun + 1);
            double x0 = c.points[start].x, x1 = x0, y0 = c.points[start].y, y1 = y0;
            for (size_t k = start; k < end; ++k) {
                x0 = std::min(x0, c.points[k].x), x1 = std::max(x1, c.points[k].x);
                y0 = std::min(y0, c.points[k].y), y1 = std::max(y1, c.points[k].y);
            }
            c.runs.push_back({{x0, y0}, {x1 - x0, y1 - y0}});
        }
        reach_[slot] = grown(c.box, 1);
        grid_.update(slot, reach_[slot]);
        return c;
    }

    const std::vector<LaidOutEdge>& edges_;
    std::vector<std::optional<EdgeArcLength>>& arcs_;
    std::vector<size_t> slotOf_; // each edge's curve
    std::vector<size_t> slots_;  // the first edge drawn along each curve
    std::vector<Curve> curves_;
    std::vector<Rect> reach_; // a box holding each curve, grown by 1
    BoxGrid grid_;            // reach_, bucketed
};

// A short end text (a multiplicity) sits beside its end of the line, just off the node, on
// whichever side leaves it clear of nodes, labels and every line, its own included.
Rect endLabelFrame(const LaidOutEdge& e, const EdgeArcLength& arc, bool head, Size size,
                   FixedBoxes& nodeFrames, FixedBoxes& obstacles, PlacedLabels& placed, Curves& curves) {
    const Point tip = head ? e.path.back() : e.path.front();
    const double reach = std::min(12.0, arc.totalLength / 2);
    Point u = arc.point(head ? 1 - reach / std::max(arc.totalLength, 1e-9)
                             : reach / std::max(arc.totalLength, 1e-9)) -
              tip;
    const double len = std::hypot(u.x, u.y);
    u = len > 1e-9 ? (1 / len) * u : Point{0, 1};
    const Point n{-u.y, u.x};
    const double halfAlong = std::abs(u.x) * size.width / 2 + std::abs(u.y) * size.height / 2;
    const double halfAcross = std::abs(n.x) * size.width / 2 + std::abs(n.y) * size.height / 2;
    std::optional<Rect> best;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (double along : {4.0, 14.0, 26.0})
        for (double side : {1.0, -1.0}) {
            Rect candidate =
                centeredRect(tip + (halfAlong + along) * u + (side * (halfAcross + 6)) * n, size);
            // No edge is skipped: the line's own end must stay clear of its text too.
            size_t hits = nodeFrames.count(candidate) + obstacles.count(candidate) + placed.count(candidate) +
                          curves.hits(candidate, std::numeric_limits<size_t>::max());
            if (hits < fewest) {
                fewest = hits;
                best = candidate;
            }
            if (hits == 0) return candidate;
        }
    return *best;
}

} // namespace

void placeEdgeLabels(std::vector<LaidOutEdge>& edges, std::span<const Rect> nodeFrames,
                     std::span<const Rect> obstacles, const LayoutConfig& config,
                     const TextMeasuring& measurer) {
    for (LaidOutEdge& e : edges) e.labelSize = edgeLabelSize(e.edge, config, measurer);

    // Arc tables only for the edges that carry a label (and the curves flattened near one).
    std::vector<std::optional<EdgeArcLength>> arcs(edges.size());
    auto arc = [&](size_t i) -> const EdgeArcLength& {
        if (!arcs[i]) arcs[i].emplace(edges[i].path, 64);
        return *arcs[i];
    };
    std::unordered_map<size_t, FractionRange> ranges;
    for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i].labelSize) ranges[i] = allowedRange(edges[i], arc(i).totalLength);
    // A loop's label stands beyond the loop's far side (its label point says which), off its curve.
    for (size_t i = 0; i < edges.size(); ++i) {
        LaidOutEdge& e = edges[i];
        if (e.edge.from != e.edge.to || !e.labelSize || !e.labelPoint || arc(i).points.empty()) continue;
        double right = -std::numeric_limits<double>::infinity(),
               top = std::numeric_limits<double>::infinity();
        for (Point p : arc(i).points) {
            right = std::max(right, p.x);
            top = std::min(top, p.y);
        }
        if (e.labelPoint->x > right)
            e.labelPoint->x = std::max(e.labelPoint->x, right + 3 + e.labelSize->width / 2);
        else if (e.labelPoint->y < top)
            e.labelPoint->y = std::min(e.labelPoint->y, top - 3 - e.labelSize->height / 2);
    }
    Curves curves(edges, arcs);
    // Labels keep off the drawn end marks as they keep off the caller's obstacles.
    std::vector<Rect> blocked = endMarkBoxes(edges);
    if (!blocked.empty()) blocked.insert(blocked.begin(), obstacles.begin(), obstacles.end());
    if (!blocked.empty()) obstacles = blocked;
    FixedBoxes nodeBoxes(nodeFrames), obstacleBoxes(obstacles);

    std::unordered_map<std::string, int> outCount, inCount;
    for (const LaidOutEdge& e : edges) {
        ++outCount[e.edge.from];
        ++inCount[e.edge.to];
    }
    auto count = [](const std::unordered_map<std::string, int>& table, const std::string& id) {
        auto it = table.find(id);
        return it == table.end() ? 1 : it->second;
    };

    // A label leans toward the end where fewer edges meet.
    std::unordered_map<size_t, double> preferred;
    std::vector<size_t> automatic;
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& edge = edges[i].edge;
        if (!edges[i].labelSize || edge.from == edge.to || edge.labelT) continue;
        int out = count(outCount, edge.from), in = count(inCount, edge.to);
        preferred[i] = out < in ? 0.26 : out > in ? 0.74 : 0.5;
        automatic.push_back(i);
    }

    double lift = std::max(4.0, config.edgeLabelLift);
    PlacedLabels placed;
    std::map<std::array<double, 6>, int> stackSteps;

    for (size_t i = 0; i < edges.size(); ++i) {
        LaidOutEdge& e = edges[i];
        if (e.path.size() < 2) continue;
        for (bool head : {false, true}) {
            const auto& text = head ? e.edge.headLabel : e.edge.tailLabel;
            if (!text || text->empty()) continue;
            Size size = measurer.size(*text, MeasuredFont::edgeLabelPlain);
            Rect frame = endLabelFrame(e, arc(i), head, size, nodeBoxes, obstacleBoxes, placed, curves);
            (head ? e.headLabelFrame : e.tailLabelFrame) = frame;
            placed.add(frame);
        }
    }
    auto anchorAt = [&](size_t i, double fraction, double& distanceOut) {
        double t = arc(i).t(fraction);
        distanceOut = lift + edges[i].labelSize->height / 2;
        return std::pair{point(edges[i].path, t), labelOffsetDirection(edges[i].path, t)};
    };

    for (size_t i = 0; i < edges.size(); ++i) {
        LaidOutEdge& e = edges[i];
        if (!e.labelSize || e.edge.from == e.edge.to || !e.edge.labelT) continue;
        double f = clampT(clamp01(*e.edge.labelT), i, ranges), d = 0;
        auto [p, n] = anchorAt(i, f, d);
        e.labelPoint = p + d * n;
        placed.add(centeredRect(*e.labelPoint, *e.labelSize));
    }

    LayoutOrderings::sortEdgeLabelsForPlacement(automatic, edges, preferred, config);

    static constexpr double kOffsets[] = {0, -0.06, 0.06, -0.12, 0.12, -0.18, 0.18, -0.24, 0.24};
    static constexpr double kAlongSides[] = {0, 1, -1, 2, -2, 3.5, -3.5};
    static constexpr double kAcrossSides[] = {1, -1, 2, -2, 3.5, -3.5};
    for (size_t i : automatic) {
        LaidOutEdge& e = edges[i];
        double p = preferred[i];
        double d = 0;
        Point m = anchorAt(i, clampT(std::clamp(p, 0.15, 0.85), i, ranges), d).second;
        std::span<const double> sides = std::abs(m.x) > std::abs(m.y) ? std::span<const double>(kAlongSides)
                                                                      : std::span<const double>(kAcrossSides);
        double low = p <= 0.3 ? 0.15 : p >= 0.7 ? 0.5 : 0.4;

        std::optional<Rect> bestFree, bestBlocked;
        double bestScore = std::numeric_limits<double>::infinity();
        size_t fewest = std::numeric_limits<size_t>::max();
        for (double offset : kOffsets) {
            double f = clampT(std::max(low, std::min(p + offset, 0.85)), i, ranges);
            auto [anchor, n] = anchorAt(i, f, d);
            for (double s : sides) {
                Rect candidate = centeredRect(anchor + (s * d) * n, *e.labelSize);
                size_t onNodes = nodeBoxes.count(candidate), onLabels = placed.count(candidate);
                size_t hits = onNodes + onLabels + obstacleBoxes.count(candidate) + curves.hits(candidate, i);
                // Covering another label hides text, worse than any other collision; covering a
                // node hides its name, worse than crossing lines.
                if (onLabels > 0) hits += 1000;
                if (onNodes > 0) hits += 100;
                if (hits == 0) {
                    double score = std::abs(s) * d + 8 * std::abs(offset) + (s < 0 ? 2 : 0);
                    if (score < bestScore) {
                        bestScore = score;
                        bestFree = candidate;
                    }
                } else if (hits < fewest) {
                    fewest = hits;
                    bestBlocked = candidate;
                }
            }
        }
        // No free spot on the line: beside it, on either side, clear of the line itself, so that
        // a label crowded by a twin or a neighbour still reads as its own edge's.
        if (!bestFree) {
            double bestShift = std::numeric_limits<double>::infinity();
            for (double offset : kOffsets) {
                double f = clampT(std::max(low, std::min(p + offset, 0.85)), i, ranges);
                Point anchor = arc(i).point(f);
                Point t = arc(i).point(std::min(f + 0.01, 1.0)) - arc(i).point(std::max(f - 0.01, 0.0));
                double len = std::hypot(t.x, t.y);
                if (!(len > 1e-9)) continue;
                Point across{-t.y / len, t.x / len};
                double reach = std::abs(across.x) * e.labelSize->width / 2 +
                               std::abs(across.y) * e.labelSize->height / 2 + lift;
                for (double side : {1.0, -1.0}) {
                    Rect candidate = centeredRect(anchor + (side * reach) * across, *e.labelSize);
                    if (nodeBoxes.count(candidate) + placed.count(candidate) +
                            obstacleBoxes.count(candidate) +
                            curves.hits(candidate, std::numeric_limits<size_t>::max()) >
                        0)
                        continue;
                    if (std::abs(offset) < bestShift) {
                        bestShift = std::abs(offset);
                        bestFree = candidate;
                    }
                }
            }
        }
        Rect winner = bestFree ? *bestFree : *bestBlocked;
        // Crowded on every side: step away across the edge, alternating sides, until no label
        // is covered.
        Point across = anchorAt(i, clampT(std::clamp(p, 0.15, 0.85), i, ranges), d).second;
        if (std::abs(across.x) + std::abs(across.y) < 0.5) across = {0, -1}; // a path of one point
        double pitch = std::abs(across.x) * e.labelSize->width + std::abs(across.y) * e.labelSize->height + 4;
        Rect start = winner;
        auto stepped = [&](int k) {
            double shift = (k + 1) / 2 * pitch * (k % 2 == 1 ? 1 : -1);
            return offsetRect(start, shift * across.x, shift * across.y);
        };
        // Twins stack from the same start: each goes on from the step the one before it reached,
        // instead of trying every taken step again.
        std::array<double, 6> key{start.origin.x,    start.origin.y, start.size.width,
                                  start.size.height, across.x,       across.y};
        int unkeyed = 0;
        bool finite = std::all_of(key.begin(), key.end(), [](double v) { return std::isfinite(v); });
        int& k = finite ? stackSteps[key] : unkeyed;
        if (k > 0) winner = stepped(k);
        while (placed.any(winner)) winner = stepped(++k);
        e.labelPoint = center(winner);
        placed.add(winner);
    }
}

} // namespace tarlo::LayoutMetrics
