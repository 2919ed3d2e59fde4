#include "engine/layout/kinds/TreemapLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/text/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace tarlo::TreemapLayout {

namespace {

// A node that takes part in the tiling. Kept in one flat arena with child indices so that
// deep forests need neither recursion nor recursive destruction.
struct Resolved {
    const TreemapNode* source = nullptr;
    double value = 0;
    std::vector<size_t> children; // arena indices, already in tiling order
    int64_t sourceIndex = 0;
};

bool usable(double v) {
    return std::isfinite(v) && v > 0;
}

// Largest first; equal values keep their source order (the insertion order here).
void sortForTiling(std::vector<size_t>& ids, const std::vector<Resolved>& arena) {
    std::stable_sort(ids.begin(), ids.end(),
                     [&](size_t a, size_t b) { return arena[a].value > arena[b].value; });
}

// Resolves the forest bottom-up with an explicit stack; returns the roots that take part.
std::vector<size_t> resolve(const std::vector<TreemapNode>& roots, std::vector<Resolved>& arena) {
    struct Frame {
        const TreemapNode* node; // null for the forest itself
        const std::vector<TreemapNode>* list;
        size_t next = 0;
        std::vector<size_t> taking; // resolved children so far
    };
    std::vector<Frame> stack;
    stack.push_back({nullptr, &roots, 0, {}});
    std::vector<size_t> result;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.list->size()) {
            size_t i = top.next++;
            const TreemapNode& child = (*top.list)[i];
            if (!child.children.empty()) {
                stack.push_back({&child, &child.children, 0, {}});
                continue;
            }
            if (child.value && usable(*child.value)) {
                arena.push_back({&child, *child.value, {}, static_cast<int64_t>(i)});
                top.taking.push_back(arena.size() - 1);
            }
            continue;
        }
        // All children of this frame are resolved.
        std::vector<size_t> taking = std::move(top.taking);
        sortForTiling(taking, arena);
        const TreemapNode* node = top.node;
        stack.pop_back();
        if (!node) {
            result = std::move(taking);
            break;
        }
        double sum = 0;
        for (size_t c : taking) sum += arena[c].value;
        // A sum that overflows stays the largest finite value, so no tile gets an infinite value.
        sum = std::min(sum, std::numeric_limits<double>::max());
        if (!(sum > 0)) continue;
        Frame& parent = stack.back();
        int64_t index = static_cast<int64_t>(parent.next - 1);
        arena.push_back({node, sum, std::move(taking), index});
        parent.taking.push_back(arena.size() - 1);
    }
    return result;
}

// Inset by 2 when there is room for it, else an empty rectangle at the centre.
Rect shrunk(const Rect& r) {
    if (r.size.width > 4 && r.size.height > 4) return grown(r, -2);
    return {center(r), {0, 0}};
}

bool hasArea(const Rect& r) {
    return r.size.width > 0 && r.size.height > 0;
}

// Cuts one row of areas off the space, along its shorter side.
void layoutRow(const double* areas, size_t count, Rect& space, std::vector<Rect>& out) {
    double s = 0;
    for (size_t k = 0; k < count; ++k) s += areas[k];
    bool vertical = space.size.width >= space.size.height;
    double t = s / (vertical ? space.size.height : space.size.width);
    if (!(s > 0) || !hasArea(space) || !(t > 0) || !std::isfinite(t)) {
        for (size_t k = 0; k < count; ++k) out.push_back({center(space), {0, 0}});
        return;
    }
    if (vertical) {
        double y = minY(space);
        for (size_t k = 0; k < count; ++k) {
            double h = areas[k] / t;
            out.push_back({{minX(space), y}, {t, h}});
            y += h;
        }
        space = {{minX(space) + t, minY(space)}, {std::max(0.0, space.size.width - t), space.size.height}};
    } else {
        double x = minX(space);
        for (size_t k = 0; k < count; ++k) {
            double w = areas[k] / t;
            out.push_back({{x, minY(space)}, {w, t}});
            x += w;
        }
        space = {{minX(space), minY(space) + t}, {space.size.width, std::max(0.0, space.size.height - t)}};
    }
}

double worst(double side, double sum, double amax, double amin) {
    if (!(side > 0) || !(sum > 0) || !(amin > 0)) return std::numeric_limits<double>::infinity();
    double side2 = side * side, sum2 = sum * sum;
    return std::max(side2 * amax / sum2, sum2 / (side2 * amin));
}

} // namespace

