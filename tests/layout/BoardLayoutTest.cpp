/*
 * Checks the kanban and radar layouts on diagrams built directly in code, with no parser involved.
 * Each test fills the kind's data, runs its layout function and compares the returned frames and
 * points with the constants or settings they should follow. The kanban test covers stacking,
 * wrapping and ticket links. The radar tests cover where values and labels land, how configured
 * sizes and margins set the radius, and how the axis factors act.
 */
#include "engine/layout/kinds/KanbanLayout.h"
#include "engine/layout/kinds/RadarLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarlo;

namespace {

// The layout input is built from these two in every test, so results differ only by the diagram
// given.
const LayoutConfig kConfig{};
const HeuristicTextMeasurer kMeasurer{};

// The far edges get a little slack because they are sums that can round up; the near edges are
// compared exactly.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 1e-9 &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 1e-9;
}

TEST(KanbanLayout, CardsStackInTheirColumnsAndLongTextsWrap) {
    Diagram d;
    d.kind = DiagramKind::kanban;
    KanbanData board;
    // The marker in the address is replaced by the card's ticket, so ticket T-1 ends up as the
    // last part of the link checked at the end.
    board.ticketBaseUrl = "https://t.example/#TICKET#";
    // The second card holds 20 letters, a space and 40 more, too long for one line of a card. The
    // third column has no cards, to show that an empty column is still laid out.
    board.columns = {
        {"todo", "Todo", {{"a", "Short"}, {"b", std::string(20, 'w') + " " + std::string(40, 'x')}}},
        {"done", "Done", {{"c", "Done it", "T-1", "me"}}},
        {"empty", "Empty", {}}};
    d.kanban = board;
    const LaidOutDiagram laid = DiagramLayout::layoutKanban(d, {.config = kConfig, .measurer = kMeasurer});
    ASSERT_TRUE(laid.kanbanLayout.has_value());
    const LaidOutKanban& k = *laid.kanbanLayout;
    ASSERT_EQ(k.columns.size(), 3u);
    // Cards come back in one flat list, column after column: 2 + 1 + 0 = 3. So cards[2] is the one
    // in the second column.
    ASSERT_EQ(k.cards.size(), 3u);
    // The first column starts at 0, so the second starts one column width and one gap further
    // right.
    EXPECT_DOUBLE_EQ(k.columns[1].frame.origin.x,
                     DiagramLayout::kKanbanColumnWidth + DiagramLayout::kKanbanColumnGap);
    for (const LaidOutKanbanColumn& c : k.columns)
        EXPECT_DOUBLE_EQ(c.frame.size.height, laid.bounds.size.height);
    // Each card inside its column, below its title and below the card before it.
    EXPECT_TRUE(inside(k.cards[0].frame, k.columns[0].frame));
    EXPECT_TRUE(inside(k.cards[1].frame, k.columns[0].frame));
    EXPECT_TRUE(inside(k.cards[2].frame, k.columns[1].frame));
    EXPECT_GE(k.cards[0].frame.origin.y, DiagramLayout::kKanbanTitleHeight);
    EXPECT_GE(k.cards[1].frame.origin.y, k.cards[0].frame.origin.y + k.cards[0].frame.size.height);
    EXPECT_EQ(k.cards[0].lines, std::vector<std::string>{"Short"});
    EXPECT_GE(k.cards[1].lines.size(), 2u) << "a text wider than the card wraps";
    EXPECT_GT(k.cards[1].frame.size.height, k.cards[0].frame.size.height);
    for (const LaidOutKanbanCard& c : k.cards) EXPECT_TRUE(inside(c.textFrame, c.frame));
    // The ticket row shows only where there is a ticket or an assignee, and links the ticket.
    EXPECT_FALSE(k.cards[0].metaFrame.has_value());
    // The card has both a ticket and an assignee. Stopping here if the row is missing keeps the
    // next check from reading an empty optional.
    ASSERT_TRUE(k.cards[2].metaFrame.has_value());
    EXPECT_TRUE(inside(*k.cards[2].metaFrame, k.cards[2].frame));
    EXPECT_EQ(k.cards[2].link, "https://t.example/T-1");
}

