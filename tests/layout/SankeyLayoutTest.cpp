#include "engine/layout/kinds/SankeyLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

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

// The middle of a band at x, along the curves drawn between its points (none where it does not
// reach x).
std::optional<double> bandMiddleAt(const LaidOutSankeyLink& l, double x) {
    std::vector<Point> points{l.from};
    if (l.via) points.insert(points.end(), l.via->begin(), l.via->end());
    points.push_back(l.to);
    for (size_t k = 1; k < points.size(); ++k) {
        const Point a = points[k - 1], b = points[k];
        if (x < a.x || x > b.x || b.x <= a.x) continue;
        // x(t) of the curve with both controls at the middle x is monotone: find t by halving.
        const double mid = (a.x + b.x) / 2;
        auto at = [&](double t, double p0, double p1, double p2, double p3) {
            const double s = 1 - t;
            return s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
        };
        double lo = 0, hi = 1;
        for (int i = 0; i < 40; ++i) {
            const double t = (lo + hi) / 2;
            (at(t, a.x, mid, mid, b.x) < x ? lo : hi) = t;
        }
        return at(lo, a.y, a.y, b.y, b.y);
    }
    return std::nullopt;
}

// Flows that skip columns (to sinks in the last column, or from an early source to a late node)
// pass each column on a way of their own: no band runs under a bar it does not join.
TEST(SankeyLayout, NoFlowPassesUnderANodeItDoesNotJoin) {
    const LaidOutSankey s = laidOut({{"Coal", "Power", 40},
                                     {"Gas", "Power", 30},
                                     {"Power", "Grid", 60},
                                     {"Power", "Losses", 10},
                                     {"Grid", "Homes", 35},
                                     {"Grid", "Industry", 25},
                                     {"Coal", "Industry", 12},
                                     {"Gas", "Homes", 8},
                                     {"Solar", "Homes", 5}});
    int skipping = 0;
    for (const LaidOutSankeyLink& l : s.links) {
        skipping += l.via.has_value();
        for (size_t i = 0; i < s.nodes.size(); ++i) {
            if (static_cast<int64_t>(i) == l.source || static_cast<int64_t>(i) == l.target) continue;
            const Rect& f = s.nodes[i].frame;
            for (double x = f.origin.x; x <= f.origin.x + f.size.width; x += 1) {
                const std::optional<double> y = bandMiddleAt(l, x);
                if (!y) continue;
                const bool clear = *y + l.width / 2 <= f.origin.y + 0.5 ||
                                   *y - l.width / 2 >= f.origin.y + f.size.height - 0.5;
                EXPECT_TRUE(clear) << s.nodes[size_t(l.source)].id << " -> " << s.nodes[size_t(l.target)].id
                                   << " passes under " << s.nodes[i].id << " at x " << x;
            }
        }
    }
    EXPECT_GE(skipping, 3) << "the flows that skip columns take ways of their own";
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
