#pragma once
// The flows of a sankey diagram: one link per row, from a source to a target with a value.

#include "engine/model/JsonCoding.h"

#include <string>
#include <vector>

namespace tarlo {

struct SankeyLink {
    std::string source{};
    std::string target{};
    double value = 0;
    friend bool operator==(const SankeyLink&, const SankeyLink&) = default;
};

struct SankeyData {
    std::vector<SankeyLink> links{};
    // "gradient" (source to target), "source", "target" or a colour such as "#a1a1a1".
    std::string linkColor = "gradient";
    bool showValues = true;
    friend bool operator==(const SankeyData&, const SankeyData&) = default;
};

void to_json(Json& j, const SankeyLink& l);
void from_json(const Json& j, SankeyLink& l);
void to_json(Json& j, const SankeyData& d);
void from_json(const Json& j, SankeyData& d);

} // namespace tarlo
