#pragma once
// The working tables of one pass of the layered layout, which its phases read and write, and the
// phases that live in files of their own. Private to the layered layout.

#include "engine/layout/layered/LayeredLayout.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarlo::LayeredLayout {

inline bool hasCaption(const Group& group) {
    return group.caption && !group.caption->empty();
}

// The tables one pass builds and its later phases read, and the result they fill in.
struct Work {
    const Diagram& diagram;
    const LayoutConfig& config;
    const TextMeasuring& measurer;
    bool horizontal;
    const std::vector<GroupRoom>& room; // per group: label room beyond its pads
    LaidOutDiagram& result;
    std::vector<Size> sizes{};
    IndexByID indexByID{};
    std::unordered_map<std::string, NodeShape> shapes{};
    std::unordered_map<std::string, Rect> frames{};
    std::unordered_map<std::string, Rect> groupFrames{}; // where edges that name a group end
    std::unordered_map<std::string, std::vector<Point>> waypoints{};
    std::unordered_map<size_t, Point> fanOffsets{}; // by edge index
    std::unordered_map<size_t, double> fanReach{};  // by edge index: the widest offset of its bundle
    std::vector<char> fanned{};                     // by edge index: one of a bundle of twins

    const Rect* frame(const std::string& id) const {
        auto it = frames.find(id);
        if (it != frames.end()) return &it->second;
        auto group = groupFrames.find(id);
        return group == groupFrames.end() ? nullptr : &group->second;
    }
    NodeShape shape(const std::string& id) const {
        auto it = shapes.find(id);
        return it == shapes.end() ? NodeShape::rectangle : it->second;
    }
    // The node frames table as a list: each id once, in node order.
    std::vector<Rect> uniqueFrames() const {
        std::vector<Rect> list;
        const auto& nodes = diagram.nodes;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (indexByID.at(nodes[i].id) == static_cast<int>(i))
                if (const Rect* f = frame(nodes[i].id)) list.push_back(*f);
        return list;
    }
    double captionHeight(const Group& group, double width) const {
        if (!hasCaption(group)) return 0;
        return measurer
            .size(*group.caption, MeasuredFont::nodeCaption, LayoutMetrics::groupCaptionWrapWidth(width))
            .height;
    }
};

// The groups an edge end lies in: its node's group, or the group it names, and all around that.
struct EndGroups {
    GroupTree tree;
    std::unordered_map<std::string, std::string> groupOf; // node id -> its group

    explicit EndGroups(const Diagram& d) : tree(d.groups) {
        for (const Node& node : d.nodes)
            if (node.groupID) groupOf[node.id] = *node.groupID;
    }
    bool holds(const std::string& groupID, const std::string& end) const {
        auto it = groupOf.find(end);
        const std::string& start = it == groupOf.end() ? end : it->second;
        return start == groupID || tree.within(start, groupID);
    }
};

// The path through points, each run across the flow drawn as an S turn in the gap between layers.
std::vector<Point> turnsInGaps(const std::vector<Point>& points, bool horizontal);

// Bundles of edges between the same two nodes, bowed apart.
void fanParallelEdges(Work& w);
// Every edge between known ends, as a first route.
void routeEdges(Work& w);
// Ends spread along their sides, connectors fitted to their gaps, and routes that cut through
// foreign nodes or groups taken around them.
void repairRoutes(Work& w);
// Where each drawn line stops short of its arrowheads.
void trimArrows(Work& w);

} // namespace tarlo::LayeredLayout
