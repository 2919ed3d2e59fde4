#include "engine/edit/MindMapDrag.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/FontTextMeasurer.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/parse/MarkdownScanner.h"

namespace tarlo::MindMapEditor {

namespace {

// How far beyond its parent's outer side the slot of a first child sits.
constexpr double firstChildOffset = 40;

double minX(const Rect& r) {
    return r.origin.x;
}
double maxX(const Rect& r) {
    return r.origin.x + r.size.width;
}
double minY(const Rect& r) {
    return r.origin.y;
}
double maxY(const Rect& r) {
    return r.origin.y + r.size.height;
}
double midX(const Rect& r) {
    return r.origin.x + r.size.width * 0.5;
}
double midY(const Rect& r) {
    return r.origin.y + r.size.height * 0.5;
}

// The tree as the solid edges draw it, and the frames by id.
struct Tree {
    std::unordered_map<std::string, std::string> parent;
    std::map<std::string, std::vector<std::string>> children;
    std::unordered_map<std::string, Rect> frames;

    explicit Tree(const LaidOutDiagram& d) {
        for (const LaidOutEdge& e : d.edges) {
            if (e.edge.line != EdgeLine::solid) continue;
            parent[e.edge.to] = e.edge.from;
            children[e.edge.from].push_back(e.edge.to);
        }
        for (const LaidOutNode& n : d.nodes) frames[n.id] = n.frame;
    }
    const Rect* frame(const std::string& id) const {
        auto found = frames.find(id);
        return found == frames.end() ? nullptr : &found->second;
    }
    const std::vector<std::string>& childrenOf(const std::string& id) const {
        static const std::vector<std::string> none;
        auto found = children.find(id);
        return found == children.end() ? none : found->second;
    }
    // A missing frame counts as centred at 0.
    double centreX(const std::string& id) const { return frame(id) ? midX(*frame(id)) : 0; }
    double centreY(const std::string& id) const { return frame(id) ? midY(*frame(id)) : 0; }
};

const LaidOutNode* firstNode(const LaidOutDiagram& d, std::string_view id) {
    for (const LaidOutNode& n : d.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

double squaredDistance(Point p, const Rect& r) {
    double dx = p.x - std::clamp(p.x, minX(r), std::max(minX(r), maxX(r)));
    double dy = p.y - std::clamp(p.y, minY(r), std::max(minY(r), maxY(r)));
    return dx * dx + dy * dy;
}

BranchSide sideOf(double x, const Rect& root) {
    return x >= midX(root) ? BranchSide::right : BranchSide::left;
}

} // namespace

std::optional<std::string> rootID(const LaidOutDiagram& d) {
    std::unordered_set<std::string> targets;
    for (const LaidOutEdge& e : d.edges)
        if (e.edge.line == EdgeLine::solid) targets.insert(e.edge.to);
    for (const LaidOutNode& n : d.nodes)
        if (!targets.contains(n.id)) return n.id;
    return std::nullopt;
}

std::optional<BranchSide> side(std::string_view nodeID, const LaidOutDiagram& d) {
    auto root = rootID(d);
    if (!root || *root == nodeID) return std::nullopt;
    const LaidOutNode* rootNode = firstNode(d, *root);
    const LaidOutNode* node = firstNode(d, nodeID);
    if (!rootNode || !node) return std::nullopt;
    return sideOf(midX(node->frame), rootNode->frame);
}

void collectSubtree(const std::string& id, const std::map<std::string, std::vector<std::string>>& children,
                    std::set<std::string>& into) {
    std::vector<std::string> pending = {id};
    while (!pending.empty()) {
        std::string next = std::move(pending.back());
        pending.pop_back();
        if (!into.insert(next).second) continue;
        if (auto found = children.find(next); found != children.end())
            pending.insert(pending.end(), found->second.rbegin(), found->second.rend());
    }
}

std::optional<DropTarget> dropTarget(std::string_view nodeID, Point p, const LaidOutDiagram& d) {
    Tree tree(d);
    auto root = rootID(d);
    if (!root || !tree.frame(*root)) return std::nullopt;
    const Rect rootFrame = *tree.frame(*root);
    std::set<std::string> excluded;
    collectSubtree(std::string(nodeID), tree.children, excluded);

    const LaidOutNode* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const LaidOutNode& n : d.nodes) {
        if (excluded.contains(n.id)) continue;
        double distance = squaredDistance(p, n.frame);
        if (!nearest || distance < best) nearest = &n, best = distance;
    }
    if (!nearest) return std::nullopt;
    const std::string& n = nearest->id;
    const Rect frame = *tree.frame(n);

    if (n == *root) {
        BranchSide s = sideOf(p.x, rootFrame);
        const auto& kids = tree.childrenOf(*root);
        std::vector<size_t> sameSide;
        for (size_t i = 0; i < kids.size(); ++i)
            if (sideOf(tree.centreX(kids[i]), rootFrame) == s) sameSide.push_back(i);
        auto above = static_cast<size_t>(std::count_if(
            sameSide.begin(), sameSide.end(), [&](size_t i) { return tree.centreY(kids[i]) < p.y; }));
        size_t index = above < sameSide.size() ? sameSide[above]
                       : sameSide.empty()      ? kids.size()
                                               : sameSide.back() + 1;
        return DropTarget{*root, static_cast<int64_t>(index), s};
    }

    bool right = midX(frame) >= midX(rootFrame);
    double outer = right ? maxX(frame) : minX(frame);
    if ((p.x - outer) * (right ? 1 : -1) > 0) {
        const auto& kids = tree.childrenOf(n);
        auto index = std::count_if(kids.begin(), kids.end(),
                                   [&](const std::string& k) { return tree.centreY(k) < p.y; });
        return DropTarget{n, index, std::nullopt};
    }

    auto parent = tree.parent.find(n);
    std::string q = parent == tree.parent.end() ? *root : parent->second;
    const auto& siblings = tree.childrenOf(q);
    auto position = static_cast<int64_t>(std::find(siblings.begin(), siblings.end(), n) - siblings.begin());
    int64_t index = p.y > midY(frame) ? position + 1 : position;
    std::optional<BranchSide> s;
    if (q == *root) s = right ? BranchSide::right : BranchSide::left;
    return DropTarget{q, index, s};
}

bool isNoOpDrop(const DropTarget& target, std::string_view nodeID, const std::vector<std::string>& lines,
                const LaidOutDiagram& d) {
    auto current = placement(nodeID, lines);
    if (!current || target.parentID != current->parentID) return false;
    if (target.index != current->index && target.index != current->index + 1) return false;
    if (!target.side) return true;
    auto laidSide = side(nodeID, d);
    return laidSide && *laidSide == *target.side;
}

std::optional<MakeRoom> makeRoom(std::string_view nodeID, const DropTarget& target, const LaidOutDiagram& d,
                                 double rowGap) {
    const LaidOutNode* dragged = firstNode(d, nodeID);
    if (!dragged) return std::nullopt;
    double w = dragged->frame.size.width, h = dragged->frame.size.height;
    Tree tree(d);
    const Rect* parentFrame = tree.frame(target.parentID);
    if (!parentFrame) return std::nullopt;
    auto root = rootID(d);
    const Rect* rootFrame = root ? tree.frame(*root) : nullptr;

    const auto& kids = tree.childrenOf(target.parentID);
    std::vector<std::pair<size_t, std::string>> sameSide;
    for (size_t i = 0; i < kids.size(); ++i) {
        if (target.side) {
            const Rect* child = tree.frame(kids[i]);
            if ((root && kids[i] == *root) || !rootFrame || !child ||
                sideOf(midX(*child), *rootFrame) != *target.side)
                continue;
        }
        sameSide.emplace_back(i, kids[i]);
    }
    auto k = static_cast<size_t>(std::count_if(sameSide.begin(), sameSide.end(), [&](const auto& entry) {
        return static_cast<int64_t>(entry.first) < target.index;
    }));

    std::set<std::string> draggedSubtree;
    collectSubtree(std::string(nodeID), tree.children, draggedSubtree);
    MakeRoom room;
    double shift = h + rowGap;
    for (size_t e = k; e < sameSide.size(); ++e) {
        std::set<std::string> subtree;
        collectSubtree(sameSide[e].second, tree.children, subtree);
        for (const std::string& id : subtree)
            if (!draggedSubtree.contains(id))
                if (const Rect* f = tree.frame(id)) room.overrides[id] = {midX(*f), midY(*f) + shift};
    }

    bool left = false;
    if (target.side)
        left = *target.side == BranchSide::left;
    else
        left = side(sameSide.empty() ? target.parentID : sameSide.front().second, d) == BranchSide::left;

    room.slot.size = {w, h};
    const Rect* g = k < sameSide.size() ? tree.frame(sameSide[k].second) : nullptr;
    if (g) {
        room.slot.origin = {left ? maxX(*g) - w : minX(*g), minY(*g)};
    } else if (!sameSide.empty() && (g = tree.frame(sameSide.back().second))) {
        std::set<std::string> subtree;
        collectSubtree(sameSide.back().second, tree.children, subtree);
        double bottom = maxY(*g);
        for (const std::string& id : subtree)
            if (const Rect* f = tree.frame(id)) bottom = std::max(bottom, maxY(*f));
        room.slot.origin = {left ? maxX(*g) - w : minX(*g), bottom + rowGap};
    } else {
        room.slot.origin = {left ? minX(*parentFrame) - firstChildOffset - w
                                 : maxX(*parentFrame) + firstChildOffset,
                            midY(*parentFrame) - h / 2};
    }
    return room;
}

SidePins sidePins(const std::vector<std::string>& lines, std::string_view moved,
                  std::optional<BranchSide> side, const LaidOutDiagram& previous,
                  std::shared_ptr<const TextMeasuring> measurer) {
    std::string text = "```mermaid\n";
    for (const std::string& line : lines) text += line + "\n";
    text += "```";
    std::vector<Diagram> diagrams = MarkdownScanner::parse(text).diagrams();
    if (diagrams.empty()) return {};
    Diagram diagram = std::move(diagrams.front());
    // Branches keep the sides their "side" lines give them, so a pinned branch dropped across is seen to
    // stay.
    for (Node& node : diagram.nodes)
        if (const LaidOutNode* before = firstNode(previous, node.id))
            node.branchSide = before->node.branchSide;
    CachingTextMeasurer caching(measurer ? std::move(measurer) : std::make_shared<FontTextMeasurer>());
    LaidOutDiagram laid = DiagramLayout::layout(diagram, LayoutConfig::defaults(), caching);

    auto root = rootID(laid);
    const LaidOutNode* rootNode = root ? firstNode(laid, *root) : nullptr;
    if (!rootNode) return {};
    SidePins pins;
    bool needed = false;
    for (const LaidOutEdge& e : laid.edges) {
        if (e.edge.line != EdgeLine::solid || e.edge.from != *root) continue;
        const LaidOutNode* branch = firstNode(laid, e.edge.to);
        if (!branch) continue;
        std::optional<BranchSide> wanted =
            e.edge.to == moved && side ? side : MindMapEditor::side(e.edge.to, previous);
        if (!wanted) continue;
        pins.emplace_back(e.edge.to, *wanted);
        if (sideOf(midX(branch->frame), rootNode->frame) != *wanted) needed = true;
    }
    return needed ? pins : SidePins{};
}

} // namespace tarlo::MindMapEditor
