#include "engine/layout/kinds/PacketLayout.h"

#include <algorithm>

namespace tarlo::DiagramLayout {

LaidOutDiagram layoutPacket(const Diagram& diagram, const LayoutContext& /*context*/) {
    LaidOutDiagram out;
    out.kind = DiagramKind::packet;
    out.title = diagram.title;
    const PacketData data = diagram.packet.value_or(PacketData{});
    const int64_t perRow = std::max<int64_t>(1, data.bitsPerRow);
    const double bit = kPacketRowWidth / static_cast<double>(perRow);
    const double band = data.showBits ? kPacketBitsBand : 4;
    LaidOutPacket laid;
    laid.showBits = data.showBits;
    int64_t rows = 0;
    for (const PacketField& field : data.fields)
        for (int64_t start = field.start; start <= field.end;) {
            const int64_t row = start / perRow, end = std::min(field.end, (row + 1) * perRow - 1);
            const double y = static_cast<double>(row) * (kPacketRowHeight + band) + band;
            laid.blocks.push_back({field.label,
                                   start,
                                   end,
                                   {{static_cast<double>(start - row * perRow) * bit, y},
                                    {static_cast<double>(end - start + 1) * bit, kPacketRowHeight}}});
            rows = row + 1;
            start = end + 1;
        }
    out.bounds = rows == 0
                     ? Rect{{0, 0}, {240, 80}}
                     : Rect{{0, 0}, {kPacketRowWidth, static_cast<double>(rows) * (kPacketRowHeight + band)}};
    out.packetLayout = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
