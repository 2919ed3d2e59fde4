#include "engine/model/Group.h"

namespace tarlo {

Group Group::make(std::string id, std::optional<std::string> label, std::vector<std::string> nodeIDs) {
    Group group;
    group.label = label ? std::move(*label) : id;
    group.id = std::move(id);
    group.nodeIDs = std::move(nodeIDs);
    return group;
}

namespace {

constexpr auto kGroup = jsonRecord<Group>("Group", //
    jsonField("id", &Group::id),
    jsonField("label", &Group::label),
    jsonField("nodeIDs", &Group::nodeIDs),
    jsonField("position", &Group::position),
    jsonField("caption", &Group::caption),
    jsonField("hint", &Group::hint));

constexpr auto kNote = jsonRecord<Note>("Note", //
    jsonField("id", &Note::id),
    jsonField("text", &Note::text),
    jsonField("nodeIDs", &Note::nodeIDs),
    jsonField("placement", &Note::placement),
    jsonField("order", &Note::order));

} // namespace

TARLO_JSON_CODING(Group, kGroup)
TARLO_JSON_CODING(Note, kNote)

} // namespace tarlo
