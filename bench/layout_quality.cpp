// Layout quality beside Graphviz dot: random layered DAGs at 20, 100 and 500 nodes over fixed
// seeds, laid out by the engine (the real font measurer) and by `dot` with the same box sizes.
// Per size, the medians of each score for both and the median of the paired ratios ours/dot
// (each side plus one, so a zero does not divide):
//   drawn - crossing points of the drawn edge curves, pairs sharing an end skipped
//   thru  - (edge, node) pairs where a drawn edge passes through a box that is not its end
//   area  - bounding box of boxes and curves over the sum of box areas
//   elen  - total drawn edge length over the side of the mean box
// The time is the engine's layout alone; dot runs untimed. Needs `dot` (Debian's graphviz).
#include "app/diagram/EdgeRendering.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tarlo;

namespace {

struct Box {
    double x0, y0, x1, y1;
};
using Polyline = std::vector<QPointF>;

// What both tools drew: boxes by node id, and each edge's ends and flattened curve.
struct Drawing {
    std::map<std::string, Box> boxes;
    std::vector<std::pair<std::string, std::string>> ends;
    std::vector<Polyline> curves;
};

struct Scores {
    double drawn = 0, thru = 0, area = 0, elen = 0;
};

// A layered DAG: every node below the first layer has a parent one layer up (mostly), and
// further edges span one to three layers, 1.5 edges per node in all.
std::vector<std::pair<int, int>> randomLayeredDAG(int n, unsigned seed) {
    std::mt19937 rng(seed);
    auto below = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    auto chance = [&] { return std::uniform_real_distribution<double>(0, 1)(rng); };
    int layers = std::max(3, static_cast<int>(std::lround(std::sqrt(n) * 1.2)));
    std::vector<int> order(n), layer(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int i = 0; i < n; ++i) layer[order[i]] = i < layers ? i : below(layers);
    std::vector<std::vector<int>> byLayer(layers);
    for (int v = 0; v < n; ++v) byLayer[layer[v]].push_back(v);
    std::set<std::pair<int, int>> edges;
    for (int v = 0; v < n; ++v)
        if (layer[v] > 0) {
            int from = chance() < 0.8 ? layer[v] - 1 : below(layer[v]);
            edges.insert({byLayer[from][below(static_cast<int>(byLayer[from].size()))], v});
        }
    size_t target = static_cast<size_t>(std::lround(1.5 * n));
    for (int tries = 0; edges.size() < target && tries < 100000; ++tries) {
        int u = below(n);
        if (layer[u] == layers - 1) continue;
        int span = chance() < 0.7 ? 1 : 2 + below(2);
        const auto& to = byLayer[std::min(layers - 1, layer[u] + span)];
        edges.insert({u, to[below(static_cast<int>(to.size()))]});
    }
    std::vector<std::pair<int, int>> out(edges.begin(), edges.end());
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

std::string nodeName(int v) {
    return "n" + std::to_string(v + 1);
}

Polyline flattened(const QPainterPath& path) {
    Polyline out;
    for (const QPolygonF& part : path.toSubpathPolygons()) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Drawing engineDrawing(const LaidOutDiagram& laid) {
    Drawing d;
    for (const auto& node : laid.nodes) {
        const Rect& f = node.frame;
        d.boxes[node.id] = {f.origin.x, f.origin.y, f.origin.x + f.size.width, f.origin.y + f.size.height};
    }
    for (const auto& edge : laid.edges) {
        std::vector<QPointF> points;
        for (Point p : edge.path) points.emplace_back(p.x, p.y);
        d.ends.emplace_back(edge.edge.from, edge.edge.to);
        d.curves.push_back(flattened(edgeStrokePath(points, edge.curved, edge.headTrim, edge.tailTrim).line));
    }
    return d;
}

std::string dotText(const std::vector<std::pair<int, int>>& edges, const Drawing& ours) {
    std::ostringstream s;
    s << "digraph G {\n  rankdir=TB;\n  node [shape=box];\n";
    for (const auto& [id, b] : ours.boxes)
        s << "  \"" << id << "\" [width=" << (b.x1 - b.x0) / 72 << ", height=" << (b.y1 - b.y0) / 72
          << ", fixedsize=true];\n";
    for (auto [a, b] : edges) s << "  \"" << nodeName(a) << "\" -> \"" << nodeName(b) << "\";\n";
    s << "}\n";
    return s.str();
}

// dot's own drawing of the graph, from its JSON output; nullopt when dot could not run.
std::optional<Drawing> dotDrawing(const std::string& text) {
    auto dir = std::filesystem::temp_directory_path();
    auto in = dir / ("tarlo-layout-quality-" + std::to_string(::getpid()) + ".gv");
    std::ofstream(in) << text;
    std::string command = "dot -Tjson '" + in.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string json;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) json.append(buffer, got);
    int status = ::pclose(pipe);
    std::filesystem::remove(in);
    if (status != 0) return std::nullopt;
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded()) return std::nullopt;

    Drawing d;
    std::map<int, std::string> byIndex;
    std::map<std::string, QPointF> centres;
    for (const auto& o : j.value("objects", nlohmann::json::array())) {
        if (!o.contains("pos") || o.contains("nodes")) continue;
        double x = 0, y = 0;
        std::sscanf(o["pos"].get<std::string>().c_str(), "%lf,%lf", &x, &y);
        double w = std::stod(o["width"].get<std::string>()) * 72,
               h = std::stod(o["height"].get<std::string>()) * 72;
        std::string name = o["name"];
        d.boxes[name] = {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
        centres[name] = {x, y};
        byIndex[o["_gvid"].get<int>()] = name;
    }
    for (const auto& e : j.value("edges", nlohmann::json::array())) {
        std::string a = byIndex[e["tail"].get<int>()], b = byIndex[e["head"].get<int>()];
        std::vector<QPointF> control;
        for (const auto& op : e.value("_draw_", nlohmann::json::array()))
            if (op.value("op", "") == "b" || op.value("op", "") == "B") {
                control.clear();
                for (const auto& p : op["points"])
                    control.emplace_back(p[0].get<double>(), p[1].get<double>());
            }
        QPainterPath path;
        if (control.size() >= 4) {
            path.moveTo(control[0]);
            for (size_t i = 1; i + 2 < control.size(); i += 3)
                path.cubicTo(control[i], control[i + 1], control[i + 2]);
        } else {
            path.moveTo(centres[a]);
            path.lineTo(centres[b]);
        }
        Polyline curve = flattened(path);
        // dot's curve stops at the arrowhead's base; ours runs to the tip, so add dot's last stretch.
        std::istringstream pos(e.value("pos", ""));
        for (std::string token; pos >> token;) {
            double x = 0, y = 0;
            if (token.size() > 2 && token[1] == ',' &&
                std::sscanf(token.c_str() + 2, "%lf,%lf", &x, &y) == 2) {
                if (token[0] == 'e') curve.emplace_back(x, y);
                if (token[0] == 's') curve.insert(curve.begin(), QPointF(x, y));
            }
        }
        d.ends.emplace_back(a, b);
        d.curves.push_back(std::move(curve));
    }
    return d;
}

int orientation(QPointF p, QPointF q, QPointF r) {
    double v = (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
    return std::abs(v) < 1e-9 ? 0 : (v > 0 ? 1 : -1);
}

bool segmentsCross(QPointF p1, QPointF q1, QPointF p2, QPointF q2) {
    return orientation(p1, q1, p2) * orientation(p1, q1, q2) < 0 &&
           orientation(p2, q2, p1) * orientation(p2, q2, q1) < 0;
}

bool shareEnd(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
    return a.first == b.first || a.first == b.second || a.second == b.first || a.second == b.second;
}

// Crossing points between curves of edges without a shared end, found through a grid of cells.
double drawnCrossings(const Drawing& d) {
    constexpr double cell = 40;
    struct Segment {
        size_t edge;
        QPointF p, q;
    };
    std::vector<Segment> segments;
    std::map<std::pair<long, long>, std::vector<size_t>> grid;
    for (size_t e = 0; e < d.curves.size(); ++e)
        for (size_t i = 0; i + 1 < d.curves[e].size(); ++i) {
            QPointF p = d.curves[e][i], q = d.curves[e][i + 1];
            size_t index = segments.size();
            segments.push_back({e, p, q});
            for (long gx = std::lround(std::floor(std::min(p.x(), q.x()) / cell));
                 gx <= std::lround(std::floor(std::max(p.x(), q.x()) / cell)); ++gx)
                for (long gy = std::lround(std::floor(std::min(p.y(), q.y()) / cell));
                     gy <= std::lround(std::floor(std::max(p.y(), q.y()) / cell)); ++gy)
                    grid[{gx, gy}].push_back(index);
        }
    std::set<std::pair<size_t, size_t>> seen;
    double count = 0;
    for (const auto& [unused, list] : grid)
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t k = i + 1; k < list.size(); ++k) {
                const Segment &s = segments[list[i]], &t = segments[list[k]];
                if (s.edge == t.edge || shareEnd(d.ends[s.edge], d.ends[t.edge])) continue;
                if (!seen.insert({std::min(list[i], list[k]), std::max(list[i], list[k])}).second) continue;
                if (segmentsCross(s.p, s.q, t.p, t.q)) ++count;
            }
    return count;
}

// Whether the segment enters the box (Liang-Barsky clipping).
bool segmentEntersBox(QPointF p, QPointF q, const Box& r) {
    double dx = q.x() - p.x(), dy = q.y() - p.y(), t0 = 0, t1 = 1;
    const std::pair<double, double> sides[] = {
        {-dx, p.x() - r.x0}, {dx, r.x1 - p.x()}, {-dy, p.y() - r.y0}, {dy, r.y1 - p.y()}};
    for (auto [pp, qq] : sides) {
        if (pp == 0) {
            if (qq < 0) return false;
            continue;
        }
        double t = qq / pp;
        if (pp < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    return t0 < t1;
}

double throughNodes(const Drawing& d) {
    constexpr double shrink = 2;
    double count = 0;
    for (size_t e = 0; e < d.curves.size(); ++e) {
        const Polyline& curve = d.curves[e];
        for (const auto& [id, b] : d.boxes) {
            if (id == d.ends[e].first || id == d.ends[e].second) continue;
            Box r{b.x0 + shrink, b.y0 + shrink, b.x1 - shrink, b.y1 - shrink};
            for (size_t i = 0; i + 1 < curve.size(); ++i)
                if (segmentEntersBox(curve[i], curve[i + 1], r)) {
                    ++count;
                    break;
                }
        }
    }
    return count;
}

Scores scores(const Drawing& d) {
    double boxArea = 0, x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    auto grow = [&](double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    for (const auto& [id, b] : d.boxes) {
        boxArea += (b.x1 - b.x0) * (b.y1 - b.y0);
        grow(b.x0, b.y0), grow(b.x1, b.y1);
    }
    double length = 0;
    for (const auto& curve : d.curves)
        for (size_t i = 0; i < curve.size(); ++i) {
            grow(curve[i].x(), curve[i].y());
            if (i > 0) length += std::hypot(curve[i].x() - curve[i - 1].x(), curve[i].y() - curve[i - 1].y());
        }
    double unit = std::sqrt(boxArea / static_cast<double>(d.boxes.size()));
    return {drawnCrossings(d), throughNodes(d), (x1 - x0) * (y1 - y0) / boxArea, length / unit};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void layoutBesideDot(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const int seeds = nodes >= 500 ? 5 : 9;
    CachingTextMeasurer measurer(std::make_shared<FontTextMeasurer>());
    std::vector<Scores> ours, theirs;
    for (auto _ : state) {
        double seconds = 0;
        ours.clear(), theirs.clear();
        for (int seed = 0; seed < seeds; ++seed) {
            auto edges = randomLayeredDAG(nodes, static_cast<unsigned>(1000 * nodes + seed));
            std::string text = "```mermaid\nflowchart TD\n";
            for (auto [a, b] : edges) text += "    " + nodeName(a) + " --> " + nodeName(b) + "\n";
            text += "```\n";
            Diagram diagram = Tarlo::parse(text).diagrams().at(0);
            auto start = std::chrono::steady_clock::now();
            LaidOutDiagram laid = DiagramLayout::layout(diagram, LayoutConfig::defaults(), measurer);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Drawing mine = engineDrawing(laid);
            auto dot = dotDrawing(dotText(edges, mine));
            if (!dot) {
                state.SkipWithError("dot did not run (install Debian's graphviz)");
                return;
            }
            ours.push_back(scores(mine));
            theirs.push_back(scores(*dot));
        }
        state.SetIterationTime(seconds);
    }
    auto report = [&](const char* name, double Scores::*field) {
        std::vector<double> a, b, ratio;
        for (size_t i = 0; i < ours.size(); ++i) {
            a.push_back(ours[i].*field), b.push_back(theirs[i].*field);
            ratio.push_back((ours[i].*field + 1) / (theirs[i].*field + 1));
        }
        state.counters[std::string(name) + "_ours"] = median(a);
        state.counters[std::string(name) + "_dot"] = median(b);
        state.counters[std::string(name) + "_x"] = median(ratio);
    };
    report("drawn", &Scores::drawn);
    report("thru", &Scores::thru);
    report("area", &Scores::area);
    report("elen", &Scores::elen);
}

} // namespace

BENCHMARK(layoutBesideDot)
    ->Arg(20)
    ->Arg(100)
    ->Arg(500)
    ->ArgName("nodes")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
