/*
 * Feeds whole diagram bodies to the dispatcher and checks that the opening keyword selects the
 * diagram kind, with node and edge counts as evidence that the body was then parsed.
 */
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(DispatchRows, SequenceAndMapBodiesReachTheirParsers) {
    struct Case {
        const char* name;
        std::vector<std::string> body;
        DiagramKind kind;
        size_t nodes;
        size_t edges;
    };
    // A configuration line before the header and an indented header still reach the sequence
    // parser.
    const Case cases[] = {
        {"sequenceAfterInit",
         {"%%{init: {}}%%", "  sequenceDiagram", "A->>B: hi"},
         DiagramKind::sequence,
         2,
         1},
        {"mindmap", {"mindmap", "  Root", "    Leaf"}, DiagramKind::mindMap, 2, 1},
        {"conceptmap", {"conceptMap", "A --> B"}, DiagramKind::conceptMap, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseDiagramBody(c.body);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.nodes.size(), c.nodes);
        EXPECT_EQ(d.edges.size(), c.edges);
    }
}

} // namespace
} // namespace tarlo
