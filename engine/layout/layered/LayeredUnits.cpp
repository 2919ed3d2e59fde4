/*
 * Places the nodes of a diagram and hands back frames by node id and bend points by edge id. With
 * groups in use the whole job goes to the grouped layout; otherwise edges become index pairs,
 * labels become size hints, and the flat graph layout returns centres and waypoints. Those come in
 * coordinates of their own, so one shift then moves frames and waypoints together into a canvas
 * with padding around it. Ids are resolved through the index table, and positions in the parallel
 * lists carry the link back to them.
 */
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/LayoutOrderings.h"
#include "engine/layout/layered/LayeredLayout.h"

#include <algorithm>
#include <limits>

namespace tarlo::LayeredLayout {

namespace {

// Some node names a group (known or not) while the diagram has groups.
bool takesGroupedPath(const std::vector<Node>& nodes, const std::vector<Group>& groups) {
    if (groups.empty()) return false;
    return std::any_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.groupID.has_value(); });
}

UnitPlacement layoutFlat(const std::vector<Node>& nodes, const std::vector<Size>& sizes,
                         const std::vector<Edge>& edges, bool horizontal, const IndexByID& indexByID,
                         const LayoutConfig& config, const TextMeasuring& measurer) {
    // These two lists grow in step: entry i of the second names the edge behind pair i, which is
    // how waypoints find their edge again below. A skip must therefore come before both pushes.
    std::vector<std::pair<int, int>> pairs;
    std::vector<const std::string*> pairEdgeIDs;
    for (const Edge& edge : edges) {
        auto from = indexByID.find(edge.from), to = indexByID.find(edge.to);
        // Edges with an unknown end, and those whose ends resolve to the same node, take no part
        // in placement and so get no waypoints.
        if (from == indexByID.end() || to == indexByID.end() || from->second == to->second) continue;
        pairs.emplace_back(from->second, to->second);
        pairEdgeIDs.push_back(&edge.id);
    }
    auto hints = edgeLabelHints(edges, indexByID, horizontal, config, measurer);
    auto placed = layoutFlatGraph(static_cast<int>(nodes.size()), pairs, sizes, horizontal, hints, config);

    std::vector<Point> allWaypoints;
    for (const auto& list : placed.waypoints)
        allWaypoints.insert(allWaypoints.end(), list.begin(), list.end());
    // Bend points count toward the bounds, since a long edge may swing out beyond the outermost
    // node.
    auto padded = translateToPadding(placed.centers, sizes, allWaypoints, config.canvasPad);

    UnitPlacement result;
    for (size_t i = 0; i < nodes.size() && i < padded.frames.size(); ++i)
        result.framesByNodeID[nodes[i].id] = padded.frames[i];
    // Waypoints are still in the layout's own coordinates and need the same offset the frames
    // already had.
    for (size_t i = 0; i < placed.waypoints.size(); ++i)
        if (!placed.waypoints[i].empty())
            result.waypointsByEdgeID[*pairEdgeIDs[i]] =
                LayoutOrderings::offsetPoints(placed.waypoints[i], padded.offset);
    return result;
}

} // namespace

UnitPlacement layoutUnits(const std::vector<Node>& nodes, const std::vector<Size>& sizes,
                          const std::vector<Edge>& edges, const std::vector<Group>& groups, bool horizontal,
                          const IndexByID& indexByID, const LayoutConfig& config,
                          const TextMeasuring& measurer, const std::vector<GroupRoom>& room) {
    // Groups that no node names do not reach the flat layout at all.
    if (takesGroupedPath(nodes, groups))
        return layoutGrouped(nodes, sizes, edges, groups, horizontal, indexByID, config, measurer, room);
    return layoutFlat(nodes, sizes, edges, horizontal, indexByID, config, measurer);
}

std::vector<EdgeLabelHint> edgeLabelHints(const std::vector<Edge>& edges, const IndexByID& indexByID,
                                          bool horizontal, const LayoutConfig& config,
                                          const TextMeasuring& measurer) {
    std::vector<EdgeLabelHint> hints;
    for (const Edge& edge : edges) {
        auto from = indexByID.find(edge.from), to = indexByID.find(edge.to);
        if (from == indexByID.end() || to == indexByID.end() || from->second == to->second) continue;
        auto size = LayoutMetrics::edgeLabelSize(edge, config, measurer);
        if (!size) continue;
        // Extent along the flow first, then across it: a label 60 wide and 14 high gives 60, 14 in
        // a horizontal layout and 14, 60 in a vertical one.
        hints.push_back({from->second, to->second, horizontal ? size->width : size->height,
                         horizontal ? size->height : size->width});
    }
    return hints;
}

// Needs a size for every centre, at the same index.
PaddedFrames translateToPadding(const std::vector<Point>& centers, const std::vector<Size>& sizes,
                                const std::vector<Point>& waypoints, double padding) {
    PaddedFrames result;
    if (centers.empty()) {
        result.size = {2 * padding, 2 * padding};
        return result;
    }
    double minX = std::numeric_limits<double>::max(), minY = minX;
    // lowest() rather than min(), which for a double is the smallest positive value and would beat
    // coordinates that are all negative.
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    auto include = [&](double x0, double y0, double x1, double y1) {
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    };
    for (size_t i = 0; i < centers.size(); ++i) {
        Point c = centers[i];
        Size s = sizes[i];
        include(c.x - s.width / 2, c.y - s.height / 2, c.x + s.width / 2, c.y + s.height / 2);
    }
    for (Point p : waypoints) include(p.x, p.y, p.x, p.y);
    // One 40 by 20 node centred on 0, 0 with padding 10 has its minimum at -20, -10, so the offset
    // is 30, 20, the frame starts at 10, 10 and the canvas measures 60 by 40.
    result.offset = {padding - minX, padding - minY};
    result.frames.reserve(centers.size());
    for (size_t i = 0; i < centers.size(); ++i) {
        Size s = sizes[i];
        result.frames.push_back(
            {{centers[i].x + result.offset.x - s.width / 2, centers[i].y + result.offset.y - s.height / 2},
             s});
    }
    result.size = {maxX + result.offset.x + padding, maxY + result.offset.y + padding};
    return result;
}

} // namespace tarlo::LayeredLayout
