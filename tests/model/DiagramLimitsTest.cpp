// How large a diagram may grow before it is refused, with a message naming the limit.
#include "engine/model/DiagramLimits.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// The slices get distinct names and equal values, so nothing but their number can cause a refusal.
Diagram pieOf(size_t slices) {
    Diagram d;
    d.kind = DiagramKind::pie;
    PieData pie;
    for (size_t i = 0; i < slices; ++i) pie.slices.push_back({"S" + std::to_string(i), 1});
    d.pie = pie;
    return d;
}

// Rows carry two cells to match the two columns, which keeps the table regular at any size.
Diagram tableOf(size_t rows) {
    Diagram d;
    d.kind = DiagramKind::table;
    TableData table;
    table.columns.resize(2);
    table.rows.assign(rows, {"a", "b"});
    d.table = table;
    return d;
}

// The edges are default-made and there are no nodes to join, because the limit looks at the count
// and not at the end points.
Diagram edgesOf(size_t edges) {
    Diagram d;
    d.kind = DiagramKind::flowchart;
    d.edges.resize(edges);
    return d;
}

// An architecture map of so many edges and groups, and as many loose services.
Diagram architectureOf(size_t links) {
    // Splits the links so that neither part reaches the budget alone: 2501 gives 1250 edges and
    // 1251 groups, and just their sum passes 2500. Integer division leaves the odd one to the
    // groups.
    Diagram d;
    d.kind = DiagramKind::architecture;
    d.nodes.resize(links);
    d.edges.resize(links / 2);
    d.groups.resize(links - links / 2);
    return d;
}

// Groups each inside the one before.
Diagram nestedGroups(int levels) {
    // The first group has no parent, so the number of levels equals the depth of the innermost
    // group, and 50 levels sit exactly at the limit.
    Diagram d;
    d.kind = DiagramKind::flowchart;
    for (int i = 0; i < levels; ++i) {
        d.groups.push_back(Group::make("g" + std::to_string(i)));
        if (i > 0) d.groups.back().parent = "g" + std::to_string(i - 1);
    }
    return d;
}

// Axes and curves have separate limits, so they can be sized independently and a case can exceed
// one while the other stays within bounds.
Diagram radarOf(size_t axes, size_t curves) {
    Diagram d;
    d.kind = DiagramKind::radar;
    RadarData radar;
    radar.axes.resize(axes);
    radar.curves.resize(curves);
    d.radar = radar;
    return d;
}

// One field over bits 0 to last, so many to a row.
Diagram packetOf(int64_t last, int64_t bitsPerRow) {
    // Both ends count: a last bit of 65,535 means 65,536 bits. At 32 a row that is 2048 rows,
    // exactly the limit, and at one a row it is 65,536 rows.
    Diagram d;
    d.kind = DiagramKind::packet;
    PacketData packet;
    packet.fields.push_back({0, last, "x"});
    packet.bitsPerRow = bitsPerRow;
    d.packet = packet;
    return d;
}

// Composite blocks one inside the other, each grid of so many columns.
Diagram nestedBlocks(int levels, int64_t columns) {
    // Builds one grid more than there are levels, starting with the outermost under an empty id. A
    // composite's id appears as a cell in the grid around it, as a group, and as the id of its own
    // grid, and these must match for the nesting to be followed.
    Diagram d;
    d.kind = DiagramKind::block;
    BlockData block;
    block.grids.push_back({"", columns, {}});
    for (int i = 0; i < levels; ++i) {
        const std::string id = "g" + std::to_string(i);
        d.groups.push_back(Group::make(id));
        if (i > 0) d.groups.back().parent = "g" + std::to_string(i - 1);
        // The cell must go in before the next grid is appended, because back() then moves on to
        // the new grid and the block would end up inside itself.
        block.grids.back().cells.push_back({id, 1});
        block.grids.push_back({id, columns, {}});
    }
    d.block = block;
    return d;
}

} // namespace

