#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/layered/LayeredWork.h"

#include <algorithm>
#include <cmath>

namespace tarlo::LayeredLayout {

namespace {

void measureNodes(Work& w) {
    const auto& nodes = w.diagram.nodes;
    w.sizes.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        w.indexByID[nodes[i].id] = static_cast<int>(i);
        Size size = LayoutMetrics::nodeSize(nodes[i], w.measurer);
        // A fork or join bar lies across the flow.
        if (w.horizontal && nodes[i].shape == NodeShape::bar) std::swap(size.width, size.height);
        w.sizes.push_back(size);
    }
}

void placeUnits(Work& w) {
    const Diagram& d = w.diagram;
    auto placed = layoutUnits(d.nodes, w.sizes, d.edges, d.groups, w.horizontal, w.indexByID, w.config,
                              w.measurer, w.room);
    w.frames = std::move(placed.framesByNodeID);
    w.waypoints = std::move(placed.waypointsByEdgeID);
}

// A stored position is the node's centre in the unshifted, unmirrored frame.
void applyStoredPositions(Work& w) {
    const auto& nodes = w.diagram.nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].position) continue;
        Size s = w.sizes[i];
        w.frames[nodes[i].id] = {{nodes[i].position->x - s.width / 2, nodes[i].position->y - s.height / 2},
                                 s};
    }
}

void layOutNodes(Work& w) {
    std::vector<LaidOutNode>& result = w.result.nodes;
    result.clear();
    for (const Node& node : w.diagram.nodes) {
        const Rect* frame = w.frame(node.id);
        if (!frame) continue;
        LaidOutNode laid{node.id, node, *frame, std::nullopt, 0, std::nullopt, std::nullopt};
        bool memberRows = node.shape == NodeShape::classBox || node.shape == NodeShape::entity;
        if (memberRows && !node.members.empty()) {
            laid.memberHeaderHeight = MemberBox::kFirstRowTop + MemberBox::headerExtra(node);
            laid.memberRowPitch = 16;
        }
        result.push_back(std::move(laid));
    }
}

void recordShapes(Work& w) {
    for (const Node& node : w.diagram.nodes) w.shapes[node.id] = node.shape;
}

// A group's box pads the union of its members' frames and of the boxes of the groups inside it;
// it never moves a member. Outer groups come first, so that inner ones are drawn over them.
void frameGroups(Work& w) {
    const LayoutConfig& c = w.config;
    const auto& groups = w.diagram.groups;
    const std::vector<int> parents = groupParents(groups);
    const std::vector<int> depths = groupDepths(parents);
    std::vector<size_t> order(groups.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] > depths[b]; });
    std::vector<std::optional<Rect>> inner(groups.size());
    std::vector<std::optional<LaidOutGroup>> framed(groups.size());
    for (size_t k : order) {
        const Group& group = groups[k];
        std::optional<Rect> members = inner[k];
        for (const auto& id : group.nodeIDs)
            if (const Rect* f = w.frame(id)) members = members ? unionRect(*members, *f) : *f;
        if (!members) continue;
        const GroupRoom extra = k < w.room.size() ? w.room[k] : GroupRoom{};
        double width = members->size.width + 2 * c.groupSidePad + extra.left + extra.right;
        double top = LayoutMetrics::groupTopPad(group, c) + w.captionHeight(group, width) + extra.top;
        Rect frame{{members->origin.x - c.groupSidePad - extra.left, members->origin.y - top},
                   {width, members->size.height + top + c.groupBottomPad + extra.bottom}};
        framed[k] = LaidOutGroup{group.id, group, frame};
        if (int p = parents[k]; p >= 0) inner[p] = inner[p] ? unionRect(*inner[p], frame) : frame;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] < depths[b]; });
    std::vector<LaidOutGroup>& result = w.result.groups;
    result.clear();
    for (size_t k : order)
        if (framed[k]) result.push_back(std::move(*framed[k]));
    // Edges that name a group end on its frame.
    for (const auto& g : result) w.groupFrames.try_emplace(g.id, g.frame);
}

