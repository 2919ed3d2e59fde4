#pragma once
// The nodes and links of a sankey diagram, placed: nodes as bars in ordered columns, links as
// bands between them as wide as their values.

#include "engine/model/Geometry.h"
#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct LaidOutSankeyNode {
    std::string id{}; // the name as written
    double value = 0; // the larger of what flows in and what flows out
    Rect frame{};
    int64_t colorIndex = 0; // the node's order of first mention
    // The name (and the value under it) sits right of the bar: labelAt is the left end of that
    // text block's vertical middle.
    Point labelAt{};
    friend bool operator==(const LaidOutSankeyNode&, const LaidOutSankeyNode&) = default;
};

struct LaidOutSankeyLink {
    int64_t source = 0; // indices into the nodes
    int64_t target = 0;
    double value = 0;
    Point from{}; // the middle of the band where it leaves the source, and where it reaches the target
    Point to{};
    double width = 0;
    // Where a band passes the columns between its ends: for each, where it enters and leaves
    // the column, on the middle of its way there.
    std::optional<std::vector<Point>> via{};
    friend bool operator==(const LaidOutSankeyLink&, const LaidOutSankeyLink&) = default;
};

struct LaidOutSankey {
    std::vector<LaidOutSankeyNode> nodes{};
    std::vector<LaidOutSankeyLink> links{}; // widest first, so narrow bands show over wide ones
    std::string linkColor = "gradient";
    bool showValues = true;
    friend bool operator==(const LaidOutSankey&, const LaidOutSankey&) = default;
};

// Whether the record holds a mark to draw.
bool drawsAnything(const LaidOutSankey& v);

void to_json(Json& j, const LaidOutSankeyNode& v);
void from_json(const Json& j, LaidOutSankeyNode& v);
void to_json(Json& j, const LaidOutSankeyLink& v);
void from_json(const Json& j, LaidOutSankeyLink& v);
void to_json(Json& j, const LaidOutSankey& v);
void from_json(const Json& j, LaidOutSankey& v);

} // namespace tarlo
