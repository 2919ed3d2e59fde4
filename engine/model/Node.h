#pragma once
// A node of a graph-like diagram, with the outline shape, style overrides and click-to-open
// hint that edges, groups and other elements share.

#include "engine/model/Geometry.h"
#include "engine/model/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

enum class NodeShape {
    rectangle,
    rounded,
    stadium,
    subroutine,
    cylinder,
    circle,
    diamond,
    hexagon,
    asymmetric,
    parallelogram,
    parallelogramAlt,
    trapezoid,
    trapezoidAlt,
    doubleCircle,
    actor,
    participant,
    entity,
    stateNode,
    classBox,
    start,
    end,
    bar, // a fork or join: a short thick bar across the flow
    // The flowchart's further process symbols, written «A@{ shape: doc }».
    textBlock,
    notchedRectangle,
    linedRectangle,
    dividedRectangle,
    windowPane,
    taggedRectangle,
    stackedRectangle,
    datastore,
    document,
    linedDocument,
    taggedDocument,
    stackedDocument,
    flag,
    delay,
    horizontalCylinder,
    linedCylinder,
    curvedTrapezoid,
    triangle,
    flippedTriangle,
    notchedPentagon,
    slopedRectangle,
    bowTieRectangle,
    crossedCircle,
    hourglass,
    bolt,
    braceLeft,
    braceRight,
    braces,
    smallCircle,
    // Sequence participant symbols: a glyph over the name (boundary, control, entityGlyph) or a
    // box drawn as its kind (collections: stacked boxes; queue: a lying cylinder).
    boundary,
    control,
    entityGlyph,
    collections,
    queue,
    // A C4 person: a rounded box with a head-and-shoulders glyph above its texts.
    person,
    // A block diagram's arrows: a wide arrow with its text inside, pointing one way or both.
    blockArrowRight,
    blockArrowLeft,
    blockArrowUp,
    blockArrowDown,
    blockArrowHorizontal,
    blockArrowVertical,
};
TARLO_RAW_VALUES(NodeShape, "rectangle", "rounded", "stadium", "subroutine", "cylinder", "circle", "diamond",
                 "hexagon", "asymmetric", "parallelogram", "parallelogramAlt", "trapezoid", "trapezoidAlt",
                 "doubleCircle", "actor", "participant", "entity", "stateNode", "classBox", "start", "end",
                 "bar", "textBlock", "notchedRectangle", "linedRectangle", "dividedRectangle", "windowPane",
                 "taggedRectangle", "stackedRectangle", "datastore", "document", "linedDocument",
                 "taggedDocument", "stackedDocument", "flag", "delay", "horizontalCylinder", "linedCylinder",
                 "curvedTrapezoid", "triangle", "flippedTriangle", "notchedPentagon", "slopedRectangle",
                 "bowTieRectangle", "crossedCircle", "hourglass", "bolt", "braceLeft", "braceRight", "braces",
                 "smallCircle", "boundary", "control", "entityGlyph", "collections", "queue", "person",
                 "blockArrowRight", "blockArrowLeft", "blockArrowUp", "blockArrowDown",
                 "blockArrowHorizontal", "blockArrowVertical")

// A sequence participant drawn as a small glyph over its name rather than as a box.
constexpr bool isSequenceGlyph(NodeShape shape) {
    return shape == NodeShape::actor || shape == NodeShape::boundary || shape == NodeShape::control ||
           shape == NodeShape::entityGlyph;
}

enum class BranchSide { left, right };
TARLO_RAW_VALUES(BranchSide, "left", "right")

// Style overrides as written in the source; an absent field leaves the theme's value.
struct NodeStyle {
    std::optional<std::string> fill{};
    std::optional<std::string> stroke{};
    std::optional<std::string> color{};
    std::optional<double> strokeWidth{};
    std::optional<std::string> strokeDashArray{};

    // This style layered over an older one: fields this style sets win, the rest come from older.
    NodeStyle merged(const NodeStyle& older) const;

    friend bool operator==(const NodeStyle&, const NodeStyle&) = default;
};

// A click-to-open hint: heading, inline Markdown preview and a document-relative target path.
struct Hint {
    std::optional<std::string> title{};
    std::optional<std::string> text{};
    std::optional<std::string> target{};

    friend bool operator==(const Hint&, const Hint&) = default;
};

struct Node {
    std::string id{};
    std::string label{};
    NodeShape shape = NodeShape::rectangle;
    std::optional<std::string> groupID{};
    std::vector<std::string> members{};
    std::vector<std::string> memberNotes{};
    NodeStyle style{};
    std::optional<Point> position{};
    std::optional<Hint> hint{};
    std::optional<std::string> caption{};
    bool labelIsMarkdown = false;
    std::optional<BranchSide> branchSide{};
    std::optional<std::string> stereotype{}; // a class's «interface», «abstract» and the like
    std::optional<std::string> link{};       // an http(s) address a click on the node opens
    std::optional<std::string> icon{};       // a mind map topic's icon classes, as in "fa fa-book"
    std::optional<std::string> classes{};    // a mind map topic's classes, as in "urgent large"

    // A node whose label is the given one, or its id when none is given.
    static Node make(std::string id, std::optional<std::string> label = std::nullopt,
                     NodeShape shape = NodeShape::rectangle);

    friend bool operator==(const Node&, const Node&) = default;
};

void to_json(Json& j, const NodeStyle& s);
void from_json(const Json& j, NodeStyle& s);
void to_json(Json& j, const Hint& h);
void from_json(const Json& j, Hint& h);
void to_json(Json& j, const Node& n);
void from_json(const Json& j, Node& n);

} // namespace tarlo
