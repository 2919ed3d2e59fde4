#pragma once
// Which block of a re-parsed document is which block of the one before, so that what hangs on a
// block (a card comment) stays with it when blocks are inserted, removed or reordered around it.

#include "engine/model/DocBlock.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tarlo {

// For each block of before, its offset in after, or none when the block is gone. Blocks with the
// same content are matched first, in order, wherever they moved; a block whose content changed
// is matched to a changed block of the same kind that stands between the same matched
// neighbours (edited in place). Anything else is gone.
std::vector<std::optional<size_t>> mapBlocks(const std::vector<DocBlock>& before,
                                             const std::vector<DocBlock>& after);

// Whether two blocks show the same content, wherever they stand.
bool sameContent(const DocBlock& a, const DocBlock& b);

} // namespace tarlo
