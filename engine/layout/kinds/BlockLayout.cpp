/*
 * Sizes and places a block diagram in two passes over the same nested grids. The plan pass works
 * from the inside out: it measures the blocks, wraps each grid's cells into rows and keeps the
 * result in one GridPlan per grid. The place pass works from the outside in and turns those plans
 * into frames, so a grid has to be planned before it is placed. Links are drawn last because they
 * run between finished frames. Grid 0 is the root, and cells name their block or inner grid by id.
 */
#include "engine/layout/kinds/BlockLayout.h"

#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"

#include <algorithm>
#include <unordered_map>

namespace tarlo::DiagramLayout {

namespace {

// Round shapes and block arrows keep their own width; the other blocks fill their columns.
bool keepsItsShape(NodeShape shape) {
    // The comparison takes in every enumerator from blockArrowRight up, so the order of NodeShape
    // matters here: a shape added after it keeps its width too.
    return shape == NodeShape::circle || shape == NodeShape::doubleCircle || shape == NodeShape::diamond ||
           shape >= NodeShape::blockArrowRight;
}

// A grid's cells in rows: the row and first column of each.
struct GridPlan {
    // Indexed like the grid's cells, spaces included, which lets place look up cell i without
    // wrapping the rows again.
    std::vector<std::pair<size_t, int64_t>> at;
    int64_t columns = 1;
    size_t rows = 0;
    // One natural width shared by all columns; place may widen it but does not go below it.
    double columnWidth = 0;
    std::vector<double> rowHeights;
};

class BlockPlacer {
  public:
    // The diagram must have its block data, which is dereferenced here. The placer holds
    // references and pointers into the diagram and the measurer, so both must outlive it.
    BlockPlacer(const Diagram& d, const LayoutContext& context)
        : diagram_(d), data_(*d.block), measurer_(context.measurer) {
        // With repeated ids the first entry wins, here and in the node and group maps.
        for (size_t g = 0; g < data_.grids.size(); ++g) gridOf_.try_emplace(data_.grids[g].id, g);
        for (size_t n = 0; n < d.nodes.size(); ++n) {
            nodeOf_.try_emplace(d.nodes[n].id, n);
            Size size = LayoutMetrics::nodeSize(d.nodes[n], context.measurer);
            const NodeShape shape = d.nodes[n].shape;
            if (shape == NodeShape::blockArrowRight || shape == NodeShape::blockArrowLeft)
                size.width += kBlockArrowHead;
            else if (shape == NodeShape::blockArrowHorizontal)
                size.width += 2 * kBlockArrowHead;
            else if (shape == NodeShape::blockArrowUp || shape == NodeShape::blockArrowDown)
                size.height += kBlockArrowHead;
            else if (shape == NodeShape::blockArrowVertical)
                size.height += 2 * kBlockArrowHead;
            // One size is pushed per node, which keeps sizes_ in step with the node indices held
            // in nodeOf_.
            sizes_.push_back(size);
        }
        plans_.resize(data_.grids.size());
        for (const Group& g : d.groups) groupOf_.try_emplace(g.id, &g);
    }

