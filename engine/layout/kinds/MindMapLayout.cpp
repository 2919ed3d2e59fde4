/*
 * Places a tree of topics on both sides of a central root. Depths from the root choose each
 * label's font, the measured boxes set the width of each column, and leaf counts balance the
 * branches between right and left. The MindMap working state has to be filled in that order,
 * because place reads sizes, sides and column offsets before it writes centres. Pinned positions
 * are applied after that, and the frames, edges and canvas follow from the centres.
 * finishTreeLayout does the closing steps: edge labels, then bounds.
 */
#include "engine/layout/kinds/MindMapLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/LayoutOrderings.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/measure/TextMetrics.h"
#include "engine/model/DrawingTable.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <limits>
#include <map>

namespace tarlo::DiagramLayout {

namespace {

constexpr Size kDefaultBranchSize{72, 30};
constexpr double kDefaultRootHalf = 40;

using IdMap = std::unordered_map<std::string, int64_t>;

struct Padding {
    MeasuredFont font;
    double width;
    double height;
};

// A node the root does not reach has no depth; an empty optional equals neither 0 nor 1, so such a
// node gets the leaf style.
Padding paddingFor(std::optional<int64_t> depth) {
    if (depth == 0) return {MeasuredFont::mindMapRoot, 28, 16};
    if (depth == 1) return {MeasuredFont::mindMapBranch, 24, 14};
    return {MeasuredFont::mindMapLeaf, 24, 14};
}

template <typename Map, typename Key>
auto lookup(const Map& map, const Key& key) -> std::optional<typename Map::mapped_type> {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Depth-first walk over the child lists from start with its own visited set, never entering
// stop (the root, which a cycle may lead back to); visit gets each node and its depth below start.
template <typename Visit>
void walk(const std::string& start, const std::unordered_map<std::string, std::vector<std::string>>& children,
          const std::string& stop, Visit&& visit) {
    std::unordered_set<std::string> visited;
    std::vector<std::pair<const std::string*, int64_t>> stack{{&start, 0}};
    while (!stack.empty()) {
        auto [id, d] = stack.back();
        stack.pop_back();
        // A node may be stacked twice before its first visit, so the test is needed here as well
        // as at the push. With children A and B under the root and B also under A, A is visited
        // first and B gets depth 2; the older entry for B at depth 1 is then dropped.
        if (!visited.insert(*id).second) continue;
        visit(*id, d);
        auto it = children.find(*id);
        if (it == children.end()) continue;
        // Pushed in reverse, so that the first child is popped and visited first.
        for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
            if (*c != stop && !visited.contains(*c)) stack.push_back({&*c, d + 1});
    }
}

// The working state of one layout, keyed by node id.
struct MindMap {
    const LayoutConfig& config;
    LayoutMetrics::TreeLinks links;
    std::string root;
    IdMap depth;
    std::unordered_map<std::string, Size> size;
    std::unordered_map<std::string, int64_t> weight;
    // 1 for right of the root, -1 for left and 0 for the root itself; it serves as a sign when x
    // is computed.
    std::unordered_map<std::string, int> side;
    std::map<std::pair<int, int64_t>, double> columnWidth;
    // The x of the column's edge nearest the root, signed by side.
    std::map<std::pair<int, int64_t>, double> columnOffset;
    std::unordered_map<std::string, Point> centre;
    double rootHalf = kDefaultRootHalf;

    const std::vector<std::string>& childrenOf(const std::string& id) const {
        // Static, because callers keep the returned reference.
        static const std::vector<std::string> none;
        auto it = links.children.find(id);
        return it == links.children.end() ? none : it->second;
    }

    // Places a subtree bottom-up: leaves take the next slot of the cursor, parents sit midway
    // between their first and last child. Returns the subtree root's centre y.
    double place(const std::string& start, double& cursor, std::unordered_set<std::string>& visited) {
        struct Frame {
            const std::string* id;
            size_t next = 0;
            std::optional<double> first, last;
        };
        if (!visited.insert(start).second) return cursor;
        // An explicit stack replaces recursion, so a long chain of topics cannot exhaust the call
        // stack. A push may move the frames, so top must not be used after one.
        std::vector<Frame> stack{{&start, 0, std::nullopt, std::nullopt}};
        double result = 0;
        while (!stack.empty()) {
            Frame& top = stack.back();
            const auto& kids = childrenOf(*top.id);
            if (top.next < kids.size()) {
                const std::string& child = kids[top.next++];
                if (!depth.contains(child)) continue;
                if (visited.insert(child).second) {
                    stack.push_back({&child, 0, std::nullopt, std::nullopt});
                    continue;
                }
                // A child that was already placed is not placed again; the cursor's present
                // position stands in for its centre in the parent's span.
                top.last = cursor;
                if (!top.first) top.first = cursor;
                continue;
            }
            const std::string& id = *top.id;
            int s = lookup(side, id).value_or(1);
            int64_t d = lookup(depth, id).value_or(1);
            std::optional<Size> sz = lookup(size, id);
            double columnX = lookup(columnOffset, std::pair{s, d})
                                 .value_or(s * (static_cast<double>(d) * config.mindMapLevelGap + rootHalf));
            double y;
            // Two leaves 30 high with a row gap of 10, starting from cursor 0, get centres 15 and
            // 55, and their parent gets 35. Only leaves move the cursor.
            if (top.first) {
                y = (*top.first + *top.last) * 0.5;
            } else {
                double h = sz ? sz->height : kDefaultBranchSize.height;
                y = cursor + h * 0.5;
                cursor += h + config.mindMapRowGap;
            }
            // Boxes in a column line up on the edge facing the root: an offset of 100 and a width
            // of 80 give a centre x of 140, and -100 on the left gives -140.
            centre[id] = {columnX + s * (sz ? sz->width : kDefaultBranchSize.width) * 0.5, y};
            stack.pop_back();
            if (stack.empty()) {
                result = y;
            } else {
                Frame& parent = stack.back();
                parent.last = y;
                if (!parent.first) parent.first = y;
            }
        }
        return result;
    }
};

// A label's text as drawn: a Markdown label without its marks, line by line, each line widened
// by a tenth of its strong runs, which are set bolder than the text they were measured in.
// A topic's box grown to hold its padded label inside its written shape; the root keeps its capsule.
Size shapedTopic(const Node& n, Size padded, bool root) {
    // The other shapes need extra room around the padded label. A circle takes the longer side as
    // its diameter, so 100 x 40 becomes 100 x 100.
    if (root) return padded;
    switch (n.shape) {
    case NodeShape::circle: {
        const double d = std::max(padded.width, padded.height);
        return {d, d};
    }
    case NodeShape::hexagon: return {padded.width + 2 * drawing::slantMax, padded.height};
    default: break;
    }
    if (const auto room = outlineRoom(n.shape))
        return {padded.width * room->widthFactor + room->extraWidth, padded.height + room->extraHeight};
    return padded;
}

Size labelSize(const Node& n, MeasuredFont font, const TextMeasuring& measurer) {
    constexpr double kUnwrapped = std::numeric_limits<double>::infinity();
    if (!n.labelIsMarkdown) return measurer.size(n.label, font);
    Size size = measurer.size(TextMetrics::plainText(n.label), font, kUnwrapped);
    const FontStyle& style = fontStyle(font);
    double widest = 0;
    for (std::string_view line : split(n.label, '\n', false)) {
        double strong = 0;
        for (const char* mark : {"**", "__"}) {
            for (size_t open = line.find(mark); open != std::string_view::npos;) {
                size_t close = line.find(mark, open + 2);
                // A mark without a partner ends the search for that mark: in "**a** **b" only a
                // counts as strong.
                if (close == std::string_view::npos) break;
                strong += measurer.size(TextMetrics::plainText(line.substr(open + 2, close - open - 2)), font)
                              .width -
                          style.padWidth;
                open = line.find(mark, close + 2);
            }
        }
        widest = std::max(widest, measurer.size(TextMetrics::plainText(line), font).width + 0.1 * strong);
    }
    size.width = std::max(size.width, widest);
    return size;
}

} // namespace

LaidOutDiagram layoutMindMap(const Diagram& diagram, const LayoutContext& context) {
    const LayoutConfig& config = context.config;
    const TextMeasuring& measurer = context.measurer;
    LaidOutDiagram out;
    out.kind = diagram.kind;
    out.title = diagram.title;
    const double pad = config.canvasPad;
    if (diagram.nodes.empty()) {
        out.bounds = {{0, 0}, {2 * pad, 2 * pad}};
        return out;
    }
    MindMap map{config, {}, {}, {}, {}, {}, {}, {}, {}, {}};

    // Tree, root and depths.
    std::unordered_set<std::string> ids;
    for (const Node& n : diagram.nodes) ids.insert(n.id);
    map.links = LayoutMetrics::treeLinks(diagram.edges, ids);
    map.root = LayoutMetrics::treeRoot(diagram.nodes, map.links);
    // Nodes missing from depth after this walk are those the root does not reach; later steps test
    // for that.
    walk(map.root, map.links.children, map.root,
         [&](const std::string& id, int64_t d) { map.depth[id] = d; });

    // Sizes: the label on one line in the style of its depth, padded.
    for (const Node& n : diagram.nodes) {
        Padding p = paddingFor(lookup(map.depth, n.id));
        Size s = labelSize(n, p.font, measurer);
        if (n.icon) s.width += drawing::mindIconSize + drawing::mindIconGap;
        map.size[n.id] =
            shapedTopic(n, {s.width + p.width, s.height + p.height}, lookup(map.depth, n.id) == 0);
    }
    std::unordered_set<std::string> counted;
    LayoutMetrics::leafCount(map.root, map.links.children, map.weight, counted);
    auto weightOf = [&](const std::string& id) { return lookup(map.weight, id).value_or(1); };

    // First-level branches split between the sides: marked ones keep their side, the others
    // join the lighter side (right on a tie), each side in child order.
    std::vector<std::string> branches;
    // A child of the root that the walk first met deeper, below a sibling, has a depth above 1 and
    // stays part of that sibling's subtree.
    for (const std::string& c : map.childrenOf(map.root))
        if (lookup(map.depth, c) == 1) branches.push_back(c);
    std::vector<std::pair<std::string, std::optional<BranchSide>>> sidePairs;
    for (const Node& n : diagram.nodes) sidePairs.emplace_back(n.id, n.branchSide);
    auto marked = LayoutOrderings::branchSidesByIDKeepingFirst(sidePairs);
    std::vector<std::string> left, right, unassigned;
    int64_t leftTotal = 0, rightTotal = 0;
    for (const std::string& b : branches) {
        // The outer optional tells whether the id was found, the inner one holds the mark; either
        // being empty makes the branch unassigned.
        std::optional<BranchSide> s = lookup(marked, b).value_or(std::nullopt);
        if (s == BranchSide::left)
            left.push_back(b), leftTotal += weightOf(b);
        else if (s == BranchSide::right)
            right.push_back(b), rightTotal += weightOf(b);
        else
            unassigned.push_back(b);
    }
    for (const std::string& b : unassigned) {
        // Marked branches are already counted in the totals. Unmarked weights of 3, 1 and 1,
        // starting from zero, go right, left and left, for totals of 3 and 2.
        if (leftTotal >= rightTotal)
            right.push_back(b), rightTotal += weightOf(b);
        else
            left.push_back(b), leftTotal += weightOf(b);
    }
    std::vector<std::pair<std::string, size_t>> positions;
    for (size_t i = 0; i < branches.size(); ++i) positions.emplace_back(branches[i], i);
    auto positionOf = LayoutOrderings::branchIndexByID(positions);
    // Marked branches were added before unmarked ones, so both lists have to be brought back to
    // child order.
    LayoutOrderings::sortBranchesByPosition(right, positionOf);
    LayoutOrderings::sortBranchesByPosition(left, positionOf);

    map.side[map.root] = 0;
    for (const std::string& b : right)
        walk(b, map.links.children, map.root, [&](const std::string& id, int64_t) { map.side[id] = 1; });
    // This runs after the right side, so a node reachable from both ends up with -1.
    for (const std::string& b : left)
        walk(b, map.links.children, map.root, [&](const std::string& id, int64_t) { map.side[id] = -1; });

    // Columns: per side and depth, as wide as the widest node there.
    std::map<int, int64_t> deepest;
    for (const Node& n : diagram.nodes) {
        auto d = lookup(map.depth, n.id);
        auto s = lookup(map.side, n.id);
        if (!d || *d < 1 || !s || *s == 0) continue;
        double& w = map.columnWidth[{*s, *d}];
        w = std::max(w, map.size[n.id].width);
        deepest[*s] = std::max(deepest[*s], *d);
    }
    if (auto r = lookup(map.size, map.root)) map.rootHalf = r->width * 0.5;
    for (auto [s, maxDepth] : deepest) {
        double x = config.mindMapLevelGap + map.rootHalf;
        for (int64_t d = 1; d <= maxDepth; ++d) {
            // A root half of 50, a level gap of 40 and a first column 80 wide put the inner edges
            // at 90 and 210, or at -90 and -210 on the left.
            map.columnOffset[{s, d}] = s * x;
            x += lookup(map.columnWidth, std::pair{s, d}).value_or(0) + config.mindMapLevelGap;
        }
    }

    // Placement, each side with its own cursor, then each side centred on the root.
    std::unordered_set<std::string> visited{map.root};
    // The root is the origin for all that follows. visited is shared by both sides, so a node
    // reachable from both is placed once.
    map.centre[map.root] = {0, 0};
    for (auto* list : {&right, &left}) {
        double cursor = 0;
        for (size_t i = 0; i < list->size(); ++i) {
            // Comes on top of the row gap that place left after the last leaf.
            if (i > 0) cursor += config.mindMapBranchGap;
            map.place((*list)[i], cursor, visited);
        }
    }
    for (int s : {1, -1}) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const auto& [id, c] : map.centre) {
            // The strict test leaves out the root at x 0, which stays at y 0. Centres at 15 and 55
            // have their middle at 35 and move to -20 and 20.
            if (s * c.x <= 0) continue;
            lo = std::min(lo, c.y);
            hi = std::max(hi, c.y);
        }
        // With no node on this side, lo is still infinity and hi minus infinity.
        if (lo > hi) continue;
        double mid = (lo + hi) * 0.5;
        for (auto& [id, c] : map.centre)
            if (s * c.x > 0) c.y -= mid;
    }

