/*
 * Parses a five-name tree view, lays it out, and pins the row positions, one connector path and
 * the total height. The text travels as owned lines through parseDiagramBody into layoutTreeView,
 * so a failure in the first test can come from either stage. The second test bypasses both: it
 * fills LaidOutDiagram records by hand and checks the answer of drawsNothing for several kinds.
 */
#include "engine/layout/kinds/TreeViewLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Copies the lines into owned strings, because the string views in the loop would otherwise tie
// the result to the lifetime of the source text.
std::vector<std::string> bodyOf(const std::string& text) {
    std::vector<std::string> out;
    for (std::string_view line : splitLines(std::string_view(text))) out.emplace_back(line);
    return out;
}

// One name a row in reading order, each a step right of its folder; a folder's line runs down
// its side and turns right into each name under it.
TEST(TreeViewLayout, RowsInReadingOrderIndentedByDepth) {
    const LayoutConfig config{};
    const HeuristicTextMeasurer measurer;
    const Diagram d = parseDiagramBody(
        bodyOf("treeView-beta\n\"packages\"\n  \"mermaid\"\n    \"src\"\n  \"parser\"\n\"docs\""));
    const LaidOutDiagram laid = DiagramLayout::layoutTreeView(d, {config, measurer});
    ASSERT_EQ(laid.nodes.size(), 5u);
    // Two spaces of source indentation make one level, so "src" with four spaces has depth 2 and
    // must start at twice kTreeViewIndent.
    const double depths[] = {0, 1, 2, 1, 0};
    for (size_t i = 0; i < laid.nodes.size(); ++i) {
        EXPECT_DOUBLE_EQ(laid.nodes[i].frame.origin.x, depths[i] * DiagramLayout::kTreeViewIndent) << i;
        if (i > 0) {
            const Rect& above = laid.nodes[i - 1].frame;
            EXPECT_GE(laid.nodes[i].frame.origin.y, above.origin.y + above.size.height) << i;
        }
    }
    // The two top-level names have no folder above them, so five rows give 5 - 2 = 3 edges. Index
    // 1 is the line into the third row, "src".
    ASSERT_EQ(laid.edges.size(), 3u);
    const LaidOutEdge& toSrc = laid.edges[1];
    const Rect& mermaid = laid.nodes[1].frame;
    const Rect& src = laid.nodes[2].frame;
    // The three points are the start at the folder's bottom edge, the corner, and the end at the
    // left edge of the name, halfway down its row.
    ASSERT_EQ(toSrc.path.size(), 3u);
    EXPECT_DOUBLE_EQ(toSrc.path[0].y, mermaid.origin.y + mermaid.size.height);
    EXPECT_DOUBLE_EQ(toSrc.path[0].x, toSrc.path[1].x);
    EXPECT_DOUBLE_EQ(toSrc.path[2].x, src.origin.x);
    EXPECT_DOUBLE_EQ(toSrc.path[2].y, src.origin.y + src.size.height / 2);
    const Rect& last = laid.nodes.back().frame;
    // The bounds end exactly at the bottom of the last row, with no margin below it.
    EXPECT_DOUBLE_EQ(laid.bounds.size.height, last.origin.y + last.size.height);
    EXPECT_FALSE(drawsNothing(laid));
}

// Whether a laid-out diagram draws anything is its own answer, the same on every surface: a
// board, a sankey, a packet or a radar chart with marks draws, one without does not.
TEST(TreeViewLayout, EveryRecordAnswersWhetherItDraws) {
    struct Case {
        const char* name;
        LaidOutDiagram laid;
        bool blank;
    };
    // Takes the setter as a generic callable so that a case can fill just the record it is about
    // and leave the others at their defaults.
    auto with = [](DiagramKind kind, auto set) {
        LaidOutDiagram d;
        d.kind = kind;
        set(d);
        return d;
    };
    // Two cases are easy to get wrong: a title by itself does not count as a mark, while the
    // unknown kind counts as drawing although no record is set.
    const Case cases[] = {
        {"empty board", with(DiagramKind::kanban, [](auto& d) { d.kanbanLayout = LaidOutKanban{}; }), true},
        {"board with a column",
         with(DiagramKind::kanban,
              [](auto& d) {
                  d.kanbanLayout = LaidOutKanban{{{"Todo"}}, {}};
              }),
         false},
        {"sankey with a node",
         with(DiagramKind::sankey,
              [](auto& d) {
                  d.sankeyLayout = LaidOutSankey{{{"a"}}, {}};
              }),
         false},
        {"empty sankey", with(DiagramKind::sankey, [](auto& d) { d.sankeyLayout = LaidOutSankey{}; }), true},
        {"packet with a field",
         with(DiagramKind::packet, [](auto& d) { d.packetLayout = LaidOutPacket{{{"Port"}}}; }), false},
        {"radar with an axis",
         with(DiagramKind::radar, [](auto& d) { d.radarLayout = LaidOutRadar{.axes = {{"speed"}}}; }), false},
        {"a title alone", with(DiagramKind::flowchart, [](auto& d) { d.title = "Plan"; }), true},
        {"unknown kind", with(DiagramKind::unknown, [](auto&) {}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(drawsNothing(c.laid), c.blank) << c.name;
}

} // namespace
} // namespace tarlo
