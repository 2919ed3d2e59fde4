#pragma once
// An xy chart as a card: grouped bars and lines over the categories, a value axis with round
// ticks (zero included when there are bars) and a legend when there are two series or more.

#include "app/diagram/KindEnv.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QRectF>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace tarlo {

// "Bar"/"Line", numbered per kind when a kind occurs twice or more: Bar 1, Line, Bar 2.
std::vector<std::string> xySeriesNames(const XYChartData& chart);

// The requested value range, when both bounds and their span are finite and yMax > yMin.
std::optional<std::pair<double, double>> xyValueDomain(const XYChartData& chart);

// The value axis: its ends and round tick values (1, 2 or 5 times a power of ten apart, at
// most 11 ticks); the requested domain when there is one, else the finite values widened to
// round steps, with zero included when includeZero.
struct ValueAxis {
    double low = 0, high = 1;
    std::vector<double> ticks;
};
ValueAxis xyValueAxis(const XYChartData& chart, bool includeZero);

// The plot area within a chart's card (origin 0, 0): category labels of a horizontal chart
// take the room left of it, but never the plot's own minimum width.
QRectF xyPlotRect(const XYChartData& chart, const ValueAxis& axis, const QRectF& bounds);

void drawXYChartView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
