#pragma once
// What the views read off a whole document besides its blocks: its headings and the blocks they
// stand on, its diagrams' file stems and its blocks' keys. Found once per parse, on the thread
// that parsed, so the main thread takes a long document without walking it again.

#include "engine/model/DocOutline.h"
#include "engine/model/TarloDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// How long a prose text is, enough to guess its height without reading it again.
struct ProseExtent {
    size_t lines = 1; // an empty text is one empty line
    size_t bytes = 0; // without the line feeds
    static ProseExtent of(std::string_view text);
};

struct DocumentIndex {
    std::shared_ptr<const std::vector<DocHeading>> headings;
    std::vector<HeadingRange> headingRanges; // per block, the headings on its lines
    std::vector<std::string> fileStems;      // per diagram, the stem its image files take
    std::vector<int64_t> blockKeys;          // per block; blocks that show the same share one
    std::vector<ProseExtent> proseExtents;   // per block (prose only)

    static std::shared_ptr<const DocumentIndex> of(const TarloDocument& document);
};

// A block's key: its prose, its diagram's id, or its image's source and text.
int64_t blockKey(const DocBlock& block);

} // namespace tarlo
