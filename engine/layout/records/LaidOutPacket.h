#pragma once
// The boxes of a packet diagram: one per field and row it spans, with the bits it starts and
// ends at.

#include "engine/model/Geometry.h"
#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarlo {

struct LaidOutPacketBlock {
    std::string label{};
    int64_t start = 0; // the bits of this piece of the field
    int64_t end = 0;
    Rect frame{};
    friend bool operator==(const LaidOutPacketBlock&, const LaidOutPacketBlock&) = default;
};

struct LaidOutPacket {
    std::vector<LaidOutPacketBlock> blocks{};
    bool showBits = true; // bit numbers above each block's ends
    friend bool operator==(const LaidOutPacket&, const LaidOutPacket&) = default;
};

// Whether the record holds a mark to draw.
bool drawsAnything(const LaidOutPacket& v);

void to_json(Json& j, const LaidOutPacketBlock& v);
void from_json(const Json& j, LaidOutPacketBlock& v);
void to_json(Json& j, const LaidOutPacket& v);
void from_json(const Json& j, LaidOutPacket& v);

} // namespace tarlo
