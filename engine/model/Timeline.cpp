/*
 * Builds timeline periods and codes them as JSON, with the label standing in for a period's id.
 */
#include "engine/model/Timeline.h"

namespace tarlo {

TimelinePeriod TimelinePeriod::make(std::string label, std::vector<std::string> events, std::string section,
                                    std::optional<std::string> id) {
    TimelinePeriod period;
    // Must come before label is moved from, or the id would copy an emptied string. Repeats are
    // not detected: two calls with "2020" and no id give equal ids, so the caller must pass a
    // distinct one.
    period.id = id ? std::move(*id) : label;
    period.label = std::move(label);
    period.events = std::move(events);
    period.section = std::move(section);
    return period;
}

namespace {

// id names label as its fallback, the rule make follows too; keep the two in step.
constexpr auto kTimelinePeriod = jsonRecord<TimelinePeriod>(
    "TimelinePeriod", //
    jsonField("label", &TimelinePeriod::label), jsonField("events", &TimelinePeriod::events),
    jsonField("section", &TimelinePeriod::section), jsonField("caption", &TimelinePeriod::caption),
    jsonField("hint", &TimelinePeriod::hint), jsonField("style", &TimelinePeriod::style),
    jsonFieldOr("id", &TimelinePeriod::id, &TimelinePeriod::label));

constexpr auto kTimelineData = jsonRecord<TimelineData>("TimelineData", //
                                                        jsonField("periods", &TimelineData::periods));

} // namespace

TARLO_JSON_CODING(TimelinePeriod, kTimelinePeriod)
TARLO_JSON_CODING(TimelineData, kTimelineData)

} // namespace tarlo
