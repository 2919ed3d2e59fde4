/*
 * Lays a concept map out as rings around a root at the origin. Sizes, shapes and tree links are
 * gathered first, then leaf counts, which placeRadially turns into angular wedges. Nodes the walk
 * misses join one outer ring, and pinned positions are applied last, before any frame is built.
 * Edges are routed from the finished frames: tree edges straight, others bowed. The steps share
 * the positions map, so each must run before the next one reads it.
 */
#include "engine/layout/kinds/ConceptMapLayout.h"
#include "engine/layout/kinds/MindMapLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/LayoutOrderings.h"
#include "engine/layout/geometry/NodeOutline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarlo::DiagramLayout {

namespace {

// Used for a node whose id has no entry in the size map.
constexpr Size kDefaultSize{72, 38};
constexpr double kFullTurn = 2 * std::numbers::pi;

using Children = std::unordered_map<std::string, std::vector<std::string>>;

// Places every node reached from root on the ring of its depth, in the middle of its wedge; a
// node's wedge is cut among its children by their leaf counts. A node met again keeps its place
// but its share of the wedge is still used up.
void placeRadially(const std::string& root, const Children& children, double ringGap,
                   const std::unordered_map<std::string, int64_t>& weight,
                   std::unordered_map<std::string, Point>& positions) {
    // A node still to be placed, with its wedge from a to b in radians. The id points at root or
    // into children, neither of which changes during the walk, so the pointer stays valid.
    struct Pending {
        const std::string* id;
        int64_t depth;
        double a, b;
    };
    std::unordered_set<std::string> visited;
    std::vector<Pending> stack{{&root, 0, 0, kFullTurn}};
    // An id without a leaf count weighs as much as a single leaf.
    auto weightOf = [&](const std::string& id) {
        auto it = weight.find(id);
        return it == weight.end() ? 1.0 : static_cast<double>(it->second);
    };
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        // Cycles and shared children end here: the first visit fixes the place, and later ones add
        // neither a position nor further children.
        if (!visited.insert(*p.id).second) continue;
        if (p.depth == 0) {
            positions[*p.id] = {0, 0};
        } else {
            // The depth sets the radius and the middle of the wedge the angle, so an only child of
            // the root, with the wedge 0 to 2 pi, sits at angle pi, left of it.
            double r = static_cast<double>(p.depth) * ringGap, m = (p.a + p.b) * 0.5;
            positions[*p.id] = {r * std::cos(m), r * std::sin(m)};
        }
        auto it = children.find(*p.id);
        if (it == children.end() || it->second.empty()) continue;
        const auto& kids = it->second;
        double total = 0;
        for (const std::string& c : kids) total += weightOf(c);
        // Weights are whole numbers, so this catches a sum of 1 or less and keeps the division
        // below from meeting zero.
        if (total < 2) total = 1;
        std::vector<Pending> wedges;
        double start = p.a;
        for (const std::string& c : kids) {
            // Children of weights 2, 1 and 1 under the root get a half, a quarter and a quarter of
            // the turn, with middles at 90, 225 and 315 degrees.
            double end = start + weightOf(c) * (p.b - p.a) / total;
            wedges.push_back({&c, p.depth + 1, start, end});
            start = end;
        }
        // Reversed, so the first child's whole subtree is placed before the next child.
        stack.insert(stack.end(), wedges.rbegin(), wedges.rend());
    }
}

} // namespace

