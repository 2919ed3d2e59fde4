/*
 * Reduces a block's kind and content to a 64-bit FNV-1a hash, so blocks can be compared without
 * their position.
 */
#include "app/comments/BlockDigest.h"

#include "engine/model/Diagram.h"

#include <string_view>

namespace tarlo {

namespace {

uint64_t fnv(uint64_t h, std::string_view bytes) {
    // Unsigned, so that bytes above 127 do not sign-extend into the high bits of h.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return (h ^ 0xff) * 1099511628211ULL; // a separator, so ("ab", "c") differs from ("a", "bc")
}

} // namespace

std::string blockKind(const DocBlock& block) {
    if (block.prose()) return "prose";
    if (block.image()) return "image";
    return std::string(rawValue(block.diagram()->kind));
}

uint64_t blockDigest(const DocBlock& block) {
    uint64_t h = fnv(14695981039346656037ULL, blockKind(block));
    if (const auto* p = block.prose()) h = fnv(h, p->text);
    if (const auto* d = block.diagram()) h = fnv(h, d->rawSource);
    // The alt text counts as content: an image with the same src but another alt gets another
    // digest.
    if (const auto* i = block.image()) h = fnv(fnv(h, i->src), i->alt);
    return h ? h : 1;
}

std::vector<uint64_t> blockDigests(const std::vector<DocBlock>& blocks) {
    std::vector<uint64_t> out;
    out.reserve(blocks.size());
    for (const DocBlock& b : blocks) out.push_back(blockDigest(b));
    return out;
}

bool sameBlockKind(const DocBlock& a, const DocBlock& b) {
    if (a.content.index() != b.content.index()) return false;
    // The indexes are equal here, so if a holds a diagram, b does too.
    return !a.diagram() || a.diagram()->kind == b.diagram()->kind;
}

} // namespace tarlo
