/*
 * Checks the reading of sankey links, one row of source, target and value each. Row syntax and
 * error reports are tested on SankeyParser::parse directly, while colour and value settings go
 * through parseDiagramBody, since they stand in front matter ahead of the diagram.
 */
#include "engine/parse/SankeyParser.h"
#include "Lines.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Spaces around a field are dropped, and so are those around a quoted name. Double quotes let a
// name hold commas, and a doubled quote inside them stands for one, so `""homes""` is read as
// `"homes"`. Single quotes are ordinary characters, and zero is a valid value.
TEST(SankeyParser, RowsAreReadAsCsv) {
    struct Case {
        const char* row;
        SankeyLink link;
    };
    const Case cases[] = {
        {"Bio-conversion,Losses,26.862", {"Bio-conversion", "Losses", 26.862}},
        {"  Solar , Grid ,  59.9  ", {"Solar", "Grid", 59.9}},
        {"Agricultural 'waste',Bio-conversion,124.729", {"Agricultural 'waste'", "Bio-conversion", 124.729}},
        {"Pumped heat,\"Heating and cooling, homes\",193.026",
         {"Pumped heat", "Heating and cooling, homes", 193.026}},
        {"Pumped heat,\"Heating and cooling, \"\"homes\"\"\",193.026",
         {"Pumped heat", "Heating and cooling, \"homes\"", 193.026}},
        {"\"a\" , \"b\",0", {"a", "b", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        LineReports reports;
        const Diagram d = SankeyParser::parse(lines(std::string("sankey-beta\n") + c.row), &reports);
        EXPECT_EQ(d.kind, DiagramKind::sankey);
        EXPECT_TRUE(reports.empty());
        ASSERT_TRUE(d.sankey.has_value());
        ASSERT_EQ(d.sankey->links.size(), 1u);
        EXPECT_EQ(d.sankey->links[0], c.link);
    }
}

// The header works without `-beta`, and comments and blank lines pass unreported. A row needs
// exactly three fields with a non-empty name, so `a,b,c,4` and `,b,1` are both refused as rows.
// Text after a closing quote, as in `"x"y`, gets the same report as a quote that never closes.
TEST(SankeyParser, EveryLineIsReadOrReported) {
    const auto body = lines("sankey\n"                 // 0
                            "%% source,target,value\n" // 1
                            "\n"                       // 2
                            "a,b,1\n"                  // 3
                            "a,b\n"                    // 4
                            "a,b,c,4\n"                // 5
                            "a,b,lots\n"               // 6
                            "a,b,-2\n"                 // 7
                            "\"open,b,1\n"             // 8
                            ",b,1\n"                   // 9
                            "\"x\"y,b,1\n"             // 10
                            "a,c,1e308\n"              // 11
                            "a,d,1e300");              // 12
    LineReports reports;
    const Diagram d = SankeyParser::parse(body, &reports);
    const std::string row = "a row of source, target and value, such as `Solar,Grid,59.9`";
    const std::string number = "a value of zero or more as the third field";
    const std::string quote = "a closing `\"` for the quoted name";
    const LineReports expected = {
        {4, LineReportKind::unread, row},
        {5, LineReportKind::unread, row},
        {6, LineReportKind::unread, number},
        {7, LineReportKind::unread, number},
        {8, LineReportKind::unread, quote},
        {9, LineReportKind::unread, row},
        {10, LineReportKind::unread, quote},
        // Flows are summed per node: past this bound two of them would overflow.
        {11, LineReportKind::unread, "a value no larger than 1e300 as the third field"},
    };
    EXPECT_EQ(reports, expected);
    // Only `a,b,1` and `a,d,1e300` survive. The upper bound itself is allowed, while 1e308 is not:
    // a double ends near 1.8e308, so two such flows would already add up to infinity.
    ASSERT_EQ(d.sankey->links.size(), 2u);
}

TEST(SankeyParser, FrontMatterSetsLinkColourAndValues) {
    struct Case {
        const char* name;
        const char* config;
        const char* linkColor;
        bool showValues;
    };
    // Without a usable setting the colour is gradient and values are shown. A word that is neither
    // a known mode nor a colour falls back to gradient, and a linkColor under another diagram's
    // key has no effect.
    const Case cases[] = {
        {"defaults", "", "gradient", true},
        {"source", "  sankey:\n    linkColor: source\n", "source", true},
        {"target quoted", "  sankey:\n    linkColor: 'target'\n    showValues: false\n", "target", false},
        {"a colour", "  sankey:\n    linkColor: \"#a1a1a1\"\n", "#a1a1a1", true},
        {"an unknown word", "  sankey:\n    linkColor: rainbow\n", "gradient", true},
        {"another diagram's setting", "  flowchart:\n    linkColor: source\n", "gradient", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram d =
            parseDiagramBody(lines(std::string("---\nconfig:\n") + c.config + "---\nsankey-beta\na,b,1"));
        ASSERT_EQ(d.kind, DiagramKind::sankey);
        EXPECT_EQ(d.sankey->linkColor, c.linkColor);
        EXPECT_EQ(d.sankey->showValues, c.showValues);
        EXPECT_EQ(d.sankey->links.size(), 1u);
    }
}

} // namespace
} // namespace tarlo
