// The "architecture-beta" form: its title, the built-in icons as shapes, `{group}` ends on services.
#include "Lines.h"
#include "engine/parse/ArchitectureParser.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Puts the header in front, so the first line of the body has index 1 in the reports, which count
// lines from 0.
Diagram parseBeta(const std::string& body, LineReports* reports = nullptr) {
    return ArchitectureParser::parse(lines("architecture-beta\n" + body), reports);
}

TEST(ArchitectureBeta, ReadsItsTitle) {
    // The break tag becomes a newline, and the space before it stays.
    EXPECT_EQ(parseBeta("title Cloud <br/>map\nservice a[A]").title, "Cloud \nmap");
}

TEST(ArchitectureBeta, BuiltInIconsGiveTheirShapesAndOthersAreReported) {
    struct Case {
        const char* icon;
        NodeShape shape;
        bool reported;
    };
    const Case cases[] = {
        {"database", NodeShape::cylinder, false},       {"disk", NodeShape::horizontalCylinder, false},
        {"server", NodeShape::dividedRectangle, false}, {"internet", NodeShape::circle, false},
        {"cloud", NodeShape::stadium, false},           {"logos:aws-s3", NodeShape::rectangle, true},
        {"rocket", NodeShape::rectangle, true},
    };
    // An unknown icon falls back to a rectangle and gives one report, but the service and its
    // title are still read.
    for (const Case& c : cases) {
        LineReports reports;
        const Diagram d = parseBeta(std::string("service s(") + c.icon + ")[S]", &reports);
        // Stops the test here if the node is missing, since the next lines index into the list.
        ASSERT_EQ(d.nodes.size(), 1u) << c.icon;
        EXPECT_EQ(d.nodes[0].shape, c.shape) << c.icon;
        EXPECT_EQ(d.nodes[0].label, "S") << c.icon;
        EXPECT_EQ(reports.size(), c.reported ? 1u : 0u) << c.icon;
        if (c.reported) {
            EXPECT_EQ(reports[0].kind, LineReportKind::notDrawn) << c.icon;
        }
    }
    // A group's icon is never drawn, built in or not.
    LineReports reports;
    // The same "cloud" icon gives a service its shape without any report, so the difference comes
    // from its use on a group.
    parseBeta("group g(cloud)[G]", &reports);
    EXPECT_EQ(reports,
              (LineReports{{1, LineReportKind::notDrawn, "the icon `cloud` is read and not drawn"}}));
}

TEST(ArchitectureBeta, AGroupEndOnAServiceEndsAtItsGroup) {
    LineReports reports;
    // The server sits in group one and the subnet in group two, so an edge written between the two
    // services has to end up joining the two groups.
    const Diagram d = parseBeta("group one[One]\ngroup two[Two]\nservice server[Server] in one\n"
                                "service subnet[Subnet] in two\nservice loose[Loose]\n"
                                "server{group}:B --> T:subnet{group}\nloose{group}:R -- L:server",
                                &reports);
    ASSERT_EQ(d.edges.size(), 2u);
    EXPECT_EQ(d.edges[0].from, "one");
    EXPECT_EQ(d.edges[0].to, "two");
    // The id is built from the ends after they were replaced by their groups, not from the service
    // names in the text.
    EXPECT_EQ(d.edges[0].id, edgeID("one", "two", 0));
    // A service in no group keeps the end, and the line says so.
    EXPECT_EQ(d.edges[1].from, "loose");
    EXPECT_EQ(d.edges[1].to, "server");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].line, 7u);
    EXPECT_EQ(reports[0].kind, LineReportKind::notDrawn);
}

} // namespace
} // namespace tarlo
