// Every label of the graph surface comes from the engine: broken by the measurer where the
// layout sized it, set in a box inside the element it belongs to.
#include "engine/layout/LaidOutLabels.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/DirectiveParser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarlo {
namespace {

bool inside(const Rect& inner, const Rect& outer) {
    return minX(inner) >= minX(outer) - 0.01 && maxX(inner) <= maxX(outer) + 0.01 &&
           minY(inner) >= minY(outer) - 0.01 && maxY(inner) <= maxY(outer) + 0.01;
}

// The label's lines are the measurer's at the label's wrap width, each one of its text's lines.
void expectMeasured(const LabelLines& label, const std::string& text, const TextMeasuring& m,
                    size_t maxLines = 0) {
    // Measures again with the label's own style and wrap width, so this proves agreement with the
    // measurer, not that the width itself was well chosen.
    std::vector<TextLine> lines = m.lines(text, label.style, label.wrapWidth);
    // A limit of 0 means no limit; otherwise the lines past it are dropped, as the label is
    // expected to have done.
    if (maxLines > 0 && lines.size() > maxLines) lines.resize(maxLines);
    // Stops before the loop could index past the shorter list. It leaves only this helper, and the
    // calling test carries on.
    ASSERT_EQ(label.lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(label.lines[i], text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    // The line height is rounded up before multiplying: three lines of 16.2 make 3 * 17 = 51, not
    // 48.6 rounded up to 49.
    EXPECT_DOUBLE_EQ(label.size.height,
                     static_cast<double>(lines.size()) * std::ceil(m.lineHeight(label.style)));
}

struct LabelCase {
    const char* name;
    std::vector<std::string> source;
    std::vector<std::string> directives;
};

TEST(LaidOutLabels, LinesAreTheMeasurersInsideTheirElement) {
    // Long enough to have to wrap, which the check for at least two caption lines below depends
    // on.
    const std::string caption =
        "every card payment goes through the issuing bank before it is captured, and only "
        "after the fraud checks pass is it settled overnight with the acquirer";
    // The flowchart brings a group with a caption and a labelled edge; the sequence diagram brings
    // message numbers, a loop frame and a phase band. The loops below simply run zero times for
    // kinds a case lacks.
    const LabelCase cases[] = {
        {"group label and caption",
         {"flowchart LR", "subgraph G[Payments]",
          "A[Start] -->|a long edge label that wraps over more than one line| B[Stop]", "end"},
         {"desc G: " + caption}},
        {"sequence bands, fragments and numbers",
         {"sequenceDiagram", "autonumber", "participant A", "participant B", "A->>B: pay",
          "loop every minute until the payment provider answers or the order times out", "B-->>A: status",
          "end"},
         {"phase Checkout and the long wait for the payment provider: A->>B desc: the buyer pays"}},
    };
    HeuristicTextMeasurer m;
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = parseDiagramBody(c.source);
        // Directives are applied to the already parsed diagram, and must be in before layout so
        // that captions and phases get their room.
        parseDirectiveLines(c.directives, d, 0);
        // The same measurer serves layout, labels and the checks; with different ones the line
        // breaks could disagree for no fault of the labels.
        LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig::defaults(), m);
        LaidOutLabels labels = laidOutLabels(laid, m);
        ASSERT_EQ(labels.groupLabels.size(), laid.groups.size());
        for (size_t i = 0; i < laid.groups.size(); ++i) {
            const LaidOutGroup& g = laid.groups[i];
            expectMeasured(labels.groupLabels[i], g.group.label, m);
            EXPECT_TRUE(inside(labels.groupLabels[i].box, g.frame));
            // Captions are looked up by group index too, so a group without one must not shift the
            // captions after it.
            if (g.group.caption) {
                expectMeasured(labels.groupCaptions[i], *g.group.caption, m);
                EXPECT_GE(labels.groupCaptions[i].lines.size(), 2u);
                EXPECT_TRUE(inside(labels.groupCaptions[i].box, g.frame));
            }
        }
        for (size_t i = 0; i < laid.edges.size(); ++i) {
            const LaidOutEdge& e = laid.edges[i];
            if (e.edge.label) {
                expectMeasured(labels.edgeLabels[i], *e.edge.label, m);
                EXPECT_LE(labels.edgeLabels[i].size.width, labels.edgeLabels[i].wrapWidth);
                // The layout's labelPoint is the centre of the label box, not its corner. The
                // dereference relies on layout having set it for edges that carry a label.
                EXPECT_DOUBLE_EQ(midX(labels.edgeLabels[i].box), e.labelPoint->x);
                EXPECT_DOUBLE_EQ(midY(labels.edgeLabels[i].box), e.labelPoint->y);
            }
            if (e.edge.number) {
                expectMeasured(labels.messageNumbers[i], std::to_string(*e.edge.number), m);
                // Only the height is checked: the number is centred on the level where the
                // message's path starts.
                EXPECT_DOUBLE_EQ(midY(labels.messageNumbers[i].box), e.path.front().y);
            }
        }
        for (size_t k = 0; k < laid.frames.size(); ++k) {
            const LaidOutFrame& f = laid.frames[k];
            // The loop in the source has a text, so its frame must have a label; the assertion
            // also guards the dereference below.
            ASSERT_TRUE(f.label);
            expectMeasured(labels.frameLabels[k], *f.label, m);
            EXPECT_TRUE(inside(labels.frameKeywords[k].box, f.rect));
            EXPECT_TRUE(inside(labels.frameLabels[k].box, f.rect));
        }
        for (size_t b = 0; b < laid.seqBands.size(); ++b) {
            // Band names stand in the gutter left of the participants, two lines at most.
            expectMeasured(labels.bandLabels[b], laid.seqBands[b].label, m, 2);
            // Takes the first lifeline as the leftmost participant, so the check relies on
            // lifelines being held from left to right.
            EXPECT_LT(maxX(labels.bandLabels[b].box), laid.lifelines.front().headFrame.origin.x);
        }
    }
}

} // namespace
} // namespace tarlo