void placeLabels(Work& w) {
    std::vector<Rect> headers;
    for (const auto& g : w.result.groups)
        headers.push_back({g.frame.origin,
                           {g.frame.size.width, LayoutMetrics::groupTopPad(g.group, w.config) +
                                                    w.captionHeight(g.group, g.frame.size.width)}});
    LayoutMetrics::placeEdgeLabels(w.result.edges, w.uniqueFrames(), headers, w.config, w.measurer);
}

constexpr double kGroupTitleInset = 6; // a group's title from its frame's sides

// How far the label of each edge inside a group reaches past that group's frame (the innermost
// frame that holds both its ends), and a title past its frame's sides, per group in the
// diagram's order; nothing when all fit.
std::optional<std::vector<GroupRoom>> labelOverhang(const Work& w) {
    const std::vector<LaidOutEdge>& edges = w.result.edges;
    const std::vector<LaidOutGroup>& groups = w.result.groups;
    if (groups.empty()) return std::nullopt;
    constexpr double margin = 4;
    const auto& all = w.diagram.groups;
    const std::vector<int> depths = groupDepths(groupParents(all));
    std::unordered_map<std::string, size_t> indexOf;
    for (size_t k = 0; k < all.size(); ++k) indexOf.try_emplace(all[k].id, k);
    const EndGroups ends(w.diagram);
    // A node end lies in its group and those around it; a group end only in those around it.
    auto within = [&](const std::string& group, const std::string& end) {
        return ends.holds(group, end) && (w.indexByID.contains(end) || end != group);
    };
    std::vector<GroupRoom> room(all.size());
    bool any = false;
    for (const LaidOutEdge& e : edges) {
        if (!e.labelPoint || !e.labelSize || e.edge.from == e.edge.to) continue;
        const LaidOutGroup* holder = nullptr;
        for (const LaidOutGroup& g : groups)
            if (within(g.id, e.edge.from) && within(g.id, e.edge.to) &&
                (!holder || depths[indexOf.at(g.id)] > depths[indexOf.at(holder->id)]))
                holder = &g;
        if (!holder) continue;
        const Rect label = centeredRect(*e.labelPoint, *e.labelSize), f = grown(holder->frame, -margin);
        GroupRoom& r = room[indexOf.at(holder->id)];
        const GroupRoom out{minX(f) - minX(label), minY(f) - minY(label), maxX(label) - maxX(f),
                            maxY(label) - maxY(f)};
        r = {std::max(r.left, out.left), std::max(r.top, out.top), std::max(r.right, out.right),
             std::max(r.bottom, out.bottom)};
        any = any || out.left > 0.5 || out.top > 0.5 || out.right > 0.5 || out.bottom > 0.5;
    }
    // A title wider than its frame gets the room on both sides: it is never cut short.
    for (const LaidOutGroup& g : groups) {
        if (g.group.label.empty()) continue;
        const double missing = w.measurer.size(g.group.label, MeasuredFont::groupLabel).width +
                               2 * kGroupTitleInset - g.frame.size.width;
        if (missing <= 0.5) continue;
        GroupRoom& r = room[indexOf.at(g.id)];
        r.left = std::max(r.left, missing / 2);
        r.right = std::max(r.right, missing / 2);
        any = true;
    }
    if (!any) return std::nullopt;
    return room;
}

