/*
 * Finds the position to store for a dropped element by running the real layout on trial positions,
 * since the layout may shift the whole drawing. What is compared is the element's offset from the
 * centroid of the nodes that stay put, because a common shift cancels out of it. Each round stores
 * a trial in a copy of the diagram, lays it out and subtracts the error that remains. A separate
 * function computes the strip by which a group is grabbed.
 */
#include "engine/layout/DragSolver.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

namespace tarlo {

namespace {

// Everything that does not move with the dragged element: its centroid, when there is any.
std::optional<Point> referencePoint(const LaidOutDiagram& laid,
                                    const std::unordered_set<std::string>& moving) {
    double x = 0, y = 0;
    size_t count = 0;
    for (const auto& n : laid.nodes) {
        if (moving.count(n.id)) continue;
        Point c = center(n.frame);
        x += c.x;
        y += c.y;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return Point{x / static_cast<double>(count), y / static_cast<double>(count)};
}

std::optional<Point> elementCenter(const LaidOutDiagram& laid, const std::string& id) {
    for (const auto& n : laid.nodes)
        if (n.id == id) return center(n.frame);
    for (const auto& g : laid.groups)
        if (g.id == id) return center(g.frame);
    return std::nullopt;
}

void storePosition(Diagram& diagram, const std::string& id, Point position) {
    for (auto& n : diagram.nodes)
        if (n.id == id) {
            n.position = position;
            return;
        }
    for (auto& g : diagram.groups)
        if (g.id == id) {
            g.position = position;
            return;
        }
}

} // namespace

Point DiagramLayout::solveDragPosition(const std::string& elementID, Point target, const Diagram& diagram,
                                       const LayoutConfig& config, const TextMeasuring& measurer) {
    bool isNode =
        std::any_of(diagram.nodes.begin(), diagram.nodes.end(), [&](auto& n) { return n.id == elementID; });
    auto group = std::find_if(diagram.groups.begin(), diagram.groups.end(),
                              [&](auto& g) { return g.id == elementID; });
    if (!isNode && group == diagram.groups.end()) return target;

    std::unordered_set<std::string> moving{elementID};
    // Members travel with their group; counted in the centroid, they would drag the reference
    // along with every trial.
    if (group != diagram.groups.end()) moving.insert(group->nodeIDs.begin(), group->nodeIDs.end());

    // Without anything left to measure against, the fit to the canvas would undo every trial
    // and the correction would run away; the drop point itself is the best answer.
    auto r0 = referencePoint(layout(diagram, config, measurer), moving);
    if (!r0) return target;
    Point desired{target.x - r0->x, target.y - r0->y};

    Point trial = target;
    Diagram copy = diagram;
    for (int iteration = 0; iteration < 5; ++iteration) {
        storePosition(copy, elementID, trial);
        LaidOutDiagram laid = layout(copy, config, measurer);
        auto c = elementCenter(laid, elementID);
        if (!c) return trial;
        Point r = referencePoint(laid, moving).value_or(Point{});
        // With r0 at (100, 50) and target (180, 90) the wanted offset is (80, 40). A trial that
        // lands at offset (60, 40) has err.x = -20, so the next trial moves 20 to the right.
        Point err{c->x - r.x - desired.x, c->y - r.y - desired.y};
        if (std::max(std::abs(err.x), std::abs(err.y)) <= 0.1) return trial;
        // In these directions the stored coordinate runs against the drawn one; without the sign
        // change each round would enlarge the error.
        if (diagram.direction == Direction::rightToLeft) err.x = -err.x;
        if (diagram.direction == Direction::bottomToTop) err.y = -err.y;
        trial = {trial.x - err.x, trial.y - err.y};
    }
    // The fifth correction is returned unmeasured, which keeps the total at six layouts.
    return trial;
}

Rect InteractionGeometry::groupGrabStrip(const LaidOutGroup& group,
                                         const std::unordered_map<std::string, Rect>& nodeFrames) {
    const Rect& g = group.frame;
    std::optional<double> top;
    for (const auto& id : group.group.nodeIDs) {
        auto it = nodeFrames.find(id);
        if (it != nodeFrames.end()) top = std::min(top.value_or(it->second.origin.y), it->second.origin.y);
    }
    // A topmost member 40 below the group's top gives 40, one 5 below gives the minimum of 18.
    // Without a drawn member the strip is 28, or the group's height if that is less.
    double height = top ? std::max(18.0, *top - g.origin.y) : std::min(g.size.height, 28.0);
    return {g.origin, {g.size.width, height}};
}

} // namespace tarlo
