/*
 * Places a graph with groups on two levels. Each group's members are first laid out on their own
 * and framed; then groups and loose nodes become the units of one flat graph, which the same
 * routine places, and the units are pulled across the flow towards their neighbours. Last, the
 * inner positions, kept relative to each group's content corner, are moved to where the unit
 * landed. Node indices, positions within a group and unit indices are three separate numberings
 * and must not be mixed.
 */
#include "engine/layout/LayeredLayout.h"
#include "engine/layout/LayoutGeometry.h"
#include "engine/layout/LayoutMetrics.h"
#include "engine/layout/LayoutOrderings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tarlo::LayeredLayout {

namespace {

// One box of the top-level graph: a whole group or a single node.
struct Unit {
    std::vector<int> members;                    // node indices, in node order
    Size size;                                   // outer size (paddings and caption included)
    std::unordered_map<int, Point> localCenters; // member centres from the content box's corner
    bool isGroup = false;
    std::optional<std::string> groupID;
    std::vector<std::pair<std::string, std::vector<Point>>> edgeWaypoints; // inner bend points by edge id
};

using Weights = std::vector<std::vector<std::pair<int, double>>>;

// Lets the code speak of flow, the direction edges run in, and cross, the direction at right
// angles to it. The point (30, 10) has flow 30 and cross 10 when horizontal, and flow 10 and cross
// 30 otherwise; point() turns the pair back into x and y.
struct Axes {
    bool horizontal;
    double flow(Point p) const { return horizontal ? p.x : p.y; }
    double cross(Point p) const { return horizontal ? p.y : p.x; }
    double crossExtent(Size s) const { return horizontal ? s.height : s.width; }
    Point point(double flow, double cross) const {
        return horizontal ? Point{flow, cross} : Point{cross, flow};
    }
    // A label of 40 by 12 takes 40 along the flow and 12 across it when horizontal, and the
    // reverse when vertical.
    EdgeLabelHint hint(int a, int b, Size label) const {
        return {a, b, horizontal ? label.width : label.height, horizontal ? label.height : label.width};
    }
};

// With duplicate ids the first group wins. The pointer refers into groups and is null for an
// unknown id.
const Group* firstGroup(const std::vector<Group>& groups, const std::string& id) {
    for (const Group& g : groups)
        if (g.id == id) return &g;
    return nullptr;
}

// Room above a group's content: the top pad, plus its caption wrapped to the box's width.
double topPad(const Group* group, double width, const LayoutConfig& config, const TextMeasuring& measurer) {
    // The caption wraps at the width less 12 but at no less than 40: a box 200 wide gives 188, one
    // 30 wide gives 40. The result depends on the width, so sizing a group and placing its members
    // must pass the same one.
    double top = config.groupTopPad;
    if (group && group->caption && !group->caption->empty())
        top += measurer.size(*group->caption, MeasuredFont::nodeCaption, std::max(40.0, width - 12)).height;
    return top;
}

// A group's members laid out on their own, framed by the group paddings.
Unit makeGroupUnit(const Group& group, const std::vector<int>& members, const std::vector<int>& innerEdges,
                   const std::vector<Size>& sizes, const std::vector<Edge>& edges, const IndexByID& indexByID,
                   Axes axes, const LayoutConfig& config, const TextMeasuring& measurer) {
    // layoutFlatGraph numbers its nodes from 0, so members 4, 7 and 9 become 0, 1 and 2 here.
    std::unordered_map<int, int> local;
    for (size_t k = 0; k < members.size(); ++k) local[members[k]] = static_cast<int>(k);
    std::vector<std::pair<int, int>> pairs;
    std::vector<const std::string*> pairEdgeIDs;
    std::vector<EdgeLabelHint> hints;
    for (int e : innerEdges) {
        // at() throws for an unknown end, so innerEdges may hold only edges with both ends among
        // members.
        int p = local.at(indexByID.at(edges[e].from)), q = local.at(indexByID.at(edges[e].to));
        pairs.emplace_back(p, q);
        // Kept in step with pairs, so that the waypoints at index i find their edge again.
        // Parallel edges are not merged here, and each keeps its own bends.
        pairEdgeIDs.push_back(&edges[e].id);
        if (auto label = LayoutMetrics::edgeLabelSize(edges[e], config, measurer))
            hints.push_back(axes.hint(p, q, *label));
    }
    std::vector<Size> memberSizes;
    for (int m : members) memberSizes.push_back(sizes[m]);
    auto placed =
        layoutFlatGraph(static_cast<int>(members.size()), pairs, memberSizes, axes.horizontal, hints, config);
    std::vector<Point> allWaypoints;
    for (const auto& list : placed.waypoints)
        allWaypoints.insert(allWaypoints.end(), list.begin(), list.end());
    // The padding is 0 because the group's own pads are added to the size further down. The
    // waypoints are not moved by this call's frames, so content.offset is applied to them
    // separately below.
    auto content = translateToPadding(placed.centers, memberSizes, allWaypoints, 0);

    Unit unit;
    unit.members = members;
    unit.isGroup = true;
    unit.groupID = group.id;
    for (size_t k = 0; k < members.size(); ++k) unit.localCenters[members[k]] = center(content.frames[k]);
    for (size_t i = 0; i < placed.waypoints.size(); ++i)
        if (!placed.waypoints[i].empty())
            unit.edgeWaypoints.emplace_back(
                *pairEdgeIDs[i], LayoutOrderings::offsetPoints(placed.waypoints[i], content.offset));
    // The width has to come first, since the caption's height depends on it. Content 100 wide with
    // side pads of 10 gives 120, and the caption is wrapped for that.
    double width = content.size.width + 2 * config.groupSidePad;
    double height = topPad(&group, width, config, measurer) + content.size.height + config.groupBottomPad;
    unit.size = {width, height};
    return unit;
}

// hints runs parallel to pairs, with one entry per pair. pairs keeps the direction of the edges,
// while weight is the same seen from either unit.
struct UnitGraph {
    std::vector<std::pair<int, int>> pairs;
    std::vector<EdgeLabelHint> hints;
    Weights weight; // per unit: (neighbour, edges between them in both directions)
};

// Distinct unit pairs in order of first occurrence, their weights and their largest label room.
UnitGraph buildUnitGraph(const std::vector<Edge>& edges,
                         const std::function<int(const std::string&)>& unitOfEnd, int unitCount, Axes axes,
                         const LayoutConfig& config, const TextMeasuring& measurer) {
    UnitGraph graph;
    graph.weight.resize(unitCount);
    std::unordered_map<int64_t, size_t> pairIndex;
    std::unordered_map<int64_t, size_t> weightIndex; // key -> slot in weight[a]
    std::vector<std::pair<double, double>> room;     // per pair: largest flow, largest cross
    auto addWeight = [&](int a, int b) {
        // The key is unique for each ordered pair: with 5 units, (2, 3) gives 13 and (3, 2) gives
        // 17. Widening a before the product keeps it from overflowing an int.
        int64_t key = int64_t(a) * unitCount + b;
        auto [it, fresh] = weightIndex.try_emplace(key, graph.weight[a].size());
        if (fresh) graph.weight[a].emplace_back(b, 0.0);
        graph.weight[a][it->second].second += 1;
    };
    for (const Edge& edge : edges) {
        int a = unitOfEnd(edge.from), b = unitOfEnd(edge.to);
        // Drops edges with an end that belongs to no unit, and edges that stay within one unit,
        // such as those between members of the same group.
        if (a < 0 || b < 0 || a == b) continue;
        int64_t key = int64_t(a) * unitCount + b;
        auto [it, fresh] = pairIndex.try_emplace(key, graph.pairs.size());
        if (fresh) {
            graph.pairs.emplace_back(a, b);
            room.emplace_back(0.0, 0.0);
        }
        // Counted from both sides, so that either unit is pulled by the other. Two edges from a to
        // b and one back make two pairs but a weight of 3 on each side.
        addWeight(a, b);
        addWeight(b, a);
        if (auto label = LayoutMetrics::edgeLabelSize(edge, config, measurer)) {
            auto h = axes.hint(a, b, *label);
            // The two extents are maximised separately: in a horizontal graph, labels of 40 by 12
            // and 20 by 24 on parallel edges reserve 40 along the flow and 24 across it.
            room[it->second].first = std::max(room[it->second].first, h.flowExtent);
            room[it->second].second = std::max(room[it->second].second, h.crossExtent);
        }
    }
    // A pair without any label still gets a hint, with both extents 0.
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
    // No neighbours means nothing to divide by, and the caller keeps the unit where it is. With
    // neighbours at 100 with weight 2 and at 40 with weight 1, the mean is 240 / 3 = 80.
    if (total == 0) return std::nullopt;
    return sum / total;
}

// Three passes pull connected units towards each other across the flow, keeping unitGap.
void refineAcross(const std::vector<std::vector<size_t>>& rows, const std::vector<Rect>& frames,
                  const Weights& weight, Axes axes, double unitGap, std::vector<double>& cross) {
    // Positions change in place, so a unit already sees the new places of those moved before it;
    // later passes carry such moves further.
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& row : rows) {
            std::vector<size_t> sorted = row;
            // The order is read from the current positions before the row moves, and the bound
            // below preserves it.
            LayoutOrderings::sortByCrossCenter(sorted, cross);
            // The lowest value leaves the first unit of a row free to go to its target.
            double bound = std::numeric_limits<double>::lowest();
            for (size_t u : sorted) {
                double target = weightedBarycenter(static_cast<int>(u), weight, cross).value_or(cross[u]);
                double extent = axes.crossExtent(frames[u].size);
                // Units that collide are pushed towards larger cross values only. If the first has
                // extent 40 and lands at 50 with a gap of 30, the bound is 100; a second of extent
                // 20 with target 60 then goes to 110.
                double c = std::max(target, bound + extent / 2);
                cross[u] = c;
                bound = c + extent / 2 + unitGap;
            }
        }
    }
}

} // namespace

