/*
 * Codes packet records as JSON through two tables, the packet's own relying on the field table for
 * each entry.
 */
#include "engine/model/Packet.h"

namespace tarlo {

namespace {

constexpr auto kPacketField =
    jsonRecord<PacketField>("PacketField", //
                            jsonField("start", &PacketField::start), jsonField("end", &PacketField::end),
                            jsonField("label", &PacketField::label));

// All three keys are required: the defaults of 32 bits and shown bits do not fill in for a missing
// key.
constexpr auto kPacketData = jsonRecord<PacketData>("PacketData", //
                                                    jsonField("fields", &PacketData::fields),
                                                    jsonField("bitsPerRow", &PacketData::bitsPerRow),
                                                    jsonField("showBits", &PacketData::showBits));

} // namespace

TARLO_JSON_CODING(PacketField, kPacketField)
TARLO_JSON_CODING(PacketData, kPacketData)

} // namespace tarlo
