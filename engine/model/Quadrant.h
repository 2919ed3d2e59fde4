#pragma once
// A quadrant chart: four titled, styled quadrants and labelled points in the unit square.

#include "engine/model/Node.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

struct QuadrantPoint {
    std::string label{};
    double x = 0;
    double y = 0;
    std::optional<Hint> hint{};
    NodeStyle style{};
    // The dot's radius when one is written (1 to 40); else the standard dot.
    std::optional<double> radius{};

    friend bool operator==(const QuadrantPoint&, const QuadrantPoint&) = default;
};

struct QuadrantData {
    std::optional<std::string> xAxisLeft{};
    std::optional<std::string> xAxisRight{};
    std::optional<std::string> yAxisBottom{};
    std::optional<std::string> yAxisTop{};
    // Element i belongs to quadrant i + 1; four of each unless decoded otherwise.
    std::vector<std::optional<std::string>> quadrantTitles = std::vector<std::optional<std::string>>(4);
    std::vector<NodeStyle> quadrantStyles = std::vector<NodeStyle>(4);
    std::vector<QuadrantPoint> points{};

    // A chart with exactly four titles and styles: short lists are padded, long ones cut.
    static QuadrantData make(std::optional<std::string> xAxisLeft, std::optional<std::string> xAxisRight,
                             std::optional<std::string> yAxisBottom, std::optional<std::string> yAxisTop,
                             std::vector<std::optional<std::string>> quadrantTitles,
                             std::vector<NodeStyle> quadrantStyles, std::vector<QuadrantPoint> points);

    friend bool operator==(const QuadrantData&, const QuadrantData&) = default;
};

void to_json(Json& j, const QuadrantPoint& p);
void from_json(const Json& j, QuadrantPoint& p);
void to_json(Json& j, const QuadrantData& d);
void from_json(const Json& j, QuadrantData& d);

} // namespace tarlo
