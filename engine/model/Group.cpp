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
    Json out = Json::object();
    setField(out, "id", g.id);
    setField(out, "label", g.label);
    setField(out, "nodeIDs", g.nodeIDs);
    setOptionalField(out, "position", g.position);
    setOptionalField(out, "caption", g.caption);
    setOptionalField(out, "hint", g.hint);
    j = std::move(out);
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
    Json out = Json::object();
    setField(out, "id", n.id);
    setField(out, "text", n.text);
    setField(out, "nodeIDs", n.nodeIDs);
    setField(out, "placement", n.placement);
    setField(out, "order", n.order);
    j = std::move(out);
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
