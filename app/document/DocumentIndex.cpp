/*
 * Walks a parsed document's blocks once to gather the headings, file stems, block keys and prose
 * sizes into one shared index, which callers then get as read-only.
 */
#include "app/document/DocumentIndex.h"

#include "app/diagram/DiagramFileNames.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace tarlo {

namespace {

size_t mix(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

// The seeds 0, 1 and 3 set the kinds apart, so prose and a diagram id with equal text hash
// differently. A block that is neither must hold an image, as it is dereferenced unchecked.
int64_t blockKey(const DocBlock& block) {
    std::hash<std::string_view> h;
    size_t key;
    if (const auto* p = block.prose())
        key = mix(0, h(p->text.view()));
    else if (const auto* d = block.diagram())
        key = mix(1, h(d->id));
    else
        key = mix(mix(3, h(block.image()->src)), h(block.image()->alt));
    return static_cast<int64_t>(key);
}

// "a\nbc" has one feed, giving 2 lines and 3 bytes; a trailing feed counts as one more, empty
// line.
ProseExtent ProseExtent::of(std::string_view text) {
    auto feeds = size_t(std::count(text.begin(), text.end(), '\n'));
    return {feeds + 1, text.size() - feeds};
}

std::shared_ptr<const DocumentIndex> DocumentIndex::of(const TarloDocument& document) {
    auto index = std::make_shared<DocumentIndex>();
    DocHeadings headings = tarlo::headingsByBlock(document.blocks);
    // Must run before the moves below empty headings.
    index->fileStems = diagramFileStems(document, headings);
    index->headingRanges = std::move(headings.byBlock);
    index->headings = std::make_shared<const std::vector<DocHeading>>(std::move(headings.list));
    index->blockKeys.reserve(document.blocks.size());
    // Sized up front so blocks without prose keep the default extent and positions match the
    // blocks.
    index->proseExtents.resize(document.blocks.size());
    for (size_t i = 0; i < document.blocks.size(); ++i) {
        const DocBlock& block = document.blocks[i];
        index->blockKeys.push_back(blockKey(block));
        if (const auto* prose = block.prose()) index->proseExtents[i] = ProseExtent::of(prose->text.view());
    }
    return index;
}

} // namespace tarlo
