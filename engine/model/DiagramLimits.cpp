#include "engine/model/DiagramLimits.h"

namespace tarlo {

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
    return std::nullopt;
}

} // namespace tarlo
