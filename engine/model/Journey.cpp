/*
 * Builds journey steps and ties them and their list to JSON keys. A step without an id of its own
 * goes by its label, both in make() and in the JSON table.
 */
#include "engine/model/Journey.h"

namespace tarlo {

JourneyStep JourneyStep::make(std::string label, int64_t score, std::vector<std::string> actors,
                              std::string section, std::optional<std::string> id) {
    JourneyStep step;
    // The label is copied here and moved only on the next line; the other order would leave the id
    // empty.
    step.id = id ? std::move(*id) : label;
    step.label = std::move(label);
    step.score = score;
    step.actors = std::move(actors);
    step.section = std::move(section);
    return step;
}

namespace {

// The id row names label as its fallback, so the two must change together with make().
constexpr auto kJourneyStep = jsonRecord<JourneyStep>(
    "JourneyStep", //
    jsonField("label", &JourneyStep::label), jsonField("score", &JourneyStep::score),
    jsonField("actors", &JourneyStep::actors), jsonField("section", &JourneyStep::section),
    jsonField("caption", &JourneyStep::caption), jsonField("hint", &JourneyStep::hint),
    jsonField("style", &JourneyStep::style), jsonFieldOr("id", &JourneyStep::id, &JourneyStep::label));

constexpr auto kJourneyData = jsonRecord<JourneyData>("JourneyData", //
                                                      jsonField("steps", &JourneyData::steps));

} // namespace

TARLO_JSON_CODING(JourneyStep, kJourneyStep)
TARLO_JSON_CODING(JourneyData, kJourneyData)

} // namespace tarlo
