/*
 * Makes small diagrams in memory and turns them into drawings. A test starts from graphDiagram,
 * fills in nodes and groups itself, and appends edges with addEdge; lay then runs the finished
 * diagram through the layout. randomDAG joins these steps and takes its random values from the
 * caller's generator, so a fixed seed with the same arguments repeats the same graph. That holds
 * for one standard library only, since uniform_int_distribution may map the same bits differently
 * in another.
 */
#pragma once
// Small builders for the layered layout tests.

#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/model/Diagram.h"
#include "engine/text/Text.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo::testing {

// The layered layout with default settings and the heuristic measurer.
inline LaidOutDiagram lay(const Diagram& d) {
    static const HeuristicTextMeasurer measurer;
    return LayeredLayout::layout(d, {.config = LayoutConfig{}, .measurer = measurer});
}

// A diagram source as the parsers take it, one string per line.
inline std::vector<std::string> sourceLines(std::string_view text) {
    std::vector<std::string> lines;
    // Each line is copied into its own string, so the result stays valid after the source text is
    // gone.
    for (auto line : splitLines(text)) lines.emplace_back(line);
    return lines;
}

inline Diagram graphDiagram(Direction direction = Direction::topToBottom) {
    Diagram d;
    d.kind = DiagramKind::flowchart;
    d.direction = direction;
    return d;
}

// Sets only the node's side of the membership. The group's nodeIDs must be filled separately, as
// randomDAG does.
inline Node node(std::string id, std::optional<std::string> groupID = std::nullopt) {
    Node n = Node::make(std::move(id));
    n.groupID = std::move(groupID);
    return n;
}

inline void addEdge(Diagram& d, std::string from, std::string to,
                    std::optional<std::string> label = std::nullopt) {
    // The number is the index the edge is about to take in d.edges, so it must be read before the
    // push; parallel edges get different numbers.
    Edge e = Edge::make(std::move(from), std::move(to), static_cast<int64_t>(d.edges.size()));
    e.label = std::move(label);
    e.arrow = ArrowKind::filled;
    d.edges.push_back(std::move(e));
}

// A random DAG of n nodes and about 1.5 edges per node, labels of varied length, some edge
// labels; with groups, every third node joins one of n / 8 + 1 groups.
inline Diagram randomDAG(std::mt19937& rng, int n, bool withGroups,
                         Direction direction = Direction::topToBottom) {
    Diagram d = graphDiagram(direction);
    int groupCount = n / 8 + 1;
    std::uniform_int_distribution<int> word(1, 18);
    for (int i = 0; i < n; ++i) {
        std::optional<std::string> group;
        // The generator is drawn from only for nodes that join a group, so grouped and ungrouped
        // graphs from one seed differ in more than their groups.
        if (withGroups && i % 3 == 0) group = "g" + std::to_string(static_cast<int>(rng() % groupCount));
        Node nd = node("n" + std::to_string(i), group);
        nd.label = std::string(static_cast<size_t>(word(rng)), 'x');
        nd.shape = static_cast<NodeShape>(rng() % 21);
        d.nodes.push_back(nd);
    }
    // Runs after the nodes exist because the member lists are gathered from their groupIDs. A
    // group that no node drew stays in the diagram, empty.
    if (withGroups)
        for (int g = 0; g < groupCount; ++g) {
            Group group = Group::make("g" + std::to_string(g));
            for (const auto& nd : d.nodes)
                if (nd.groupID == group.id) group.nodeIDs.push_back(nd.id);
            if (g % 2 == 1) group.caption = "caption of group " + std::to_string(g);
            d.groups.push_back(group);
        }
    for (int i = 0; i < n; i += 4)
        d.notes.push_back(Note{"note" + std::to_string(i),
                               "a note on n" + std::to_string(i),
                               {"n" + std::to_string(i)},
                               static_cast<NotePlacement>(i % 3),
                               0});
    // This counts attempts, not edges: n = 12 gives 18 tries, and pairs with equal ends are
    // dropped. The same pair may come up twice.
    int edges = n * 3 / 2;
    for (int k = 0; k < edges && n > 1; ++k) {
        int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
        if (a == b) continue;
        // Pointing every edge from the lower to the higher index is what keeps the graph free of
        // cycles.
        if (a > b) std::swap(a, b);
        addEdge(d, "n" + std::to_string(a), "n" + std::to_string(b),
                rng() % 5 == 0 ? std::optional<std::string>("label " + std::to_string(k)) : std::nullopt);
    }
    return d;
}

} // namespace tarlo::testing
