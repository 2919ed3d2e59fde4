/*
 * Lays out a diagram on a grid derived from the sides its edges name. Edges become offsets between
 * cells, a breadth-first walk gives every node a cell, and columns and rows are then sized to
 * their widest and tallest nodes, with gaps widened for group frames. Group frames are built
 * around the placed nodes, and only then are edges routed, since an edge may end on a group. A
 * route is direct where that is clear; otherwise, between two services, it runs through the gaps
 * of the grid. Labels follow the finished paths, and the canvas is fitted last.
 */
#include "engine/layout/kinds/ArchitectureLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>
#include <unordered_map>

namespace tarlo::DiagramLayout {

// The unit step out of a box through the given side, with y down, so top is negative.
Point sideVector(EdgeSide side) {
    switch (side) {
    case EdgeSide::left: return {-1, 0};
    case EdgeSide::right: return {1, 0};
    case EdgeSide::top: return {0, -1};
    case EdgeSide::bottom: return {0, 1};
    }
    return {1, 0};
}

namespace sidegrid {

struct Cell {
    int col = 0, row = 0;
    // Strict ordering by row, then column, which lets a cell be the key of the map of taken cells.
    friend bool operator<(const Cell& a, const Cell& b) {
        return std::tie(a.row, a.col) < std::tie(b.row, b.col);
    }
};

bool horizontalSide(EdgeSide side) {
    return side == EdgeSide::left || side == EdgeSide::right;
}

int sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Where the head's cell lies from the tail's: the tail's side points at the head, the head's side
// back at the tail. Two ends on the same side stand beside each other across it.
Cell headOffset(const Edge& e) {
    // An unnamed side counts as a zero vector, so a single named side decides the direction alone.
    const Point out = e.tailSide ? sideVector(*e.tailSide) : Point{};
    const Point in = e.headSide ? sideVector(*e.headSide) : Point{};
    // Right to left gives (1,0) - (-1,0), cut by sign to one column right. Right to top gives
    // (1,0) - (0,-1) = (1,1), the cell diagonally below.
    Cell d{sign(out.x - in.x), sign(out.y - in.y)};
    // The vectors cancel when both sides are the same or neither is named. Left with left puts the
    // head one row below; top with top, or no sides at all, puts it one column right. The result
    // is therefore never {0, 0}, which the cell search in placeCells relies on to end.
    if (d.col == 0 && d.row == 0) {
        const auto side = e.tailSide ? e.tailSide : e.headSide;
        d = side && horizontalSide(*side) ? Cell{0, 1} : Cell{1, 0};
    }
    return d;
}

// The node an edge end is placed by: the service beside a group end.
const std::string& placedEnd(const Edge& e, bool tail) {
    // The result refers into the edge itself, so it lives only as long as the edge does.
    const auto& beside = tail ? e.tailBeside : e.headBeside;
    return beside ? *beside : tail ? e.from : e.to;
}

struct Grid {
    std::unordered_map<std::string, Cell> cells;
    int cols = 0, rows = 0;
};

// Each connected part walked breadth first from its first node, every neighbour put at its
// offset or, when that cell is taken, further out the same way; parts stand side by side.
Grid placeCells(const Diagram& d, const std::unordered_map<std::string, size_t>& index) {
    // For each node, its neighbours and the offset at which each wants to stand.
    std::vector<std::vector<std::pair<size_t, Cell>>> next(d.nodes.size());
    for (const Edge& e : d.edges) {
        const auto a = index.find(placedEnd(e, true)), b = index.find(placedEnd(e, false));
        // Self-loops place nothing, and neither does an end that names no node, such as a group
        // without a service beside it.
        if (a == index.end() || b == index.end() || a->second == b->second) continue;
        const Cell o = headOffset(e);
        next[a->second].push_back({b->second, o});
        // The reverse entry has the negated offset, so the pair lands the same way whichever end
        // the walk reaches first.
        next[b->second].push_back({a->second, {-o.col, -o.row}});
    }
    Grid grid;
    std::vector<bool> seen(d.nodes.size());
    // Roots are taken in node order, so the parts stand from left to right by their first nodes. A
    // node without usable edges forms a part of its own, and thus every node gets a cell.
    for (size_t root = 0; root < d.nodes.size(); ++root) {
        if (seen[root]) continue;
        std::map<Cell, size_t> taken;
        std::unordered_map<size_t, Cell> part;
        std::deque<size_t> queue{root};
        seen[root] = true;
        part[root] = {0, 0};
        taken[{0, 0}] = root;
        while (!queue.empty()) {
            const size_t at = queue.front();
            queue.pop_front();
            for (const auto& [to, o] : next[at]) {
                if (seen[to]) continue;
                // Marked when queued, not when taken out, so a node is placed once and the first
                // edge to reach it decides its cell.
                seen[to] = true;
                // With two neighbours to the right of a node at column 0, the first gets column 1
                // and the second moves on to column 2. Only cells of the same part can be in the
                // way, as each part has its own map.
                Cell c{part[at].col + o.col, part[at].row + o.row};
                while (taken.contains(c)) c = {c.col + o.col, c.row + o.row};
                part[to] = c;
                taken[c] = to;
                queue.push_back(to);
            }
        }
        // Starting from 0 is right because the root always stands at {0, 0}; cells left of or
        // above it are negative until the shift below.
        int minCol = 0, minRow = 0, maxCol = 0, maxRow = 0;
        for (const auto& [n, c] : part) {
            minCol = std::min(minCol, c.col), maxCol = std::max(maxCol, c.col);
            minRow = std::min(minRow, c.row), maxRow = std::max(maxRow, c.row);
        }
        // Shifts the part so its leftmost column follows those already used: columns -1 to 1 with
        // three in use become 3 to 5. For a repeated id the first node's cell is kept.
        for (const auto& [n, c] : part)
            grid.cells.try_emplace(d.nodes[n].id, Cell{c.col - minCol + grid.cols, c.row - minRow});
        grid.cols += maxCol - minCol + 1;
        // Parts share their rows from row 0, so the grid is as tall as the tallest part.
        grid.rows = std::max(grid.rows, maxRow - minRow + 1);
    }
    return grid;
}

// The cells each group spans, its own members and those of the groups inside it.
struct Span {
    // The starting values are an empty range: the first add replaces them all, and a maximum still
    // at -1 marks a group with no placed cells.
    int minCol = 1 << 30, maxCol = -1, minRow = 1 << 30, maxRow = -1;
    bool empty() const { return maxCol < 0; }
    void add(const Span& s) {
        minCol = std::min(minCol, s.minCol), maxCol = std::max(maxCol, s.maxCol);
        minRow = std::min(minRow, s.minRow), maxRow = std::max(maxRow, s.maxRow);
    }
};

std::vector<Span> groupSpans(const Diagram& d, const Grid& grid, const std::vector<int>& parents,
                             const std::vector<int>& depths) {
    std::vector<Span> spans(d.groups.size());
    for (size_t k = 0; k < d.groups.size(); ++k)
        for (const auto& id : d.groups[k].nodeIDs)
            if (const auto c = grid.cells.find(id); c != grid.cells.end())
                spans[k].add({c->second.col, c->second.col, c->second.row, c->second.row});
    std::vector<size_t> order(d.groups.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Deepest groups come first, so a group's span is complete before it is merged into its
    // parent's and reaches every ancestor in one pass.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] > depths[b]; });
    for (size_t k : order)
        if (parents[k] >= 0 && !spans[k].empty()) spans[static_cast<size_t>(parents[k])].add(spans[k]);
    return spans;
}

struct Lines {
    std::vector<double> start, size; // per column (or row): where it starts, how wide it is
    // The middle of the gap before index i (i == count: after the last).
    double channelBefore(size_t i) const {
        // The outer channels lie half a gap outside the first and last lines. Between two lines it
        // is the middle of the free space: widths of 80 starting at 0 and 130 give (80 + 130) / 2
        // = 105.
        if (i == 0) return start[0] - gapBefore[0] / 2;
        if (i == start.size()) return start.back() + size.back() + gapBefore.back() / 2;
        return (start[i - 1] + size[i - 1] + start[i]) / 2;
    }
    std::vector<double> gapBefore;
};

// Cell starts along one axis: each gap holds the base gap and the pads of the frames it crosses.
Lines lineStarts(std::vector<double> size, double gap, const std::vector<double>& extra) {
    Lines lines{{}, std::move(size), {}};
    double at = 0;
    for (size_t i = 0; i < lines.size.size(); ++i) {
        // The first line starts at 0 and takes no pads. With a gap of 50, sizes 80 and 60 and an
        // extra of 20 before the second, the starts are 0 and 80 + 70 = 150.
        const double before = i == 0 ? gap : gap + extra[i];
        if (i > 0) at += before;
        lines.gapBefore.push_back(before);
        lines.start.push_back(at);
        at += lines.size[i];
    }
    return lines;
}

// What routing needs later: the nodes' frames, their cells, and the column and row lines whose
// gaps serve as channels.
struct Placed {
    std::unordered_map<std::string, Rect> frames;
    std::unordered_map<std::string, Cell> cells;
    Lines cols, rows;
};

Placed placeFrames(const Diagram& d, const LayoutContext& ctx) {
    const LayoutConfig& c = ctx.config;
    std::unordered_map<std::string, size_t> index;
    // The first node with an id wins, here as in the maps of cells, sizes and frames.
    for (size_t i = 0; i < d.nodes.size(); ++i) index.try_emplace(d.nodes[i].id, i);
    const Grid grid = placeCells(d, index);
    std::vector<double> widths(static_cast<size_t>(grid.cols)), heights(static_cast<size_t>(grid.rows));
    std::unordered_map<std::string, Size> sizes;
    for (const Node& n : d.nodes) {
        const Size s = LayoutMetrics::nodeSize(n, ctx.measurer);
        sizes.try_emplace(n.id, s);
        const Cell cell = grid.cells.at(n.id);
        // A column is as wide as its widest node and a row as tall as its tallest, so nodes
        // centred in their cells cannot overlap.
        widths[cell.col] = std::max(widths[cell.col], s.width);
        heights[cell.row] = std::max(heights[cell.row], s.height);
    }
    const std::vector<int> parents = groupParents(d.groups), depths = groupDepths(parents);
    const std::vector<Span> spans = groupSpans(d, grid, parents, depths);
    // One entry more than there are lines, because a group reaching the last column or row writes
    // its pad at the index after it.
    std::vector<double> colExtra(widths.size() + 1), rowExtra(heights.size() + 1);
    for (const Span& s : spans) {
        // An empty span still holds 1 << 30 as its minimum, far outside these vectors.
        if (s.empty()) continue;
        // Every group adds its own pad, so where nested groups begin at the same column the gap
        // widens by one pad for each frame.
        colExtra[s.minCol] += c.groupSidePad;
        colExtra[s.maxCol + 1] += c.groupSidePad;
        rowExtra[s.minRow] += c.groupTopPad;
        rowExtra[s.maxRow + 1] += c.groupBottomPad;
    }
    Placed placed{{},
                  grid.cells,
                  lineStarts(widths, c.nodeGapBase, colExtra),
                  lineStarts(heights, c.nodeGapBase, rowExtra)};
    for (const Node& n : d.nodes) {
        const Cell cell = grid.cells.at(n.id);
        Point mid{placed.cols.start[cell.col] + widths[cell.col] / 2,
                  placed.rows.start[cell.row] + heights[cell.row] / 2};
        // A position given on the node replaces the cell's centre; the columns and rows stay as
        // computed.
        if (n.position) mid = *n.position;
        placed.frames.try_emplace(n.id, centeredRect(mid, sizes.at(n.id)));
    }
    return placed;
}

// Each group's frame pads its members and the frames inside it; outer frames come first.
std::vector<LaidOutGroup> frameGroups(const Diagram& d, const Placed& placed, const LayoutConfig& c) {
    const std::vector<int> parents = groupParents(d.groups), depths = groupDepths(parents);
    std::vector<size_t> order(d.groups.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Inner groups are framed first, because a parent's frame has to enclose their padded frames,
    // not just their nodes.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] > depths[b]; });
    std::vector<std::optional<Rect>> inner(d.groups.size()), framed(d.groups.size());
    for (size_t k : order) {
        std::optional<Rect> members = inner[k];
        for (const auto& id : d.groups[k].nodeIDs)
            if (const auto f = placed.frames.find(id); f != placed.frames.end())
                members = members ? unionRect(*members, f->second) : f->second;
        // A group with no placed member and no framed child gets no frame, and routeEdge then
        // finds no box for an edge ending on it.
        if (!members) continue;
        const double top = LayoutMetrics::groupTopPad(d.groups[k], c);
        framed[k] =
            Rect{{minX(*members) - c.groupSidePad, minY(*members) - top},
                 {members->size.width + 2 * c.groupSidePad, members->size.height + top + c.groupBottomPad}};
        if (const int p = parents[k]; p >= 0)
            inner[p] = inner[p] ? unionRect(*inner[p], *framed[k]) : *framed[k];
    }
    // Turned round for the output. Both sorts are stable, so groups of equal depth keep their
    // source order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] < depths[b]; });
    std::vector<LaidOutGroup> out;
    for (size_t k : order)
        if (framed[k]) out.push_back({d.groups[k].id, d.groups[k], *framed[k]});
    return out;
}

// One end of an edge: the box it meets, the side it meets it by and the point on that side.
struct End {
    Rect box;
    EdgeSide side;
    Point at;
    std::optional<Cell> cell; // a service's own cell; none for a group's frame
};

// The side of one box that looks toward the other, by the larger distance between centres. Ties go
// to the horizontal sides, and coinciding centres give right.
EdgeSide facing(const Rect& from, const Rect& to) {
    const Point d = center(to) - center(from);
    if (std::abs(d.x) >= std::abs(d.y)) return d.x >= 0 ? EdgeSide::right : EdgeSide::left;
    return d.y >= 0 ? EdgeSide::bottom : EdgeSide::top;
}

// The middle of the side, or beside the given point along it.
Point sidePoint(const Rect& r, EdgeSide side, std::optional<Point> beside) {
    // A group's end slides along the frame until it is level with the service beside it, but no
    // further than the corners.
    const double x = beside ? std::clamp(beside->x, minX(r), maxX(r)) : midX(r);
    const double y = beside ? std::clamp(beside->y, minY(r), maxY(r)) : midY(r);
    switch (side) {
    case EdgeSide::left: return {minX(r), y};
    case EdgeSide::right: return {maxX(r), y};
    case EdgeSide::top: return {x, minY(r)};
    case EdgeSide::bottom: return {x, maxY(r)};
    }
    return center(r);
}

bool crossesAny(const std::vector<Point>& path, const std::vector<Rect>& boxes) {
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const Point a = path[i], b = path[i + 1];
        // The segment becomes a box widened by 0.5 all round, so a straight line has an area to
        // test. Obstacles shrink by 1, so running along a rim is no crossing.
        const Rect seg{{std::min(a.x, b.x) - 0.5, std::min(a.y, b.y) - 0.5},
                       {std::abs(a.x - b.x) + 1, std::abs(a.y - b.y) + 1}};
        for (const Rect& r : boxes)
            if (intersects(seg, grown(r, -1))) return true;
    }
    return false;
}

// Straight, one corner, or two corners halfway, as the two sides allow.
std::vector<Point> directRoute(const End& t, const End& h) {
    const Point a = t.at, b = h.at;
    const bool ah = horizontalSide(t.side), bh = horizontalSide(h.side);
    if (ah && bh) {
        // Less than half a point apart counts as level; a step that small would show as a kink.
        if (std::abs(a.y - b.y) < 0.5) return {a, b};
        // Both ends leave sideways, so the path turns halfway: (0,0) to (100,50) goes by (50,0)
        // and (50,50).
        const double mx = (a.x + b.x) / 2;
        return {a, {mx, a.y}, {mx, b.y}, b};
    }
    if (!ah && !bh) {
        if (std::abs(a.x - b.x) < 0.5) return {a, b};
        const double my = (a.y + b.y) / 2;
        return {a, {a.x, my}, {b.x, my}, b};
    }
    // With one sideways and one upright end, a single corner takes one coordinate from each, so
    // both ends meet their sides at a right angle.
    return ah ? std::vector<Point>{a, {b.x, a.y}, b} : std::vector<Point>{a, {a.x, b.y}, b};
}

// The middle of the gap beyond a cell's side: no box stands on it.
Point channelPoint(const End& e, const Placed& p) {
    // The end must have a cell; routeEdge checks both ends before taking this route.
    const Cell c = *e.cell;
    switch (e.side) {
    case EdgeSide::left: return {p.cols.channelBefore(c.col), e.at.y};
    // The gap right of column c is the channel before column c + 1, which also exists after the
    // last column. The end's own y is kept, so the path leaves the side squarely.
    case EdgeSide::right: return {p.cols.channelBefore(c.col + 1), e.at.y};
    case EdgeSide::top: return {e.at.x, p.rows.channelBefore(c.row)};
    case EdgeSide::bottom: return {e.at.x, p.rows.channelBefore(c.row + 1)};
    }
    return e.at;
}

double nearestChannel(const Lines& lines, double target) {
    // Needs at least one line. On a tie the earlier channel stays, as only a strictly nearer one
    // replaces it.
    double best = lines.channelBefore(0);
    for (size_t i = 1; i <= lines.start.size(); ++i)
        if (std::abs(lines.channelBefore(i) - target) < std::abs(best - target))
            best = lines.channelBefore(i);
    return best;
}

// Out of each side into the gap beyond it, then along the gaps, which no box stands in.
std::vector<Point> channelRoute(const End& t, const End& h, const Placed& p) {
    const Point q0 = channelPoint(t, p), q1 = channelPoint(h, p);
    const bool ah = horizontalSide(t.side), bh = horizontalSide(h.side);
    std::vector<Point> path{t.at, q0};
    // One end waits in a gap between columns and the other in a gap between rows. The corner takes
    // x from the first and y from the second, so both legs stay inside their gaps.
    if (ah && !bh) {
        path.push_back({q0.x, q1.y});
    } else if (!ah && bh) {
        path.push_back({q1.x, q0.y});
    } else if (ah) {
        // Both ends wait in gaps between columns, which need not be the same one. The path changes
        // over along the gap between rows nearest to halfway; the last branch does the same with
        // the axes swapped.
        const double y = nearestChannel(p.rows, (q0.y + q1.y) / 2);
        path.insert(path.end(), {{q0.x, y}, {q1.x, y}});
    } else {
        const double x = nearestChannel(p.cols, (q0.x + q1.x) / 2);
        path.insert(path.end(), {{x, q0.y}, {x, q1.y}});
    }
    path.insert(path.end(), {q1, h.at});
    return path;
}

// Drops repeated points and the middle of three in a line, so the arrow meets its side squarely.
std::vector<Point> simplified(const std::vector<Point>& path) {
    std::vector<Point> out;
    for (const Point& q : path) {
        // Repeats go first, since a doubled point would pass as in line with any neighbour sharing
        // its x or y.
        if (!out.empty() && distance(out.back(), q) < 0.01) continue;
        if (out.size() >= 2) {
            const Point a = out[out.size() - 2], b = out.back();
            // (0,0), (50,0), (100,0) loses its middle point. Only runs along an axis are merged; a
            // corner differs on both axes and stays.
            const bool inLine = (std::abs(a.x - b.x) < 0.01 && std::abs(b.x - q.x) < 0.01) ||
                                (std::abs(a.y - b.y) < 0.01 && std::abs(b.y - q.y) < 0.01);
            if (inLine) out.pop_back();
        }
        out.push_back(q);
    }
    return out;
}

// A width set in the edge's style wins over the one its line kind implies. It feeds the arrow
// trims.
double strokeWidth(const Edge& edge) {
    if (edge.style.strokeWidth) return *edge.style.strokeWidth;
    return edge.line == EdgeLine::thick ? 3.0 : 1.6;
}

std::optional<LaidOutEdge> routeEdge(const Edge& e, const Placed& p,
                                     const std::unordered_map<std::string, Rect>& groupFrames,
                                     const std::vector<Rect>& boxes) {
    // Nodes are looked up before groups, so an id used by both means the node.
    auto box = [&](const std::string& id) -> std::optional<Rect> {
        if (const auto f = p.frames.find(id); f != p.frames.end()) return f->second;
        if (const auto g = groupFrames.find(id); g != groupFrames.end()) return g->second;
        return std::nullopt;
    };
    const auto from = box(e.from), to = box(e.to);
    // An edge with an end that has no frame is left out of the result.
    if (!from || !to) return std::nullopt;
    LaidOutEdge laid{e.id, e, {}, std::nullopt, std::nullopt, false};
    // A loop has no second box to face, so it skips the side and channel logic; its path is marked
    // as curved.
    if (e.from == e.to) {
        laid.path = LayoutMetrics::selfLoopPath(*from, NodeShape::rectangle).path;
        laid.curved = true;
        return laid;
    }
    auto end = [&](const Rect& r, const Rect& other, std::optional<EdgeSide> side,
                   const std::optional<std::string>& beside, const std::string& id) {
        // A side named in the source is kept even when the other box lies elsewhere; only an
        // unnamed one is chosen by facing.
        End out{r, side.value_or(facing(r, other)), {}, std::nullopt};
        std::optional<Point> near;
        if (beside && p.frames.contains(*beside)) near = center(p.frames.at(*beside));
        out.at = sidePoint(r, out.side, near);
        // Only a node reached directly gets a cell. A group's end has none, which rules out the
        // channel route for that edge.
        if (!beside && p.cells.contains(id)) out.cell = p.cells.at(id);
        return out;
    };
    const End t = end(*from, *to, e.tailSide, e.tailBeside, e.from);
    const End h = end(*to, *from, e.headSide, e.headBeside, e.to);
    // The edge's own two boxes must not count as obstacles, since the path touches both. They are
    // recognised by their frames, not by id.
    std::vector<Rect> others;
    for (const Rect& r : boxes)
        if (r != *from && r != *to) others.push_back(r);
    laid.path = directRoute(t, h);
    // The direct path is preferred for having fewer corners; the detour is taken only if that path
    // hits another node and both ends have cells.
    if (crossesAny(laid.path, others) && t.cell && h.cell) laid.path = channelRoute(t, h, p);
    laid.path = simplified(laid.path);
    return laid;
}

} // namespace sidegrid

using namespace sidegrid;

// One named side on one edge is enough.
bool hasSidedEdges(const Diagram& diagram) {
    return std::any_of(diagram.edges.begin(), diagram.edges.end(),
                       [](const Edge& e) { return e.tailSide || e.headSide; });
}

LaidOutDiagram layoutArchitecture(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = diagram.kind;
    out.title = diagram.title;
    const Placed placed = placeFrames(diagram, context);
    std::vector<Rect> boxes;
    for (const Node& n : diagram.nodes) {
        const Rect& f = placed.frames.at(n.id);
        out.nodes.push_back({n.id, n, f});
        // Only nodes are obstacles for routes; edges may cross group frames.
        boxes.push_back(f);
    }
    out.groups = frameGroups(diagram, placed, context.config);
    std::unordered_map<std::string, Rect> groupFrames;
    for (const auto& g : out.groups) groupFrames.try_emplace(g.id, g.frame);
    for (const Edge& e : diagram.edges)
        if (auto laid = routeEdge(e, placed, groupFrames, boxes)) {
            // Measured on the final path, because the trims depend on its length as well as on the
            // arrows and the stroke.
            const auto trims = LayoutMetrics::arrowTrims(
                e.arrow, e.tailArrow, LayoutMetrics::pathLength(laid->path), strokeWidth(e));
            laid->headTrim = trims.head;
            laid->tailTrim = trims.tail;
            out.edges.push_back(std::move(*laid));
        }
    // The strip at the top of each group's frame, as deep as the group's top pad, passed on to the
    // label placement.
    std::vector<Rect> headers;
    for (const auto& g : out.groups)
        headers.push_back(
            {g.frame.origin, {g.frame.size.width, LayoutMetrics::groupTopPad(g.group, context.config)}});
    LayoutMetrics::placeEdgeLabels(out.edges, boxes, headers, context.config, context.measurer);
    std::vector<Lifeline> noLifelines;
    // Comes after the labels, so that the edges are complete when the bounds are taken. There are
    // no lifelines here, hence the empty list.
    out.bounds = LayoutMetrics::fitToCanvas(out.nodes, out.edges, out.groups, out.notes, noLifelines,
                                            context.config.canvasPad);
    return out;
}

} // namespace tarlo::DiagramLayout