// Grows each frame by what its labels still overhang, inner frames first, and every frame around
// one that grew so that it keeps its pads around it.
void growToHold(Work& w, std::vector<GroupRoom> over) {
    std::vector<LaidOutGroup>& groups = w.result.groups;
    const LayoutConfig& c = w.config;
    const auto& all = w.diagram.groups;
    const std::vector<int> parents = groupParents(all);
    const std::vector<int> depths = groupDepths(parents);
    std::unordered_map<std::string, size_t> indexOf;
    for (size_t k = 0; k < all.size(); ++k) indexOf.try_emplace(all[k].id, k);
    std::unordered_map<size_t, LaidOutGroup*> laidOf;
    for (auto& g : groups) laidOf.try_emplace(indexOf.at(g.id), &g);
    std::vector<LaidOutGroup*> order;
    for (auto& g : groups) order.push_back(&g);
    std::stable_sort(order.begin(), order.end(), [&](const LaidOutGroup* a, const LaidOutGroup* b) {
        return depths[indexOf.at(a->id)] > depths[indexOf.at(b->id)];
    });
    for (LaidOutGroup* g : order) {
        const size_t k = indexOf.at(g->id);
        const GroupRoom r = over[k];
        Rect& f = g->frame;
        const double left = std::max(0.0, r.left), top = std::max(0.0, r.top);
        f = {{f.origin.x - left, f.origin.y - top},
             {f.size.width + left + std::max(0.0, r.right), f.size.height + top + std::max(0.0, r.bottom)}};
        auto parent = parents[k] >= 0 ? laidOf.find(static_cast<size_t>(parents[k])) : laidOf.end();
        if (parent == laidOf.end()) continue;
        const Rect& p = parent->second->frame;
        GroupRoom& up = over[static_cast<size_t>(parents[k])];
        up = {std::max(up.left, minX(p) - (minX(f) - c.groupSidePad)),
              std::max(up.top, minY(p) - (minY(f) - c.groupSidePad)),
              std::max(up.right, maxX(f) + c.groupSidePad - maxX(p)),
              std::max(up.bottom, maxY(f) + c.groupBottomPad - maxY(p))};
    }
}

void placeNotes(Work& w) {
    // The search below samples every edge, which on a large drawing costs more than the layout.
    if (w.diagram.notes.empty()) return;
    std::vector<Rect> obstacles = w.uniqueFrames();
    for (const auto& g : w.result.groups) obstacles.push_back(g.frame);
    // A note tied to no element stands below the drawing: its anchor is everything drawn.
    std::optional<Rect> drawing;
    for (const Rect& r : obstacles) drawing = drawing ? unionRect(*drawing, r) : r;
    std::vector<Note> notes = w.diagram.notes;
    for (Note& note : notes)
        if (note.nodeIDs.empty()) note.nodeIDs = {std::string()}, note.placement = NotePlacement::over;
    auto anchor = [&](const std::string& id) -> std::optional<Rect> {
        if (id.empty()) return drawing;
        const Rect* f = w.frame(id);
        return f ? std::optional<Rect>(*f) : std::nullopt;
    };
    w.result.notes =
        LayoutMetrics::placeNotes(notes, anchor, obstacles, w.result.edges, w.config, w.measurer);
    for (LaidOutNote& placed : w.result.notes)
        if (placed.note.nodeIDs == std::vector<std::string>{std::string()}) {
            placed.note.nodeIDs.clear();
            placed.leaderTo.reset();
        }
}

// Everything moves so that the content starts at the canvas padding; the bounds start at (0, 0).
Rect fitToCanvas(LaidOutDiagram& result, const LayoutConfig& config) {
    std::vector<Lifeline> noLifelines;
    return LayoutMetrics::fitToCanvas(result.nodes, result.edges, result.groups, result.notes, noLifelines,
                                      config.canvasPad);
}

Rect mirrored(const Rect& r, Direction direction, const Rect& bounds) {
    Rect m = r;
    if (direction == Direction::rightToLeft) m.origin.x = bounds.size.width - r.origin.x - r.size.width;
    if (direction == Direction::bottomToTop) m.origin.y = bounds.size.height - r.origin.y - r.size.height;
    return m;
}

