/*
 * Checks that packet source becomes a list of bit fields with inclusive start and end bits, and
 * that lines which don't fit are reported with their line index and what was expected. The first
 * tests call PacketParser::parse directly and pass a LineReports to collect the reports. The last
 * goes through parseDiagramBody, because its settings come from front matter ahead of the packet
 * header.
 */
#include "engine/parse/PacketParser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(PacketParser, FieldsByRangeByLengthAndSingleBits) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<PacketField> fields;
    };
    // A `+n` field starts at the next free bit: `+16` covers 0 to 15, `+1` then covers bit 16
    // alone, and the range `17-20` carries on from there. A single number is a field of one bit,
    // with start and end equal.
    const Case cases[] = {
        {"ranges",
         "packet-beta\n0-15: \"Source Port\"\n16-31: \"Destination Port\"",
         {{0, 15, "Source Port"}, {16, 31, "Destination Port"}}},
        {"single bits", "packet\n0: \"URG\"\n1 : \"ACK\"", {{0, 0, "URG"}, {1, 1, "ACK"}}},
        {"lengths",
         "packet\n+16: \"Source Port\"\n+1: \"Flag\"\n17-20: \"Mixed\"",
         {{0, 15, "Source Port"}, {16, 16, "Flag"}, {17, 20, "Mixed"}}},
        {"a comment after the name", "packet\n0-7: \"Type\" %% one byte", {{0, 7, "Type"}}},
        {"an empty name", "packet\n0-7: \"\"", {{0, 7, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReports reports;
        const Diagram d = PacketParser::parse(lines(c.body), &reports);
        EXPECT_EQ(d.kind, DiagramKind::packet);
        EXPECT_TRUE(reports.empty());
        ASSERT_TRUE(d.packet.has_value());
        EXPECT_EQ(d.packet->fields, c.fields);
    }
}

TEST(PacketParser, EveryLineIsReadOrReported) {
    const auto body = lines("packet\n"               // 0
                            "title UDP Packet\n"     // 1
                            "0-15: \"Source\"\n"     // 2
                            "20-31: \"Gap\"\n"       // 3
                            "16-10: \"Backwards\"\n" // 4
                            "+0: \"Nothing\"\n"      // 5
                            "16-70000: \"Huge\"\n"   // 6
                            "16-31 Destination\n"    // 7
                            "+16: \"Destination\""); // 8
    LineReports reports;
    const Diagram d = PacketParser::parse(body, &reports);
    const LineReports expected = {
        {3, LineReportKind::unread, "a field starting at bit 16"},
        {4, LineReportKind::unread, "an end bit no lower than 16"},
        {5, LineReportKind::unread, "a length of one bit or more after `+`"},
        {6, LineReportKind::unread, "a field ending by bit 65535"},
        {7, LineReportKind::unread, "a field such as `0-15: \"Source Port\"` or `+8: \"Flags\"`"},
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(d.title, "UDP Packet");
    const std::vector<PacketField> fields = {{0, 15, "Source"}, {16, 31, "Destination"}};
    EXPECT_EQ(d.packet->fields, fields);
}

TEST(PacketParser, FrontMatterSetsBitsPerRowAndBitNumbers) {
    const Diagram d = parseDiagramBody(lines("---\ntitle: TCP\nconfig:\n  packet:\n    bitsPerRow: 16\n    "
                                             "showBits: false\n---\npacket\n0-7: \"A\""));
    ASSERT_EQ(d.kind, DiagramKind::packet);
    EXPECT_EQ(d.title, "TCP");
    EXPECT_EQ(d.packet->bitsPerRow, 16);
    EXPECT_FALSE(d.packet->showBits);
    const Diagram plain =
        parseDiagramBody(lines("---\nconfig:\n  packet:\n    bitsPerRow: 0\n---\npacket\n0: \"A\""));
    // A row width of 0 is not taken over; the value is 32 instead.
    EXPECT_EQ(plain.packet->bitsPerRow, 32) << "a row holds at least one bit";
}

} // namespace
} // namespace tarlo
