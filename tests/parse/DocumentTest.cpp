// The chart, schedule and diff parsers reached through a whole document, as people write them.
#include <gtest/gtest.h>

#include "engine/Tarlo.h"

using namespace tarlo;

TEST(ChartDocuments, ParsersRunFromTheirFences) {
    std::string text = "---\r\ntitle: Plan\r\n---\r\n# Plan\r\n\r\n```mermaid\r\n%%{init: {}}%%\r\ngantt\r\n"
                       "  accDescr: schedule\r\n  A: a1, 2024-01-10, 3d\r\n  B: after a1, 2d\r\n```\r\n\r\n"
                       "```mermaid\r\npie title Pets\r\n  accTitle: Pets\r\n  \"Dogs\" : 386\r\n```\r\n\r\n"
                       "```diff\r\n@@ -1 +1 @@\r\n-🎉 party at noon\r\n+🎉 party at dusk\r\n```\r\n\r\n"
                       "```mermaid\r\ngitGraph\r\n  commit\r\n  branch develop\r\n  commit\r\n```\r\n";
    std::vector<Diagram> d = Tarlo::parse(text).diagrams();
    ASSERT_EQ(d.size(), 4u);

    EXPECT_EQ(d[0].kind, DiagramKind::gantt);
    EXPECT_EQ(d[0].bodyStartLine, 7);
    ASSERT_EQ(d[0].tasks.size(), 2u); // the accDescr line describes the chart; it is no task
    EXPECT_EQ(d[0].tasks[0].title, "A");
    // Days count from the start of task A, and the end day is exclusive: 0 plus 3d gives 3, where
    // B starts, and 2d more gives 5.
    EXPECT_EQ(d[0].tasks[0].endDay, 3);
    EXPECT_EQ(d[0].tasks[1].startDay, 3);
    EXPECT_EQ(d[0].tasks[1].endDay, 5);

    EXPECT_EQ(d[1].kind, DiagramKind::pie);
    EXPECT_EQ(d[1].title, "Pets");
    ASSERT_EQ(d[1].pie->slices.size(), 1u); // "accTitle: Pets" has no number
    EXPECT_EQ(d[1].pie->slices[0].value, 386);

    EXPECT_EQ(d[2].kind, DiagramKind::diff);
    const auto& lines = d[2].diff->files.at(0).hunks.at(0).lines;
    ASSERT_EQ(lines.size(), 2u);
    // The offset counts characters, not bytes: the emoji is 1 and " party at " adds 10, so the
    // changed word starts at 11, with the leading minus left out.
    EXPECT_EQ(lines[0].highlights, (std::vector<DiffTokenRange>{{11, 4}}));
    EXPECT_EQ(lines[1].highlights, (std::vector<DiffTokenRange>{{11, 4}}));

    EXPECT_EQ(d[3].kind, DiagramKind::gitGraph);
    EXPECT_EQ(d[3].gitGraph->commits.size(), 2u);
}
