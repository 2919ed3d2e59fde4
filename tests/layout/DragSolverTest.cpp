// The drag solver and the group grab strip.
#include "engine/layout/DragSolver.h"
#include "LayeredTestSupport.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

const HeuristicTextMeasurer measurer;

// Counts layouts: every layout sizes each node once, so the sentinel label is measured once.
class LayoutCounter final : public TextMeasuring {
  public:
    static constexpr const char* sentinel = "sentinel";
    mutable int layouts = 0;
    Size size(std::string_view text, MeasuredFont font) const override { return measurer.size(text, font); }
    Size size(std::string_view text, MeasuredFont font, double maxWidth) const override {
        if (text == sentinel && font == MeasuredFont::nodeBody) ++layouts;
        return measurer.size(text, font, maxWidth);
    }
};

Diagram fiveNodes(Direction direction) {
    Diagram d = graphDiagram(direction);
    d.nodes = {node("a", "G"), node("b", "G"), node("c"), node("d"), node("e")};
    // Node e carries the sentinel, and no other label uses it, so that one layout adds one to the
    // counter.
    d.nodes[4].label = LayoutCounter::sentinel;
    d.groups = {Group::make("G", std::nullopt, {"a", "b"})};
    addEdge(d, "a", "b");
    addEdge(d, "b", "c", "label");
    addEdge(d, "c", "d");
    addEdge(d, "c", "e");
    return d;
}

// Nodes are searched before groups. A missing id throws, so a mistyped case fails instead of
// comparing against a made-up point.
Point centerOf(const LaidOutDiagram& laid, const std::string& id) {
    for (const auto& n : laid.nodes)
        if (n.id == id) return center(n.frame);
    for (const auto& g : laid.groups)
        if (g.id == id) return center(g.frame);
    throw std::runtime_error("missing " + id);
}

// Gives the mean centre of the nodes that stay put, as the reference for where the dragged element
// lies. Group ids in the list do no harm, since just nodes are looped over. At least one node must
// remain, or the mean is 0 / 0.
Point centroidExcept(const LaidOutDiagram& laid, const std::vector<std::string>& moving) {
    double x = 0, y = 0, count = 0;
    for (const auto& n : laid.nodes) {
        if (std::find(moving.begin(), moving.end(), n.id) != moving.end()) continue;
        x += midX(n.frame);
        y += midY(n.frame);
        ++count;
    }
    return {x / count, y / count};
}

// Stores the solved point the way a drop would, on the node with this id or else on the group, so
// that the next layout takes it into account.
void storePosition(Diagram& d, const std::string& id, Point p) {
    for (auto& n : d.nodes)
        if (n.id == id) {
            n.position = p;
            return;
        }
    for (auto& g : d.groups)
        if (g.id == id) g.position = p;
}

} // namespace

// Lays the diagram out, asks the solver what position to store for a drop point, stores it and
// lays out again. The element must then lie where it was dropped. For a group the moving list
// names its members as well, because they travel with it and cannot serve as a reference.
TEST(DragSolver, LandsTheElementOnTheDropPoint) {
    struct Case {
        const char* name;
        Direction direction;
        std::string id;
        std::vector<std::string> moving;
        Point shift; // drop point relative to the current centre
    };
    const Case cases[] = {
        {"node, TB", Direction::topToBottom, "d", {"d"}, {-170, 35}},
        {"node to the far left, LR", Direction::leftToRight, "e", {"e"}, {-600, -80}},
        {"node, RL", Direction::rightToLeft, "c", {"c"}, {120, 40}},
        {"node, BT", Direction::bottomToTop, "c", {"c"}, {-45, -300}},
        {"group, TB", Direction::topToBottom, "G", {"G", "a", "b"}, {260, 20}},
        {"group, BT", Direction::bottomToTop, "G", {"G", "a", "b"}, {-30, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = fiveNodes(c.direction);
        auto before = DiagramLayout::layout(d, LayoutConfig{}, measurer);
        Point start = centerOf(before, c.id);
        Point target{start.x + c.shift.x, start.y + c.shift.y};
        LayoutCounter counter;
        // Only the solver gets the counter; the layouts before and after use the plain measurer.
        // The bounds below therefore limit the solver's own work to between two and six layouts.
        Point stored = DiagramLayout::solveDragPosition(c.id, target, d, LayoutConfig{}, counter);
        EXPECT_GE(counter.layouts, 2);
        EXPECT_LE(counter.layouts, 6);

        storePosition(d, c.id, stored);
        auto after = DiagramLayout::layout(d, LayoutConfig{}, measurer);
        // Compared relative to the resting nodes, because a new layout may shift the whole
        // drawing. If everything moved 50 to the right, both the element and the centroid would
        // gain 50 and the difference would stay the same.
        Point want = target - centroidExcept(before, c.moving);
        Point got = centerOf(after, c.id) - centroidExcept(after, c.moving);
        EXPECT_LE(std::abs(got.x - want.x), 0.1);
        EXPECT_LE(std::abs(got.y - want.y), 0.1);
    }
}

// With no resting node to measure from, the target comes back unchanged. That holds for a lone
// node and for a group listing all five nodes, and an id that is not in the diagram is treated
// alike.
TEST(DragSolver, NothingToMeasureAgainst) {
    Point target{321.5, -40};
    Diagram single = graphDiagram();
    single.nodes = {node("only")};
    EXPECT_EQ(DiagramLayout::solveDragPosition("only", target, single, LayoutConfig{}, measurer), target);

    Diagram whole = fiveNodes(Direction::topToBottom);
    whole.groups[0].nodeIDs = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(DiagramLayout::solveDragPosition("G", target, whole, LayoutConfig{}, measurer), target);

    EXPECT_EQ(DiagramLayout::solveDragPosition("nobody", target, whole, LayoutConfig{}, measurer), target);
}

// The strip runs from the group's top at 20 down to its topmost drawn member: b at 70 beats a at
// 90, giving 50. A member at 25 would leave 5, so the least height of 18 applies. "gone" has no
// frame and is passed over, and "x" has a frame but is no member, so the last case falls back to
// 28.
TEST(InteractionGeometry, GroupGrabStrip) {
    LaidOutGroup group{"G", Group::make("G", std::nullopt, {"a", "b", "gone"}), {{10, 20}, {200, 100}}};
    struct Case {
        const char* name;
        std::unordered_map<std::string, Rect> frames;
        double height;
    };
    const Case cases[] = {
        {"down to the topmost member", {{"a", {{20, 90}, {10, 10}}}, {"b", {{40, 70}, {10, 10}}}}, 50},
        {"at least 18 tall", {{"a", {{20, 25}, {10, 10}}}}, 18},
        {"no member drawn", {{"x", {{20, 25}, {10, 10}}}}, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InteractionGeometry::groupGrabStrip(group, c.frames), (Rect{{10, 20}, {200, c.height}}));
    }
    // A group only 12 high caps the strip at its own height, below both the 18 and the 28.
    LaidOutGroup flat{"F", Group::make("F"), {{0, 0}, {50, 12}}};
    EXPECT_EQ(InteractionGeometry::groupGrabStrip(flat, {}).size.height, 12);
}
