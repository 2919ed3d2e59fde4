#pragma once
// The packet diagram: rows of a fixed width holding the configured number of bits, each field a
// box over its bits, split where it runs on into the next row.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

inline constexpr double kPacketRowWidth = 640;
inline constexpr double kPacketRowHeight = 32;
inline constexpr double kPacketBitsBand = 14; // above each row, for the bit numbers
inline constexpr double kPacketNameInset = 6; // a field's name keeps this much of its box's side free

LaidOutDiagram layoutPacket(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
