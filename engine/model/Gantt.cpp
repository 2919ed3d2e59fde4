/*
 * Answers which days of a schedule are excluded and ties the gantt records to their JSON keys. A
 * day is given as an offset from the epoch and is tested first against the listed offsets, then by
 * its weekday, which needs a real calendar date. The option record nests the others, so each has
 * its own table.
 */
#include "engine/model/Gantt.h"

#include <cmath>

namespace tarlo {

// When this holds, isExcluded() returns false for every day and epoch.
bool GanttExcludes::isEmpty() const {
    return !excludeWeekends && excludeWeekdays.empty() && excludeDayOffsets.empty();
}

bool GanttExcludes::isExcluded(int64_t dayOffset, Date epoch) const {
    // Listed offsets need no calendar, so they count even when the epoch is not finite or the
    // offset is huge.
    if (excludeDayOffsets.contains(dayOffset)) return true;
    if (!excludeWeekends && excludeWeekdays.empty()) return false;
    // A day outside the calendar's reach counts as not excluded.
    constexpr int64_t maxDays = 1'000'000'000;
    // The epoch must be finite before day() turns it into a date, and the bound keeps the offset
    // small enough for a 32-bit day count. Offsets of exactly plus or minus maxDays still pass.
    if (!std::isfinite(epoch.secondsSinceReferenceDate) || dayOffset > maxDays || dayOffset < -maxDays)
        return false;
    std::chrono::sys_days day = epoch.day() + std::chrono::days{dayOffset};
    // c_encoding() runs from 0 for Sunday to 6 for Saturday, hence the 1 added. With an epoch on a
    // Monday, offset 5 is a Saturday: 6 becomes 7, a weekend day.
    int64_t weekday = std::chrono::weekday{day}.c_encoding() + 1; // 1 Sunday ... 7 Saturday
    if (excludeWeekends && (weekday == 7 || weekday == 1)) return true;
    // Numbers outside 1 to 7 in the set match no day.
    return excludeWeekdays.contains(weekday);
}

namespace {

constexpr auto kGanttTask = jsonRecord<GanttTask>(
    "GanttTask", //
    jsonField("id", &GanttTask::id), jsonField("title", &GanttTask::title),
    jsonField("section", &GanttTask::section), jsonField("startDay", &GanttTask::startDay),
    jsonField("endDay", &GanttTask::endDay), jsonField("status", &GanttTask::status),
    jsonField("critical", &GanttTask::critical), jsonField("dependsOn", &GanttTask::dependsOn),
    jsonField("startTime", &GanttTask::startTime), jsonField("endTime", &GanttTask::endTime),
    jsonField("link", &GanttTask::link));

constexpr auto kGanttTickInterval = jsonRecord<GanttTickInterval>(
    "GanttTickInterval", //
    jsonField("count", &GanttTickInterval::count), jsonField("unit", &GanttTickInterval::unit));

constexpr auto kGanttExcludes =
    jsonRecord<GanttExcludes>("GanttExcludes", //
                              jsonField("excludeWeekends", &GanttExcludes::excludeWeekends),
                              jsonField("excludeWeekdays", &GanttExcludes::excludeWeekdays),
                              jsonField("excludeDayOffsets", &GanttExcludes::excludeDayOffsets));

constexpr auto kGanttTodayStyle = jsonRecord<GanttTodayStyle>(
    "GanttTodayStyle", //
    jsonField("line", &GanttTodayStyle::line), jsonField("opacity", &GanttTodayStyle::opacity));

constexpr auto kGanttOptions = jsonRecord<GanttOptions>(
    "GanttOptions", //
    jsonField("tickInterval", &GanttOptions::tickInterval),
    jsonField("weekdayAnchor", &GanttOptions::weekdayAnchor),
    jsonField("axisFormat", &GanttOptions::axisFormat),
    jsonField("hideTodayMarker", &GanttOptions::hideTodayMarker),
    jsonField("todayStyle", &GanttOptions::todayStyle), jsonField("excludes", &GanttOptions::excludes),
    jsonField("scale", &GanttOptions::scale));

} // namespace

TARLO_JSON_CODING(GanttTask, kGanttTask)
TARLO_JSON_CODING(GanttTickInterval, kGanttTickInterval)
TARLO_JSON_CODING(GanttExcludes, kGanttExcludes)
TARLO_JSON_CODING(GanttTodayStyle, kGanttTodayStyle)
TARLO_JSON_CODING(GanttOptions, kGanttOptions)

} // namespace tarlo
