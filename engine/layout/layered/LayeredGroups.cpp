#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/LayoutOrderings.h"
#include "engine/layout/layered/LayeredLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo::LayeredLayout {

namespace {

using Weights = std::vector<std::vector<std::pair<int, double>>>;

struct Axes {
    bool horizontal;
    double flow(Point p) const { return horizontal ? p.x : p.y; }
    double cross(Point p) const { return horizontal ? p.y : p.x; }
    double crossExtent(Size s) const { return horizontal ? s.height : s.width; }
    Point point(double flow, double cross) const {
        return horizontal ? Point{flow, cross} : Point{cross, flow};
    }
    EdgeLabelHint hint(int a, int b, Size label) const {
        return {a, b, horizontal ? label.width : label.height, horizontal ? label.height : label.width};
    }
};

// Room above a group's content: the top pad, plus its caption wrapped to the box's width.
double topPad(const Group* group, double width, const LayoutConfig& config, const TextMeasuring& measurer) {
    double top = group ? LayoutMetrics::groupTopPad(*group, config) : config.groupTopPad;
    if (group && group->caption && !group->caption->empty())
        top += measurer.size(*group->caption, MeasuredFont::nodeCaption, std::max(40.0, width - 12)).height;
    return top;
}

// An edge between two items of one container.
struct Link {
    int edge; // index into the edges
    int a;    // the from end's item
    int b;    // the to end's item
};

// The groups as a tree. Items are what one container lays out: node i is item i, group g is
// item nodeCount + g; container 0 is the top level, container g + 1 is group g. Only the first
// group of an id counts, and only groups that hold some node.
struct Nesting {
    int nodeCount;
    std::vector<int> parents;     // per group, -1 at the top level
    std::vector<int> depths;      // per group
    std::vector<int> containerOf; // per node: its innermost known group, or -1
    std::vector<int> firstNode;   // per group: its first node, -1 when it holds none

    Nesting(const std::vector<Node>& nodes, const std::vector<Group>& groups)
        : nodeCount(static_cast<int>(nodes.size())), parents(groupParents(groups)),
          depths(groupDepths(parents)), containerOf(nodes.size(), -1), firstNode(groups.size(), -1) {
        for (size_t g = 0; g < groups.size(); ++g) firstOf_.try_emplace(groups[g].id, static_cast<int>(g));
        for (int i = 0; i < nodeCount; ++i) {
            if (!nodes[i].groupID) continue;
            auto it = firstOf_.find(*nodes[i].groupID);
            if (it == firstOf_.end()) continue;
            containerOf[i] = it->second;
            // Nodes come in order, so the first to reach a group is its first node.
            for (int g = it->second; g != -1 && firstNode[g] == -1; g = parents[g]) firstNode[g] = i;
        }
    }

    int firstOfItem(int item) const { return item < nodeCount ? item : firstNode[item - nodeCount]; }

    // The items of every container, in the order of their first node.
    std::vector<std::vector<int>> children() const {
        std::vector<std::vector<int>> result(parents.size() + 1);
        for (int i = 0; i < nodeCount; ++i) result[containerOf[i] + 1].push_back(i);
        for (size_t g = 0; g < parents.size(); ++g)
            if (firstNode[g] != -1) result[parents[g] + 1].push_back(nodeCount + static_cast<int>(g));
        for (auto& items : result)
            std::stable_sort(items.begin(), items.end(),
                             [&](int a, int b) { return firstOfItem(a) < firstOfItem(b); });
        return result;
    }

