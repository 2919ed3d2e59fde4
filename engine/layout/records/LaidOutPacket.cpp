/*
 * Binds the members of the packet records to JSON keys in constexpr tables, which the coding
 * macros turn into the to_json and from_json functions the header declares.
 */
#include "engine/layout/records/LaidOutPacket.h"

namespace tarlo {

namespace {

constexpr auto kLaidOutPacketBlock = jsonRecord<LaidOutPacketBlock>(
    "packet block", //
    jsonField("label", &LaidOutPacketBlock::label), jsonField("start", &LaidOutPacketBlock::start),
    jsonField("end", &LaidOutPacketBlock::end), jsonField("frame", &LaidOutPacketBlock::frame));

constexpr auto kLaidOutPacket = jsonRecord<LaidOutPacket>("laid-out packet", //
                                                          jsonField("blocks", &LaidOutPacket::blocks),
                                                          jsonField("showBits", &LaidOutPacket::showBits));

} // namespace

TARLO_JSON_CODING(LaidOutPacketBlock, kLaidOutPacketBlock)
TARLO_JSON_CODING(LaidOutPacket, kLaidOutPacket)

bool drawsAnything(const LaidOutPacket& v) {
    // showBits plays no part here: without blocks there are no ends to number, so an empty list
    // gives false even with showBits true.
    return !v.blocks.empty();
}

} // namespace tarlo
