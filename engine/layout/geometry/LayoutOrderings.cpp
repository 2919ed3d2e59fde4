/*
 * Puts units, labels, frames and branches into repeatable orders and builds the lookup tables that
 * go with them. The sorts are stable, so equal keys keep their incoming order and the result
 * depends only on the input sequence. gatherLayers expects the order that sortUnitsByFlowCenter
 * produces with the same axis and frames. Tables built from lists keep the first entry for a
 * repeated key, and laidOutMindMapNodes joins such per-id data back into node records.
 */
#include "engine/layout/geometry/LayoutOrderings.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo::LayoutOrderings {

namespace {

double flowCenter(const Rect& r, bool alongX) {
    return alongX ? midX(r) : midY(r);
}

// try_emplace leaves an existing key alone, so the pairs (a, 1), (a, 2) give a the value 1; plain
// assignment would keep the last.
template <class Key, class Value>
std::unordered_map<Key, Value> keepingFirst(std::span<const std::pair<Key, Value>> pairs) {
    std::unordered_map<Key, Value> table;
    table.reserve(pairs.size());
    for (const auto& [key, value] : pairs) table.try_emplace(key, value);
    return table;
}

} // namespace

// Strict, so units with equal centres precede neither way, as stable_sort requires of its
// comparison.
bool centerPrecedes(size_t a, size_t b, bool alongX, std::span<const Rect> frames) {
    return flowCenter(frames[b], alongX) > flowCenter(frames[a], alongX);
}

void sortUnitsByFlowCenter(std::vector<size_t>& units, bool horizontal, std::span<const Rect> frames) {
    std::stable_sort(units.begin(), units.end(),
                     [&](size_t a, size_t b) { return centerPrecedes(a, b, horizontal, frames); });
}

std::vector<std::vector<size_t>> gatherLayers(std::span<const size_t> sortedUnits, bool horizontal,
                                              std::span<const Rect> frames) {
    std::vector<std::vector<size_t>> layers;
    for (size_t unit : sortedUnits) {
        double c = flowCenter(frames[unit], horizontal);
        // Each unit is compared with the last one added, not with the layer's first, so layers can
        // chain: centres 0, 0.8 and 1.6 share one layer, while a following 3 opens another.
        // Unsorted input would split a layer.
        if (!layers.empty() && std::abs(c - flowCenter(frames[layers.back().back()], horizontal)) <= 1)
            layers.back().push_back(unit);
        else
            layers.push_back({unit});
    }
    return layers;
}

void sortByCrossCenter(std::vector<size_t>& units, std::span<const double> crossCenters) {
    std::stable_sort(units.begin(), units.end(),
                     [&](size_t a, size_t b) { return crossCenters[a] < crossCenters[b]; });
}

std::vector<Point> offsetPoints(std::span<const Point> points, Point delta) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (Point p : points) out.push_back(p + delta);
    return out;
}

std::unordered_map<std::string, std::vector<Point>>
movedWaypoints(const std::unordered_map<std::string, std::vector<Point>>& waypoints, Point delta) {
    std::unordered_map<std::string, std::vector<Point>> out;
    // Edges with no waypoints are left out, so a missing id in the result can mean an empty list
    // in the input.
    for (const auto& [id, points] : waypoints)
        if (!points.empty()) out.emplace(id, offsetPoints(points, delta));
    return out;
}

void sortEdgeLabelsForPlacement(std::vector<size_t>& edgeIndices, std::span<const LaidOutEdge> edges,
                                const std::unordered_map<size_t, double>& preferred,
                                const LayoutConfig& config) {
    double lift = std::max(4.0, config.edgeLabelLift);
    // Labels without a size or a preferred place, and indices out of range, get the largest key
    // and go last in their incoming order. A label 20 high with a lift of 4 gets 14; the lift is
    // the same for all, so height alone decides.
    auto key = [&](size_t i) {
        if (i >= edges.size() || !edges[i].labelSize || !preferred.contains(i))
            return std::numeric_limits<double>::max();
        return edges[i].labelSize->height / 2 + lift;
    };
    std::vector<std::pair<double, size_t>> keyed;
    keyed.reserve(edgeIndices.size());
    for (size_t i : edgeIndices) keyed.emplace_back(key(i), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < keyed.size(); ++k) edgeIndices[k] = keyed[k].second;
}

void sortFramesByDepthAscending(std::vector<size_t>& frameIndices, std::span<const SequenceFrame> frames) {
    std::stable_sort(frameIndices.begin(), frameIndices.end(),
                     [&](size_t a, size_t b) { return frames[a].depth < frames[b].depth; });
}

// Compares with > instead of reversing the ascending order, so frames of equal depth keep their
// incoming order in both directions.
void sortFramesByDepthDescending(std::vector<size_t>& frameIndices, std::span<const SequenceFrame> frames) {
    std::stable_sort(frameIndices.begin(), frameIndices.end(),
                     [&](size_t a, size_t b) { return frames[a].depth > frames[b].depth; });
}

