#pragma once
// An edge of a graph-like diagram: a link, message or relation between two nodes by id.

#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarlo {

enum class EdgeLine { solid, dashed, thick, invisible };
TARLO_RAW_VALUES(EdgeLine, "solid", "dashed", "thick", "invisible")

// filledDiamond and hollowDiamond mark composition and aggregation.
// The half heads of sequence messages keep one barb: the top one lies left of the line's from-to
// direction (above a message drawn left to right), the bottom one right of it, at either end.
enum class ArrowKind {
    none,
    open,
    filled,
    async,
    cross,
    circle,
    filledDiamond,
    hollowDiamond,
    halfTop,
    halfBottom,
    stickTop,
    stickBottom
};
TARLO_RAW_VALUES(ArrowKind, "none", "open", "filled", "async", "cross", "circle", "filledDiamond",
                 "hollowDiamond", "halfTop", "halfBottom", "stickTop", "stickBottom")

enum class ERCardinality { exactlyOne, zeroOrOne, oneOrMany, zeroOrMany };
TARLO_RAW_VALUES(ERCardinality, "exactlyOne", "zeroOrOne", "oneOrMany", "zeroOrMany")

// The side of a box an edge leaves or enters by, as an architecture map names it.
enum class EdgeSide { left, right, top, bottom };
TARLO_RAW_VALUES(EdgeSide, "left", "right", "top", "bottom")

// The id of an edge: from, "->", to, "#" and order, so an unchanged source gives the same ids.
std::string edgeID(std::string_view from, std::string_view to, int64_t order);

struct Edge {
    std::string id{};
    std::string from{};
    std::string to{};
    std::optional<std::string> label{};
    std::optional<std::string> payload{};
    EdgeLine line = EdgeLine::solid;
    ArrowKind arrow = ArrowKind::none;
    ArrowKind tailArrow = ArrowKind::none;
    int64_t order = 0;
    std::optional<Hint> hint{};
    std::optional<ERCardinality> tailCardinality{};
    std::optional<ERCardinality> headCardinality{};
    NodeStyle style{};
    std::optional<double> labelT{};
    // Short texts beside the tail and head ends, such as a class relation's multiplicities.
    std::optional<std::string> tailLabel{};
    std::optional<std::string> headLabel{};
    // A sequence message's number while numbering is on.
    std::optional<int64_t> number{};
    // The sides the edge leaves its tail and enters its head by, where the source names them.
    std::optional<EdgeSide> tailSide{};
    std::optional<EdgeSide> headSide{};
    // An end that is a group's frame: the member it sits beside.
    std::optional<std::string> tailBeside{};
    std::optional<std::string> headBeside{};

    // An edge between two nodes with its id built by edgeID().
    static Edge make(std::string from, std::string to, int64_t order);

    friend bool operator==(const Edge&, const Edge&) = default;
};

void to_json(Json& j, const Edge& e);
void from_json(const Json& j, Edge& e);

} // namespace tarlo