    // Nodes the root does not reach: one extra column right of everything.
    double extraX = LayoutOrderings::largestX(map.centre) + config.mindMapLevelGap;
    std::optional<double> previousBottom;
    for (const Node& n : diagram.nodes) {
        if (map.centre.contains(n.id)) continue;
        double y = previousBottom.value_or(0);
        map.centre[n.id] = {extraX, y};
        // The value becomes the next node's centre y: heights of 30 and a row gap of 10 give
        // centres at 0, 40 and 80.
        previousBottom =
            y + lookup(map.size, n.id).value_or(kDefaultBranchSize).height + config.mindMapRowGap;
    }
    // Comes after centring and the extra column, so neither can undo what it sets, and before the
    // frames are built from the centres.
    LayoutMetrics::pinnedPositions(diagram.nodes, map.centre);

    std::unordered_map<std::string, Rect> frames;
    for (const Node& n : diagram.nodes)
        frames[n.id] = centeredRect(lookup(map.centre, n.id).value_or(Point{}),
                                    lookup(map.size, n.id).value_or(kDefaultBranchSize));

    // Branch numbers follow the first-level labels in text order.
    std::vector<std::string> byLabel = branches;
    LayoutOrderings::sortBranchesByLabel(byLabel, LayoutOrderings::labelsByIDKeepingFirst(diagram.nodes));
    IdMap branchOf;
    // The index in label order becomes the number of the whole subtree. The root is never entered
    // and so has none.
    for (size_t i = 0; i < byLabel.size(); ++i)
        walk(byLabel[i], map.links.children, map.root,
             [&](const std::string& id, int64_t) { branchOf[id] = static_cast<int64_t>(i); });

