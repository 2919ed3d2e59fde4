/*
 * Shifts a finished drawing onto its canvas and derives tree structure from edges. fitToCanvas
 * works in two passes, first collecting the extent of all parts and then moving them by one common
 * offset, so their relative positions survive. For trees, treeLinks comes first: treeRoot reads
 * its parent map, and leafCount walks a children map of the same form. The functions keep no state
 * of their own; leafCount's memo and visited sets belong to the caller.
 */
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo::LayoutMetrics {

namespace {

// Starts inverted, with minimums at +infinity and maximums at -infinity, so the first finite
// rectangle sets all four sides and an untouched extent shows as minX > maxX.
struct Extent {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;

    // Non-finite geometry never stretches the canvas.
    void add(const Rect& r) {
        if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
            !std::isfinite(r.size.height))
            return;
        // The namespace prefix is needed because the members hide the free functions of the same
        // names.
        minX = std::min(minX, tarlo::minX(r));
        minY = std::min(minY, tarlo::minY(r));
        maxX = std::max(maxX, tarlo::maxX(r));
        maxY = std::max(maxY, tarlo::maxY(r));
    }
    void add(Point p) { add(Rect{p, {0, 0}}); }
};

void move(Rect& r, Point d) {
    r.origin = r.origin + d;
}

} // namespace

double groupTopPad(const Group& group, const LayoutConfig& config) {
    return group.label.empty() ? config.groupBottomPad : config.groupTopPad;
}

double groupCaptionWrapWidth(double frameWidth) {
    return std::max(frameWidth - 12, 40.0);
}

Rect fitToCanvas(std::vector<LaidOutNode>& nodes, std::vector<LaidOutEdge>& edges,
                 std::vector<LaidOutGroup>& groups, std::vector<LaidOutNote>& notes,
                 std::vector<Lifeline>& lifelines, double padding) {
    Extent box;
    for (const LaidOutNode& n : nodes) box.add(n.frame);
    for (const LaidOutGroup& g : groups) box.add(g.frame);
    for (const LaidOutNote& n : notes) box.add(n.frame);
    for (const LaidOutEdge& e : edges) {
        // Control points count too; a cubic stays within their hull, so its curve cannot leave the
        // extent.
        for (Point p : e.path) box.add(p);
        if (e.labelPoint && e.labelSize) box.add(centeredRect(*e.labelPoint, *e.labelSize));
        for (const auto& end : {e.tailLabelFrame, e.headLabelFrame})
            if (end) box.add(*end);
    }
    for (const Lifeline& l : lifelines) {
        box.add(l.headFrame);
        box.add(Point{l.x, l.top});
        box.add(Point{l.x, l.bottom});
    }
    // True when nothing finite was added; the parts are then left unmoved and the canvas is
    // padding alone.
    if (!(box.minX <= box.maxX)) return {{0, 0}, {2 * padding, 2 * padding}};

    Point d{padding - box.minX, padding - box.minY};
    if (d.x != 0 || d.y != 0) {
        for (LaidOutNode& n : nodes) move(n.frame, d);
        for (LaidOutGroup& g : groups) move(g.frame, d);
        for (LaidOutNote& n : notes) {
            move(n.frame, d);
            // The anchor and the leader end do not widen the extent, but must follow the note to
            // stay attached.
            move(n.anchorFrame, d);
            if (n.leaderTo) *n.leaderTo = *n.leaderTo + d;
        }
        for (LaidOutEdge& e : edges) {
            for (Point& p : e.path) p = p + d;
            if (e.labelPoint) *e.labelPoint = *e.labelPoint + d;
            for (auto* end : {&e.tailLabelFrame, &e.headLabelFrame})
                if (*end) move(**end, d);
        }
        for (Lifeline& l : lifelines) {
            l.x += d.x;
            l.top += d.y;
            l.bottom += d.y;
            move(l.headFrame, d);
        }
    }
    // The extent was taken before the move, which does not change its size: x from -15 to 185 with
    // padding 20 shifts by 35 and gives a width of 240.
    return {{0, 0}, {box.maxX - box.minX + 2 * padding, box.maxY - box.minY + 2 * padding}};
}

TreeLinks treeLinks(std::span<const Edge> edges, const std::unordered_set<std::string>& nodeIDs) {
    TreeLinks links;
    for (const Edge& e : edges) {
        // The parent test also drops repeated edges into a node, so each child is listed under one
        // parent only.
        if (e.line != EdgeLine::solid || e.from == e.to || !nodeIDs.contains(e.from) ||
            !nodeIDs.contains(e.to) || links.parent.contains(e.to))
            continue;
        links.parent.emplace(e.to, e.from);
        links.children[e.from].push_back(e.to);
        links.treeEdgeIDs.insert(e.id);
    }
    return links;
}

std::string treeRoot(std::span<const Node> nodes, const TreeLinks& links) {
    for (const Node& n : nodes)
        if (!links.parent.contains(n.id)) return n.id;
    // Reached when every node has a parent, as with edges a to b and b to a, both of which
    // treeLinks accepts.
    return nodes.front().id;
}

void pinnedPositions(std::span<const Node> nodes, std::unordered_map<std::string, Point>& into) {
    for (const Node& n : nodes)
        if (n.position) into[n.id] = *n.position;
}

int64_t leafCount(const std::string& node,
                  const std::unordered_map<std::string, std::vector<std::string>>& children,
                  std::unordered_map<std::string, int64_t>& memo, std::unordered_set<std::string>& visited) {
    struct Frame {
        const std::string* id;
        const std::vector<std::string>* kids;
        size_t next = 0;
        int64_t sum = 0;
    };
    auto add = [](int64_t a, int64_t b) { // saturating: shared subtrees can multiply counts
        return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
    };
    std::vector<Frame> stack;
    // Either answers at once (memo, or a node met again) or opens a frame for v.
    auto enter = [&](const std::string& v) -> std::optional<int64_t> {
        // The memo must be asked before visited: a finished node met again then returns its full
        // count, and only one still being counted, as in a cycle, falls through to 1.
        if (auto it = memo.find(v); it != memo.end()) return it->second;
        if (!visited.insert(v).second) return 1;
        auto kids = children.find(v);
        stack.push_back({&v, kids == children.end() ? nullptr : &kids->second});
        return std::nullopt;
    };
    if (auto direct = enter(node)) return *direct;
    int64_t result = 1;
    while (!stack.empty()) {
        // An index is kept, not a reference, because enter may push a frame and reallocate the
        // stack.
        size_t top = stack.size() - 1;
        if (stack[top].kids && stack[top].next < stack[top].kids->size()) {
            const std::string& child = (*stack[top].kids)[stack[top].next++];
            if (auto value = enter(child)) stack[top].sum = add(stack[top].sum, *value);
            continue;
        }
        // A node with one leaf child and one child that has two leaves sums 1 + 2 = 3; a node
        // without children is itself the leaf.
        result = (!stack[top].kids || stack[top].kids->empty()) ? 1 : stack[top].sum;
        memo[*stack[top].id] = result;
        stack.pop_back();
        if (!stack.empty()) stack.back().sum = add(stack.back().sum, result);
    }
    return result;
}

} // namespace tarlo::LayoutMetrics