std::vector<Rect> squarify(const std::vector<double>& values, const Rect& rect) {
    std::vector<Rect> out;
    if (values.empty()) return out;
    double sum = 0, largest = 0;
    for (double v : values) {
        sum += usable(v) ? v : 0;
        largest = std::max(largest, usable(v) ? v : 0);
    }
    double area = rect.size.width * rect.size.height;
    if (!(sum > 0) || !hasArea(rect) || !std::isfinite(area)) {
        out.assign(values.size(), Rect{center(rect), {0, 0}});
        return out;
    }
    // A sum that overflowed is taken over values scaled by the largest, which keeps every ratio.
    double scale = std::isfinite(sum) ? 1.0 : largest;
    if (scale != 1.0) {
        sum = 0;
        for (double v : values) sum += usable(v) ? v / scale : 0;
    }
    // A value that is not a positive number takes no area.
    std::vector<double> areas;
    areas.reserve(values.size());
    for (double v : values) areas.push_back(usable(v) ? v / scale * area / sum : 0);

    out.reserve(values.size());
    Rect space = rect;
    size_t start = 0;
    while (start < areas.size()) {
        double side = std::min(space.size.width, space.size.height);
        double rowSum = areas[start], amax = areas[start], amin = areas[start];
        size_t end = start + 1;
        while (end < areas.size()) {
            double a = areas[end];
            double longer = worst(side, rowSum + a, std::max(amax, a), std::min(amin, a));
            if (longer > worst(side, rowSum, amax, amin)) break;
            rowSum += a;
            amax = std::max(amax, a);
            amin = std::min(amin, a);
            ++end;
        }
        layoutRow(areas.data() + start, end - start, space, out);
        start = end;
    }
    return out;
}

std::vector<LaidOutTreemapNode> layout(const std::vector<TreemapNode>& roots, const Rect& rect) {
    std::vector<LaidOutTreemapNode> tiles;
    std::vector<Resolved> arena;
    std::vector<size_t> top = resolve(roots, arena);
    if (top.empty() || !hasArea(rect) || !std::isfinite(rect.size.width * rect.size.height) ||
        !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y))
        return tiles;

    struct Pending {
        size_t id;
        int64_t depth;
        int64_t colorIndex;
        Rect rect;
    };
    std::vector<Pending> stack;
    // Shared: every child takes the slot; otherwise the slot plus the child's place as written.
    auto pushChildren = [&](const std::vector<size_t>& ids, const Rect& space, int64_t depth, bool shared,
                            int64_t slot) {
        std::vector<double> values;
        values.reserve(ids.size());
        for (size_t id : ids) values.push_back(arena[id].value);
        std::vector<Rect> rects = squarify(values, space);
        // Reversed, so the first child and its whole subtree come off the stack first.
        for (size_t i = ids.size(); i-- > 0;) {
            const Resolved& r = arena[ids[i]];
            stack.push_back({ids[i], depth, shared ? slot : slot + r.sourceIndex, shrunk(rects[i])});
        }
    };
    pushChildren(top, shrunk(rect), 0, false, 0);

    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (!hasArea(p.rect)) continue;
        const Resolved& node = arena[p.id];
        LaidOutTreemapNode tile;
        tile.id = node.source->id;
        tile.label = node.source->label;
        tile.value = node.value;
        tile.frame = p.rect;
        tile.depth = p.depth;
        tile.isLeaf = node.children.empty();
        tile.colorIndex = p.colorIndex;
        tile.style = node.source->style;
        if (!tile.isLeaf) {
            double header = std::min(p.rect.size.height, 20.0);
            tile.headerHeight = header;
            Rect body = shrunk(
                {{minX(p.rect), minY(p.rect) + header}, {p.rect.size.width, p.rect.size.height - header}});
            // Under a lone root, every branch would share the root's colour: each of its
            // children takes a slot of its own after the root's.
            const bool ownSlots = p.depth == 0 && roots.size() == 1;
            if (hasArea(body))
                pushChildren(node.children, body, p.depth + 1, !ownSlots,
                             ownSlots ? p.colorIndex + 1 : p.colorIndex);
        }
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

std::string valueText(double value, const std::optional<std::string>& format) {
    if (auto written = formatNumber(value, format.value_or(","))) return *written;
    if (!std::isnan(value) && value == std::round(value) && std::abs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

} // namespace tarlo::TreemapLayout

namespace tarlo::DiagramLayout {

LaidOutDiagram layoutTreemap(const Diagram& diagram, const LayoutContext& context) {
    const LayoutConfig& config = context.config;
    LaidOutDiagram out;
    out.kind = DiagramKind::treemap;
    out.title = diagram.title;
    out.treemap = diagram.treemap.value_or(TreemapData{});
    const std::vector<TreemapNode>& roots = out.treemap->roots;
    double leaves = static_cast<double>(treemapLeafCount(roots));
    double width = config.treemapWidth;
    double height = std::min(640.0, std::max(config.treemapHeight, leaves * 18 + 40));
    LaidOutTreemap tiles{TreemapLayout::layout(roots, {{0, 0}, {width, height}})};
    for (LaidOutTreemapNode& n : tiles.nodes)
        n.valueText = TreemapLayout::valueText(n.value, out.treemap->valueFormat);
    out.bounds = tiles.nodes.empty() ? Rect{{0, 0}, {240, 80}} : Rect{{0, 0}, {width, height}};
    out.treemapLayout = std::move(tiles);
    return out;
}

} // namespace tarlo::DiagramLayout
