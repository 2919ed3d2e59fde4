/*
 * Applies style and hint lines to hand-built diagrams and reads the result back from the same
 * objects. The nodes, periods or quadrant slots are made before parseDirectiveLines runs, because
 * the lines are matched against names already in the diagram.
 */
#include <gtest/gtest.h>

#include "engine/parse/DirectiveParser.h"

namespace tarlo {
namespace {

TEST(StyleDirective, NodeStylesAccumulate) {
    Diagram d = Diagram::blank(DiagramKind::flowchart, "");
    d.nodes.resize(2);
    d.nodes[0].id = "A";
    d.nodes[1].id = "B";
    // Properties merge one by one: A's fill goes from red to green while the blue stroke is added.
    // The line without properties and the unknown target Z leave both nodes as they were.
    parseDirectiveLines({"style A fill:red", "style A stroke:blue,fill:green", "style A", "style Z fill:red"},
                        d, 1);
    EXPECT_EQ(d.nodes[0].style, (NodeStyle{"green", "blue", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(d.nodes[1].style, NodeStyle{});
}

TEST(StyleDirective, LabelledTargetsPreferLongestName) {
    Diagram d = Diagram::blank(DiagramKind::timeline, "");
    d.timeline = TimelineData{};
    d.timeline->periods.resize(2);
    d.timeline->periods[0].label = "Q1";
    d.timeline->periods[1].label = "Q1 review";
    // "Q1" is also the start of "Q1 review", so matching the shorter name first would style the
    // wrong period.
    parseDirectiveLines({"style Q1 review fill:#f00", "style Q1 fill:#0f0", "hint Q1 review: [R](r.md)"}, d,
                        1);
    EXPECT_EQ(d.timeline->periods[1].style.fill, "#f00");
    EXPECT_EQ(d.timeline->periods[0].style.fill, "#0f0");
    EXPECT_EQ(d.timeline->periods[1].hint, (Hint{"R", std::nullopt, "r.md"}));
}

TEST(StyleDirective, QuadrantStyles) {
    Diagram d = Diagram::blank(DiagramKind::quadrant, "");
    d.quadrant = QuadrantData{};
    d.quadrant->quadrantTitles = {std::nullopt, "Do now", std::nullopt, std::nullopt};
    d.quadrant->quadrantStyles.resize(4);
    // Quadrants count from one, so quadrant-2 and the title "Do now" both reach index 1.
    parseDirectiveLines({"style quadrant-2 fill:#eee", "style Do now stroke:red",
                         "style quadrant-5 fill:#eee", "style quadrant-x fill:#eee"},
                        d, 1);
    EXPECT_EQ(d.quadrant->quadrantStyles[1].fill, "#eee");
    EXPECT_EQ(d.quadrant->quadrantStyles[1].stroke, "red");
    EXPECT_EQ(d.quadrant->quadrantStyles[0], NodeStyle{});
    EXPECT_EQ(d.quadrant->quadrantStyles[3], NodeStyle{});
}

} // namespace
} // namespace tarlo
