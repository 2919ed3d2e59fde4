#include "engine/model/Date.h"

#include "engine/model/JsonCoding.h"

#include <cmath>

namespace tarlo {
namespace {

using namespace std::chrono;

constexpr sys_days referenceDay = sys_days{year{2001} / January / 1};
// Far beyond any calendar date people write, well inside what sys_days holds.
constexpr double maxDays = 1e9;

} // namespace

Date Date::fromDay(sys_days day) {
    return Date{double((day - referenceDay).count()) * 86400.0};
}

sys_days Date::day() const {
    double days = std::floor(secondsSinceReferenceDate / 86400.0);
    if (!(days > -maxDays)) days = -maxDays; // also catches NaN
    if (days > maxDays) days = maxDays;
    return referenceDay + std::chrono::days{int64_t(days)};
}

void to_json(Json& j, const Date& d) {
    j = encodeJsonDouble(d.secondsSinceReferenceDate);
}
void from_json(const Json& j, Date& d) {
    d.secondsSinceReferenceDate = decodeJsonDouble(j);
}

} // namespace tarlo
