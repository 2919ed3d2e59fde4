#pragma once
// Re-routing an edge between two node rectangles that moved (drag previews, held drops), and the
// memo that keeps a label at its fraction along its edge while the edge is re-routed.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Geometry.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarlo {

// The path to stroke for one edge (4 curved points: one cubic; otherwise see drawEdge).
struct EdgePathGeometry {
    std::vector<Point> points;
    bool curved = false;
    bool operator==(const EdgePathGeometry&) const = default;
};

enum class CurveOrientation { horizontalS, verticalS, free };

// Where the ray from the rectangle's centre toward q leaves it; the centre itself when q is it.
Point rectBorderPoint(const Rect& rect, Point q);
// How a four-point curve runs: an S between side faces, an S between top and bottom, or free.
CurveOrientation curveOrientation(const std::vector<Point>& path);
// An S-curve from one rectangle to another, between top/bottom faces when vertical.
std::vector<Point> sCurvePoints(const Rect& from, const Rect& to, bool vertical);
// A free curve re-fitted between two moved rectangles, keeping its sideways bulge (at most 80).
std::vector<Point> refittedCurvePoints(const std::vector<Point>& old, const Rect& from, const Rect& to);
// The path of a laid-out edge whose ends now lie in these rectangles.
EdgePathGeometry edgeEndpointsAvoidingNodes(const LaidOutEdge& edge, const Rect& from, const Rect& to);

// Per edge id: the fraction t of its label along its resting path, computed again only when the
// resting label point or path changes.
class LabelTrackingCache {
  public:
    std::optional<double> labelT(const LaidOutEdge& edge);
    // How many fractions were computed (not taken from the memo).
    int computed() const { return computed_; }

  private:
    struct Entry {
        Point labelPoint;
        std::vector<Point> path;
        double t = 0;
    };
    std::unordered_map<std::string, Entry> byEdgeID_;
    int computed_ = 0;
};

} // namespace tarlo
