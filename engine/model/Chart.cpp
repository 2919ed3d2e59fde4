#include "engine/model/Chart.h"

#include <cmath>
#include <limits>

namespace tarlo {

void to_json(Json& j, const PieSlice& s) {
    Json out = Json::object();
    setField(out, "label", s.label);
    setField(out, "value", s.value);
    j = std::move(out);
}

void from_json(const Json& j, PieSlice& s) {
    expectJsonObject(j, "PieSlice");
    s.label = requiredField<std::string>(j, "label");
    s.value = requiredField<double>(j, "value");
}

void to_json(Json& j, const PieData& d) {
    Json out = Json::object();
    setField(out, "slices", d.slices);
    setField(out, "showData", d.showData);
    j = std::move(out);
}

void from_json(const Json& j, PieData& d) {
    expectJsonObject(j, "PieData");
    d.slices = requiredField<std::vector<PieSlice>>(j, "slices");
    d.showData = requiredField<bool>(j, "showData");
}

void to_json(Json& j, const ChartSeries& s) {
    Json out = Json::object();
    setField(out, "kind", s.kind);
    // A value that is no finite number is a gap in the series: null.
    Json values = Json::array();
    values.get_ref<Json::array_t&>().reserve(s.values.size());
    for (double v : s.values) values.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
    out["values"] = std::move(values);
    j = std::move(out);
}

void from_json(const Json& j, ChartSeries& s) {
    expectJsonObject(j, "ChartSeries");
    s.kind = requiredField<ChartSeriesKind>(j, "kind");
    auto it = j.find("values");
    if (it == j.end() || !it->is_array()) jsonFail("missing key \"values\"");
    s.values.clear();
    s.values.reserve(it->size());
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();
    for (const Json& v : *it) {
        if (!v.is_null() && !v.is_number()) jsonFail("expected a number or null in \"values\"");
        double value = v.is_null() ? gap : v.get<double>();
        s.values.push_back(std::isfinite(value) ? value : gap);
    }
}

void to_json(Json& j, const XYChartData& d) {
    Json out = Json::object();
    setField(out, "xAxisLabels", d.xAxisLabels);
    setOptionalField(out, "yAxisLabel", d.yAxisLabel);
    setOptionalField(out, "yMin", d.yMin);
    setOptionalField(out, "yMax", d.yMax);
    setField(out, "isHorizontal", d.isHorizontal);
    setField(out, "series", d.series);
    j = std::move(out);
}

void from_json(const Json& j, XYChartData& d) {
    expectJsonObject(j, "XYChartData");
    d.xAxisLabels = requiredField<std::vector<std::string>>(j, "xAxisLabels");
    d.yAxisLabel = optionalField<std::string>(j, "yAxisLabel");
    d.yMin = optionalField<double>(j, "yMin");
    d.yMax = optionalField<double>(j, "yMax");
    d.isHorizontal = requiredField<bool>(j, "isHorizontal");
    d.series = requiredField<std::vector<ChartSeries>>(j, "series");
}

} // namespace tarlo
