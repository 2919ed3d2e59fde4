#include "engine/model/Journey.h"

namespace tarlo {

JourneyStep JourneyStep::make(std::string label, int64_t score, std::vector<std::string> actors,
                              std::string section, std::optional<std::string> id) {
    JourneyStep step;
    step.id = id ? std::move(*id) : label;
    step.label = std::move(label);
    step.score = score;
    step.actors = std::move(actors);
    step.section = std::move(section);
    return step;
}

void to_json(Json& j, const JourneyStep& s) {
    Json out = Json::object();
    setField(out, "label", s.label);
    setField(out, "score", s.score);
    setField(out, "actors", s.actors);
    setField(out, "section", s.section);
    setOptionalField(out, "caption", s.caption);
    setOptionalField(out, "hint", s.hint);
    setField(out, "style", s.style);
    setField(out, "id", s.id);
    j = std::move(out);
}

void from_json(const Json& j, JourneyStep& s) {
    expectJsonObject(j, "JourneyStep");
    s.label = requiredField<std::string>(j, "label");
    s.score = requiredField<int64_t>(j, "score");
    s.actors = requiredField<std::vector<std::string>>(j, "actors");
    s.section = requiredField<std::string>(j, "section");
    s.caption = optionalField<std::string>(j, "caption");
    s.hint = optionalField<Hint>(j, "hint");
    s.style = requiredField<NodeStyle>(j, "style");
    s.id = optionalField<std::string>(j, "id").value_or(s.label);
}

void to_json(Json& j, const JourneyData& d) {
    Json out = Json::object();
    setField(out, "steps", d.steps);
    j = std::move(out);
}

void from_json(const Json& j, JourneyData& d) {
    expectJsonObject(j, "JourneyData");
    d.steps = requiredField<std::vector<JourneyStep>>(j, "steps");
}

} // namespace tarlo
