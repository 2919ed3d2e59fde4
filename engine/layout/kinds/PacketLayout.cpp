/*
 * Cuts each packet field into one box per row it touches and stacks the rows under the diagram's
 * title data. Boxes first get only x and width, because a later name can still heighten a row
 * already in use; a second pass sets y and height once the row heights are final.
 */
#include "engine/layout/kinds/PacketLayout.h"

#include <algorithm>
#include <cmath>

namespace tarlo::DiagramLayout {

LaidOutDiagram layoutPacket(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::packet;
    out.title = diagram.title;
    const PacketData data = diagram.packet.value_or(PacketData{});
    // At least one bit per row, since this divides both the row width and the bit positions.
    const int64_t perRow = std::max<int64_t>(1, data.bitsPerRow);
    const double bit = kPacketRowWidth / static_cast<double>(perRow);
    const double band = data.showBits ? kPacketBitsBand : 4;
    LaidOutPacket laid;
    laid.showBits = data.showBits;
    // Each piece of a field on its row, then the rows' heights: a name too long for its box even
    // at the smallest size turns upright, and its row grows to hold it whole.
    std::vector<int64_t> rowOf;
    std::vector<double> heights;
    for (const PacketField& field : data.fields)
        for (int64_t start = field.start; start <= field.end;) {
            // With 32 bits per row, bits 24 to 39 give 24–31 on row 0 and 32–39 on row 1, each 160
            // wide.
            const int64_t row = start / perRow, end = std::min(field.end, (row + 1) * perRow - 1);
            const double width = static_cast<double>(end - start + 1) * bit;
            // Rows that no field touches, skipped on the way to this one, still get the default
            // height.
            if (heights.size() <= static_cast<size_t>(row))
                heights.resize(static_cast<size_t>(row) + 1, kPacketRowHeight);
            const double named =
                std::ceil(context.measurer.size(field.label, MeasuredFont::bandCaption).width);
            // The current height is the lower bound, so a row only grows. A name 40 wide in a box
            // 40 wide exceeds 34, and its row becomes 48 high.
            if (named > width - kPacketNameInset)
                heights[static_cast<size_t>(row)] = std::clamp(
                    named + kPacketNameInset + 2, heights[static_cast<size_t>(row)], kPacketRowWidth);
            laid.blocks.push_back({field.label,
                                   start,
                                   end,
                                   {{static_cast<double>(start - row * perRow) * bit, 0}, {width, 0}}});
            // Stays index for index with laid.blocks; the last loop relies on it.
            rowOf.push_back(row);
            start = end + 1;
        }
    std::vector<double> tops(heights.size(), 0);
    double y = 0;
    for (size_t row = 0; row < heights.size(); ++row) {
        tops[row] = y + band;
        y += heights[row] + band;
    }
    for (size_t i = 0; i < laid.blocks.size(); ++i) {
        laid.blocks[i].frame.origin.y = tops[static_cast<size_t>(rowOf[i])];
        laid.blocks[i].frame.size.height = heights[static_cast<size_t>(rowOf[i])];
    }
    out.bounds = heights.empty() ? Rect{{0, 0}, {240, 80}} : Rect{{0, 0}, {kPacketRowWidth, y}};
    out.packetLayout = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
