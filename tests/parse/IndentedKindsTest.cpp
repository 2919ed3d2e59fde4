// Kinds that nest by indentation: a line their reader cannot read is reported and keeps its place,
// so what lies under it is never filed under another parent.
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarlo {
namespace {

// The label of the parent the diagram gives the element labelled child.
std::string parentOf(const Diagram& d, const std::string& child) {
    if (d.treemap) {
        std::string found;
        auto walk = [&](auto&& self, const TreemapNode& n) -> void {
            for (const TreemapNode& c : n.children) {
                if (c.label == child) found = n.label;
                self(self, c);
            }
        };
        for (const TreemapNode& root : d.treemap->roots) walk(walk, root);
        return found;
    }
    const auto labelOf = [&](const std::string& id) {
        auto n = std::find_if(d.nodes.begin(), d.nodes.end(), [&](const Node& n) { return n.id == id; });
        return n == d.nodes.end() ? std::string() : n->label;
    };
    for (const Edge& e : d.edges)
        if (labelOf(e.to) == child) return labelOf(e.from);
    return {};
}

TEST(IndentedKinds, AnUnreadLineNeverReparentsWhatLiesUnderIt) {
    struct Case {
        const char* name;
        const char* body;
        size_t unreadLine;
        const char* parent; // of "Leaf"
    };
    const Case cases[] = {
        {"mind map", "mindmap\n  Root\n    First\n    Second[open\n      Leaf\n", 3, "Second[open"},
        {"treemap", "treemap-beta\n\"Root\"\n  \"First\"\n  : 5\n    \"Leaf\": 2\n", 3, ": 5"},
        {"treemap, open quote", "treemap-beta\n\"Root\"\n  \"First\"\n  \"Second\n    \"Leaf\": 2\n", 3,
         "Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> body = lines(c.body);
        EXPECT_EQ(unreadLines(body), std::vector<size_t>{c.unreadLine});
        EXPECT_EQ(parentOf(parseDiagramBody(body), "Leaf"), c.parent);
    }
}

} // namespace
} // namespace tarlo
