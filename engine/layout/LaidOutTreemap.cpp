/*
 * Writes a laid-out treemap to JSON and reads it back, with the tiles as one flat list under
 * "nodes". The outer pair passes the tiles to the tile pair through the vector field, and on
 * reading every key but headerHeight is required.
 */
#include "engine/layout/LaidOutTreemap.h"

namespace tarlo {

void to_json(Json& j, const LaidOutTreemapNode& v) {
    j = Json::object();
    setField(j, "id", v.id);
    setField(j, "label", v.label);
    setField(j, "value", v.value);
    setField(j, "frame", v.frame);
    setField(j, "depth", v.depth);
    setField(j, "isLeaf", v.isLeaf);
    setField(j, "colorIndex", v.colorIndex);
    setOptionalField(j, "headerHeight", v.headerHeight);
}

void from_json(const Json& j, LaidOutTreemapNode& v) {
    expectJsonObject(j, "treemap tile");
    // Filled by position, so the order must match the struct's; id and label share a type and
    // could trade places unnoticed.
    v = {requiredField<std::string>(j, "id"),     requiredField<std::string>(j, "label"),
         requiredField<double>(j, "value"),       requiredField<Rect>(j, "frame"),
         requiredField<int64_t>(j, "depth"),      requiredField<bool>(j, "isLeaf"),
         requiredField<int64_t>(j, "colorIndex"), optionalField<double>(j, "headerHeight")};
}

void to_json(Json& j, const LaidOutTreemap& v) {
    j = Json::object();
    setField(j, "nodes", v.nodes);
}

void from_json(const Json& j, LaidOutTreemap& v) {
    expectJsonObject(j, "laid-out treemap");
    v = {requiredField<std::vector<LaidOutTreemapNode>>(j, "nodes")};
}

} // namespace tarlo
