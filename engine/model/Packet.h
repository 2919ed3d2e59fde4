#pragma once
// The fields of a packet diagram: bit ranges with names, laid in rows of a fixed number of bits.

#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarlo {

struct PacketField {
    int64_t start = 0; // first and last bit, both counted
    int64_t end = 0;
    std::string label{};
    friend bool operator==(const PacketField&, const PacketField&) = default;
};

struct PacketData {
    std::vector<PacketField> fields{}; // in bit order, each starting where the last ended
    int64_t bitsPerRow = 32;
    bool showBits = true;
    friend bool operator==(const PacketData&, const PacketData&) = default;
};

// The last bit a packet may hold: 2,048 rows of 32.
inline constexpr int64_t kMaxPacketBit = 65'535;

void to_json(Json& j, const PacketField& f);
void from_json(const Json& j, PacketField& f);
void to_json(Json& j, const PacketData& d);
void from_json(const Json& j, PacketData& d);

} // namespace tarlo
