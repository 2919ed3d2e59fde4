// Every kind at about 2,000 statements lays out and draws within a few seconds, or is refused
// with its limit's message; and a git graph's link routing grows linearly with its commits.
#include "../../support/ScaledDiagrams.h"
#include "../../support/ThreadTime.h"
#include "app/diagram/DiagramExport.h"
#include "app/kinds/GitGraphView.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/model/DiagramLimits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tarlo {
namespace {

using testing::scaledKinds;
using testing::threadSeconds;

// What the parser made of the statements: the elements of whichever kind the diagram is.
size_t statementsRead(const Diagram& d) {
    size_t n = d.nodes.size() + d.edges.size() + d.groups.size() + d.notes.size() + d.tasks.size();
    if (d.table) n += d.table->rows.size();
    if (d.pie) n += d.pie->slices.size();
    if (d.chart)
        for (const ChartSeries& s : d.chart->series) n += s.values.size();
    if (d.timeline) n += d.timeline->periods.size();
    if (d.journey) n += d.journey->steps.size();
    if (d.quadrant) n += d.quadrant->points.size();
    if (d.gitGraph) n += d.gitGraph->commits.size();
    if (d.diff)
        for (const DiffFile& f : d.diff->files)
            for (const DiffHunk& h : f.hunks) n += h.lines.size();
    if (d.treemap) n += size_t(treemapLeafCount(d.treemap->roots));
    if (d.sankey) n += d.sankey->links.size();
    if (d.packet) n += d.packet->fields.size();
    if (d.kanban)
        for (const KanbanColumn& c : d.kanban->columns) n += 1 + c.cards.size();
    if (d.radar) n += d.radar->axes.size() + d.radar->curves.size();
    return n;
}

Diagram parsedAlone(const std::string& document) {
    std::vector<Diagram> diagrams = Tarlo::parse(document).diagrams();
    EXPECT_EQ(diagrams.size(), 1u);
    return diagrams.empty() ? Diagram() : diagrams.front();
}

// Generous for a slower processor: the slowest kind takes 4 to 5 s here, most under half a second.
constexpr double kSecondsPerKind = 10;

TEST(KindsAtScale, EveryKindLaysOutAndDrawsOrIsRefused) {
    for (const testing::ScaledKind& kind : scaledKinds()) {
        SCOPED_TRACE(kind.name);
        const Diagram d = parsedAlone(kind.document(2000));
        EXPECT_GE(statementsRead(d), 500u) << "the generated statements were read";
        const double started = threadSeconds();
        if (std::optional<std::string> why = diagramTooLarge(d)) {
            EXPECT_THAT(*why, ::testing::HasSubstr(kind.refusal));
            EXPECT_STRNE(kind.refusal, "") << "refused: " << *why;
            continue;
        }
        EXPECT_STREQ(kind.refusal, "") << "drawn past its limit";
        const LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig{}, CachingTextMeasurer());
        // The whole drawing at a scale that keeps the image to a few million pixels and within
        // the largest side an image may have: every element is still drawn, and the raster's
        // share stays small.
        const double width = laid.bounds.size.width + 100, height = laid.bounds.size.height + 100;
        const double scale =
            std::min({1.0, std::sqrt(4e6 / (width * height)), 16000 / std::max(width, height)});
        const QImage image = DiagramExport::render(d, TarloTheme(), "", ColorScheme::light, scale, laid);
        EXPECT_FALSE(image.isNull());
        const double seconds = threadSeconds() - started;
        EXPECT_LT(seconds, kSecondsPerKind) << "laid out and drawn in " << seconds << " s";
    }
}

// Routing a link looks only at the dots near its path: twice the graph, about twice the looks.
TEST(KindsAtScale, GitLinksLookAtDotsLinearlyInTheGraph) {
    const std::vector<testing::ScaledKind> kinds = scaledKinds();
    auto git = std::find_if(kinds.begin(), kinds.end(),
                            [](const auto& k) { return k.name == std::string("gitgraph"); });
    ASSERT_NE(git, kinds.end());
    const testing::ScaledKind& kind = *git;
    auto looks = [&](int n) {
        const Diagram d = parsedAlone(kind.document(n));
        EXPECT_TRUE(d.gitGraph);
        const int64_t before = GitGraphGeometry::Dots::looks();
        EXPECT_GT(gitLinks(*d.gitGraph).size(), size_t(n) / 2);
        return double(GitGraphGeometry::Dots::looks() - before);
    };
    const double small = looks(1000), large = looks(4000);
    EXPECT_GT(small, 0);
    EXPECT_LT(large / small, 4 * 1.5) << "four times the lines: " << small << " then " << large << " looks";
}

} // namespace
} // namespace tarlo
