// How large a diagram may grow before it is refused, with a message naming the limit.
#include "engine/model/DiagramLimits.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

Diagram pieOf(size_t slices) {
    Diagram d;
    d.kind = DiagramKind::pie;
    PieData pie;
    for (size_t i = 0; i < slices; ++i) pie.slices.push_back({"S" + std::to_string(i), 1});
    d.pie = pie;
    return d;
}

Diagram tableOf(size_t rows) {
    Diagram d;
    d.kind = DiagramKind::table;
    TableData table;
    table.columns.resize(2);
    table.rows.assign(rows, {"a", "b"});
    d.table = table;
    return d;
}

Diagram edgesOf(size_t edges) {
    Diagram d;
    d.kind = DiagramKind::flowchart;
    d.edges.resize(edges);
    return d;
}

// An architecture map of so many edges and groups, and as many loose services.
Diagram architectureOf(size_t links) {
    Diagram d;
    d.kind = DiagramKind::architecture;
    d.nodes.resize(links);
    d.edges.resize(links / 2);
    d.groups.resize(links - links / 2);
    return d;
}

// Groups each inside the one before.
Diagram nestedGroups(int levels) {
    Diagram d;
    d.kind = DiagramKind::flowchart;
    for (int i = 0; i < levels; ++i) {
        d.groups.push_back(Group::make("g" + std::to_string(i)));
        if (i > 0) d.groups.back().parent = "g" + std::to_string(i - 1);
    }
    return d;
}

} // namespace

TEST(DiagramLimits, RefusesPastEachLimitAndNamesIt) {
    const struct {
        const char* name;
        Diagram diagram;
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
             Diagram d;
             d.kind = DiagramKind::architecture;
             d.nodes.resize(10'000);
             return d;
         }(),
         std::nullopt},
        {"a flowchart of as many edges and groups",
         [] {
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
    };
    for (const auto& c : cases) EXPECT_EQ(diagramTooLarge(c.diagram), c.why) << c.name;
}
