/*
 * Pins the behaviour of the layout entry point across kinds: the exact JSON of the unknown-kind
 * placeholder, and how layout relates to layoutKind. The entry adds the raw source to what
 * layoutKind returns and changes nothing else.
 */
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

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

    // The first JSON had no title key, so an unset title is left out, whereas an empty rawSource
    // is still written as an empty string.
    d.title = "Plan";
    d.rawSource.clear();
    j = DiagramLayout::layout(d, LayoutConfig{}, HeuristicTextMeasurer{});
    EXPECT_EQ(j.at("title"), "Plan");
    EXPECT_EQ(j.at("rawSource"), "");
}

TEST(DiagramLayout, EntryFillsRawSourceAndKindLayoutLeavesItEmpty) {
    HeuristicTextMeasurer m;
    for (DiagramKind kind : allCases<DiagramKind>()) {
        Diagram d = Diagram::blank(kind, "body text");
        LaidOutDiagram bare = DiagramLayout::layoutKind(d, LayoutConfig{}, m);
        LaidOutDiagram full = DiagramLayout::layout(d, LayoutConfig{}, m);
        EXPECT_EQ(bare.rawSource, "") << rawValue(kind);
        EXPECT_EQ(full.rawSource, "body text") << rawValue(kind);
        // With the source cleared, whole-record equality proves that the two results differ in no
        // other field.
        full.rawSource.clear();
        EXPECT_EQ(full, bare) << rawValue(kind);
        EXPECT_EQ(full.bounds.origin, (Point{0, 0})) << rawValue(kind);
    }
}

} // namespace
} // namespace tarlo
