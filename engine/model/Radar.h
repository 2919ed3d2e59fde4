#pragma once
// A radar chart: axes around a circle, curves with a value on each, and the scale they share.

#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct RadarAxis {
    std::string id{};
    std::string label{}; // the id when none is given
    friend bool operator==(const RadarAxis&, const RadarAxis&) = default;
};

struct RadarCurve {
    std::string id{};
    std::string label{};
    std::vector<double> values{}; // one per axis, in axis order
    friend bool operator==(const RadarCurve&, const RadarCurve&) = default;
};

enum class RadarGraticule { circle, polygon };
TARLO_RAW_VALUES(RadarGraticule, "circle", "polygon")

struct RadarData {
    std::vector<RadarAxis> axes{};
    std::vector<RadarCurve> curves{};
    std::optional<double> max{}; // the largest value when absent
    double min = 0;
    RadarGraticule graticule = RadarGraticule::circle;
    int64_t ticks = 5;
    bool showLegend = true;
    // The configuration's sizes, absent where it sets none: the drawing box and its margins, the
    // spokes' length and the axis names' distance as parts of the radius, and the curves' rounding.
    std::optional<double> width{}, height{};
    std::optional<double> marginTop{}, marginBottom{}, marginLeft{}, marginRight{};
    std::optional<double> axisScaleFactor{}, axisLabelFactor{}, curveTension{};
    friend bool operator==(const RadarData&, const RadarData&) = default;
};

void to_json(Json& j, const RadarAxis& a);
void from_json(const Json& j, RadarAxis& a);
void to_json(Json& j, const RadarCurve& c);
void from_json(const Json& j, RadarCurve& c);
void to_json(Json& j, const RadarData& d);
void from_json(const Json& j, RadarData& d);

} // namespace tarlo
