#pragma once
// The layered layout of flowchart, architecture, class, ER and state diagrams: nodes are placed
// in layers along the diagram's direction, edges routed between them, groups framed around
// their members, labels and notes placed, and bottom-to-top and right-to-left drawings mirrored.

#include "engine/layout/layered/LayeredFlatGraph.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"
#include "engine/model/Diagram.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarlo::LayeredLayout {

// Lays out one graph diagram; never fails.
LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context);

// Where every node goes, and the bend points of edges that cross intermediate layers.
struct UnitPlacement {
    std::unordered_map<std::string, Rect> framesByNodeID;
    std::unordered_map<std::string, std::vector<Point>> waypointsByEdgeID;
};

using IndexByID = std::unordered_map<std::string, int>;

// Room a group's frame keeps on each side beyond its pads, for the labels of its inner edges.
struct GroupRoom {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// Places the nodes: the flat path, or the grouped path when some node names a group. room holds
// one entry per group, or none.
UnitPlacement layoutUnits(const std::vector<Node>& nodes, const std::vector<Size>& sizes,
                          const std::vector<Edge>& edges, const std::vector<Group>& groups, bool horizontal,
                          const IndexByID& indexByID, const LayoutConfig& config,
                          const TextMeasuring& measurer, const std::vector<GroupRoom>& room = {});

// Lays out each group on its own, then the groups and the loose nodes as units of one graph.
UnitPlacement layoutGrouped(const std::vector<Node>& nodes, const std::vector<Size>& sizes,
                            const std::vector<Edge>& edges, const std::vector<Group>& groups, bool horizontal,
                            const IndexByID& indexByID, const LayoutConfig& config,
                            const TextMeasuring& measurer, const std::vector<GroupRoom>& room = {});

// The label room of every edge between two different known nodes, in node indices.
std::vector<EdgeLabelHint> edgeLabelHints(const std::vector<Edge>& edges, const IndexByID& indexByID,
                                          bool horizontal, const LayoutConfig& config,
                                          const TextMeasuring& measurer);

struct PaddedFrames {
    std::vector<Rect> frames;
    Size size;
    Point offset;
};

// Shifts boxes and bend points so that their extent starts at padding on both axes.
PaddedFrames translateToPadding(const std::vector<Point>& centers, const std::vector<Size>& sizes,
                                const std::vector<Point>& waypoints, double padding);

// Flips the laid-out elements inside the bounds for bottom-to-top and right-to-left diagrams.
void mirror(Direction direction, std::vector<LaidOutNode>& nodes, std::vector<LaidOutEdge>& edges,
            std::vector<LaidOutGroup>& groups, std::vector<LaidOutNote>& notes, const Rect& bounds);

} // namespace tarlo::LayeredLayout
