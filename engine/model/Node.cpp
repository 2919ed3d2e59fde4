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
    Json out = Json::object();
    setOptionalField(out, "fill", s.fill);
    setOptionalField(out, "stroke", s.stroke);
    setOptionalField(out, "color", s.color);
    setOptionalField(out, "strokeWidth", s.strokeWidth);
    setOptionalField(out, "strokeDashArray", s.strokeDashArray);
    j = std::move(out);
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
    Json out = Json::object();
    setOptionalField(out, "title", h.title);
    setOptionalField(out, "text", h.text);
    setOptionalField(out, "target", h.target);
    j = std::move(out);
}

void from_json(const Json& j, Hint& h) {
    expectJsonObject(j, "Hint");
    h.title = optionalField<std::string>(j, "title");
    h.text = optionalField<std::string>(j, "text");
    h.target = optionalField<std::string>(j, "target");
}

void to_json(Json& j, const Node& n) {
    Json out = Json::object();
    setField(out, "id", n.id);
    setField(out, "label", n.label);
    setField(out, "shape", n.shape);
    setOptionalField(out, "groupID", n.groupID);
    setField(out, "members", n.members);
    setField(out, "memberNotes", n.memberNotes);
    setField(out, "style", n.style);
    setOptionalField(out, "position", n.position);
    setOptionalField(out, "hint", n.hint);
    setOptionalField(out, "caption", n.caption);
    setField(out, "labelIsMarkdown", n.labelIsMarkdown);
    setOptionalField(out, "branchSide", n.branchSide);
    j = std::move(out);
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
