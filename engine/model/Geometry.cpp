/*
 * Gives the geometry types their JSON form as arrays, where place rather than a key tells the
 * members apart.
 */
#include "engine/model/Geometry.h"

#include "engine/model/JsonCoding.h"

namespace tarlo {
namespace {

// Member order here is the array order.
constexpr auto kPoint = jsonTuple<Point>("expected an array of two numbers", &Point::x, &Point::y);
constexpr auto kSize = jsonTuple<Size>("expected an array of two numbers", &Size::width, &Size::height);
constexpr auto kRect =
    jsonTuple<Rect>("expected a rectangle [[x, y], [width, height]]", &Rect::origin, &Rect::size);

} // namespace

TARLO_JSON_CODING(Point, kPoint)
TARLO_JSON_CODING(Size, kSize)
TARLO_JSON_CODING(Rect, kRect)

} // namespace tarlo
