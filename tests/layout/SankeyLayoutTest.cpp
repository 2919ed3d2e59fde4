#include "engine/layout/kinds/SankeyLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <map>

using namespace tarlo;

namespace {

LaidOutSankey laidOut(std::vector<SankeyLink> links) {
    Diagram d;
    d.kind = DiagramKind::sankey;
    d.sankey = SankeyData{std::move(links)};
    const LaidOutDiagram laid =
        DiagramLayout::layoutSankey(d, {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
    EXPECT_EQ(laid.kind, DiagramKind::sankey);
    EXPECT_TRUE(laid.sankeyLayout.has_value());
    return laid.sankeyLayout.value_or(LaidOutSankey{});
}

std::map<std::string, LaidOutSankeyNode> byName(const LaidOutSankey& s) {
    std::map<std::string, LaidOutSankeyNode> out;
    for (const LaidOutSankeyNode& n : s.nodes) out[n.id] = n;
    return out;
}

TEST(SankeyLayout, ColumnsFollowTheFlowsAndSinksGoLast) {
    const LaidOutSankey s = laidOut({{"coal", "power", 30},
                                     {"wind", "power", 10},
                                     {"power", "homes", 25},
                                     {"power", "losses", 15},
                                     {"coal", "waste", 5}});
    auto n = byName(s);
    ASSERT_EQ(n.size(), 6u);
    const double first = n["coal"].frame.origin.x;
    EXPECT_EQ(n["wind"].frame.origin.x, first);
    EXPECT_GT(n["power"].frame.origin.x, first);
    EXPECT_GT(n["homes"].frame.origin.x, n["power"].frame.origin.x);
    // A node that sends nothing on stands in the last column, however early it is reached.
    EXPECT_EQ(n["waste"].frame.origin.x, n["homes"].frame.origin.x);
    EXPECT_EQ(n["losses"].frame.origin.x, n["homes"].frame.origin.x);
    // Bars are as tall as the larger of what flows in and out; bands as wide as their values.
    EXPECT_DOUBLE_EQ(n["power"].value, 40);
    EXPECT_DOUBLE_EQ(n["coal"].value, 35);
    const double scale = n["power"].frame.size.height / 40;
    EXPECT_NEAR(n["coal"].frame.size.height, 35 * scale, 1e-9);
    ASSERT_EQ(s.links.size(), 5u);
    for (const LaidOutSankeyLink& l : s.links) {
        EXPECT_NEAR(l.width, l.value * scale, 1e-9);
        const Rect& from = s.nodes[size_t(l.source)].frame;
        const Rect& to = s.nodes[size_t(l.target)].frame;
        EXPECT_DOUBLE_EQ(l.from.x, from.origin.x + from.size.width);
        EXPECT_DOUBLE_EQ(l.to.x, to.origin.x);
        // Each band's ends lie within its bars.
        EXPECT_GE(l.from.y - l.width / 2, from.origin.y - 1e-9);
        EXPECT_LE(l.from.y + l.width / 2, from.origin.y + from.size.height + 1e-9);
        EXPECT_GE(l.to.y - l.width / 2, to.origin.y - 1e-9);
        EXPECT_LE(l.to.y + l.width / 2, to.origin.y + to.size.height + 1e-9);
    }
    // Widest first, so narrow bands are drawn over wide ones.
    for (size_t i = 1; i < s.links.size(); ++i) EXPECT_GE(s.links[i - 1].width, s.links[i].width);
}

TEST(SankeyLayout, NamesOfAColumnNeverMeetTheNextColumn) {
    const LaidOutSankey s = laidOut(
        {{"a very long source name indeed", "b", 1}, {"short", "b", 2}, {"b", "a long sink name", 3}});
    HeuristicTextMeasurer measurer;
    for (const LaidOutSankeyNode& n : s.nodes) {
        const double right = n.labelAt.x + measurer.size(n.id, MeasuredFont::nodeCaption).width;
        for (const LaidOutSankeyNode& other : s.nodes)
            if (other.frame.origin.x > n.frame.origin.x) {
                EXPECT_LT(right, other.frame.origin.x) << n.id << " runs into " << other.id;
            }
    }
    // Names of one column do not overlap: their blocks are at least a block apart.
    auto n = byName(s);
    EXPECT_GE(std::abs(n["short"].labelAt.y - n["a very long source name indeed"].labelAt.y), 30);
}

TEST(SankeyLayout, CyclesAndSelfLoopsStillLayOut) {
    const LaidOutSankey s = laidOut({{"a", "b", 2}, {"b", "c", 2}, {"c", "a", 1}, {"c", "c", 4}});
    auto n = byName(s);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_LT(n["a"].frame.origin.x, n["b"].frame.origin.x);
    EXPECT_LT(n["b"].frame.origin.x, n["c"].frame.origin.x);
    EXPECT_EQ(s.links.size(), 3u) << "a flow into itself is not drawn";
}

TEST(SankeyLayout, NothingToDrawIsASmallEmptyCanvas) {
    Diagram d;
    d.kind = DiagramKind::sankey;
    const LaidOutDiagram laid =
        DiagramLayout::layoutSankey(d, {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
    EXPECT_TRUE(laid.sankeyLayout->nodes.empty());
    EXPECT_EQ(laid.bounds.size.width, 240);
}

} // namespace
