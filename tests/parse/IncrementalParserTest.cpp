/*
 * Parses several texts in a row with one IncrementalParser and checks what carries over from pass
 * to pass. Diagram ids show whether a stored diagram was taken again, and lastParsed and
 * lastReused count the work of the latest pass alone, so they are read before the next parse. Line
 * numbers and companion directives lie outside what identifies a diagram: they may change while
 * its id stays.
 */
#include <gtest/gtest.h>

#include "engine/Tarlo.h"
#include "engine/parse/IncrementalParser.h"

namespace tarlo {
namespace {

std::vector<std::string> ids(const TarloDocument& doc) {
    std::vector<std::string> out;
    for (const Diagram& d : doc.diagrams()) out.push_back(d.id);
    return out;
}

std::vector<int64_t> starts(const TarloDocument& doc) {
    std::vector<int64_t> out;
    for (const Diagram& d : doc.diagrams()) out.push_back(d.bodyStartLine);
    return out;
}

const std::string threeDiagrams =
    "Intro\n\n```mermaid\nalpha\n  one\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
    "```mermaid\nbeta\n  two\n```\n```tarlo\ncard x=1 y=2\n```\n";

TEST(IncrementalParser, SameTextReusesEveryDiagram) {
    IncrementalParser parser;
    TarloDocument first = parser.parse(threeDiagrams);
    EXPECT_EQ(parser.lastParsed(), 3);
    EXPECT_EQ(parser.lastReused(), 0);
    TarloDocument second = parser.parse(threeDiagrams);
    EXPECT_EQ(parser.lastParsed(), 0);
    EXPECT_EQ(parser.lastReused(), 3);
    EXPECT_EQ(ids(second), ids(first));
    // The companion block is applied on a reusing pass too, so the card position is still there.
    EXPECT_EQ(second.diagrams()[2].cardPosition, (Point{1, 2}));
}

TEST(IncrementalParser, EditingOneBodyParsesOnlyThatDiagram) {
    IncrementalParser parser;
    auto before = ids(parser.parse(threeDiagrams));
    std::string edited = threeDiagrams;
    // The replacement has the same length and touches one body, so a new id for the third diagram
    // can come only from its changed text.
    edited.replace(edited.find("  two"), 5, "  TWO");
    auto after = ids(parser.parse(edited));
    EXPECT_EQ(parser.lastParsed(), 1);
    EXPECT_EQ(parser.lastReused(), 2);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_NE(after[2], before[2]);
}

TEST(IncrementalParser, InsertingALineShiftsEveryDiagram) {
    IncrementalParser parser;
    TarloDocument first = parser.parse(threeDiagrams);
    TarloDocument second = parser.parse("New first line\n" + threeDiagrams);
    EXPECT_EQ(parser.lastParsed(), 0);
    EXPECT_EQ(ids(second), ids(first));
    // The first document is checked after the second pass: its start lines must stay at 4, 8 and
    // 13 although the same diagrams now also appear one line lower.
    EXPECT_EQ(starts(first), (std::vector<int64_t>{4, 8, 13}));
    EXPECT_EQ(starts(second), (std::vector<int64_t>{5, 9, 14}));
}

TEST(IncrementalParser, DirectiveEditsParseNothing) {
    IncrementalParser parser;
    auto before = ids(parser.parse(threeDiagrams));
    std::string moved = threeDiagrams;
    // This edits the companion block, not a diagram body, so the stored diagrams still match and
    // the new x is applied on top.
    moved.replace(moved.find("card x=1"), 8, "card x=7");
    TarloDocument doc = parser.parse(moved);
    EXPECT_EQ(parser.lastParsed(), 0);
    EXPECT_EQ(ids(doc), before);
    EXPECT_EQ(doc.diagrams()[2].cardPosition, (Point{7, 2}));
}

// The diagrams of a document as held, in order.
std::vector<const Diagram*> held(const TarloDocument& doc) {
    // Callers compare these addresses, not the diagrams' contents: equal pointers mean one shared
    // object. Both documents must be alive at the comparison for that to hold.
    return doc.diagramsHeld();
}

TEST(IncrementalParser, UnchangedDiagramsAreOneValueAcrossPasses) {
    IncrementalParser parser;
    TarloDocument first = parser.parse(threeDiagrams);
    std::string moved = threeDiagrams;
    moved.replace(moved.find("card x=1"), 8, "card x=7");
    TarloDocument second = parser.parse(moved);
    // No copy for what did not change; the one a companion block places is each document's own.
    EXPECT_EQ(held(second)[0], held(first)[0]);
    EXPECT_EQ(held(second)[1], held(first)[1]);
    EXPECT_NE(held(second)[2], held(first)[2]);
    EXPECT_EQ(first.diagrams()[2].cardPosition, (Point{1, 2}));
    EXPECT_EQ(second.diagrams()[2].cardPosition, (Point{7, 2}));
    // A copy of a document changed later leaves the original as it was.
    TarloDocument copy = second;
    copy.blocks[1].diagram()->title = "changed";
    EXPECT_FALSE(second.diagrams()[1].title);
    EXPECT_FALSE(first.diagrams()[1].title);
}

TEST(IncrementalParser, EqualBodiesAreToldApartByRank) {
    const std::string fence = "```mermaid\nsame\n```\n";
    IncrementalParser parser;
    // The two bodies have the same text, so the text alone cannot tell them apart; their order
    // among equals, 0 and 1, does.
    auto two = ids(parser.parse(fence + fence));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0], two[1]);
    EXPECT_EQ(ids(parser.parse(fence + fence)), two);
    // The remaining copy has rank 0 and takes the first copy's diagram.
    EXPECT_EQ(ids(parser.parse(fence)), (std::vector<std::string>{two[0]}));
}

TEST(IncrementalParser, SitesDoNotShareEntries) {
    IncrementalParser parser;
    // Both fences hold the same body text, yet it is parsed twice: an entry made for a mermaid
    // fence does not serve a tarlo fence. The `architecture` header makes the second fence a
    // diagram instead of a companion block.
    parser.parse("```mermaid\narchitecture\n```\n```tarlo\narchitecture\n```");
    EXPECT_EQ(parser.lastParsed(), 2);
}

TEST(IncrementalParser, PassWithoutDiagramsKeepsTheStore) {
    IncrementalParser parser;
    const std::string doc = "```mermaid\nx\n```\n";
    auto before = ids(parser.parse(doc));
    // A pass that meets no diagram must leave the stored ones alone, so that clearing a text and
    // restoring it keeps the ids.
    parser.parse("only prose");
    EXPECT_EQ(ids(parser.parse(doc)), before);
    EXPECT_EQ(parser.lastReused(), 1);
    parser.parse("```mermaid\ny\n```\n");
    EXPECT_NE(ids(parser.parse(doc)), before); // evicted by the pass that met only y
}

TEST(IncrementalParser, FacadeGivesFreshIds) {
    TarloDocument a = Tarlo::parse(threeDiagrams), b = Tarlo::parse(threeDiagrams);
    // No state is carried between two facade calls, so equal text gives different ids at each
    // position.
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(ids(a)[i], ids(b)[i]);
    EXPECT_EQ(starts(a), starts(b));
}

} // namespace
} // namespace tarlo
