#pragma once
// The schedule of a gantt diagram. Tasks count whole days from the diagram's ganttEpoch and
// cover [startDay, endDay); on a chart of times or numbers they also carry exact seconds. Weekday numbers: 1
// Sunday ... 7 Saturday.

#include "engine/model/Date.h"
#include "engine/model/JsonCoding.h"
#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tarlo {

// A vert task is a marker: a line across the chart at its start, not a row.
enum class GanttTaskStatus { normal, done, active, crit, milestone, vert };
TARLO_RAW_VALUES(GanttTaskStatus, "normal", "done", "active", "crit", "milestone", "vert")

struct GanttTask {
    std::string id{};
    std::string title{};
    std::string section{};
    int64_t startDay = 0;
    int64_t endDay = 0;
    // The task's state; crit only when no other status word is given.
    GanttTaskStatus status = GanttTaskStatus::normal;
    // First task id of an "after" start, as written.
    std::optional<std::string> dependsOn{};
    // Set when crit is written beside done, active or milestone.
    std::optional<bool> critical{};
    // On a chart measured in time or in plain numbers (GanttOptions::scale): the exact start and
    // end, in seconds from the epoch; the days above are these cut to whole days.
    std::optional<double> startTime{};
    std::optional<double> endTime{};
    // An http(s) address a click on the bar opens.
    std::optional<std::string> link{};

    friend bool operator==(const GanttTask&, const GanttTask&) = default;
};

enum class GanttTickUnit { day, week, month };
TARLO_RAW_VALUES(GanttTickUnit, "day", "week", "month")

struct GanttTickInterval {
    int64_t count = 1;
    GanttTickUnit unit = GanttTickUnit::day;

    friend bool operator==(const GanttTickInterval&, const GanttTickInterval&) = default;
};

struct GanttExcludes {
    bool excludeWeekends = false;
    std::set<int64_t> excludeWeekdays{};
    std::set<int64_t> excludeDayOffsets{};

    // Nothing is excluded.
    bool isEmpty() const;
    // Whether the day dayOffset days after epoch's day is excluded (UTC Gregorian calendar).
    bool isExcluded(int64_t dayOffset, Date epoch) const;

    friend bool operator==(const GanttExcludes&, const GanttExcludes&) = default;
};

// What a chart's dates measure beyond whole days: times of day, or plain numbers (read as
// seconds and shown as written).
enum class GanttScale { time, number };
TARLO_RAW_VALUES(GanttScale, "time", "number")

// The today line as written: stroke, width, dashes and opacity.
struct GanttTodayStyle {
    NodeStyle line{};
    std::optional<double> opacity{};

    friend bool operator==(const GanttTodayStyle&, const GanttTodayStyle&) = default;
};

struct GanttOptions {
    std::optional<GanttTickInterval> tickInterval{};
    std::optional<int64_t> weekdayAnchor{};
    // Date-field pattern of tick labels, e.g. "yyyy-MM-dd".
    std::optional<std::string> axisFormat{};
    bool hideTodayMarker = false;
    GanttExcludes excludes{};
    // Absent for a chart of whole days.
    std::optional<GanttScale> scale{};
    std::optional<GanttTodayStyle> todayStyle{};

    friend bool operator==(const GanttOptions&, const GanttOptions&) = default;
};

void to_json(Json& j, const GanttTask& t);
void from_json(const Json& j, GanttTask& t);
void to_json(Json& j, const GanttTickInterval& t);
void from_json(const Json& j, GanttTickInterval& t);
void to_json(Json& j, const GanttExcludes& e);
void from_json(const Json& j, GanttExcludes& e);
void to_json(Json& j, const GanttTodayStyle& s);
void from_json(const Json& j, GanttTodayStyle& s);
void to_json(Json& j, const GanttOptions& o);
void from_json(const Json& j, GanttOptions& o);

} // namespace tarlo