    // The grid's natural size, its plan made on the way; composite blocks inside it first.
    Size plan(size_t grid, int depth = 0) {
        const BlockGrid& g = data_.grids[grid];
        // plans_ got its full size in the constructor, so this reference stays valid while
        // cellSize plans inner grids.
        GridPlan& p = plans_[grid];
        int64_t total = 0;
        for (const BlockCell& c : g.cells) total += c.width;
        // Without a column count all cells share one row. The lower limit of 1 keeps the later
        // division by columns away from zero.
        p.columns = std::max<int64_t>(1, g.columns.value_or(total));
        int64_t column = 0;
        std::vector<Size> natural;
        for (const BlockCell& c : g.cells) {
            const int64_t width = std::min(c.width, p.columns);
            // In 3 columns, cells of widths 2, 2 and 1 land at row 0 column 0, row 1 column 0 (2 +
            // 2 is over 3) and row 1 column 2. A cell wider than the grid was cut to 3 above and
            // takes a row of its own.
            if (column + width > p.columns) column = 0, ++p.rows;
            p.at.emplace_back(p.rows, column);
            column += width;
            natural.push_back(cellSize(c, depth));
        }
        // Until here rows was the index of the current row; one more makes it a count.
        if (!g.cells.empty()) ++p.rows;
        p.rowHeights.assign(p.rows, 0);
        for (size_t i = 0; i < g.cells.size(); ++i) {
            const double span = static_cast<double>(std::min(g.cells[i].width, p.columns));
            // A spanning block also covers the gaps between its columns, so these come off first:
            // 116 wide over 2 columns asks for (116 - 16) / 2 = 50 each.
            p.columnWidth = std::max(p.columnWidth, (natural[i].width - (span - 1) * kBlockGap) / span);
            p.rowHeights[p.at[i].first] = std::max(p.rowHeights[p.at[i].first], natural[i].height);
        }
        double height = 0;
        for (double h : p.rowHeights) height += h;
        const double columns = static_cast<double>(p.columns);
        // Three columns of 50 give 3 * 50 + 2 * 16 = 182. The rows are unsigned, so an empty grid
        // counts as one row to keep the subtraction from wrapping around.
        return {columns * p.columnWidth + (columns - 1) * kBlockGap,
                height + static_cast<double>(std::max<size_t>(p.rows, 1) - 1) * kBlockGap};
    }

    // Places the grid's cells in area, its columns widened evenly to fill it.
    void place(size_t grid, Rect area, LaidOutDiagram& out) {
        const BlockGrid& g = data_.grids[grid];
        const GridPlan& p = plans_[grid];
        const double columns = static_cast<double>(p.columns);
        // An area 212 wide with 3 columns gives (212 - 32) / 3 = 60 each. Rows are not stretched
        // in the same way; they keep their planned heights.
        const double columnWidth =
            std::max(p.columnWidth, (area.size.width - (columns - 1) * kBlockGap) / columns);
        std::vector<double> rowTop(p.rows, area.origin.y);
        for (size_t r = 1; r < p.rows; ++r) rowTop[r] = rowTop[r - 1] + p.rowHeights[r - 1] + kBlockGap;
        for (size_t i = 0; i < g.cells.size(); ++i) {
            const BlockCell& c = g.cells[i];
            // A space has already taken its columns in the plan and leaves no frame.
            if (!c.id) continue;
            const auto [row, column] = p.at[i];
            const double span = static_cast<double>(std::min(c.width, p.columns));
            const Rect cell{
                {area.origin.x + static_cast<double>(column) * (columnWidth + kBlockGap), rowTop[row]},
                {span * columnWidth + (span - 1) * kBlockGap, p.rowHeights[row]}};
            // A composite needs both a grid and a group under its id; otherwise the id is looked
            // up as a node. The group is pushed before its contents, so outer frames precede inner
            // ones in the output.
            if (const auto inner = gridOf_.find(*c.id); inner != gridOf_.end() && groupOf_.contains(*c.id)) {
                const Group& group = *groupOf_.at(*c.id);
                const double title = titleRoom(group);
                out.groups.push_back({*c.id, group, cell});
                // Takes off the same padding and title line that cellSize added around the inner
                // grid.
                place(inner->second,
                      {{cell.origin.x + kBlockPadding, cell.origin.y + kBlockPadding + title},
                       {cell.size.width - 2 * kBlockPadding, cell.size.height - 2 * kBlockPadding - title}},
                      out);
            } else if (const auto node = nodeOf_.find(*c.id); node != nodeOf_.end()) {
                const Node& n = diagram_.nodes[node->second];
                const Size natural = sizes_[node->second];
                // Height stays natural and both directions are centred. In a 100 x 60 cell, a 60 x
                // 40 circle is set in by 20 and 10, while a rectangle of that size becomes 100
                // wide and is set in by 0 and 10.
                const double width = keepsItsShape(n.shape) ? natural.width : cell.size.width;
                out.nodes.push_back({n.id,
                                     n,
                                     {{cell.origin.x + (cell.size.width - width) / 2,
                                       cell.origin.y + (cell.size.height - natural.height) / 2},
                                      {width, natural.height}}});
            }
        }
    }

