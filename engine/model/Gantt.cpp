#include "engine/model/Gantt.h"

#include <cmath>

namespace tarlo {

bool GanttExcludes::isEmpty() const {
    return !excludeWeekends && excludeWeekdays.empty() && excludeDayOffsets.empty();
}

bool GanttExcludes::isExcluded(int64_t dayOffset, Date epoch) const {
    if (excludeDayOffsets.contains(dayOffset)) return true;
    if (!excludeWeekends && excludeWeekdays.empty()) return false;
    // A day outside the calendar's reach counts as not excluded.
    constexpr int64_t maxDays = 1'000'000'000;
    if (!std::isfinite(epoch.secondsSinceReferenceDate) || dayOffset > maxDays || dayOffset < -maxDays)
        return false;
    std::chrono::sys_days day = epoch.day() + std::chrono::days{dayOffset};
    int64_t weekday = std::chrono::weekday{day}.c_encoding() + 1; // 1 Sunday ... 7 Saturday
    if (excludeWeekends && (weekday == 7 || weekday == 1)) return true;
    return excludeWeekdays.contains(weekday);
}

void to_json(Json& j, const GanttTask& t) {
    Json out = Json::object();
    setField(out, "id", t.id);
    setField(out, "title", t.title);
    setField(out, "section", t.section);
    setField(out, "startDay", t.startDay);
    setField(out, "endDay", t.endDay);
    setField(out, "status", t.status);
    setOptionalField(out, "dependsOn", t.dependsOn);
    j = std::move(out);
}

void from_json(const Json& j, GanttTask& t) {
    expectJsonObject(j, "GanttTask");
    t.id = requiredField<std::string>(j, "id");
    t.title = requiredField<std::string>(j, "title");
    t.section = requiredField<std::string>(j, "section");
    t.startDay = requiredField<int64_t>(j, "startDay");
    t.endDay = requiredField<int64_t>(j, "endDay");
    t.status = requiredField<GanttTaskStatus>(j, "status");
    t.dependsOn = optionalField<std::string>(j, "dependsOn");
}

void to_json(Json& j, const GanttTickInterval& t) {
    Json out = Json::object();
    setField(out, "count", t.count);
    setField(out, "unit", t.unit);
    j = std::move(out);
}

void from_json(const Json& j, GanttTickInterval& t) {
    expectJsonObject(j, "GanttTickInterval");
    t.count = requiredField<int64_t>(j, "count");
    t.unit = requiredField<GanttTickUnit>(j, "unit");
}

void to_json(Json& j, const GanttExcludes& e) {
    Json out = Json::object();
    setField(out, "excludeWeekends", e.excludeWeekends);
    setField(out, "excludeWeekdays", e.excludeWeekdays);
    setField(out, "excludeDayOffsets", e.excludeDayOffsets);
    j = std::move(out);
}

void from_json(const Json& j, GanttExcludes& e) {
    expectJsonObject(j, "GanttExcludes");
    e.excludeWeekends = requiredField<bool>(j, "excludeWeekends");
    e.excludeWeekdays = requiredField<std::set<int64_t>>(j, "excludeWeekdays");
    e.excludeDayOffsets = requiredField<std::set<int64_t>>(j, "excludeDayOffsets");
}

void to_json(Json& j, const GanttOptions& o) {
    Json out = Json::object();
    setOptionalField(out, "tickInterval", o.tickInterval);
    setOptionalField(out, "weekdayAnchor", o.weekdayAnchor);
    setOptionalField(out, "axisFormat", o.axisFormat);
    setField(out, "hideTodayMarker", o.hideTodayMarker);
    setField(out, "excludes", o.excludes);
    j = std::move(out);
}

void from_json(const Json& j, GanttOptions& o) {
    expectJsonObject(j, "GanttOptions");
    o.tickInterval = optionalField<GanttTickInterval>(j, "tickInterval");
    o.weekdayAnchor = optionalField<int64_t>(j, "weekdayAnchor");
    o.axisFormat = optionalField<std::string>(j, "axisFormat");
    o.hideTodayMarker = requiredField<bool>(j, "hideTodayMarker");
    o.excludes = requiredField<GanttExcludes>(j, "excludes");
}

} // namespace tarlo
