/*
 * Builds edges between nodes named by id and ties the record's members to their JSON keys.
 * Edge::make derives the id through edgeID from the same ends and order it stores, so edges
 * sharing both ends stay apart only while their orders differ.
 */
#include "engine/model/Edge.h"

namespace tarlo {

std::string edgeID(std::string_view from, std::string_view to, int64_t order) {
    std::string id;
    // The three separators and the at most 20 characters of a 64-bit number need 23, so 24 spares
    // a second allocation.
    id.reserve(from.size() + to.size() + 24);
    id.append(from).append("->").append(to).append("#").append(std::to_string(order));
    return id;
}

Edge Edge::make(std::string from, std::string to, int64_t order) {
    Edge edge;
    // The id must come first, because the moves below empty from and to.
    edge.id = edgeID(from, to, order);
    edge.from = std::move(from);
    edge.to = std::move(to);
    edge.order = order;
    return edge;
}

namespace {

constexpr auto kEdge =
    jsonRecord<Edge>("Edge", //
                     jsonField("id", &Edge::id), jsonField("from", &Edge::from), jsonField("to", &Edge::to),
                     jsonField("label", &Edge::label), jsonField("payload", &Edge::payload),
                     jsonField("line", &Edge::line), jsonField("arrow", &Edge::arrow),
                     jsonField("tailArrow", &Edge::tailArrow), jsonField("order", &Edge::order),
                     jsonField("hint", &Edge::hint), jsonField("tailCardinality", &Edge::tailCardinality),
                     jsonField("headCardinality", &Edge::headCardinality), jsonField("style", &Edge::style),
                     jsonField("labelT", &Edge::labelT), jsonField("tailLabel", &Edge::tailLabel),
                     jsonField("headLabel", &Edge::headLabel), jsonField("number", &Edge::number),
                     jsonField("tailSide", &Edge::tailSide), jsonField("headSide", &Edge::headSide),
                     jsonField("tailBeside", &Edge::tailBeside), jsonField("headBeside", &Edge::headBeside));

} // namespace

TARLO_JSON_CODING(Edge, kEdge)

} // namespace tarlo
