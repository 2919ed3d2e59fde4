#pragma once
// The data of pie charts and xy charts.

#include "engine/model/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct PieSlice {
    std::string label{};
    double value = 0;

    friend bool operator==(const PieSlice&, const PieSlice&) = default;
};

struct PieData {
    std::vector<PieSlice> slices{};
    bool showData = false;
    // How far out the share labels sit, from 0 at the centre to 1 at the rim; 0.75 unset.
    std::optional<double> textPosition{};

    friend bool operator==(const PieData&, const PieData&) = default;
};

enum class ChartSeriesKind { bar, line };
TARLO_RAW_VALUES(ChartSeriesKind, "bar", "line")

struct ChartSeries {
    ChartSeriesKind kind = ChartSeriesKind::bar;
    // One value per category; NaN where the source held no number (written as null).
    std::vector<double> values{};

    friend bool operator==(const ChartSeries&, const ChartSeries&) = default;
};

struct XYChartData {
    std::vector<std::string> xAxisLabels{};
    std::optional<std::string> yAxisLabel{};
    std::optional<double> yMin{};
    std::optional<double> yMax{};
    bool isHorizontal = false;
    std::vector<ChartSeries> series{};
    std::optional<std::string> xAxisLabel{};
    // Set (true) only when so configured: each bar's value on it, or past its end.
    std::optional<bool> showsDataLabels{};
    std::optional<bool> dataLabelsOutside{};

    friend bool operator==(const XYChartData&, const XYChartData&) = default;
};

void to_json(Json& j, const PieSlice& s);
void from_json(const Json& j, PieSlice& s);
void to_json(Json& j, const PieData& d);
void from_json(const Json& j, PieData& d);
void to_json(Json& j, const ChartSeries& s);
void from_json(const Json& j, ChartSeries& s);
void to_json(Json& j, const XYChartData& d);
void from_json(const Json& j, XYChartData& d);

} // namespace tarlo
