/*
 * Codes pie and xy chart data as JSON through member tables, with a hand-written pair of functions
 * for the series values. That pair is needed because JSON has no NaN: a gap is NaN in memory and
 * null in JSON, and both directions fold infinities into it.
 */
#include "engine/model/Chart.h"

#include <cmath>
#include <limits>

namespace tarlo {

namespace {

// A value that is no finite number is a gap in the series: null.
Json writeSeriesValues(const std::vector<double>& values) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(values.size());
    // A value's index is its category, so gaps keep their place: 3, NaN, 5 becomes 3, null, 5.
    // Dropping the gap would move 5 to the second category.
    for (double v : values) out.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
    return out;
}

std::vector<double> readSeriesValues(const Json& object, const char* key) {
    auto it = object.find(key);
    // An absent key and a value that is no array fail with the same message; an empty array passes
    // and gives an empty series.
    if (it == object.end() || !it->is_array()) jsonFail(std::string("missing key \"") + key + "\"");
    std::vector<double> values;
    values.reserve(it->size());
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();
    for (const Json& v : *it) {
        if (!v.is_null() && !v.is_number())
            jsonFail(std::string("expected a number or null in \"") + key + "\"");
        double value = v.is_null() ? gap : v.get<double>();
        // A Json number built in memory can be infinite; folding it here leaves NaN as the one gap
        // marker that readers of the values have to test for.
        values.push_back(std::isfinite(value) ? value : gap);
    }
    return values;
}

constexpr auto kPieSlice =
    jsonRecord<PieSlice>("PieSlice", //
                         jsonField("label", &PieSlice::label), jsonField("value", &PieSlice::value));

constexpr auto kPieData =
    jsonRecord<PieData>("PieData", //
                        jsonField("slices", &PieData::slices), jsonField("showData", &PieData::showData),
                        jsonField("textPosition", &PieData::textPosition));

constexpr auto kChartSeries = jsonRecord<ChartSeries>(
    "ChartSeries", //
    jsonField("kind", &ChartSeries::kind),
    jsonCustomField("values", &ChartSeries::values, writeSeriesValues, readSeriesValues));

constexpr auto kXYChartData = jsonRecord<XYChartData>(
    "XYChartData", //
    jsonField("xAxisLabels", &XYChartData::xAxisLabels), jsonField("yAxisLabel", &XYChartData::yAxisLabel),
    jsonField("yMin", &XYChartData::yMin), jsonField("yMax", &XYChartData::yMax),
    jsonField("isHorizontal", &XYChartData::isHorizontal), jsonField("series", &XYChartData::series),
    jsonField("xAxisLabel", &XYChartData::xAxisLabel),
    jsonField("showsDataLabels", &XYChartData::showsDataLabels),
    jsonField("dataLabelsOutside", &XYChartData::dataLabelsOutside));

} // namespace

TARLO_JSON_CODING(PieSlice, kPieSlice)
TARLO_JSON_CODING(PieData, kPieData)
TARLO_JSON_CODING(ChartSeries, kChartSeries)
TARLO_JSON_CODING(XYChartData, kXYChartData)

} // namespace tarlo
