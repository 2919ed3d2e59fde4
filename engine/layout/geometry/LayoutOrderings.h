#pragma once
// The stable orderings and id tables the layouts rely on. Every sort is stable (equal keys keep
// their input order); every table built from nodes keeps the first node of a repeated id.
// Texts are ordered by the Unicode scalars of their canonical composition (NFC).

#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutConfig.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarlo::LayoutOrderings {

// Unit a before unit b along the flow: b's centre (midX when alongX, else midY) is greater.
bool centerPrecedes(size_t a, size_t b, bool alongX, std::span<const Rect> frames);
// Units along the flow: ascending flow-axis centre (midX when horizontal, else midY).
void sortUnitsByFlowCenter(std::vector<size_t>& units, bool horizontal, std::span<const Rect> frames);
// Layers of units sorted along the flow: a unit joins the open layer when its centre is within
// 1 point of the centre of the unit that joined it last.
std::vector<std::vector<size_t>> gatherLayers(std::span<const size_t> sortedUnits, bool horizontal,
                                              std::span<const Rect> frames);
// Layer across the flow: ascending by crossCenters[unit].
void sortByCrossCenter(std::vector<size_t>& units, std::span<const double> crossCenters);
// The points moved by (dx, dy).
std::vector<Point> offsetPoints(std::span<const Point> points, Point delta);
// Moved waypoints: every entry with points, moved by the unit's offset.
std::unordered_map<std::string, std::vector<Point>>
movedWaypoints(const std::unordered_map<std::string, std::vector<Point>>& waypoints, Point delta);

// Label placement: ascending by label height / 2 + max(4, edgeLabelLift); an edge without a
// label size or preferred fraction comes last.
void sortEdgeLabelsForPlacement(std::vector<size_t>& edgeIndices, std::span<const LaidOutEdge> edges,
                                const std::unordered_map<size_t, double>& preferred,
                                const LayoutConfig& config);

// Frames opening at a row, outermost first; frames closing at a row, innermost first.
void sortFramesByDepthAscending(std::vector<size_t>& frameIndices, std::span<const SequenceFrame> frames);
void sortFramesByDepthDescending(std::vector<size_t>& frameIndices, std::span<const SequenceFrame> frames);

// Node tables of the mind-map and concept-map layouts.
std::vector<std::string> nodeIDsInOrder(std::span<const Node> nodes);
std::unordered_map<std::string, std::string> labelsByIDKeepingFirst(std::span<const Node> nodes);
std::unordered_map<std::string, std::optional<BranchSide>>
branchSidesByIDKeepingFirst(std::span<const std::pair<std::string, std::optional<BranchSide>>> sides);
std::unordered_map<std::string, size_t>
branchIndexByID(std::span<const std::pair<std::string, size_t>> branches);
std::unordered_map<std::string, Size>
conceptMapSizesByID(std::span<const std::pair<std::string, Size>> sizes);
std::unordered_map<std::string, NodeShape>
conceptMapShapesByID(std::span<const std::pair<std::string, NodeShape>> shapes);

// Branch numbering: by label (the id when the table has none), then by id.
void sortBranchesByLabel(std::vector<std::string>& ids,
                         const std::unordered_map<std::string, std::string>& labels);
// Branches of one side: by position among the root's children (0 when unknown).
void sortBranchesByPosition(std::vector<std::string>& ids,
                            const std::unordered_map<std::string, size_t>& positions);

// Largest x of the placed centres, and largest distance from the origin; 0 when none.
double largestX(const std::unordered_map<std::string, Point>& centers);
double largestRadius(const std::unordered_map<std::string, Point>& positions);

// One record per node with a frame, in node order, with its branch number and depth.
std::vector<LaidOutNode> laidOutMindMapNodes(std::span<const Node> nodes,
                                             const std::unordered_map<std::string, Rect>& frames,
                                             const std::unordered_map<std::string, int64_t>& branches,
                                             const std::unordered_map<std::string, int64_t>& depths);

// The plain text order: case-sensitive, by Unicode scalars of the NFC forms.
bool textPrecedes(std::string_view a, std::string_view b);

} // namespace tarlo::LayoutOrderings