// Gives a frame for each node, and waypoints only for edges inside a group; the bends found
// between units are not passed on. indexByID must hold positions in nodes, and sizes must follow
// the same order.
UnitPlacement layoutGrouped(const std::vector<Node>& nodes, const std::vector<Size>& sizes,
                            const std::vector<Edge>& edges, const std::vector<Group>& groups, bool horizontal,
                            const IndexByID& indexByID, const LayoutConfig& config,
                            const TextMeasuring& measurer) {
    Axes axes{horizontal};
    int n = static_cast<int>(nodes.size());

    // Membership goes by each node's groupID; an edge is inner when both ends share one.
    std::unordered_map<std::string, std::vector<int>> membersByGroup, innerEdgesByGroup;
    for (int i = 0; i < n; ++i)
        if (nodes[i].groupID) membersByGroup[*nodes[i].groupID].push_back(i);
    for (size_t e = 0; e < edges.size(); ++e) {
        auto from = indexByID.find(edges[e].from), to = indexByID.find(edges[e].to);
        // An end that is no node may still name a group; such edges are left to the unit graph.
        if (from == indexByID.end() || to == indexByID.end() || from->second == to->second) continue;
        const auto& a = nodes[from->second].groupID;
        const auto& b = nodes[to->second].groupID;
        // Only the ids are compared, so this may also collect edges for an id that names no group.
        // Those entries are never read, because nodes with such an id become single units.
        if (a && b && *a == *b) innerEdgesByGroup[*a].push_back(static_cast<int>(e));
    }

    std::vector<int> unitOf(n, -1);
    std::vector<Unit> units;
    // Units in the order of their first node, so that cycles break as the source reads.
    for (int j = 0; j < n; ++j) {
        if (unitOf[j] != -1) continue;
        const Group* group = nodes[j].groupID ? firstGroup(groups, *nodes[j].groupID) : nullptr;
        if (group) {
            // The whole group enters at its first member's turn: nodes a, b in G, c and d in G
            // give the units a, G with b and d, and c.
            const auto& members = membersByGroup[group->id];
            units.push_back(makeGroupUnit(*group, members, innerEdgesByGroup[group->id], sizes, edges,
                                          indexByID, axes, config, measurer));
            for (int m : members) unitOf[m] = static_cast<int>(units.size() - 1);
            continue;
        }
        unitOf[j] = static_cast<int>(units.size());
        Unit unit;
        unit.members = {j};
        unit.size = sizes[j];
        unit.localCenters[j] = {sizes[j].width / 2, sizes[j].height / 2};
        units.push_back(std::move(unit));
    }

    // An edge end is a node, or else a group (the edge meets its frame).
    std::unordered_map<std::string, int> unitOfGroup;
    for (size_t u = 0; u < units.size(); ++u)
        if (units[u].groupID) unitOfGroup.try_emplace(*units[u].groupID, static_cast<int>(u));
    auto unitOfEnd = [&](const std::string& id) {
        // A node's id wins over a group's. A group without members has no unit, so its id gives
        // -1, as an unknown id does, and buildUnitGraph skips the edge.
        if (auto node = indexByID.find(id); node != indexByID.end()) return unitOf[node->second];
        auto group = unitOfGroup.find(id);
        return group == unitOfGroup.end() ? -1 : group->second;
    };
    int unitCount = static_cast<int>(units.size());
    UnitGraph graph = buildUnitGraph(edges, unitOfEnd, unitCount, axes, config, measurer);
    std::vector<Size> unitSizes;
    for (const Unit& u : units) unitSizes.push_back(u.size);
    auto placed = layoutFlatGraph(unitCount, graph.pairs, unitSizes, horizontal, graph.hints, config);
    auto frames = translateToPadding(placed.centers, unitSizes, {}, config.canvasPad).frames;

    std::vector<double> cross(unitCount);
    for (int u = 0; u < unitCount; ++u) cross[u] = axes.cross(center(frames[u]));
    // Only cross is adjusted; the flow position still comes from frames, so units stay in their
    // rows.
    refineAcross(rowsOf(frames, horizontal), frames, graph.weight, axes, config.unitGap, cross);

    UnitPlacement result;
    for (int u = 0; u < unitCount; ++u) {
        const Unit& unit = units[u];
        Point c = axes.point(axes.flow(center(frames[u])), cross[u]);
        const Group* group = unit.groupID ? firstGroup(groups, *unit.groupID) : nullptr;
        if (group && group->position) c = *group->position; // pinned: neighbours do not make room
        // c is the centre of the unit, so a group's position also means its centre and not its
        // corner.
        Rect box{{c.x - unit.size.width / 2, c.y - unit.size.height / 2}, unit.size};
        if (!unit.isGroup) {
            // A single unit has the node's own size and no pads, so its box is the node's frame.
            result.framesByNodeID[nodes[unit.members[0]].id] = box;
            continue;
        }
        // Finds the content box's corner again. topPad gets the width the group was sized with, so
        // the room above the members matches the box's height.
        Point origin{box.origin.x + config.groupSidePad,
                     box.origin.y + topPad(group, box.size.width, config, measurer)};
        for (int m : unit.members) {
            auto local = unit.localCenters.find(m);
            Point lc = local != unit.localCenters.end() ? local->second : Point{};
            Size s = sizes[m];
            // The local centre is taken from that corner: with the origin at (110, 140), a centre
            // of (30, 20) and a size of 40 by 20, the frame starts at (120, 150).
            result.framesByNodeID[nodes[m].id] = {
                {origin.x + lc.x - s.width / 2, origin.y + lc.y - s.height / 2}, s};
        }
        // The bends are relative to the same corner as the centres, so one offset keeps them in
        // line with the members.
        for (const auto& [edgeID, points] : unit.edgeWaypoints)
            result.waypointsByEdgeID[edgeID] = LayoutOrderings::offsetPoints(points, origin);
    }
    return result;
}

} // namespace tarlo::LayeredLayout