    out.nodes = LayoutOrderings::laidOutMindMapNodes(diagram.nodes, frames, branchOf, map.depth);
    for (const Edge& e : diagram.edges) {
        auto from = frames.find(e.from), to = frames.find(e.to);
        if (from == frames.end() || to == frames.end()) continue;
        const Rect& F = from->second;
        const Rect& T = to->second;
        LaidOutEdge laid;
        laid.id = e.id;
        laid.edge = e;
        laid.curved = true;
        // Tested first, so that a loop never reaches the branches below, which draw between two
        // separate boxes.
        if (e.from == e.to) {
            auto loop = LayoutMetrics::selfLoopPath(F, NodeShape::rectangle);
            laid.path = std::move(loop.path);
            laid.labelPoint = loop.labelPoint;
            double width = e.style.strokeWidth.value_or(e.line == EdgeLine::thick ? 3.0 : 1.6);
            auto trims =
                LayoutMetrics::arrowTrims(e.arrow, e.tailArrow, LayoutMetrics::pathLength(laid.path), width);
            laid.headTrim = trims.head;
            laid.tailTrim = trims.tail;
            laid.branch = lookup(branchOf, e.from);
            laid.depth = lookup(map.depth, e.from).value_or(0);
        } else if (map.links.treeEdgeIDs.contains(e.id)) {
            // The link leaves the side of the box that faces the other end. From (50, 0) to (90,
            // 40) the middle points are (70, 0) and (70, 40), so both ends run level.
            bool rightward = midX(T) >= midX(F);
            Point start = rightward ? Point{maxX(F), midY(F)} : Point{minX(F), midY(F)};
            Point end = rightward ? Point{minX(T), midY(T)} : Point{maxX(T), midY(T)};
            double mx = start.x + (end.x - start.x) * 0.5;
            laid.path = {start, {mx, start.y}, {mx, end.y}, end};
            // Taken from the edge's to end, since the root has no branch number.
            laid.branch = lookup(branchOf, e.to);
            laid.depth = lookup(map.depth, e.to).value_or(1);
        } else {
            Point start = boundaryPoint(NodeShape::rectangle, F, center(T));
            Point end = boundaryPoint(NodeShape::rectangle, T, center(F));
            Point d = end - start;
            // Middle points at the thirds keep the same four-point form as a tree link while the
            // line stays straight.
            laid.path = {start, start + (1.0 / 3) * d, start + (2.0 / 3) * d, end};
            laid.labelPoint = LayoutMetrics::point(laid.path, 0.5);
        }
        out.edges.push_back(std::move(laid));
    }

