#include "engine/model/Edge.h"

namespace tarlo {

std::string edgeID(std::string_view from, std::string_view to, int64_t order) {
    std::string id;
    id.reserve(from.size() + to.size() + 24);
    id.append(from).append("->").append(to).append("#").append(std::to_string(order));
    return id;
}

Edge Edge::make(std::string from, std::string to, int64_t order) {
    Edge edge;
    edge.id = edgeID(from, to, order);
    edge.from = std::move(from);
    edge.to = std::move(to);
    edge.order = order;
    return edge;
}

void to_json(Json& j, const Edge& e) {
    j = Json::object();
    setField(j, "id", e.id);
    setField(j, "from", e.from);
    setField(j, "to", e.to);
    setOptionalField(j, "label", e.label);
    setOptionalField(j, "payload", e.payload);
    setField(j, "line", e.line);
    setField(j, "arrow", e.arrow);
    setField(j, "tailArrow", e.tailArrow);
    setField(j, "order", e.order);
    setOptionalField(j, "hint", e.hint);
    setOptionalField(j, "tailCardinality", e.tailCardinality);
    setOptionalField(j, "headCardinality", e.headCardinality);
    setField(j, "style", e.style);
    setOptionalField(j, "labelT", e.labelT);
}

void from_json(const Json& j, Edge& e) {
    expectJsonObject(j, "Edge");
    e.id = requiredField<std::string>(j, "id");
    e.from = requiredField<std::string>(j, "from");
    e.to = requiredField<std::string>(j, "to");
    e.label = optionalField<std::string>(j, "label");
    e.payload = optionalField<std::string>(j, "payload");
    e.line = requiredField<EdgeLine>(j, "line");
    e.arrow = requiredField<ArrowKind>(j, "arrow");
    e.tailArrow = requiredField<ArrowKind>(j, "tailArrow");
    e.order = requiredField<int64_t>(j, "order");
    e.hint = optionalField<Hint>(j, "hint");
    e.tailCardinality = optionalField<ERCardinality>(j, "tailCardinality");
    e.headCardinality = optionalField<ERCardinality>(j, "headCardinality");
    e.style = requiredField<NodeStyle>(j, "style");
    e.labelT = optionalField<double>(j, "labelT");
}

} // namespace tarlo
