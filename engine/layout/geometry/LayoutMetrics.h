#pragma once
// Geometry shared by the layouts: node sizing, path evaluation and arc length, arrow trims,
// self-loops and connectors, edge label sizing and placement (the edge router), note
// placement, canvas fitting and tree helpers. Pure functions; no state.

#include "engine/layout/geometry/EdgeArcLength.h"
#include "engine/layout/measure/TextMeasuring.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutConfig.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarlo::LayoutMetrics {

// The size of a node's frame from its shape and measured texts.
Size nodeSize(const Node& node, const TextMeasuring& measurer);
// The width a node's label and caption are wrapped at (infinite where they are not wrapped).
double labelWrapWidth(NodeShape shape);

// A path read by its point count: 1-2 points a segment, 4 a cubic Bezier, 3 or 5+ a
// Catmull-Rom spline through all points; no points evaluates to (0, 0).
Point point(std::span<const Point> path, double t);
// The tangent mirrored in the x axis, signed so it never points right and a vertical result
// points up: the direction labels are moved off their anchor.
Point labelOffsetDirection(std::span<const Point> path, double t);
// Sum of straight distances between successive points.
double pathLength(std::span<const Point> path);
// The point at an arc-length fraction (64-sample table).
Point pointAtArcFraction(double fraction, std::span<const Point> path);
// The arc-length fraction of the sample nearest to p; 0.5 for fewer than 2 points or samples.
double arcFraction(Point nearest, std::span<const Point> path, int samples);

struct ArrowTrims {
    std::optional<double> head;
    std::optional<double> tail;
};
// How far the drawn line stops short of each end for its arrowhead (absent for none).
ArrowTrims arrowTrims(ArrowKind head, ArrowKind tail, double pathLength, double lineWidth);

struct PathWithLabel {
    std::vector<Point> path;
    Point labelPoint;
};
// A 4-point loop bulging out of the right side of a node (its top side when above), with its
// label point; the nest-th loop of one node reaches further out than the ones before it. A loop
// with end marks (ER cardinalities) spreads its ends and reaches out so each mark lies on its own
// straight run.
PathWithLabel selfLoopPath(const Rect& frame, NodeShape shape, bool above = false, int nest = 0,
                           bool endMarks = false);
// The S-shaped cubic between two frames, rays horizontal or vertical; offset moves both
// control points (and the ends are clipped again). Label point at t = 0.74.
PathWithLabel connectorPath(bool horizontal, const Rect& source, NodeShape sourceShape, const Rect& target,
                            NodeShape targetShape, Point offset = {});

// Room above a group's members, before any caption: a group without a name needs no header.
double groupTopPad(const Group& group, const LayoutConfig& config);
// The width a group's caption wraps at in a group frameWidth wide.
double groupCaptionWrapWidth(double frameWidth);

// The label text of an edge: its label when not empty, else its payload when not empty.
std::optional<std::string> edgeLabelText(const Edge& edge);
// The measured label box, wrapped at edgeLabelMaxWidth - 12; absent without label text.
std::optional<Size> edgeLabelSize(const Edge& edge, const LayoutConfig& config,
                                  const TextMeasuring& measurer);

struct FractionRange {
    double lo = 0.5;
    double hi = 0.5;
};
// value clamped into the edge's allowed range; unchanged when the edge has none.
double clampT(double value, size_t edgeIndex, const std::unordered_map<size_t, FractionRange>& ranges);
// Sizes every edge's label and places the labels: stored labelT first, then the others by
// label height, each clear of node frames, obstacles and earlier labels where possible.
// Paths are not changed.
void placeEdgeLabels(std::vector<LaidOutEdge>& edges, std::span<const Rect> nodeFrames,
                     std::span<const Rect> obstacles, const LayoutConfig& config,
                     const TextMeasuring& measurer);

// Resolves a note's anchor reference to a rectangle.
using AnchorLookup = std::function<std::optional<Rect>(const std::string&)>;
// Sizes and places every note beside its anchors, searching outward for a free place; a note
// far from its natural place gets a leader. Notes without a known anchor are dropped.
std::vector<LaidOutNote> placeNotes(std::span<const Note> notes, const AnchorLookup& anchor,
                                    std::span<const Rect> obstacles, std::span<const LaidOutEdge> edges,
                                    const LayoutConfig& config, const TextMeasuring& measurer);

// How far the drawing must move right and down so that no note starts before margin.
Point notesOverflow(std::span<const LaidOutNote> notes, double margin);
// Moves the notes, their anchors and leaders by d.
void moveNotes(std::vector<LaidOutNote>& notes, Point d);

// Moves the drawing so its content starts at (padding, padding); returns the canvas rectangle.
Rect fitToCanvas(std::vector<LaidOutNode>& nodes, std::vector<LaidOutEdge>& edges,
                 std::vector<LaidOutGroup>& groups, std::vector<LaidOutNote>& notes,
                 std::vector<Lifeline>& lifelines, double padding);

struct TreeLinks {
    std::unordered_map<std::string, std::vector<std::string>> children; // in edge order
    std::unordered_map<std::string, std::string> parent;
    std::unordered_set<std::string> treeEdgeIDs;
};
// The tree of the solid edges between known, distinct nodes: the first such edge into a node
// makes it a child.
TreeLinks treeLinks(std::span<const Edge> edges, const std::unordered_set<std::string>& nodeIDs);
// The first node without a parent in links, else the first node (nodes must not be empty).
std::string treeRoot(std::span<const Node> nodes, const TreeLinks& links);
// Stored node centres by id (a later node with the same id overwrites).
void pinnedPositions(std::span<const Node> nodes, std::unordered_map<std::string, Point>& into);
// Leaves below a node (1 for a leaf); memo and visited persist across the calls of one layout.
// A node met again before its count is known counts 1. Walks with an explicit stack.
int64_t leafCount(const std::string& node,
                  const std::unordered_map<std::string, std::vector<std::string>>& children,
                  std::unordered_map<std::string, int64_t>& memo, std::unordered_set<std::string>& visited);

} // namespace tarlo::LayoutMetrics
