#include "engine/model/DiagramLimits.h"

#include <algorithm>

namespace tarlo {

bool laysOutQuickly(const Diagram& d) {
    constexpr size_t kQuickLines = 120, kQuickBytes = 8 * 1024, kQuickElements = 250;
    const size_t lines = size_t(std::count(d.rawSource.begin(), d.rawSource.end(), '\n'));
    const size_t elements =
        d.nodes.size() + d.edges.size() + d.groups.size() + d.frames.size() + d.tasks.size() + d.notes.size();
    return lines <= kQuickLines && d.rawSource.size() <= kQuickBytes && elements <= kQuickElements;
}

std::optional<std::string> diagramTooLarge(const Diagram& d) {
    auto over = [](size_t limit, const char* what) {
        return "the diagram has more than " + std::to_string(limit) + " " + what +
               "; split it into smaller diagrams";
    };
    if (d.edges.size() > kMaxDiagramEdges) return over(kMaxDiagramEdges, "edges");
    if (d.nodes.size() > kMaxDiagramNodes) return over(kMaxDiagramNodes, "nodes");
    if (d.frames.size() > kMaxDiagramBlocks) return over(kMaxDiagramBlocks, "blocks");
    if (d.pie && d.pie->slices.size() > kMaxPieSlices) return over(kMaxPieSlices, "slices");
    if (d.table && d.table->rows.size() > kMaxTableRows) return over(kMaxTableRows, "rows");
    if (d.kind == DiagramKind::architecture && d.groups.size() + d.edges.size() > kMaxArchitectureLinks)
        return over(kMaxArchitectureLinks, "edges and groups");
    if (!d.groups.empty()) {
        const std::vector<int> depths = groupDepths(groupParents(d.groups));
        if (!depths.empty() && *std::max_element(depths.begin(), depths.end()) >= kMaxGroupDepth)
            return "the diagram nests groups more than " + std::to_string(kMaxGroupDepth) +
                   " deep; split it into smaller diagrams";
    }
    return std::nullopt;
}

} // namespace tarlo
