/*
 * Layers node styles, builds nodes with a default label, and codes nodes, styles and hints as
 * JSON. The node table draws on the other two, since a node's style and hint are coded by their
 * own tables.
 */
#include "engine/model/Node.h"

namespace tarlo {

// Chooses field by field: fill "red" over an older fill "blue" and stroke "black" gives "red" with
// "black". A field set to an empty string still counts as set, and one absent from both stays
// absent.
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
    // The label copies id, so this must run before id is moved from on the next line.
    node.label = label ? std::move(*label) : id;
    node.id = std::move(id);
    node.shape = shape;
    return node;
}

namespace {

constexpr auto kNodeStyle = jsonRecord<NodeStyle>(
    "NodeStyle", //
    jsonField("fill", &NodeStyle::fill), jsonField("stroke", &NodeStyle::stroke),
    jsonField("color", &NodeStyle::color), jsonField("strokeWidth", &NodeStyle::strokeWidth),
    jsonField("strokeDashArray", &NodeStyle::strokeDashArray));

constexpr auto kHint = jsonRecord<Hint>("Hint", //
                                        jsonField("title", &Hint::title), jsonField("text", &Hint::text),
                                        jsonField("target", &Hint::target));

// Only the std::optional members may be missing when read; members, style and labelIsMarkdown are
// required and are written even when empty or false.
constexpr auto kNode = jsonRecord<Node>(
    "Node", //
    jsonField("id", &Node::id), jsonField("label", &Node::label), jsonField("shape", &Node::shape),
    jsonField("groupID", &Node::groupID), jsonField("members", &Node::members),
    jsonField("memberNotes", &Node::memberNotes), jsonField("style", &Node::style),
    jsonField("position", &Node::position), jsonField("hint", &Node::hint),
    jsonField("caption", &Node::caption), jsonField("labelIsMarkdown", &Node::labelIsMarkdown),
    jsonField("branchSide", &Node::branchSide), jsonField("stereotype", &Node::stereotype),
    jsonField("link", &Node::link), jsonField("icon", &Node::icon), jsonField("classes", &Node::classes));

} // namespace

TARLO_JSON_CODING(NodeStyle, kNodeStyle)
TARLO_JSON_CODING(Hint, kHint)
TARLO_JSON_CODING(Node, kNode)

} // namespace tarlo