TEST(RadarLayout, CurvesReachTheirValuesOnTheirSpokes) {
    Diagram d;
    d.kind = DiagramKind::radar;
    RadarData r;
    r.axes = {{"a", "North"}, {"b", "East"}, {"c", "South"}, {"d", "West side"}};
    // The second curve tries the limits with a maximum of 10: 5 lies halfway out, 0 at the centre,
    // 20 is held at the outer ring and -3 at the centre.
    r.curves = {{"x", "Full", {10, 10, 10, 10}}, {"y", "Half", {5, 0, 20, -3}}};
    r.max = 10;
    r.ticks = 4;
    d.radar = r;
    const LaidOutDiagram laid = DiagramLayout::layoutRadar(d, {.config = kConfig, .measurer = kMeasurer});
    ASSERT_TRUE(laid.radarLayout.has_value());
    const LaidOutRadar& g = *laid.radarLayout;
    const double R = DiagramLayout::kRadarRadius;
    // Four ticks give four rings at equal steps, the last at the full radius; the centre isn't
    // counted as a ring.
    EXPECT_EQ(g.rings, (std::vector<double>{R / 4, R / 2, 3 * R / 4, R}));
    // The first spoke points up, the next right: clockwise from the top.
    EXPECT_NEAR(g.axes[0].end.x, g.centre.x, 1e-9);
    // The y axis grows downward, so up means the centre's y less the radius.
    EXPECT_NEAR(g.axes[0].end.y, g.centre.y - R, 1e-9);
    EXPECT_NEAR(g.axes[1].end.x, g.centre.x + R, 1e-9);
    // The full curve meets the outer ring; values beyond the scale stop at its ends.
    EXPECT_NEAR(g.curves[0].points[2].y, g.centre.y + R, 1e-9);
    // A value of 5 out of 10 on the upward spoke lies half a radius above the centre.
    EXPECT_NEAR(g.curves[1].points[0].y, g.centre.y - R / 2, 1e-9);
    EXPECT_NEAR(g.curves[1].points[1].x, g.centre.x, 1e-9);
    EXPECT_NEAR(g.curves[1].points[2].y, g.centre.y + R, 1e-9);
    EXPECT_NEAR(g.curves[1].points[3].x, g.centre.x, 1e-9);
    // Names outside the outer ring, everything inside the bounds, the legend right of the chart.
    for (const LaidOutRadarAxis& a : g.axes) {
        const Rect& f = a.labelFrame;
        // Clamping the centre into the label's frame gives the frame's nearest point to it, even
        // when that lies on an edge and not at a corner. If that point is at least a radius away,
        // no part of the name reaches into the outer ring.
        const double cx = std::clamp(g.centre.x, f.origin.x, f.origin.x + f.size.width);
        const double cy = std::clamp(g.centre.y, f.origin.y, f.origin.y + f.size.height);
        EXPECT_GE(std::hypot(cx - g.centre.x, cy - g.centre.y), R) << a.label;
        EXPECT_TRUE(inside(f, laid.bounds)) << a.label;
    }
    ASSERT_TRUE(g.curves[1].swatch.has_value());
    EXPECT_GT(g.curves[1].swatch->origin.x, g.centre.x + R);
    EXPECT_TRUE(inside(*g.curves[1].swatch, laid.bounds));
}

// The expected radius is half of the width left between the side margins. A width of 400 with the
// default margins of 50 gives (400 - 100) / 2 = 150; margins of 70 and 50 in the default 600 give
// 240; no side margins in 300 give 150.
TEST(RadarLayout, ConfiguredSizesSetTheChart) {
    struct Case {
        const char* name;
        RadarData settings;
        double radius, left, top; // the chart's radius; the box's margins round the content
    };
    RadarData sized, margins, both;
    // Settings not assigned here keep their defaults, so each case shows how a changed value
    // combines with unchanged ones.
    sized.width = 400, sized.height = 500;
    margins.marginTop = 10, margins.marginLeft = 70;
    both.width = 300, both.marginLeft = 0, both.marginRight = 0;
    const Case cases[] = {
        {"unconfigured", {}, DiagramLayout::kRadarRadius, 0, 0},
        {"box with the default margins", sized, (400 - 100) / 2.0, 50, 50},
        {"margins in the default box", margins, (600 - 70 - 50) / 2.0, 70, 10},
        {"no side margins", both, 300 / 2.0, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d;
        d.kind = DiagramKind::radar;
        RadarData r = c.settings;
        r.axes = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
        r.curves = {{"x", "X", {1, 2, 3}}};
        // Without the legend, only the circle and the axis names decide where the content begins.
        r.showLegend = false;
        d.radar = r;
        const LaidOutDiagram laid = DiagramLayout::layoutRadar(d, {.config = kConfig, .measurer = kMeasurer});
        const LaidOutRadar& g = *laid.radarLayout;
        EXPECT_DOUBLE_EQ(g.radius, c.radius);
        EXPECT_DOUBLE_EQ(g.rings.back(), c.radius);
        // The content starts at the margins: the leftmost label and the top spoke's end or label.
        double minX = g.centre.x - c.radius, minY = g.centre.y - c.radius;
        // A name can reach further left or up than the circle, so the content starts at whichever
        // goes furthest. That point, not the circle's edge, has to sit on the margin.
        for (const LaidOutRadarAxis& a : g.axes)
            minX = std::min(minX, a.labelFrame.origin.x), minY = std::min(minY, a.labelFrame.origin.y);
        EXPECT_NEAR(minX, c.left, 1e-9);
        EXPECT_NEAR(minY, c.top, 1e-9);
    }
}

// The two factors are independent: one scales the spokes, the other sets how far out the names
// stand. Both differ clearly from 1 so that an ignored setting would show.
TEST(RadarLayout, AxisFactorsPlaceSpokesAndNames) {
    Diagram d;
    d.kind = DiagramKind::radar;
    RadarData r;
    r.axes = {{"a", "North"}, {"b", "East"}, {"c", "South"}, {"d", "West"}};
    r.axisScaleFactor = 0.25;
    r.axisLabelFactor = 1.5;
    r.curveTension = 0.2;
    d.radar = r;
    const LaidOutDiagram laid = DiagramLayout::layoutRadar(d, {.config = kConfig, .measurer = kMeasurer});
    const LaidOutRadar& g = *laid.radarLayout;
    // The scale and the tension are passed on to the result unchanged, so they can be compared
    // exactly.
    EXPECT_EQ(g.axisScale, 0.25);
    EXPECT_EQ(g.curveTension, 0.2);
    // The name of the upward spoke stands above it at 1.5 radii, its foot on that distance.
    const Rect& north = g.axes[0].labelFrame;
    // The distance is taken to the name's lower edge: with a radius of 100 the name's foot lies
    // 150 above the centre, so its whole height comes on top of that.
    EXPECT_NEAR(north.origin.y + north.size.height, g.centre.y - 1.5 * g.radius, 1e-9);
    // Names pushed out beyond the circle must widen the drawing's bounds, or they would be cut
    // off.
    EXPECT_TRUE(inside(north, laid.bounds));
}

} // namespace
