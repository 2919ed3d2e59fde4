#include "engine/model/Geometry.h"

#include "engine/model/JsonCoding.h"

namespace tarlo {
namespace {

Json pair(double a, double b) {
    return Json::array({encodeJsonDouble(a), encodeJsonDouble(b)});
}

std::pair<double, double> readPair(const Json& j) {
    if (!j.is_array() || j.size() != 2) jsonFail("expected an array of two numbers");
    return {decodeJsonDouble(j[0]), decodeJsonDouble(j[1])};
}

} // namespace

void to_json(Json& j, const Point& p) {
    j = pair(p.x, p.y);
}
void from_json(const Json& j, Point& p) {
    std::tie(p.x, p.y) = readPair(j);
}
void to_json(Json& j, const Size& s) {
    j = pair(s.width, s.height);
}
void from_json(const Json& j, Size& s) {
    std::tie(s.width, s.height) = readPair(j);
}
void to_json(Json& j, const Rect& r) {
    j = Json::array({encodeJson(r.origin), encodeJson(r.size)});
}

void from_json(const Json& j, Rect& r) {
    if (!j.is_array() || j.size() != 2) jsonFail("expected a rectangle [[x, y], [width, height]]");
    from_json(j[0], r.origin);
    from_json(j[1], r.size);
}

} // namespace tarlo