LaidOutDiagram layoutConceptMap(const Diagram& diagram, const LayoutContext& context) {
    const LayoutConfig& config = context.config;
    const TextMeasuring& measurer = context.measurer;
    LaidOutDiagram out;
    out.kind = diagram.kind;
    out.title = diagram.title;
    const double pad = config.canvasPad;
    // Without nodes there is no root to look for; the canvas is just the padding on both sides.
    if (diagram.nodes.empty()) {
        out.bounds = {{0, 0}, {2 * pad, 2 * pad}};
        return out;
    }

    std::vector<std::pair<std::string, Size>> sizePairs;
    std::vector<std::pair<std::string, NodeShape>> shapePairs;
    std::unordered_set<std::string> ids;
    for (const Node& n : diagram.nodes) {
        sizePairs.emplace_back(n.id, LayoutMetrics::nodeSize(n, measurer));
        shapePairs.emplace_back(n.id, n.shape);
        ids.insert(n.id);
    }
    auto sizes = LayoutOrderings::conceptMapSizesByID(sizePairs);
    auto shapes = LayoutOrderings::conceptMapShapesByID(shapePairs);
    auto links = LayoutMetrics::treeLinks(diagram.edges, ids);
    std::string root = LayoutMetrics::treeRoot(diagram.nodes, links);
    std::unordered_map<std::string, int64_t> weight;
    std::unordered_set<std::string> counted;
    LayoutMetrics::leafCount(root, links.children, weight, counted);

    std::unordered_map<std::string, Point> positions;
    placeRadially(root, links.children, config.mindMapRingGap, weight, positions);

    // Unreached nodes share one ring outside everything, evenly spaced from angle 0.
    std::vector<const std::string*> outer;
    // Keeps a repeated id from taking two places on the outer ring, which would upset the even
    // spacing.
    std::unordered_set<std::string> queued;
    for (const Node& n : diagram.nodes)
        if (!positions.contains(n.id) && queued.insert(n.id).second) outer.push_back(&n.id);
    // Taken before any outer node is added, so it measures only the rings of the tree.
    double R = LayoutOrderings::largestRadius(positions) + config.mindMapRingGap;
    for (size_t i = 0; i < outer.size(); ++i) {
        double angle = static_cast<double>(i) * kFullTurn / static_cast<double>(outer.size());
        positions[*outer[i]] = {R * std::cos(angle), R * std::sin(angle)};
    }
    // Must come after both placements and before the frames, since the frames, the edge ends and
    // the centre C all read positions.
    LayoutMetrics::pinnedPositions(diagram.nodes, positions);

    // Keyed by id, so the edges below can find the frames of their ends.
    std::unordered_map<std::string, Rect> frames;
    for (const Node& n : diagram.nodes) {
        auto p = positions.find(n.id);
        auto s = sizes.find(n.id);
        frames[n.id] = centeredRect(p == positions.end() ? Point{} : p->second,
                                    s == sizes.end() ? kDefaultSize : s->second);
    }
    for (const Node& n : diagram.nodes)
        out.nodes.push_back({n.id, n, frames[n.id], std::nullopt, 0, std::nullopt, std::nullopt});

    auto shapeOf = [&](const std::string& id) {
        auto it = shapes.find(id);
        return it == shapes.end() ? NodeShape::rectangle : it->second;
    };
    // Read after pinning, so cross links bow away from where the root finally sits.
    const Point C = positions.contains(root) ? positions[root] : Point{};
    for (const Edge& e : diagram.edges) {
        auto from = frames.find(e.from), to = frames.find(e.to);
        // An edge with an end that names no node is left out of the result.
        if (from == frames.end() || to == frames.end()) continue;
        const Rect& F = from->second;
        const Rect& T = to->second;
        LaidOutEdge laid;
        laid.id = e.id;
        laid.edge = e;
        if (e.from == e.to) {
            auto loop = LayoutMetrics::selfLoopPath(F, shapeOf(e.from));
            laid.path = std::move(loop.path);
            laid.labelPoint = loop.labelPoint;
            laid.curved = true;
        } else {
            // Each end is sought on its own node's outline, toward the centre of the other node.
            Point start = boundaryPoint(shapeOf(e.from), F, center(T));
            Point end = boundaryPoint(shapeOf(e.to), T, center(F));
            if (links.treeEdgeIDs.contains(e.id)) {
                laid.path = {start, end};
                laid.labelPoint = 0.5 * (start + end);
            } else {
                // A cross link bows away from the root.
                Point D = end - start;
                // The floor keeps the division below defined when both ends fall on the same
                // point.
                double l = std::max(std::hypot(D.x, D.y), 0.0001);
                Point N{-D.y / l, D.x / l};
                Point mid = 0.5 * (start + end) - C;
                // N is the link's unit normal; a negative dot product with the vector from the
                // root to the link's middle means it points inward, so it is turned round.
                if (N.x * mid.x + N.y * mid.y < 0) N = -1.0 * N;
                // The bow grows with the link up to a limit: a length of 200 gives 18, and from
                // about 611 on it stays 55.
                double bulge = std::min(0.09 * l, 55.0);
                laid.path = {start, start + (1.0 / 3) * D + bulge * N, start + (2.0 / 3) * D + bulge * N,
                             end};
                laid.labelPoint = LayoutMetrics::point(laid.path, 0.5);
                laid.curved = true;
            }
        }
        double width = e.style.strokeWidth.value_or(e.line == EdgeLine::thick ? 3.0 : 1.6);
        // Needs the finished path, because the trims depend on its length as well as on the stroke
        // width.
        auto trims =
            LayoutMetrics::arrowTrims(e.arrow, e.tailArrow, LayoutMetrics::pathLength(laid.path), width);
        laid.headTrim = trims.head;
        laid.tailTrim = trims.tail;
        out.edges.push_back(std::move(laid));
    }

    // Comes last, when out holds all nodes and edges; until here coordinates are relative to the
    // origin, can be negative, and out.bounds is unset.
    finishTreeLayout(out, diagram, frames, config, measurer);
    return out;
}

} // namespace tarlo::DiagramLayout
