#include "app/comments/BlockMapping.h"

#include <map>
#include <string>
#include <tuple>

namespace tarlo {

namespace {

// What a block shows, without where it stands: its lines and canvas position may change when
// other blocks move, its content does not.
using ContentKey = std::tuple<int, int, std::string, std::string>;

ContentKey contentKey(const DocBlock& block) {
    if (const auto* p = block.prose()) return {0, 0, p->text, {}};
    if (const auto* d = block.diagram()) return {1, int(d->kind), d->rawSource, {}};
    return {2, 0, block.image()->src, block.image()->alt};
}

// Blocks of one kind may stand for each other when edited in place; diagrams of one diagram kind.
bool sameKind(const DocBlock& a, const DocBlock& b) {
    if (a.content.index() != b.content.index()) return false;
    return !a.diagram() || a.diagram()->kind == b.diagram()->kind;
}

} // namespace

bool sameContent(const DocBlock& a, const DocBlock& b) {
    return contentKey(a) == contentKey(b);
}

std::vector<std::optional<size_t>> mapBlocks(const std::vector<DocBlock>& before,
                                             const std::vector<DocBlock>& after) {
    std::vector<std::optional<size_t>> result(before.size());
    std::vector<bool> taken(after.size(), false);

    // Equal content: each new block is claimed by the first unclaimed old block like it.
    std::map<ContentKey, std::vector<size_t>> byContent;
    for (size_t j = after.size(); j-- > 0;) byContent[contentKey(after[j])].push_back(j);
    for (size_t i = 0; i < before.size(); ++i) {
        auto it = byContent.find(contentKey(before[i]));
        if (it == byContent.end() || it->second.empty()) continue;
        result[i] = it->second.back();
        taken[*result[i]] = true;
        it->second.pop_back();
    }

    // Changed in place: an unmatched old block takes the first unmatched new block of its kind
    // strictly between where its matched neighbours went.
    for (size_t i = 0; i < before.size(); ++i) {
        if (result[i]) continue;
        size_t low = 0, high = after.size();
        for (size_t k = i; k-- > 0;)
            if (result[k]) {
                low = *result[k] + 1;
                break;
            }
        for (size_t k = i + 1; k < before.size(); ++k)
            if (result[k]) {
                high = *result[k];
                break;
            }
        for (size_t j = low; j < high; ++j)
            if (!taken[j] && sameKind(before[i], after[j])) {
                result[i] = j;
                taken[j] = true;
                break;
            }
    }
    return result;
}

} // namespace tarlo