  private:
    // A titled composite keeps its title's line above its grid, and is at least as wide as it.
    double titleRoom(const Group& g) const {
        return g.label.empty() ? 0 : measurer_.size(g.label, MeasuredFont::groupLabel).height;
    }

    Size cellSize(const BlockCell& c, int depth) {
        // No width, so a space does not widen the columns.
        if (!c.id) return {0, kBlockSpaceHeight};
        // The depth limit ends the recursion even if grids name each other in a circle: 64 levels
        // down, an id is sized as a plain node.
        if (const auto inner = gridOf_.find(*c.id); inner != gridOf_.end() && depth < 64) {
            const Size s = plan(inner->second, depth + 1);
            const auto group = groupOf_.find(*c.id);
            if (group == groupOf_.end() || group->second->label.empty())
                return {s.width + 2 * kBlockPadding, s.height + 2 * kBlockPadding};
            const Size title = measurer_.size(group->second->label, MeasuredFont::groupLabel);
            // An inner grid 50 wide under a title 80 wide gives max(50, 80 + 12) + 20 = 112.
            return {std::max(s.width, title.width + 2 * kBlockTitleInset) + 2 * kBlockPadding,
                    s.height + 2 * kBlockPadding + title.height};
        }
        const auto node = nodeOf_.find(*c.id);
        // An id that matches nothing still takes up its columns but asks for no size.
        return node == nodeOf_.end() ? Size{0, 0} : sizes_[node->second];
    }

    const Diagram& diagram_;
    const BlockData& data_;
    const TextMeasuring& measurer_;
    std::unordered_map<std::string, size_t> gridOf_, nodeOf_;
    std::unordered_map<std::string, const Group*> groupOf_;
    std::vector<Size> sizes_;
    std::vector<GridPlan> plans_;
};

// A link straight between the outlines of its ends, its label at the middle.
void link(const Edge& e, const std::unordered_map<std::string, std::pair<NodeShape, Rect>>& ends,
          const LayoutContext& context, LaidOutDiagram& out) {
    const auto from = ends.find(e.from), to = ends.find(e.to);
    // A link is dropped when either end has no frame.
    if (from == ends.end() || to == ends.end()) return;
    const Rect& a = from->second.second;
    const Rect& b = to->second.second;
    const Point ca{a.origin.x + a.size.width / 2, a.origin.y + a.size.height / 2};
    const Point cb{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    LaidOutEdge laid{e.id, e};
    laid.path = {boundaryPoint(from->second.first, a, cb), boundaryPoint(to->second.first, b, ca)};
    if (e.label && !e.label->empty()) {
        laid.labelSize = LayoutMetrics::edgeLabelSize(e, context.config, context.measurer);
        laid.labelPoint = Point{(laid.path[0].x + laid.path[1].x) / 2, (laid.path[0].y + laid.path[1].y) / 2};
    }
    out.edges.push_back(std::move(laid));
}

} // namespace

LaidOutDiagram layoutBlock(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::block;
    out.title = diagram.title;
    // Nothing to place gives an empty canvas of fixed size, and the code below may then rely on
    // block data and grid 0.
    if (!diagram.block || diagram.block->grids.empty() || diagram.block->grids[0].cells.empty()) {
        out.bounds = {{0, 0}, {240, 80}};
        return out;
    }
    BlockPlacer placer(diagram, context);
    const Size size = placer.plan(0);
    placer.place(0, {{0, 0}, size}, out);
    std::unordered_map<std::string, std::pair<NodeShape, Rect>> ends;
    // Links may end at composites, which count as rectangles. Groups go in first, so a group wins
    // over a node with the same id.
    for (const LaidOutGroup& g : out.groups) ends.try_emplace(g.id, NodeShape::rectangle, g.frame);
    for (const LaidOutNode& n : out.nodes) ends.try_emplace(n.id, n.node.shape, n.frame);
    for (const Edge& e : diagram.edges) link(e, ends, context, out);
    out.bounds = {{0, 0}, size};
    return out;
}

} // namespace tarlo::DiagramLayout
