/*
 * Builds quadrant charts with lists of fixed length and codes charts and their points as JSON.
 * Only make adjusts the lists; decoding keeps whatever lengths the JSON holds.
 */
#include "engine/model/Quadrant.h"

#include "engine/text/Text.h"

namespace tarlo {

QuadrantData QuadrantData::make(std::optional<std::string> xAxisLeft, std::optional<std::string> xAxisRight,
                                std::optional<std::string> yAxisBottom, std::optional<std::string> yAxisTop,
                                std::vector<std::optional<std::string>> quadrantTitles,
                                std::vector<NodeStyle> quadrantStyles, std::vector<QuadrantPoint> points) {
    // New elements are absent titles or empty styles: a lone title "A" becomes "A" and three
    // absent ones, while a fifth is dropped.
    quadrantTitles.resize(4);
    quadrantStyles.resize(4);
    // Values are matched by position, so they must follow the member order; swapping two axis
    // names would still compile.
    return QuadrantData{std::move(xAxisLeft), std::move(xAxisRight),     std::move(yAxisBottom),
                        std::move(yAxisTop),  std::move(quadrantTitles), std::move(quadrantStyles),
                        std::move(points)};
}

namespace {

// A non-finite x or y makes encoding throw, whereas a non-finite radius is just left out.
constexpr auto kQuadrantPoint = jsonRecord<QuadrantPoint>(
    "QuadrantPoint", //
    jsonField("label", &QuadrantPoint::label), jsonField("x", &QuadrantPoint::x),
    jsonField("y", &QuadrantPoint::y), jsonField("hint", &QuadrantPoint::hint),
    jsonField("style", &QuadrantPoint::style), jsonField("radius", &QuadrantPoint::radius));

// An absent title is written as null inside the array, so later titles keep their quadrant.
constexpr auto kQuadrantData = jsonRecord<QuadrantData>(
    "QuadrantData", //
    jsonField("xAxisLeft", &QuadrantData::xAxisLeft), jsonField("xAxisRight", &QuadrantData::xAxisRight),
    jsonField("yAxisBottom", &QuadrantData::yAxisBottom), jsonField("yAxisTop", &QuadrantData::yAxisTop),
    jsonField("quadrantTitles", &QuadrantData::quadrantTitles),
    jsonField("quadrantStyles", &QuadrantData::quadrantStyles), jsonField("points", &QuadrantData::points));

} // namespace

TARLO_JSON_CODING(QuadrantPoint, kQuadrantPoint)
TARLO_JSON_CODING(QuadrantData, kQuadrantData)

} // namespace tarlo
