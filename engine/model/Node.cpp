#include "engine/model/Node.h"

namespace tarlo {

NodeStyle NodeStyle::merged(const NodeStyle& older) const {
    return NodeStyle{
        .fill = fill ? fill : older.fill,
        .stroke = stroke ? stroke : older.stroke,
        .color = color ? color : older.color,
        .strokeWidth = strokeWidth ? strokeWidth : older.strokeWidth,
        .strokeDashArray = strokeDashArray ? strokeDashArray : older.strokeDashArray,
    };
}

Node Node::make(std::string id, std::optional<std::string> label, NodeShape shape) {
    Node node;
    node.label = label ? std::move(*label) : id;
    node.id = std::move(id);
    node.shape = shape;
    return node;
}

void to_json(Json& j, const NodeStyle& s) {
    j = Json::object();
    setOptionalField(j, "fill", s.fill);
    setOptionalField(j, "stroke", s.stroke);
    setOptionalField(j, "color", s.color);
    setOptionalField(j, "strokeWidth", s.strokeWidth);
    setOptionalField(j, "strokeDashArray", s.strokeDashArray);
}

void from_json(const Json& j, NodeStyle& s) {
    expectJsonObject(j, "NodeStyle");
    s.fill = optionalField<std::string>(j, "fill");
    s.stroke = optionalField<std::string>(j, "stroke");
    s.color = optionalField<std::string>(j, "color");
    s.strokeWidth = optionalField<double>(j, "strokeWidth");
    s.strokeDashArray = optionalField<std::string>(j, "strokeDashArray");
}

void to_json(Json& j, const Hint& h) {
    j = Json::object();
    setOptionalField(j, "title", h.title);
    setOptionalField(j, "text", h.text);
    setOptionalField(j, "target", h.target);
}

void from_json(const Json& j, Hint& h) {
    expectJsonObject(j, "Hint");
    h.title = optionalField<std::string>(j, "title");
    h.text = optionalField<std::string>(j, "text");
    h.target = optionalField<std::string>(j, "target");
}

void to_json(Json& j, const Node& n) {
    j = Json::object();
    setField(j, "id", n.id);
    setField(j, "label", n.label);
    setField(j, "shape", n.shape);
    setOptionalField(j, "groupID", n.groupID);
    setField(j, "members", n.members);
    setField(j, "memberNotes", n.memberNotes);
    setField(j, "style", n.style);
    setOptionalField(j, "position", n.position);
    setOptionalField(j, "hint", n.hint);
    setOptionalField(j, "caption", n.caption);
    setField(j, "labelIsMarkdown", n.labelIsMarkdown);
    setOptionalField(j, "branchSide", n.branchSide);
}

void from_json(const Json& j, Node& n) {
    expectJsonObject(j, "Node");
    n.id = requiredField<std::string>(j, "id");
    n.label = requiredField<std::string>(j, "label");
    n.shape = requiredField<NodeShape>(j, "shape");
    n.groupID = optionalField<std::string>(j, "groupID");
    n.members = requiredField<std::vector<std::string>>(j, "members");
    n.memberNotes = requiredField<std::vector<std::string>>(j, "memberNotes");
    n.style = requiredField<NodeStyle>(j, "style");
    n.position = optionalField<Point>(j, "position");
    n.hint = optionalField<Hint>(j, "hint");
    n.caption = optionalField<std::string>(j, "caption");
    n.labelIsMarkdown = requiredField<bool>(j, "labelIsMarkdown");
    n.branchSide = optionalField<BranchSide>(j, "branchSide");
}

} // namespace tarlo