TEST(DiagramLimits, RefusesPastEachLimitAndNamesIt) {
    const struct {
        const char* name;
        Diagram diagram;
        // No value means the diagram is accepted. The messages spell out the numbers while the
        // sizes use the constants, so changing a limit means changing the text here as well.
        std::optional<std::string> why;
    } cases[] = {
        {"a pie at the limit", pieOf(kMaxPieSlices), std::nullopt},
        {"a pie one slice past it", pieOf(kMaxPieSlices + 1),
         "the diagram has more than 1000 slices; split it into smaller diagrams"},
        {"a pie of 100,000 slices", pieOf(100'000),
         "the diagram has more than 1000 slices; split it into smaller diagrams"},
        {"a table at the limit", tableOf(kMaxTableRows), std::nullopt},
        {"a table of 200,000 rows", tableOf(200'000),
         "the diagram has more than 20000 rows; split it into smaller diagrams"},
        {"edges at the limit", edgesOf(kMaxDiagramEdges), std::nullopt},
        {"edges past it", edgesOf(kMaxDiagramEdges + 1),
         "the diagram has more than 20000 edges; split it into smaller diagrams"},
        {"an architecture map at its budget", architectureOf(kMaxArchitectureLinks), std::nullopt},
        {"an architecture map past it", architectureOf(kMaxArchitectureLinks + 1),
         "the diagram has more than 2500 edges and groups; split it into smaller diagrams"},
        {"ten thousand loose services",
         [] {
             // Nodes without links do not use up the budget for edges and groups, so ten thousand
             // of them pass.
             Diagram d;
             d.kind = DiagramKind::architecture;
             d.nodes.resize(10'000);
             return d;
         }(),
         std::nullopt},
        {"a flowchart of as many edges and groups",
         [] {
             // The same 2501 edges and groups are refused as an architecture map, but they pass
             // once the kind is flowchart, so that budget belongs to the kind.
             Diagram d = architectureOf(kMaxArchitectureLinks + 1);
             d.kind = DiagramKind::flowchart;
             return d;
         }(),
         std::nullopt},
        {"groups nested to the limit", nestedGroups(kMaxGroupDepth), std::nullopt},
        {"groups nested past it", nestedGroups(kMaxGroupDepth + 1),
         "the diagram nests groups more than 50 deep; split it into smaller diagrams"},
        {"groups of a thousand levels", nestedGroups(1000),
         "the diagram nests groups more than 50 deep; split it into smaller diagrams"},
        {"a radar at its limits", radarOf(kMaxRadarAxes, kMaxRadarCurves), std::nullopt},
        {"a radar of one axis too many", radarOf(kMaxRadarAxes + 1, 1),
         "the diagram has more than 1000 axes; split it into smaller diagrams"},
        {"a radar of one curve too many", radarOf(3, kMaxRadarCurves + 1),
         "the diagram has more than 1000 curves; split it into smaller diagrams"},
        {"a packet's last bit at 32 a row", packetOf(65'535, 32), std::nullopt},
        {"the same at one bit a row", packetOf(65'535, 1),
         "the diagram has more than 2048 rows of bits; split it into smaller diagrams"},
        {"blocks nested wide to the limit", nestedBlocks(1, 100), std::nullopt},
        {"blocks nested wider", nestedBlocks(2, 100),
         "the diagram has more than 100000 columns across its nested blocks; split it into smaller diagrams"},
        {"blocks nested wide and deep", nestedBlocks(40, 1000),
         "the diagram has more than 100000 columns across its nested blocks; split it into smaller diagrams"},
    };
    // Columns multiply through nested blocks: one level of 100 gives 100 * 100 = 10,000, two give
    // 1,000,000 and pass the 100,000 limit. The 40-level case stays under the group depth of 50,
    // and its product, 1000 to the 41st power, is far beyond 64 bits, yet it must still be
    // reported as too many columns.
    for (const auto& c : cases) EXPECT_EQ(diagramTooLarge(c.diagram), c.why) << c.name;
}
