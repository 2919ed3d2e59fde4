/*
 * Checks two small readers, one turning indented quoted names into a tree of nodes and edges, the
 * other drawing the program's version. The tree cases flatten each diagram with paths() so that
 * nesting can be compared as plain strings, and compare the line reports beside it. Both tests
 * also confirm that the header word leads detectDiagramKind to the right kind.
 */
#include "engine/parse/TreeViewParser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/InfoParser.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Each name as "parent/name", folders (names with names under them) marked with a slash.
std::vector<std::string> paths(const Diagram& d) {
    std::vector<std::string> out;
    for (const Node& n : d.nodes) {
        std::string parent;
        // The prefix is the direct parent's label only, not the whole chain, so a name three
        // levels down shows as "mermaid/src". A root has no incoming edge and gets no prefix.
        for (const Edge& e : d.edges)
            if (e.to == n.id)
                for (const Node& p : d.nodes)
                    if (p.id == e.from) parent = p.label + "/";
        out.push_back(parent + n.label + (n.shape == NodeShape::rounded ? "/" : ""));
    }
    return out;
}

TEST(TreeViewParser, NestsNamesByIndentation) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> paths;
        LineReports reports;
    };
    // In the first case "parser" is indented 8 like "mermaid", so it goes back under "packages"
    // instead of under "src". In the last, the unclosed quote becomes part of the label and the
    // line is reported, but its child still nests.
    const Case cases[] = {
        {"the page's example",
         "treeView-beta\n    \"packages\"\n        \"mermaid\"\n            \"src\"\n        \"parser\"\n",
         {"packages/", "packages/mermaid/", "mermaid/src", "packages/parser"},
         {}},
        {"several roots, tabs and a comment",
         "treeView-beta\n\"a\"\n\t\"b\"\n%% note\n\"c\"\n",
         {"a/", "a/b", "c"},
         {}},
        {"names with spaces and dots",
         "treeView-beta\n  \"my docs\"\n    \"read me.md\"\n",
         {"my docs/", "my docs/read me.md"},
         {}},
        {"an open quote keeps what lies under it",
         "treeView-beta\n  \"src\n    \"main.cpp\"\n",
         {"\"src/", "\"src/main.cpp"},
         {{1, LineReportKind::unread, "one name in quotes, such as `\"src\"`", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        const Diagram d = TreeViewParser::parse(lines(c.body), &reports);
        EXPECT_EQ(d.kind, DiagramKind::treeView);
        EXPECT_EQ(paths(d), c.paths);
        EXPECT_EQ(reports, c.reports);
        for (const Edge& e : d.edges) EXPECT_EQ(e.arrow, ArrowKind::none);
    }
    EXPECT_EQ(detectDiagramKind(lines("treeView-beta\n\"a\"")), DiagramKind::treeView);
}

TEST(InfoParser, ShowsTheVersionAndNamesEveryOtherLine) {
    LineReports reports;
    const Diagram d = InfoParser::parse(lines("info\nshowInfo\nversion please"), &reports);
    ASSERT_EQ(d.nodes.size(), 1u);
    // Only the start of the label is compared, so a new version number does not break the test.
    EXPECT_EQ(d.nodes[0].label.rfind("Tarlo ", 0), 0u);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, LineReportKind::notDrawn);
    EXPECT_EQ(reports[1].kind, LineReportKind::unread);
    EXPECT_EQ(detectDiagramKind(lines("info")), DiagramKind::info);
}

} // namespace
} // namespace tarlo
