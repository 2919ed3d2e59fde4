#include "engine/model/Quadrant.h"

#include "engine/text/Text.h"

namespace tarlo {

QuadrantData QuadrantData::make(std::optional<std::string> xAxisLeft, std::optional<std::string> xAxisRight,
                                std::optional<std::string> yAxisBottom, std::optional<std::string> yAxisTop,
                                std::vector<std::optional<std::string>> quadrantTitles,
                                std::vector<NodeStyle> quadrantStyles, std::vector<QuadrantPoint> points) {
    quadrantTitles.resize(4);
    quadrantStyles.resize(4);
    return QuadrantData{std::move(xAxisLeft), std::move(xAxisRight),     std::move(yAxisBottom),
                        std::move(yAxisTop),  std::move(quadrantTitles), std::move(quadrantStyles),
                        std::move(points)};
}

void to_json(Json& j, const QuadrantPoint& p) {
    Json out = Json::object();
    setField(out, "label", p.label);
    setField(out, "x", p.x);
    setField(out, "y", p.y);
    setOptionalField(out, "hint", p.hint);
    setField(out, "style", p.style);
    j = std::move(out);
}

void from_json(const Json& j, QuadrantPoint& p) {
    expectJsonObject(j, "QuadrantPoint");
    p.label = requiredField<std::string>(j, "label");
    p.x = requiredField<double>(j, "x");
    p.y = requiredField<double>(j, "y");
    p.hint = optionalField<Hint>(j, "hint");
    p.style = requiredField<NodeStyle>(j, "style");
}

void to_json(Json& j, const QuadrantData& d) {
    Json out = Json::object();
    setOptionalField(out, "xAxisLeft", d.xAxisLeft);
    setOptionalField(out, "xAxisRight", d.xAxisRight);
    setOptionalField(out, "yAxisBottom", d.yAxisBottom);
    setOptionalField(out, "yAxisTop", d.yAxisTop);
    setField(out, "quadrantTitles", d.quadrantTitles);
    setField(out, "quadrantStyles", d.quadrantStyles);
    setField(out, "points", d.points);
    j = std::move(out);
}

void from_json(const Json& j, QuadrantData& d) {
    expectJsonObject(j, "QuadrantData");
    d.xAxisLeft = optionalField<std::string>(j, "xAxisLeft");
    d.xAxisRight = optionalField<std::string>(j, "xAxisRight");
    d.yAxisBottom = optionalField<std::string>(j, "yAxisBottom");
    d.yAxisTop = optionalField<std::string>(j, "yAxisTop");
    d.quadrantTitles = requiredField<std::vector<std::optional<std::string>>>(j, "quadrantTitles");
    d.quadrantStyles = requiredField<std::vector<NodeStyle>>(j, "quadrantStyles");
    d.points = requiredField<std::vector<QuadrantPoint>>(j, "points");
}

} // namespace tarlo
