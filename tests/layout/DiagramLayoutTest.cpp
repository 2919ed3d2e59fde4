/*
 * Covers the common entry point for laying out a diagram: the exact JSON for an unknown kind, what
 * the entry adds to the layout of each kind, and the effect of a caching measurer. A counting
 * measurer placed beneath the cache shows how often a size had to be measured anew. The cached
 * layout is then compared with an uncached one, so that saving work cannot change the geometry.
 */
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tarlo {
namespace {

TEST(DiagramLayout, UnknownKindIsThePlaceholder) {
    Diagram d = Diagram::blank(DiagramKind::unknown, "zenuml\n  A->B");
    d.unsupportedKeyword = "zenuml";
    LaidOutDiagram out = DiagramLayout::layout(d, LayoutConfig{}, HeuristicTextMeasurer{});
    Json j = out;
    Json expected = readJson(R"({"kind":"unknown","nodes":[],"edges":[],"groups":[],"notes":[],"lifelines":[],
        "seqBands":[],"frames":[],"bars":[],"ticks":[],"bands":[],"ganttExcluded":[],
        "unsupportedKeyword":"zenuml","rawSource":"zenuml\n  A->B","bounds":[[0,0],[340,96]]})");
    EXPECT_EQ(j, expected);
    EXPECT_EQ(writeJson(j), writeJson(expected)); // key order too

    d.title = "Plan";
    d.rawSource.clear();
    j = DiagramLayout::layout(d, LayoutConfig{}, HeuristicTextMeasurer{});
    // The first JSON has no title key, so an unset title is left out, while an empty rawSource is
    // still written. A missing key would make at throw.
    EXPECT_EQ(j.at("title"), "Plan");
    EXPECT_EQ(j.at("rawSource"), "");
}

TEST(DiagramLayout, EntryFillsRawSourceAndKindLayoutLeavesItEmpty) {
    HeuristicTextMeasurer m;
    // Runs over the list of kinds itself, so a kind added to that list is tested without touching
    // this loop.
    for (DiagramKind kind : allCases<DiagramKind>()) {
        Diagram d = Diagram::blank(kind, "body text");
        LaidOutDiagram bare = DiagramLayout::layoutKind(d, {.config = LayoutConfig{}, .measurer = m});
        LaidOutDiagram full = DiagramLayout::layout(d, LayoutConfig{}, m);
        EXPECT_EQ(bare.rawSource, "") << rawValue(kind);
        EXPECT_EQ(full.rawSource, "body text") << rawValue(kind);
        // With rawSource cleared, the comparison shows that it is the sole difference between the
        // two calls.
        full.rawSource.clear();
        EXPECT_EQ(full, bare) << rawValue(kind);
        EXPECT_EQ(full.bounds.origin, (Point{0, 0})) << rawValue(kind);
    }
}

} // namespace
} // namespace tarlo

namespace tarlo {
namespace {

// Counts base measurements, answering from the heuristic.
class CountingHeuristic : public TextMeasuring {
  public:
    // Mutable because the size methods are const, and atomic so that calls from several threads
    // would still be counted correctly.
    mutable std::atomic<int> calls{0};
    Size size(std::string_view text, MeasuredFont font) const override {
        ++calls;
        return HeuristicTextMeasurer().size(text, font);
    }
    // Both overloads count; otherwise measurements with a maximum width could slip past the cache
    // unseen.
    Size size(std::string_view text, MeasuredFont font, double maxWidth) const override {
        ++calls;
        return HeuristicTextMeasurer().size(text, font, maxWidth);
    }
};

// Callers vary just the source, so the labels, and with them the texts to measure, stay the same
// from one diagram to the next.
Diagram flowchart(const char* source) {
    Diagram d = Diagram::blank(DiagramKind::flowchart, source);
    d.nodes = {Node::make("a", "Shared label"), Node::make("b", "Other")};
    Edge e = Edge::make("a", "b", 0);
    e.label = "yes";
    d.edges = {e};
    return d;
}

TEST(DiagramLayout, CachingMeasurerSharesTablesAcrossDiagrams) {
    auto base = std::make_shared<CountingHeuristic>();
    CachingTextMeasurer page(base);
    LaidOutDiagram first = DiagramLayout::layout(flowchart("one"), LayoutConfig{}, page);
    int afterFirst = base->calls;
    // Without this, a layout that measured nothing would pass the comparison below for the wrong
    // reason.
    EXPECT_GT(afterFirst, 0);
    LaidOutDiagram second = DiagramLayout::layout(flowchart("two"), LayoutConfig{}, page);
    EXPECT_EQ(base->calls, afterFirst); // every size answered from the page's tables
    EXPECT_EQ(second.rawSource, "two");

    // The same geometry as without the cache.
    LaidOutDiagram plain = DiagramLayout::layout(flowchart("one"), LayoutConfig{}, HeuristicTextMeasurer{});
    EXPECT_EQ(Json(first), Json(plain));
}

} // namespace
} // namespace tarlo