    // Groups that hold nodes, deepest first.
    std::vector<int> innermostFirst() const {
        std::vector<int> order;
        for (size_t g = 0; g < parents.size(); ++g)
            if (firstNode[g] != -1) order.push_back(static_cast<int>(g));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depths[a] > depths[b]; });
        return order;
    }

    // Every edge between two different items of one container, filed under that container: the
    // innermost one that holds both ends. An end is a node, or else a group (it meets the frame).
    std::vector<std::vector<Link>> links(const std::vector<Edge>& edges, const IndexByID& indexByID) const {
        std::vector<std::vector<Link>> result(parents.size() + 1);
        auto endOf = [&](const std::string& id) -> std::optional<std::pair<int, int>> { // container, item
            if (auto node = indexByID.find(id); node != indexByID.end())
                return std::pair{containerOf[node->second], node->second};
            auto group = firstOf_.find(id);
            if (group == firstOf_.end() || firstNode[group->second] == -1) return std::nullopt;
            return std::pair{parents[group->second], nodeCount + group->second};
        };
        auto depthOf = [&](int container) { return container < 0 ? 0 : depths[container] + 1; };
        for (size_t e = 0; e < edges.size(); ++e) {
            auto from = endOf(edges[e].from), to = endOf(edges[e].to);
            if (!from || !to) continue;
            auto [ca, ia] = *from;
            auto [cb, ib] = *to;
            auto lift = [&](int& container, int& item) {
                item = nodeCount + container;
                container = parents[container];
            };
            while (depthOf(ca) > depthOf(cb)) lift(ca, ia);
            while (depthOf(cb) > depthOf(ca)) lift(cb, ib);
            while (ca != cb) {
                lift(ca, ia);
                lift(cb, ib);
            }
            if (ia != ib) result[ca + 1].push_back({static_cast<int>(e), ia, ib});
        }
        return result;
    }

  private:
    std::unordered_map<std::string, int> firstOf_;
};

struct UnitGraph {
    std::vector<std::pair<int, int>> pairs;
    std::vector<EdgeLabelHint> hints;
    Weights weight; // per unit: (neighbour, edges between them in both directions)
};

// Distinct unit pairs in order of first occurrence, their weights and their largest label room.
UnitGraph buildUnitGraph(const std::vector<Edge>& edges, const std::vector<Link>& links, int unitCount,
                         Axes axes, const LayoutConfig& config, const TextMeasuring& measurer) {
    UnitGraph graph;
    graph.weight.resize(unitCount);
    std::unordered_map<int64_t, size_t> pairIndex;
    std::unordered_map<int64_t, size_t> weightIndex; // key -> slot in weight[a]
    std::vector<std::pair<double, double>> room;     // per pair: largest flow, largest cross
    auto addWeight = [&](int a, int b) {
        int64_t key = int64_t(a) * unitCount + b;
        auto [it, fresh] = weightIndex.try_emplace(key, graph.weight[a].size());
        if (fresh) graph.weight[a].emplace_back(b, 0.0);
        graph.weight[a][it->second].second += 1;
    };
    for (const Link& link : links) {
        int a = link.a, b = link.b;
        int64_t key = int64_t(a) * unitCount + b;
        auto [it, fresh] = pairIndex.try_emplace(key, graph.pairs.size());
        if (fresh) {
            graph.pairs.emplace_back(a, b);
            room.emplace_back(0.0, 0.0);
        }
        addWeight(a, b);
        addWeight(b, a);
        if (auto label = LayoutMetrics::edgeLabelSize(edges[link.edge], config, measurer)) {
            auto h = axes.hint(a, b, *label);
            room[it->second].first = std::max(room[it->second].first, h.flowExtent);
            room[it->second].second = std::max(room[it->second].second, h.crossExtent);
        }
    }
    for (size_t i = 0; i < graph.pairs.size(); ++i)
        graph.hints.push_back({graph.pairs[i].first, graph.pairs[i].second, room[i].first, room[i].second});
    return graph;
}

// Units grouped into rows of (nearly) equal flow centre, in flow order.
std::vector<std::vector<size_t>> rowsOf(const std::vector<Rect>& frames, bool horizontal) {
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    LayoutOrderings::sortUnitsByFlowCenter(order, horizontal, frames);
    return LayoutOrderings::gatherLayers(order, horizontal, frames);
}