Point mirrored(Point p, Direction direction, const Rect& bounds) {
    if (direction == Direction::rightToLeft) p.x = bounds.size.width - p.x;
    if (direction == Direction::bottomToTop) p.y = bounds.size.height - p.y;
    return p;
}

// Widens each group's room by what its labels overhang.
void widenRoom(std::vector<GroupRoom>& room, const std::vector<GroupRoom>& over) {
    room.resize(over.size());
    for (size_t k = 0; k < room.size(); ++k) {
        room[k].left += std::max(0.0, over[k].left);
        room[k].top += std::max(0.0, over[k].top);
        room[k].right += std::max(0.0, over[k].right);
        room[k].bottom += std::max(0.0, over[k].bottom);
    }
}

struct Phase {
    const char* name;
    void (*run)(Work&);
};

// One pass: nodes measured and placed, groups framed around them, edges routed between them and
// their labels placed.
const Phase kPass[] = {
    {"measureNodes", measureNodes},
    {"placeUnits", placeUnits},
    {"applyStoredPositions", applyStoredPositions},
    {"layOutNodes", layOutNodes},
    {"recordShapes", recordShapes},
    {"frameGroups", frameGroups},
    {"fanParallelEdges", fanParallelEdges},
    {"routeEdges", routeEdges},
    {"repairRoutes", repairRoutes},
    {"trimArrows", trimArrows},
    {"placeLabels", placeLabels},
};

} // namespace

LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram result;
    result.kind = diagram.kind;
    result.title = diagram.title;
    if (diagram.nodes.empty()) {
        result.bounds = {{0, 0}, {120, 60}};
        return result;
    }
    const bool horizontal =
        diagram.direction == Direction::leftToRight || diagram.direction == Direction::rightToLeft;
    // A label that reaches past the group holding its edge gets that much room inside the
    // group, and the pass runs again; what two more passes leave outside, the frame grows over.
    std::vector<GroupRoom> room;
    for (int pass = 0;; ++pass) {
        Work w{.diagram = diagram,
               .config = context.config,
               .measurer = context.measurer,
               .horizontal = horizontal,
               .room = room,
               .result = result};
        for (const Phase& p : kPass) phase(context, p.name, [&] { p.run(w); });
        auto over = phase(context, "labelOverhang", [&] { return labelOverhang(w); });
        if (over && pass < 2) {
            widenRoom(room, *over);
            continue;
        }
        if (over) phase(context, "growToHold", [&] { growToHold(w, std::move(*over)); });
        phase(context, "placeNotes", [&] { placeNotes(w); });
        break;
    }
    result.bounds = phase(context, "fitToCanvas", [&] { return fitToCanvas(result, context.config); });
    if (isReversed(diagram.direction))
        phase(context, "mirror", [&] {
            mirror(diagram.direction, result.nodes, result.edges, result.groups, result.notes, result.bounds);
        });
    return result;
}

void mirror(Direction direction, std::vector<LaidOutNode>& nodes, std::vector<LaidOutEdge>& edges,
            std::vector<LaidOutGroup>& groups, std::vector<LaidOutNote>& notes, const Rect& bounds) {
    for (auto& n : nodes) n.frame = mirrored(n.frame, direction, bounds);
    for (auto& e : edges) {
        for (auto& p : e.path) p = mirrored(p, direction, bounds);
        if (e.labelPoint) e.labelPoint = mirrored(*e.labelPoint, direction, bounds);
        for (auto* end : {&e.tailLabelFrame, &e.headLabelFrame})
            if (*end) *end = mirrored(**end, direction, bounds);
    }
    for (auto& g : groups) g.frame = mirrored(g.frame, direction, bounds);
    for (auto& note : notes) {
        note.frame = mirrored(note.frame, direction, bounds);
        note.anchorFrame = mirrored(note.anchorFrame, direction, bounds);
        if (note.leaderTo) note.leaderTo = mirrored(*note.leaderTo, direction, bounds);
    }
}

} // namespace tarlo::LayeredLayout
