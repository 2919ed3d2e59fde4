#pragma once
// Plane geometry shared by the model and the layout records. JSON: a point is [x, y], a size
// [width, height], a rectangle [[x, y], [width, height]].

#include "engine/text/Json.h"

namespace tarlo {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin{};
    Size size{};
    friend bool operator==(const Rect&, const Rect&) = default;
};

void to_json(Json& j, const Point& p);
void from_json(const Json& j, Point& p);
void to_json(Json& j, const Size& s);
void from_json(const Json& j, Size& s);
void to_json(Json& j, const Rect& r);
void from_json(const Json& j, Rect& r);

} // namespace tarlo
