#pragma once
// What a block shows, apart from where it stands: the digest and kind by which block lists are
// aligned and described blocks found again.

#include "engine/model/DocBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarlo {

// "prose", "image" or the diagram's kind.
std::string blockKind(const DocBlock& block);
// What a block shows, without where it stands: its lines and canvas position may change when
// other blocks move, its content does not. Never 0, which stands for the document's edge.
uint64_t blockDigest(const DocBlock& block);
std::vector<uint64_t> blockDigests(const std::vector<DocBlock>& blocks);
// Blocks of one kind may stand for each other when edited in place; diagrams of one diagram kind.
bool sameBlockKind(const DocBlock& a, const DocBlock& b);

} // namespace tarlo
