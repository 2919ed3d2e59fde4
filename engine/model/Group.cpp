#include "engine/model/Group.h"

namespace tarlo {

Group Group::make(std::string id, std::optional<std::string> label, std::vector<std::string> nodeIDs) {
    Group group;
    group.label = label ? std::move(*label) : id;
    group.id = std::move(id);
    group.nodeIDs = std::move(nodeIDs);
    return group;
}

void to_json(Json& j, const Group& g) {
    j = Json::object();
    setField(j, "id", g.id);
    setField(j, "label", g.label);
    setField(j, "nodeIDs", g.nodeIDs);
    setOptionalField(j, "position", g.position);
    setOptionalField(j, "caption", g.caption);
    setOptionalField(j, "hint", g.hint);
}

void from_json(const Json& j, Group& g) {
    expectJsonObject(j, "Group");
    g.id = requiredField<std::string>(j, "id");
    g.label = requiredField<std::string>(j, "label");
    g.nodeIDs = requiredField<std::vector<std::string>>(j, "nodeIDs");
    g.position = optionalField<Point>(j, "position");
    g.caption = optionalField<std::string>(j, "caption");
    g.hint = optionalField<Hint>(j, "hint");
}

void to_json(Json& j, const Note& n) {
    j = Json::object();
    setField(j, "id", n.id);
    setField(j, "text", n.text);
    setField(j, "nodeIDs", n.nodeIDs);
    setField(j, "placement", n.placement);
    setField(j, "order", n.order);
}

void from_json(const Json& j, Note& n) {
    expectJsonObject(j, "Note");
    n.id = requiredField<std::string>(j, "id");
    n.text = requiredField<std::string>(j, "text");
    n.nodeIDs = requiredField<std::vector<std::string>>(j, "nodeIDs");
    n.placement = requiredField<NotePlacement>(j, "placement");
    n.order = requiredField<int64_t>(j, "order");
}

} // namespace tarlo
