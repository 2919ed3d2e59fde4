/*
 * Turns a diagram's nodes into indented rows and its edges into elbow lines. Depths come from the
 * edges first because they set each row's indent; edge paths come last because they read the
 * finished frames.
 */
#include "engine/layout/kinds/TreeViewLayout.h"

#include "engine/layout/geometry/LayoutMetrics.h"

#include <algorithm>
#include <unordered_map>

namespace tarlo::DiagramLayout {

LaidOutDiagram layoutTreeView(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::treeView;
    out.title = diagram.title;
    // A name's parent is read before it, so depths are known in one pass in reading order.
    std::unordered_map<std::string, size_t> index;
    // For a repeated id emplace keeps the first index, so edges join the first such row and later
    // ones stay at depth 0.
    for (size_t i = 0; i < diagram.nodes.size(); ++i) index.emplace(diagram.nodes[i].id, i);
    std::vector<int64_t> depth(diagram.nodes.size(), 0);
    for (const Edge& e : diagram.edges) {
        auto from = index.find(e.from), to = index.find(e.to);
        // With several edges into one name, the last sets its depth.
        if (from != index.end() && to != index.end()) depth[to->second] = depth[from->second] + 1;
    }
    double y = 0, right = 0;
    for (size_t i = 0; i < diagram.nodes.size(); ++i) {
        const Node& node = diagram.nodes[i];
        const Size size = LayoutMetrics::nodeSize(node, context.measurer);
        const Rect frame{{static_cast<double>(depth[i]) * kTreeViewIndent, y}, size};
        out.nodes.push_back({node.id, node, frame, std::nullopt, depth[i]});
        right = std::max(right, frame.origin.x + size.width);
        y += size.height + kTreeViewRowGap;
    }
    for (const Edge& e : diagram.edges) {
        auto from = index.find(e.from), to = index.find(e.to);
        if (from == index.end() || to == index.end()) continue;
        // Rows were pushed in node order, so index serves out.nodes too.
        const Rect& parent = out.nodes[from->second].frame;
        const Rect& child = out.nodes[to->second].frame;
        const double stem = parent.origin.x + kTreeViewStem;
        const double middle = child.origin.y + child.size.height / 2;
        LaidOutEdge laid;
        laid.id = e.id;
        laid.edge = e;
        // With the parent at x 28 and child at 56, the stem drops at 40 and branches 16 right.
        laid.path = {{stem, parent.origin.y + parent.size.height}, {stem, middle}, {child.origin.x, middle}};
        out.edges.push_back(std::move(laid));
    }
    // Takes off the gap added after the last row: two rows 20 high leave y at 52, so the height is
    // 46.
    out.bounds = out.nodes.empty() ? Rect{{0, 0}, {240, 80}} : Rect{{0, 0}, {right, y - kTreeViewRowGap}};
    return out;
}

} // namespace tarlo::DiagramLayout
