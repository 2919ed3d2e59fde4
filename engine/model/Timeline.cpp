#include "engine/model/Timeline.h"

namespace tarlo {

TimelinePeriod TimelinePeriod::make(std::string label, std::vector<std::string> events, std::string section,
                                    std::optional<std::string> id) {
    TimelinePeriod period;
    period.id = id ? std::move(*id) : label;
    period.label = std::move(label);
    period.events = std::move(events);
    period.section = std::move(section);
    return period;
}

void to_json(Json& j, const TimelinePeriod& p) {
    Json out = Json::object();
    setField(out, "label", p.label);
    setField(out, "events", p.events);
    setField(out, "section", p.section);
    setOptionalField(out, "caption", p.caption);
    setOptionalField(out, "hint", p.hint);
    setField(out, "style", p.style);
    setField(out, "id", p.id);
    j = std::move(out);
}

void from_json(const Json& j, TimelinePeriod& p) {
    expectJsonObject(j, "TimelinePeriod");
    p.label = requiredField<std::string>(j, "label");
    p.events = requiredField<std::vector<std::string>>(j, "events");
    p.section = requiredField<std::string>(j, "section");
    p.caption = optionalField<std::string>(j, "caption");
    p.hint = optionalField<Hint>(j, "hint");
    p.style = requiredField<NodeStyle>(j, "style");
    p.id = optionalField<std::string>(j, "id").value_or(p.label);
}

void to_json(Json& j, const TimelineData& d) {
    Json out = Json::object();
    setField(out, "periods", d.periods);
    j = std::move(out);
}

void from_json(const Json& j, TimelineData& d) {
    expectJsonObject(j, "TimelineData");
    d.periods = requiredField<std::vector<TimelinePeriod>>(j, "periods");
}

} // namespace tarlo
