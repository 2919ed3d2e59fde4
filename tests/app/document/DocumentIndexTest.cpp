// What a document's parse is indexed by for the views: headings by block, diagram file stems,
// block keys and prose extents, found in one pass that agrees with finding each on its own.
#include "app/document/DocumentIndex.h"
#include "app/diagram/DiagramFileNames.h"
#include "engine/Tarlo.h"

#include <gtest/gtest.h>

using namespace tarlo;

TEST(DocumentIndex, AgreesWithWhatItStandsFor) {
    TarloDocument doc = Tarlo::parse("# Plan\n\nintro\n\n```mermaid\nflowchart LR\n  a --> b\n```\n\n"
                                     "## Notes\n\nmore\n\n```mermaid\nflowchart LR\n  a --> b\n```\n");
    std::shared_ptr<const DocumentIndex> index = DocumentIndex::of(doc);
    EXPECT_EQ(*index->headings, documentHeadings(doc));
    EXPECT_EQ(index->fileStems, diagramFileStems(doc));
    EXPECT_EQ(index->fileStems, (std::vector<std::string>{"plan", "notes"}));
    ASSERT_EQ(index->blockKeys.size(), doc.blocks.size());
    ASSERT_EQ(index->proseExtents.size(), doc.blocks.size());
    for (size_t i = 0; i < doc.blocks.size(); ++i) {
        EXPECT_EQ(index->blockKeys[i], blockKey(doc.blocks[i])) << i;
        if (const auto* prose = doc.blocks[i].prose()) {
            const ProseExtent e = ProseExtent::of(prose->text.view());
            EXPECT_EQ(index->proseExtents[i].lines, e.lines) << i;
            EXPECT_EQ(index->proseExtents[i].bytes, e.bytes) << i;
        }
    }
}

TEST(DocumentIndex, AProseExtentCountsLinesAndTheirBytes) {
    struct Case {
        const char* text;
        size_t lines, bytes;
    } cases[] = {{"", 1, 0}, {"one", 1, 3}, {"one\n", 2, 3}, {"a\r\nbb\n\nccc", 4, 7}};
    for (const Case& c : cases) {
        ProseExtent e = ProseExtent::of(c.text);
        EXPECT_EQ(e.lines, c.lines) << c.text;
        EXPECT_EQ(e.bytes, c.bytes) << c.text;
    }
}

// Equal blocks share a key; a block that shows something else does not.
TEST(DocumentIndex, BlockKeysFollowWhatBlocksShow) {
    TarloDocument a = Tarlo::parse("same\n\n![x](a.png)\n"), b = Tarlo::parse("same\n\n![y](a.png)\n");
    EXPECT_EQ(blockKey(a.blocks[0]), blockKey(b.blocks[0]));
    EXPECT_NE(blockKey(a.blocks[1]), blockKey(b.blocks[1]));
}
