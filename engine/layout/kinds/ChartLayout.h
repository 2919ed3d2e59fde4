#pragma once
// Canvases of the kinds their views draw from the data alone: pie, xy chart, quadrant, git graph.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarlo {

// A slice value as shown: an integer without fraction when whole and within 64 bits, else "%g".
std::string pieValueText(double value);

// The legend name: the label, with " (value)" when the data is shown.
std::string pieSliceName(const PieSlice& slice, bool showData);

// A slice's share of the pie as written on it: whole percents, "<1%" for a sliver that would
// round to none.
std::string pieShareText(double share);

// Where share labels sit along a slice's middle, as a fraction of the radius.
double pieTextPosition(const PieData& pie);

// A bar's value as written on it: rounded to hundredths, as the page writes numbers.
std::string xyDataLabelText(double value);

// The label of an xy chart's value index i: the axis label, else i + 1.
std::string xyCategoryLabel(const XYChartData& chart, size_t index);

} // namespace tarlo

namespace tarlo::DiagramLayout {

// Pie and xy charts: the data passed through on a canvas sized by the categories; a pie's
// canvas grows to hold every legend row and the longest slice name, an xy chart's to hold its
// category labels whole (up to three times its set size).
LaidOutDiagram layoutChart(const Diagram& diagram, const LayoutContext& context);
// Quadrant charts: the data passed through on the fixed plot canvas.
LaidOutDiagram layoutQuadrant(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout

namespace tarlo::QuadrantGeometry {

inline constexpr double plotSide = 380;
inline constexpr double leftMargin = 80;
inline constexpr double topMargin = 18;
inline constexpr double rightMargin = 18;
inline constexpr double bottomMargin = 34;
inline constexpr Rect plotRect{{leftMargin, topMargin}, {plotSide, plotSide}};
inline constexpr Size canvasSize{leftMargin + plotSide + rightMargin, topMargin + plotSide + bottomMargin};

// The plot position of a point given in the unit square, y growing upward.
Point plotPoint(double x, double y);

} // namespace tarlo::QuadrantGeometry

namespace tarlo::XYChartGeometry {

// The plot keeps this width beside the category labels of a horizontal chart.
inline constexpr double minPlotWidth = 220;
// Category labels are set in this font; the drawing leaves gaps of this much around each.
inline constexpr MeasuredFont labelFont = MeasuredFont::fragmentLabel;
inline constexpr double labelGap = 6;

} // namespace tarlo::XYChartGeometry

namespace tarlo::GitGraphGeometry {

// Commit ids begin this far below their dot's centre, further when a tag pill sits under it;
// ids aslant are set in lines this high.
inline constexpr double idGap = 9;
inline constexpr double idGapUnderTag = 26;
inline constexpr double aslantLineHeight = 12;

inline constexpr double commitStep = 58; // between commit columns, along the flow
inline constexpr double laneStep = 46;   // between branch lanes, across the flow
inline constexpr double commitRadius = 7;
inline constexpr double leftMargin = 78;
inline constexpr double rightMargin = 34;
inline constexpr double topMargin = 30;
inline constexpr double bottomMargin = 26;
// Vertical graphs: from column 0 to the canvas edge, room for two rows of branch names.
inline constexpr double labelMargin = 46;

// How a graph runs: across (left to right) or down, and when down, whether upward instead.
struct Flow {
    bool isVertical = false;
    bool isUpward = false;
    int64_t lastColumn = 0; // an upward graph counts its columns up from here
};
Flow flowOf(const GitGraphData& graph);

// Git graphs: the data passed through on a canvas that fits the last column and lane.
LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context);
// The canvas (origin 0, 0) of a graph with these commits and lanes.
Rect canvasSize(const std::vector<GitCommitNode>& commits, const std::vector<GitBranchLane>& branches,
                bool isVertical);
// Where a commit of the given column sits on the given lane.
Point commitPoint(int64_t column, int64_t lane, const Flow& flow);
Point commitPoint(int64_t column, int64_t lane, bool isVertical);

// A link keeps this far (centre to path) from every dot it does not join.
inline constexpr double linkClearance = commitRadius + 2.5;

// One piece of a link: a straight run to `to`, or a cubic through c1 and c2 to `to`.
struct LinkPiece {
    bool isCurve = false;
    Point c1, c2, to;
};
struct LinkPath {
    Point from;
    std::vector<LinkPiece> pieces;
};

// The commits' dots, filed by place so a link asks only about those near its path.
class Dots {
  public:
    explicit Dots(std::vector<Point> dots = {});
    // How many dots, other than any at from or to, lie within linkClearance of the path.
    int crossedBy(const LinkPath& path, Point from, Point to) const;
    // Counts every look at a dot since the process started (a measure of routing work).
    static int64_t looks();

  private:
    static int64_t cellKey(int64_t column, int64_t row);
    std::vector<Point> dots_;
    std::unordered_map<int64_t, std::vector<size_t>> cells_; // by cell of side 2 * linkClearance
};

// The link from a parent's dot to a child's. Straight when the two share a lane or a column;
// else one curve that leaves along the parent's lane and arrives along the child's. Where that
// curve would pass over another of dots, the link bends onto the child's lane right after the
// parent, or runs along the parent's lane and bends just before the child, or runs in the gap
// between two lanes: the first of these that passes over no other dot (the one over fewest
// when none is clear).
LinkPath linkPath(Point parent, Point child, bool isVertical, const Dots& dots);
// The nearest the path comes to at, from points along it no more than a point apart.
double distanceTo(const LinkPath& path, Point at);

} // namespace tarlo::GitGraphGeometry