// The weighted mean cross coordinate of a unit's neighbours; nothing without neighbours.
std::optional<double> weightedBarycenter(int unit, const Weights& weight, const std::vector<double>& cross) {
    double sum = 0, total = 0;
    for (auto [v, w] : weight[unit]) {
        sum += w * cross[v];
        total += w;
    }
    if (total == 0) return std::nullopt;
    return sum / total;
}

// Three passes pull connected units towards each other across the flow, keeping unitGap.
void refineAcross(const std::vector<std::vector<size_t>>& rows, const std::vector<Rect>& frames,
                  const Weights& weight, Axes axes, double unitGap, std::vector<double>& cross) {
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& row : rows) {
            std::vector<size_t> sorted = row;
            LayoutOrderings::sortByCrossCenter(sorted, cross);
            double bound = std::numeric_limits<double>::lowest();
            for (size_t u : sorted) {
                double target = weightedBarycenter(static_cast<int>(u), weight, cross).value_or(cross[u]);
                double extent = axes.crossExtent(frames[u].size);
                double c = std::max(target, bound + extent / 2);
                cross[u] = c;
                bound = c + extent / 2 + unitGap;
            }
        }
    }
}

} // namespace

UnitPlacement layoutGrouped(const std::vector<Node>& nodes, const std::vector<Size>& sizes,
                            const std::vector<Edge>& edges, const std::vector<Group>& groups, bool horizontal,
                            const IndexByID& indexByID, const LayoutConfig& config,
                            const TextMeasuring& measurer, const std::vector<GroupRoom>& room) {
    Axes axes{horizontal};
    auto roomOf = [&](int g) { return static_cast<size_t>(g) < room.size() ? room[g] : GroupRoom{}; };
    const Nesting nest(nodes, groups);
    const int n = nest.nodeCount, groupCount = static_cast<int>(groups.size());
    auto containers = nest.children();
    auto links = nest.links(edges, indexByID);

    std::vector<Size> unitSize(groupCount);
    std::vector<Point> innerOffset(groupCount); // content corner in its container's content
    std::vector<Point> localCenter(n);          // in its container's content
    std::vector<Rect> nodeBox(n);               // the same box, kept whole for the top level
    std::vector<std::vector<std::pair<const std::string*, std::vector<Point>>>> bends(groupCount + 1);
    auto itemSize = [&](int item) { return item < n ? sizes[item] : unitSize[item - n]; };
    auto place = [&](int item, Rect box) {
        if (item < n) {
            localCenter[item] = center(box);
            nodeBox[item] = box;
            return;
        }
        int g = item - n;
        innerOffset[g] = {box.origin.x + config.groupSidePad + roomOf(g).left,
                          box.origin.y + topPad(&groups[g], box.size.width, config, measurer) +
                              roomOf(g).top};
    };

    // Innermost groups first: each is laid out on its own, then stands as one box in its container.
    std::vector<int> slot(n + groupCount, -1);
    for (int g : nest.innermostFirst()) {
        const auto& items = containers[g + 1];
        for (size_t k = 0; k < items.size(); ++k) slot[items[k]] = static_cast<int>(k);
        // Concurrent regions (unnamed groups inside another) stand side by side, whatever edges
        // run between them.
        auto region = [&](int item) {
            return item >= n && groups[item - n].label.empty() && groups[item - n].parent;
        };
        std::vector<Link> inner;
        for (const Link& link : links[g + 1])
            if (!region(link.a) || !region(link.b)) inner.push_back(link);
        std::vector<std::pair<int, int>> pairs;
        std::vector<EdgeLabelHint> hints;
        std::vector<char> keeps; // bend points only between two nodes: others end deeper inside
        for (const Link& link : inner) {
            int p = slot[link.a], q = slot[link.b];
            pairs.emplace_back(p, q);
            keeps.push_back(link.a < n && link.b < n);
            if (auto label = LayoutMetrics::edgeLabelSize(edges[link.edge], config, measurer))
                hints.push_back(axes.hint(p, q, *label));
        }
        std::vector<Size> itemSizes;
        for (int item : items) itemSizes.push_back(itemSize(item));
        auto placed =
            layoutFlatGraph(static_cast<int>(items.size()), pairs, itemSizes, horizontal, hints, config);
        std::vector<Point> allWaypoints;
        for (size_t i = 0; i < placed.waypoints.size(); ++i)
            if (keeps[i])
                allWaypoints.insert(allWaypoints.end(), placed.waypoints[i].begin(),
                                    placed.waypoints[i].end());
        auto content = translateToPadding(placed.centers, itemSizes, allWaypoints, 0);
        for (size_t k = 0; k < items.size(); ++k) place(items[k], content.frames[k]);
        for (size_t i = 0; i < placed.waypoints.size(); ++i)
            if (keeps[i] && !placed.waypoints[i].empty())
                bends[g + 1].emplace_back(&edges[inner[i].edge].id,
                                          LayoutOrderings::offsetPoints(placed.waypoints[i], content.offset));
        const GroupRoom extra = roomOf(g);
        double width = content.size.width + 2 * config.groupSidePad + extra.left + extra.right;
        double height = topPad(&groups[g], width, config, measurer) + content.size.height +
                        config.groupBottomPad + extra.top + extra.bottom;
        unitSize[g] = {width, height};
    }

    // The top level: groups and loose nodes as units of one graph, pulled towards their neighbours.
    const auto& units = containers[0];
    int unitCount = static_cast<int>(units.size());
    for (int u = 0; u < unitCount; ++u) slot[units[u]] = u;
    std::vector<Link> topLinks = links[0];
    for (Link& link : topLinks) link.a = slot[link.a], link.b = slot[link.b];
    UnitGraph graph = buildUnitGraph(edges, topLinks, unitCount, axes, config, measurer);
    std::vector<Size> unitSizes;
    for (int item : units) unitSizes.push_back(itemSize(item));
    auto placed = layoutFlatGraph(unitCount, graph.pairs, unitSizes, horizontal, graph.hints, config);
    auto frames = translateToPadding(placed.centers, unitSizes, {}, config.canvasPad).frames;

    std::vector<double> cross(unitCount);
    for (int u = 0; u < unitCount; ++u) cross[u] = axes.cross(center(frames[u]));
    refineAcross(rowsOf(frames, horizontal), frames, graph.weight, axes, config.unitGap, cross);
    for (int u = 0; u < unitCount; ++u) {
        int item = units[u];
        Point c = axes.point(axes.flow(center(frames[u])), cross[u]);
        if (item >= n && groups[item - n].position)
            c = *groups[item - n].position; // pinned: neighbours do not make room
        Size s = unitSizes[u];
        place(item, {{c.x - s.width / 2, c.y - s.height / 2}, s});
    }

    // Outermost groups first, every content corner becomes absolute.
    std::vector<Point> origin(groupCount);
    auto originOf = [&](int g) { return g < 0 ? Point{} : origin[g]; };
    auto order = nest.innermostFirst();
    for (auto g = order.rbegin(); g != order.rend(); ++g)
        origin[*g] = originOf(nest.parents[*g]) + innerOffset[*g];

    UnitPlacement result;
    for (int i = 0; i < n; ++i) {
        if (nest.containerOf[i] < 0) {
            result.framesByNodeID[nodes[i].id] = nodeBox[i];
            continue;
        }
        Point o = origin[nest.containerOf[i]];
        Size s = sizes[i];
        result.framesByNodeID[nodes[i].id] = {
            {o.x + localCenter[i].x - s.width / 2, o.y + localCenter[i].y - s.height / 2}, s};
    }
    for (int g : order)
        for (const auto& [edgeID, points] : bends[g + 1])
            result.waypointsByEdgeID[*edgeID] = LayoutOrderings::offsetPoints(points, origin[g]);
    return result;
}

} // namespace tarlo::LayeredLayout
