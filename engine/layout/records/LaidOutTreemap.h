#pragma once
// The tiles of a treemap diagram.

#include "engine/model/Geometry.h"
#include "engine/model/JsonCoding.h"
#include "engine/model/Node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct LaidOutTreemapNode {
    std::string id{};
    std::string label{};
    double value = 0; // a leaf's value, or the sum of the tiled children's values
    Rect frame{};
    int64_t depth = 0;
    bool isLeaf = false;
    int64_t colorIndex = 0;                 // position of the tile's root among the roots
    std::optional<double> headerHeight{};   // parents only: the title band
    std::optional<NodeStyle> style{};       // the look its class gives it
    std::optional<std::string> valueText{}; // the value as the diagram's format writes it
    friend bool operator==(const LaidOutTreemapNode&, const LaidOutTreemapNode&) = default;
};

struct LaidOutTreemap {
    std::vector<LaidOutTreemapNode> nodes{}; // each parent before its children, depth first
    friend bool operator==(const LaidOutTreemap&, const LaidOutTreemap&) = default;
};

// Whether the record holds a mark to draw.
bool drawsAnything(const LaidOutTreemap& v);

void to_json(Json& j, const LaidOutTreemapNode& v);
void from_json(const Json& j, LaidOutTreemapNode& v);
void to_json(Json& j, const LaidOutTreemap& v);
void from_json(const Json& j, LaidOutTreemap& v);

} // namespace tarlo
