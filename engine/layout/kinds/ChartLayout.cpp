#include "engine/layout/kinds/ChartLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarlo {

std::string pieValueText(double value) {
    double r = std::round(value);
    if (std::isfinite(value) && r == value && r >= -0x1p63 && r < 0x1p63)
        return std::to_string(static_cast<long long>(r));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string pieSliceName(const PieSlice& slice, bool showData) {
    if (!showData) return slice.label;
    return slice.label + " (" + pieValueText(slice.value) + ")";
}

std::string xyCategoryLabel(const XYChartData& chart, size_t index) {
    if (index < chart.xAxisLabels.size()) return chart.xAxisLabels[index];
    return std::to_string(index + 1);
}

} // namespace tarlo

namespace tarlo::DiagramLayout {

namespace {

// The pie canvas: the legend takes at most half the inner width (12 margins), with 26 for its
// swatch and gap, and one 22-high row per slice.
Size pieCanvas(const PieData& pie, const LayoutConfig& config, const TextMeasuring& measurer) {
    double widest = 0;
    for (const PieSlice& s : pie.slices)
        widest = std::max(widest,
                          measurer.size(pieSliceName(s, pie.showData), MeasuredFont::edgeLabelPlain).width -
                              fontStyle(MeasuredFont::edgeLabelPlain).padWidth);
    const double width = std::min(2 * (std::ceil(widest) + 1 + 26) + 24, 3 * config.chartWidth);
    const double height = std::min(22 * static_cast<double>(pie.slices.size()) + 24, kMaxTextHeight);
    return {std::max(config.chartWidth, width), std::max(config.chartHeight, height)};
}

} // namespace

LaidOutDiagram layoutChart(const Diagram& diagram, const LayoutContext& context) {
    const LayoutConfig& config = context.config;
    const TextMeasuring& measurer = context.measurer;
    LaidOutDiagram out;
    out.kind = diagram.kind == DiagramKind::pie ? DiagramKind::pie : DiagramKind::xychart;
    out.title = diagram.title;
    if (out.kind == DiagramKind::pie) {
        out.pie = diagram.pie.value_or(PieData{});
        out.bounds = {{0, 0}, pieCanvas(*out.pie, config, measurer)};
        return out;
    }
    XYChartData chart = diagram.chart.value_or(XYChartData{});
    size_t slots = chart.xAxisLabels.size();
    for (const ChartSeries& s : chart.series) slots = std::max(slots, s.values.size());
    double widest = 0;
    for (size_t i = 0; i < slots; ++i)
        widest = std::max(widest, measurer.size(xyCategoryLabel(chart, i), XYChartGeometry::labelFont).width);
    widest = std::ceil(widest) + 1;
    Size size;
    if (chart.isHorizontal) {
        // Labels sit left of the plot, after the card margin and the axis title.
        bool titled = chart.xAxisLabel && !chart.xAxisLabel->empty();
        double needed = 12 + (titled ? 18 : 0) + std::max(36.0, widest + XYChartGeometry::labelGap) +
                        XYChartGeometry::minPlotWidth + 20;
        double span = static_cast<double>(slots) * config.chartCategorySlot + config.chartSideMargin;
        size = {std::clamp(needed, config.chartWidth, 3 * config.chartWidth),
                std::max(config.chartHeight, span)};
    } else {
        // Each label stays whole under its band.
        double slot = std::clamp(widest + 2 * XYChartGeometry::labelGap, config.chartCategorySlot,
                                 3 * config.chartCategorySlot);
        double span = static_cast<double>(slots) * slot + config.chartSideMargin;
        size = {std::max(config.chartWidth, span), config.chartHeight};
    }
    out.bounds = {{0, 0}, size};
    out.chart = std::move(chart);
    return out;
}

LaidOutDiagram layoutQuadrant(const Diagram& diagram, const LayoutContext&) {
    LaidOutDiagram out;
    out.kind = DiagramKind::quadrant;
    out.title = diagram.title;
    out.quadrant = diagram.quadrant.value_or(QuadrantData{});
    out.bounds = {{0, 0}, QuadrantGeometry::canvasSize};
    return out;
}

} // namespace tarlo::DiagramLayout

namespace tarlo::QuadrantGeometry {

Point plotPoint(double x, double y) {
    return {plotRect.origin.x + plotSide * x, plotRect.origin.y + plotRect.size.height - plotSide * y};
}

} // namespace tarlo::QuadrantGeometry

namespace tarlo::GitGraphGeometry {

namespace {

int64_t lastColumnOf(const std::vector<GitCommitNode>& commits) {
    int64_t last = 0;
    for (const GitCommitNode& c : commits) last = std::max(last, c.column);
    return last;
}

} // namespace

Flow flowOf(const GitGraphData& graph) {
    return {graph.isVertical, graph.isVertical && graph.isBottomToTop.value_or(false),
            lastColumnOf(graph.commits)};
}

Rect canvasSize(const std::vector<GitCommitNode>& commits, const std::vector<GitBranchLane>& branches,
                bool isVertical) {
    int64_t maxLane = 0;
    for (const GitBranchLane& b : branches) maxLane = std::max(maxLane, b.lane);
    double along = static_cast<double>(lastColumnOf(commits)) * commitStep;
    double across = static_cast<double>(maxLane) * laneStep;
    if (isVertical) return {{0, 0}, {across + leftMargin + rightMargin, along + labelMargin + bottomMargin}};
    return {{0, 0}, {along + leftMargin + rightMargin, across + topMargin + bottomMargin}};
}

Point commitPoint(int64_t column, int64_t lane, const Flow& flow) {
    auto c = static_cast<double>(column), l = static_cast<double>(lane);
    if (!flow.isVertical) return {leftMargin + commitStep * c, topMargin + laneStep * l};
    // Upward mirrors downward: the names' margin moves to the bottom.
    if (flow.isUpward) c = static_cast<double>(flow.lastColumn) - c;
    return {leftMargin + laneStep * l, (flow.isUpward ? bottomMargin : labelMargin) + commitStep * c};
}

Point commitPoint(int64_t column, int64_t lane, bool isVertical) {
    return commitPoint(column, lane, Flow{isVertical});
}

LaidOutDiagram layout(const Diagram& diagram, const LayoutContext&) {
    LaidOutDiagram out;
    out.kind = DiagramKind::gitGraph;
    out.title = diagram.title;
    out.gitGraph = diagram.gitGraph.value_or(GitGraphData{});
    out.bounds = canvasSize(out.gitGraph->commits, out.gitGraph->branches, out.gitGraph->isVertical);
    return out;
}

} // namespace tarlo::GitGraphGeometry
