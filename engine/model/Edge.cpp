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
    Json out = Json::object();
    setField(out, "id", e.id);
    setField(out, "from", e.from);
    setField(out, "to", e.to);
    setOptionalField(out, "label", e.label);
    setOptionalField(out, "payload", e.payload);
    setField(out, "line", e.line);
    setField(out, "arrow", e.arrow);
    setField(out, "tailArrow", e.tailArrow);
    setField(out, "order", e.order);
    setOptionalField(out, "hint", e.hint);
    setOptionalField(out, "tailCardinality", e.tailCardinality);
    setOptionalField(out, "headCardinality", e.headCardinality);
    setField(out, "style", e.style);
    setOptionalField(out, "labelT", e.labelT);
    j = std::move(out);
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