std::vector<std::string> nodeIDsInOrder(std::span<const Node> nodes) {
    std::vector<std::string> ids;
    ids.reserve(nodes.size());
    for (const Node& n : nodes) ids.push_back(n.id);
    return ids;
}

std::unordered_map<std::string, std::string> labelsByIDKeepingFirst(std::span<const Node> nodes) {
    std::unordered_map<std::string, std::string> table;
    table.reserve(nodes.size());
    for (const Node& n : nodes) table.try_emplace(n.id, n.label);
    return table;
}

// An id stored without a side stays in the table as an empty optional, distinct from an id that is
// absent.
std::unordered_map<std::string, std::optional<BranchSide>>
branchSidesByIDKeepingFirst(std::span<const std::pair<std::string, std::optional<BranchSide>>> sides) {
    return keepingFirst(sides);
}

std::unordered_map<std::string, size_t>
branchIndexByID(std::span<const std::pair<std::string, size_t>> branches) {
    return keepingFirst(branches);
}

std::unordered_map<std::string, Size>
conceptMapSizesByID(std::span<const std::pair<std::string, Size>> sizes) {
    return keepingFirst(sizes);
}

std::unordered_map<std::string, NodeShape>
conceptMapShapesByID(std::span<const std::pair<std::string, NodeShape>> shapes) {
    return keepingFirst(shapes);
}

bool textPrecedes(std::string_view a, std::string_view b) {
    // UTF-8 byte order is scalar order; only non-ASCII text needs composing first.
    auto ascii = [](std::string_view s) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as
        // ASCII.
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) return a < b;
    // Composing makes a precomposed accented letter and its base letter plus combining mark
    // compare as equal.
    return nfc(a) < nfc(b);
}

void sortBranchesByLabel(std::vector<std::string>& ids,
                         const std::unordered_map<std::string, std::string>& labels) {
    std::vector<std::pair<std::string, std::string>> keyed; // (NFC label, NFC id)
    keyed.reserve(ids.size());
    for (const std::string& id : ids) {
        auto it = labels.find(id);
        // A branch without a label sorts by its id. Pairs compare label first, then id, so ids x,
        // z, y labelled B, A, A come out as y, z, x.
        keyed.emplace_back(nfc(it == labels.end() ? id : it->second), nfc(id));
    }
    std::vector<size_t> order(ids.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyed[a] < keyed[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(ids.size());
    // Each index occurs once in order, so no id is read after it has been moved from.
    for (size_t i : order) sorted.push_back(std::move(ids[i]));
    ids = std::move(sorted);
}

void sortBranchesByPosition(std::vector<std::string>& ids,
                            const std::unordered_map<std::string, size_t>& positions) {
    // An id without a position counts as 0 and ties with whichever branch holds position 0.
    auto position = [&](const std::string& id) {
        auto it = positions.find(id);
        return it == positions.end() ? size_t(0) : it->second;
    };
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const std::string& a, const std::string& b) { return position(a) < position(b); });
}

double largestX(const std::unordered_map<std::string, Point>& centers) {
    if (centers.empty()) return 0;
    // Starting from -infinity lets all-negative centres work: -30 and -12 give -12, where a start
    // of 0 would win wrongly.
    double best = -std::numeric_limits<double>::infinity();
    for (const auto& [id, p] : centers) best = std::max(best, p.x);
    return best;
}

// Radii are measured from the origin (0, 0), so positions must be relative to the map's centre; no
// positions give 0.
double largestRadius(const std::unordered_map<std::string, Point>& positions) {
    double best = 0;
    for (const auto& [id, p] : positions) best = std::max(best, std::hypot(p.x, p.y));
    return best;
}

std::vector<LaidOutNode> laidOutMindMapNodes(std::span<const Node> nodes,
                                             const std::unordered_map<std::string, Rect>& frames,
                                             const std::unordered_map<std::string, int64_t>& branches,
                                             const std::unordered_map<std::string, int64_t>& depths) {
    std::vector<LaidOutNode> out;
    out.reserve(nodes.size());
    // Output follows the order of nodes, not of the unordered maps. A node without a frame is
    // skipped, while a missing branch or depth just leaves that field at its default.
    for (const Node& node : nodes) {
        auto frame = frames.find(node.id);
        if (frame == frames.end()) continue;
        LaidOutNode laid;
        laid.id = node.id;
        laid.node = node;
        laid.frame = frame->second;
        if (auto b = branches.find(node.id); b != branches.end()) laid.branch = b->second;
        if (auto d = depths.find(node.id); d != depths.end()) laid.depth = d->second;
        out.push_back(std::move(laid));
    }
    return out;
}

} // namespace tarlo::LayoutOrderings
