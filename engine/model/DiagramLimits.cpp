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

std::string overLimitMessage(size_t limit, std::string_view what) {
    return "the diagram has more than " + std::to_string(limit) + " " + std::string(what) +
           "; split it into smaller diagrams";
}

namespace {

size_t packetRows(const Diagram& d) {
    if (!d.packet || d.packet->fields.empty() || d.packet->bitsPerRow < 1) return 0;
    const auto bits = static_cast<size_t>(d.packet->fields.back().end) + 1;
    const auto perRow = static_cast<size_t>(d.packet->bitsPerRow);
    return (bits + perRow - 1) / perRow;
}

// A grid's columns as its layout counts them: as set, else one row of all its cells.
size_t gridColumns(const BlockGrid& g) {
    size_t total = 0;
    for (const BlockCell& c : g.cells) total += size_t(std::max<int64_t>(c.width, 0));
    return std::max<size_t>(1, g.columns ? size_t(std::max<int64_t>(*g.columns, 1)) : total);
}

// The most columns a block diagram's nesting multiplies out to: a composite block one column
// wide holding a grid of many spreads its parent's every column as wide. Counted up to one past
// the limit, so no product overflows.
size_t nestedBlockColumns(const Diagram& d) {
    if (!d.block || d.block->grids.empty()) return 0;
    const std::vector<BlockGrid>& grids = d.block->grids;
    const size_t cap = kMaxBlockSpan + 1;
    auto times = [&](size_t a, size_t b) { return a > cap / b ? cap : std::min(cap, a * b); };
    const size_t root = std::min(cap, gridColumns(grids[0]));
    // The parser opens a group and its grid together, so group i has grid i + 1, and a parent
    // comes before its children.
    const std::vector<int> parents = groupParents(d.groups);
    std::vector<size_t> product(parents.size(), root);
    size_t widest = root;
    for (size_t i = 0; i < parents.size() && i + 1 < grids.size(); ++i) {
        const int parent = parents[i];
        const size_t outer = parent >= 0 && size_t(parent) < i ? product[size_t(parent)] : root;
        product[i] = times(outer, gridColumns(grids[i + 1]));
        widest = std::max(widest, product[i]);
    }
    return widest;
}

// One row per limit, in the order they are checked: what is counted, its limit, and the count.
struct CountLimit {
    std::string_view what;
    size_t limit;
    size_t (*count)(const Diagram&);
};

const CountLimit kCountLimits[] = {
    {"edges", kMaxDiagramEdges, [](const Diagram& d) { return d.edges.size(); }},
    {"nodes", kMaxDiagramNodes, [](const Diagram& d) { return d.nodes.size(); }},
    {"blocks", kMaxDiagramBlocks, [](const Diagram& d) { return d.frames.size(); }},
    {"slices", kMaxPieSlices, [](const Diagram& d) { return d.pie ? d.pie->slices.size() : 0; }},
    {"rows", kMaxTableRows, [](const Diagram& d) { return d.table ? d.table->rows.size() : 0; }},
    {"edges and groups", kMaxArchitectureLinks,
     [](const Diagram& d) {
         return d.kind == DiagramKind::architecture ? d.groups.size() + d.edges.size() : size_t(0);
     }},
    {"axes", kMaxRadarAxes, [](const Diagram& d) { return d.radar ? d.radar->axes.size() : 0; }},
    {"curves", kMaxRadarCurves, [](const Diagram& d) { return d.radar ? d.radar->curves.size() : 0; }},
    {"rows of bits", kMaxPacketRows, &packetRows},
    {"columns across its nested blocks", kMaxBlockSpan, &nestedBlockColumns},
};

} // namespace

std::optional<std::string> diagramTooLarge(const Diagram& d) {
    for (const CountLimit& row : kCountLimits)
        if (row.count(d) > row.limit) return overLimitMessage(row.limit, row.what);
    if (!d.groups.empty()) {
        const std::vector<int> depths = groupDepths(groupParents(d.groups));
        if (!depths.empty() && *std::max_element(depths.begin(), depths.end()) >= kMaxGroupDepth)
            return "the diagram nests groups more than " + std::to_string(kMaxGroupDepth) +
                   " deep; split it into smaller diagrams";
    }
    return std::nullopt;
}

} // namespace tarlo
