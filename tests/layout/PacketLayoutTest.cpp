/*
 * Checks how packet fields, given as inclusive bit ranges, become blocks on rows of a fixed width.
 * The helper wraps the fields in a Diagram and calls layoutPacket directly, and the tests compare
 * the blocks with positions worked out from the width of one bit. A field that crosses a row's end
 * must yield one block per row it touches.
 */
#include "engine/layout/kinds/PacketLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

LaidOutDiagram laidOut(std::vector<PacketField> fields, int64_t bitsPerRow = 32) {
    Diagram d;
    d.kind = DiagramKind::packet;
    d.packet = PacketData{std::move(fields), bitsPerRow};
    // The temporary config and measurer live until the call has returned, and the result is
    // returned by value.
    return DiagramLayout::layoutPacket(d, {.config = LayoutConfig{}, .measurer = HeuristicTextMeasurer{}});
}

TEST(PacketLayout, FieldsFillRowsAndSplitAtTheirEnds) {
    // Bits 16 to 39 are 24 bits: 16 end the first row and 8 open the second, so three fields make
    // four blocks.
    const LaidOutDiagram laid = laidOut({{0, 15, "Source"}, {16, 39, "Long"}, {40, 40, "Bit"}});
    ASSERT_TRUE(laid.packetLayout.has_value());
    const auto& blocks = laid.packetLayout->blocks;
    ASSERT_EQ(blocks.size(), 4u);
    const double bit = DiagramLayout::kPacketRowWidth / 32,
                 pitch = DiagramLayout::kPacketRowHeight + DiagramLayout::kPacketBitsBand;
    EXPECT_EQ(blocks[0].frame.origin.x, 0);
    EXPECT_DOUBLE_EQ(blocks[0].frame.size.width, 16 * bit);
    // "Long" runs from bit 16 to the row's end, then on in the next row.
    EXPECT_EQ(blocks[1].label, "Long");
    EXPECT_EQ(blocks[1].start, 16);
    EXPECT_EQ(blocks[1].end, 31);
    EXPECT_DOUBLE_EQ(blocks[1].frame.origin.x + blocks[1].frame.size.width, DiagramLayout::kPacketRowWidth);
    EXPECT_EQ(blocks[2].label, "Long");
    EXPECT_EQ(blocks[2].start, 32);
    EXPECT_EQ(blocks[2].end, 39);
    EXPECT_EQ(blocks[2].frame.origin.x, 0);
    EXPECT_DOUBLE_EQ(blocks[2].frame.origin.y - blocks[1].frame.origin.y, pitch);
    // Bit 40 is the ninth of the second row: 40 - 32 = 8 bits from the left.
    EXPECT_DOUBLE_EQ(blocks[3].frame.origin.x, 8 * bit);
    EXPECT_DOUBLE_EQ(blocks[3].frame.size.width, bit);
    EXPECT_DOUBLE_EQ(laid.bounds.size.height, 2 * pitch);
    EXPECT_DOUBLE_EQ(laid.bounds.size.width, DiagramLayout::kPacketRowWidth);
}

TEST(PacketLayout, RowsHoldTheConfiguredBits) {
    // Sixteen bits at 8 per row fill two rows, so each bit is four times as wide as at 32.
    const LaidOutDiagram laid = laidOut({{0, 15, "A"}}, 8);
    ASSERT_EQ(laid.packetLayout->blocks.size(), 2u);
    EXPECT_DOUBLE_EQ(laid.packetLayout->blocks[0].frame.size.width, DiagramLayout::kPacketRowWidth);
    EXPECT_TRUE(laidOut({}).packetLayout->blocks.empty());
}

} // namespace
