#pragma once
// An instant in time, kept as seconds since 2001-01-01T00:00:00Z; that number is also its JSON
// form. Calendar days are Gregorian at UTC.

#include "engine/text/Json.h"

#include <chrono>
#include <compare>

namespace tarlo {

struct Date {
    double secondsSinceReferenceDate = 0;

    // Midnight UTC at the start of the given day.
    static Date fromDay(std::chrono::sys_days day);
    // The UTC day the instant falls on (clamped to the calendar's range).
    std::chrono::sys_days day() const;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

void to_json(Json& j, const Date& d);
void from_json(const Json& j, Date& d);

} // namespace tarlo
