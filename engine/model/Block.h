#pragma once
// Where the blocks of a block diagram go: each grid (the diagram's own, then one per composite
// block) lists its cells in order, filled row by row into its columns. The blocks themselves are
// the diagram's nodes and groups.

#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct BlockCell {
    std::optional<std::string> id{}; // a node's or a group's; none for a space
    int64_t width = 1;               // the columns it spans
    friend bool operator==(const BlockCell&, const BlockCell&) = default;
};

struct BlockGrid {
    std::string id{};                 // the group's; empty for the diagram's own grid
    std::optional<int64_t> columns{}; // none: one row holding every cell
    std::vector<BlockCell> cells{};
    friend bool operator==(const BlockGrid&, const BlockGrid&) = default;
};

struct BlockData {
    std::vector<BlockGrid> grids{}; // the diagram's first
    friend bool operator==(const BlockData&, const BlockData&) = default;
};

// The most columns a grid or a block may take.
inline constexpr int64_t kMaxBlockColumns = 1'000;

void to_json(Json& j, const BlockCell& c);
void from_json(const Json& j, BlockCell& c);
void to_json(Json& j, const BlockGrid& g);
void from_json(const Json& j, BlockGrid& g);
void to_json(Json& j, const BlockData& d);
void from_json(const Json& j, BlockData& d);

} // namespace tarlo