    finishTreeLayout(out, diagram, frames, config, measurer);
    return out;
}

// Labels are placed before the canvas is fitted, because the fit takes the edges as they then
// stand. frames is read with operator[], so it cannot be const.
void finishTreeLayout(LaidOutDiagram& out, const Diagram& diagram,
                      std::unordered_map<std::string, Rect>& frames, const LayoutConfig& config,
                      const TextMeasuring& measurer) {
    const double pad = config.canvasPad;
    // Without label text the placement changes nothing, so large unlabelled trees skip it.
    bool labelled = std::any_of(diagram.edges.begin(), diagram.edges.end(),
                                [](const Edge& e) { return LayoutMetrics::edgeLabelText(e).has_value(); });
    if (labelled) {
        std::vector<Rect> nodeFrames;
        // Nodes with the same id share one frame, which is listed once as an obstacle.
        std::unordered_set<std::string> seen;
        for (const Node& n : diagram.nodes)
            if (seen.insert(n.id).second) nodeFrames.push_back(frames[n.id]);
        LayoutMetrics::placeEdgeLabels(out.edges, nodeFrames, {}, config, measurer);
    }
    std::vector<LaidOutGroup> groups;
    std::vector<LaidOutNote> notes;
    std::vector<Lifeline> lifelines;
    out.bounds = LayoutMetrics::fitToCanvas(out.nodes, out.edges, groups, notes, lifelines, pad);
}

} // namespace tarlo::DiagramLayout
