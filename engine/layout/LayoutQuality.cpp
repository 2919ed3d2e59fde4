/*
 * Scores a laid-out diagram by counting three kinds of clutter, each in its own pass that shares
 * no state with the others. Crossings are judged by orientation signs on straight chords, label
 * collisions by overlapping rectangles, and edges through nodes by points sampled along the path.
 * Edges without the path or label data a score needs add nothing to it.
 */
#include "engine/layout/LayoutQuality.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <algorithm>

namespace tarlo::LayoutQuality {

namespace {

double orientation(Point a, Point b, Point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The ends of each segment must lie strictly on opposite sides of the other, so a zero
// orientation, from touching, collinear or zero-length segments, does not count. For (0,0)-(10,0)
// against (5,-1)-(5,1) the products are -10 * 10 and 10 * -10, both negative.
bool properlyCross(Point a, Point b, Point c, Point d) {
    return orientation(a, b, c) * orientation(a, b, d) < 0 && orientation(c, d, a) * orientation(c, d, b) < 0;
}

bool shareEnd(const Edge& a, const Edge& b) {
    return a.from == b.from || a.from == b.to || a.to == b.from || a.to == b.to;
}

} // namespace

int64_t edgeCrossings(const LaidOutDiagram& diagram) {
    const auto& edges = diagram.edges;
    int64_t count = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].path.empty()) continue;
        for (size_t j = i + 1; j < edges.size(); ++j) {
            if (edges[j].path.empty() || shareEnd(edges[i].edge, edges[j].edge)) continue;
            if (properlyCross(edges[i].path.front(), edges[i].path.back(), edges[j].path.front(),
                              edges[j].path.back()))
                ++count;
        }
    }
    return count;
}

// Counts label and obstacle pairs, so one label over two nodes and a header adds 3.
int64_t labelCollisions(const LaidOutDiagram& diagram, const TextMeasuring& measurer) {
    std::vector<Rect> headers;
    for (const auto& g : diagram.groups) {
        double h = 46; // the default top pad, whatever the configuration
        if (g.group.caption && !g.group.caption->empty())
            h += measurer
                     .size(*g.group.caption, MeasuredFont::nodeCaption,
                           LayoutMetrics::groupCaptionWrapWidth(g.frame.size.width))
                     .height;
        headers.push_back(grown({g.frame.origin, {g.frame.size.width, h}}, 1));
    }
    int64_t count = 0;
    for (const auto& e : diagram.edges) {
        if (!e.labelPoint || !e.labelSize) continue;
        Rect label{{e.labelPoint->x - e.labelSize->width / 2, e.labelPoint->y - e.labelSize->height / 2},
                   *e.labelSize};
        for (const auto& n : diagram.nodes)
            if (n.id != e.edge.from && n.id != e.edge.to && intersects(grown(n.frame, 1), label)) ++count;
        for (const auto& header : headers)
            if (intersects(header, label)) ++count;
    }
    return count;
}

int64_t edgesThroughNodes(const LaidOutDiagram& diagram, int samples) {
    samples = std::max(samples, 1); // zero would sample at 0 / 0
    int64_t count = 0;
    for (const auto& e : diagram.edges) {
        if (e.path.size() < 2) continue;
        bool through = false;
        // Both path ends are tested: samples = 4 gives 0, 0.25, 0.5, 0.75 and 1. The first hit
        // stops the search, so an edge counts once however many nodes it meets.
        for (int i = 0; i <= samples && !through; ++i) {
            Point p = LayoutMetrics::point(e.path, static_cast<double>(i) / samples);
            for (const auto& n : diagram.nodes) {
                if (n.id == e.edge.from || n.id == e.edge.to) continue;
                // Shrunk by 3 so that a path grazing a border is not counted.
                if (contains(grown(n.frame, -3), p)) {
                    through = true;
                    break;
                }
            }
        }
        if (through) ++count;
    }
    return count;
}

} // namespace tarlo::LayoutQuality
