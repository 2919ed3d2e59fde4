/*
 * Sizes the canvas for pie, XY and quadrant charts and for git graphs, and copies the diagram's
 * data into the result. A diagram without the data for its kind gets a default-constructed value,
 * so that field of the result is set either way. The two point functions map data coordinates onto
 * the canvas, and their results are not stored in the layout.
 */
#include "engine/layout/ChartLayout.h"

#include <algorithm>

namespace tarlo::DiagramLayout {

LaidOutDiagram layoutChart(const Diagram& diagram, const LayoutConfig& config) {
    LaidOutDiagram out;
    // Whatever is not a pie is laid out as an XY chart.
    out.kind = diagram.kind == DiagramKind::pie ? DiagramKind::pie : DiagramKind::xychart;
    out.title = diagram.title;
    if (out.kind == DiagramKind::pie) {
        out.pie = diagram.pie.value_or(PieData{});
        out.bounds = {{0, 0}, {config.chartWidth, config.chartHeight}};
        return out;
    }
    XYChartData chart = diagram.chart.value_or(XYChartData{});
    // The longest of the label list and the series decides: three labels with a series of five
    // values make five slots, so unlabelled values still get room.
    size_t slots = chart.xAxisLabels.size();
    for (const ChartSeries& s : chart.series) slots = std::max(slots, s.values.size());
    double span = static_cast<double>(slots) * config.chartCategorySlot + config.chartSideMargin;
    // Only the axis carrying the categories grows: height when horizontal, width otherwise. The
    // configured size is the minimum.
    Size size = chart.isHorizontal ? Size{config.chartWidth, std::max(config.chartHeight, span)}
                                   : Size{std::max(config.chartWidth, span), config.chartHeight};
    out.bounds = {{0, 0}, size};
    out.chart = std::move(chart);
    return out;
}

LaidOutDiagram layoutQuadrant(const Diagram& diagram) {
    LaidOutDiagram out;
    out.kind = DiagramKind::quadrant;
    out.title = diagram.title;
    out.quadrant = diagram.quadrant.value_or(QuadrantData{});
    out.bounds = {{0, 0}, QuadrantGeometry::canvasSize};
    return out;
}

} // namespace tarlo::DiagramLayout

namespace tarlo::QuadrantGeometry {

// Canvas y grows downwards, so y is subtracted from the bottom edge: (0, 0) lands at the plot's
// bottom left corner, and a larger y moves the point up.
Point plotPoint(double x, double y) {
    return {plotRect.origin.x + plotSide * x, plotRect.origin.y + plotRect.size.height - plotSide * y};
}

} // namespace tarlo::QuadrantGeometry

namespace tarlo::GitGraphGeometry {

Rect canvasSize(const std::vector<GitCommitNode>& commits, const std::vector<GitBranchLane>& branches,
                bool isVertical) {
    // Starting from zero leaves just the margins for an empty graph. Lanes come from the branches,
    // so a branch without commits still takes up space.
    int64_t maxColumn = 0, maxLane = 0;
    for (const GitCommitNode& c : commits) maxColumn = std::max(maxColumn, c.column);
    for (const GitBranchLane& b : branches) maxLane = std::max(maxLane, b.lane);
    double along = static_cast<double>(maxColumn) * commitStep;
    double across = static_cast<double>(maxLane) * laneStep;
    if (isVertical) return {{0, 0}, {across + leftMargin + rightMargin, along + topMargin + bottomMargin}};
    return {{0, 0}, {along + leftMargin + rightMargin, across + topMargin + bottomMargin}};
}

// Must use the same steps, margins and axis swap as canvasSize, or commits would fall outside the
// bounds. Going vertical swaps column and lane, while the margins stay with their sides.
Point commitPoint(int64_t column, int64_t lane, bool isVertical) {
    auto c = static_cast<double>(column), l = static_cast<double>(lane);
    if (isVertical) return {leftMargin + laneStep * l, topMargin + commitStep * c};
    return {leftMargin + commitStep * c, topMargin + laneStep * l};
}

LaidOutDiagram layout(const Diagram& diagram) {
    LaidOutDiagram out;
    out.kind = DiagramKind::gitGraph;
    out.title = diagram.title;
    out.gitGraph = diagram.gitGraph.value_or(GitGraphData{});
    out.bounds = canvasSize(out.gitGraph->commits, out.gitGraph->branches, out.gitGraph->isVertical);
    return out;
}

} // namespace tarlo::GitGraphGeometry
