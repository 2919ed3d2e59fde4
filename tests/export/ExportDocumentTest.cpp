#include "engine/export/TarloExportDocument.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

TarloExportDocument make(const std::string& text, std::optional<std::string> theme = std::nullopt) {
    HeuristicTextMeasurer measurer;
    return TarloExportDocument::make(text, LayoutConfig::defaults(), theme, measurer);
}

std::string json(const TarloExportDocument& d) {
    return writeJson(Json(d), {.pretty = true, .sortedKeys = true, .escapeSlash = true});
}

const char* kDoc = "---\ntitle: T\n---\nIntro\n\n```mermaid\nsequenceDiagram\nA->>B: hi\nNote over A: one\n"
                   "loop again\nB->>A: back\nend\nNote over B: two\n```\n\n![alt](img/a.png)\n\n"
                   "```mermaid\nflowchart LR\nA --> B\n```\n";

TEST(ExportDocumentTest, BlocksOffsetsAndStableIds) {
    TarloExportDocument d = make(kDoc);
    ASSERT_EQ(d.blocks.size(), 4u);
    EXPECT_EQ(d.frontmatter.at("title"), "T");
    std::vector<int64_t> offsets;
    for (const auto& b : d.blocks) offsets.push_back(b.prose() ? b.prose()->offset : b.diagram()->offset);
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 1, 2, 3}));
    const auto& seq = *d.blocks[1].diagram();
    EXPECT_EQ(seq.diagramIndex, 0);
    EXPECT_EQ(seq.diagram.id, "diagram-0");
    ASSERT_EQ(seq.diagram.notes.size(), 2u);
    EXPECT_EQ(seq.diagram.notes[1].id, "diagram-0-note-1");
    ASSERT_EQ(seq.diagram.frames.size(), 1u);
    EXPECT_EQ(seq.diagram.frames[0].id, "diagram-0-frame-0");
    EXPECT_EQ(seq.layout.rawSource, seq.diagram.rawSource);
    EXPECT_EQ(std::get<TarloExportProse>(d.blocks[2].content).text, "![alt](img/a.png)");
    EXPECT_EQ(d.blocks[3].diagram()->diagram.id, "diagram-1");
}

TEST(ExportDocumentTest, SameTextGivesIdenticalJsonAndRoundTrips) {
    std::string first = json(make(kDoc)), second = json(make(kDoc));
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("img\\/a.png"), std::string::npos);
    TarloExportDocument back = readJson(first).get<TarloExportDocument>();
    EXPECT_EQ(back, make(kDoc));
}

// The text written block by block is the text of the whole value, in every form.
TEST(ExportDocumentTest, WrittenBlockByBlockAsTheWholeValueIs) {
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> theme;
    } documents[] = {
        {"diagrams, prose and an image", kDoc, std::nullopt},
        {"no blocks, a theme", "---\na: b\n---\n", std::string("blue = #00f")},
        {"no frontmatter", "Just prose </script> <!-- x -->\n", std::nullopt},
    };
    const struct {
        const char* name;
        JsonOptions options;
    } forms[] = {
        {"pretty, sorted", {.pretty = true, .sortedKeys = true, .escapeSlash = true}},
        {"compact, sorted", {.sortedKeys = true, .escapeSlash = true}},
        {"pretty, declaration order", {.pretty = true}},
        {"compact, declaration order", {}},
    };
    for (const auto& d : documents) {
        TarloExportDocument document = make(d.text, d.theme);
        for (const auto& f : forms)
            EXPECT_EQ(writeExportJson(document, f.options), writeJson(Json(document), f.options))
                << d.name << ", " << f.name;
    }
}

TEST(ExportDocumentTest, OptionalKeysAreLeftOut) {
    Json j = make("Just prose\n");
    EXPECT_FALSE(j.contains("themeConfig"));
    EXPECT_FALSE(j["blocks"][0].contains("position"));
    Json themed = make("Just prose\n", std::string("blue = #00f"));
    EXPECT_EQ(themed["themeConfig"], "blue = #00f");
    Json placed = make("<!-- tarlo: pos x=10 y=20 -->\nPlaced\n");
    EXPECT_EQ(writeJson(placed["blocks"][0]["position"]), "[10,20]");
    Json onlyFrontmatter = make("---\na: b\n---\n");
    EXPECT_EQ(onlyFrontmatter["frontmatter"]["a"], "b");
    EXPECT_TRUE(onlyFrontmatter["blocks"].empty());
}

// What assistive tools read for a diagram travels with it, for the page to name its figure.
TEST(ExportDocumentTest, AccessibilityTextsExportWithTheDiagram) {
    Json j = make("```mermaid\npie\naccTitle: Pets\naccDescr {\n  Dogs and\n  cats\n}\n\"Dogs\" : 3\n```\n");
    EXPECT_EQ(j["blocks"][0]["diagram"]["accTitle"], "Pets");
    EXPECT_EQ(j["blocks"][0]["diagram"]["accDescription"], "Dogs and\ncats");
    Json plain = make("```mermaid\npie\n\"Dogs\" : 3\n```\n");
    EXPECT_FALSE(plain["blocks"][0]["diagram"].contains("accTitle"));
}

TEST(ExportDocumentTest, TablesExportAsDiagramsAndDatesAsIso) {
    TarloExportDocument d =
        make("| A | B |\n|---|---|\n| 1 | 2 |\n\n```mermaid\ngantt\nA: a1, 2024-01-10, 3d\n```\n");
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_EQ(d.blocks[0].diagram()->diagram.kind, DiagramKind::table);
    Json j = d;
    EXPECT_EQ(j["blocks"][1]["diagram"]["ganttEpoch"], "2024-01-10T00:00:00Z");
    EXPECT_EQ(readJson(writeJson(j)).get<TarloExportDocument>(), d);
}

TEST(ExportDocumentTest, DecodingIsStrict) {
    Json j = make("Prose\n");
    Json bad = j;
    bad["blocks"][0]["type"] = "image";
    EXPECT_THROW(bad.get<TarloExportDocument>(), JsonError);
    Json missing = j;
    missing.erase("layoutConfig");
    EXPECT_THROW(missing.get<TarloExportDocument>(), JsonError);
    Json noSource = j;
    noSource.erase("source");
    EXPECT_FALSE(noSource.get<TarloExportDocument>().source);
}

} // namespace
