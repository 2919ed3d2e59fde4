#pragma once
// Which block of a re-parsed document is which block of the one before, so that what hangs on a
// block (a card comment) stays with it when blocks are inserted, removed or reordered around it;
// and how a block is found again from a short description of it when the document changed while
// nobody watched.

#include "engine/model/DocBlock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// Where each block of before went: its offset in after, or none when it is gone. uncertain marks
// a block that equal content alone cannot place (an identical copy next to it was removed or
// added, two edited blocks look alike): whatever hangs on it must not follow a guess.
struct BlockAlignment {
    std::vector<std::optional<size_t>> to{};
    std::vector<bool> uncertain{};
};

// Blocks with the same content are matched in order (the longest common run of the two block
// lists); a block whose content changed is matched to the changed block of the same kind between
// the same matched neighbours that shares most of its lines (edited in place).
BlockAlignment alignBlocks(const std::vector<DocBlock>& before, const std::vector<DocBlock>& after);
// The offsets of alignBlocks, uncertain ones included.
std::vector<std::optional<size_t>> mapBlocks(const std::vector<DocBlock>& before,
                                             const std::vector<DocBlock>& after);

// Whether two blocks show the same content, wherever they stand.
bool sameContent(const DocBlock& a, const DocBlock& b);

// A block told apart from the others without the document: what it shows and what stands beside
// it. Digests are of content only; 0 stands for the document's edge.
struct BlockFingerprint {
    std::string kind{}; // "prose", "image" or the diagram's kind
    uint64_t digest = 0;
    uint64_t before = 0, after = 0;
    int64_t ordinal = 0; // among the blocks of equal content, from 0
    int64_t copies = 1;  // how many blocks had this content
    bool operator==(const BlockFingerprint&) const = default;
};

// Every block's, at once.
std::vector<BlockFingerprint> fingerprints(const std::vector<DocBlock>& blocks);

// Where a described block stands among the identical copies of it in a document: by its order
// while their number stays, else by the neighbours it kept, the one before weighing more (what
// precedes a block introduces it). Nothing when no copy, or two alike, fit.
std::optional<size_t> placeAmongCopies(const BlockFingerprint& wanted,
                                       const std::vector<BlockFingerprint>& now);

struct BlockLocation {
    enum class Status { found, removed, ambiguous };
    Status status = Status::removed;
    size_t offset = 0; // when found
};

// Finds described blocks in a document. Copies of one content are told apart by their neighbours
// and their order; a block changed in place is found between its neighbours when exactly one such
// block of its kind fits, or, with its neighbours changed as well, when it is the one block of its
// kind that still holds what hung on it (holds, when given, says whether a block still holds what
// hung on the described one: 1 yes, -1 no, 0 unknown). Descriptions that claim one block with
// equal right are all ambiguous.
// placed: where blocks of a known old content stand now (moves that are certain), so that a block
// changed in place is found beside them too.
std::vector<BlockLocation> locateBlocks(const std::vector<BlockFingerprint>& wanted,
                                        const std::vector<DocBlock>& blocks,
                                        const std::function<int(size_t wanted, size_t offset)>& holds = {},
                                        const std::map<uint64_t, size_t>& placed = {});

} // namespace tarlo
