#pragma once
// Telling a recorded item apart from identical copies of it: a block of a document, a paragraph of
// a block. A record holds the item's digest, its neighbours' digests, its order among the copies
// and how many copies there were.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarlo {

// Whether a copy of the recorded item now stands right beside it: one copy kept the neighbour
// before, another the one after, and none both. A copy put before it reads as one put after it,
// so which one is the item cannot be told.
template <class Print, class IsCopy, class PrintOf>
bool copiedBeside(const Print& w, size_t count, IsCopy isCopy, PrintOf printOf) {
    if (w.before == w.digest || w.after == w.digest) return false; // it had a copy beside it already
    bool keptBefore = false, keptAfter = false;
    for (size_t j = 0; j < count; ++j) {
        if (!isCopy(j)) continue;
        const Print& f = printOf(j);
        if (f.before == w.before && f.after == w.after) return false;
        keptBefore = keptBefore || (f.before == w.before && f.after == w.digest);
        keptAfter = keptAfter || (f.after == w.after && f.before == w.digest);
    }
    return keptBefore && keptAfter;
}

// Where the recorded item stands among the copies now: by its order while their number stays, else
// by the neighbours it kept, the one before weighing more (what precedes an item introduces it).
// Nothing when none, or two alike, fit. isCopy(j) says whether item j is a copy of it, printOf(j)
// gives item j's record.
template <class Print, class IsCopy, class PrintOf>
std::optional<size_t> placeAmongCopies(const Print& w, size_t count, IsCopy isCopy, PrintOf printOf) {
    // A neighbour that is a copy of the item itself tells nothing.
    auto score = [&](const Print& f) {
        return 2 * (w.before != w.digest && f.before == w.before) +
               (w.after != w.digest && f.after == w.after);
    };
    std::vector<size_t> copies;
    int best = 0;
    for (size_t j = 0; j < count; ++j)
        if (isCopy(j)) {
            copies.push_back(j);
            best = std::max(best, score(printOf(j)));
        }
    if (int64_t(copies.size()) == w.copies && w.ordinal >= 0 && w.ordinal < w.copies &&
        score(printOf(copies[size_t(w.ordinal)])) == best)
        return copies[size_t(w.ordinal)];
    std::optional<size_t> found;
    for (size_t j : copies) {
        if (score(printOf(j)) != best) continue;
        if (found) return std::nullopt;
        found = j;
    }
    return best > 0 || copies.size() == 1 ? found : std::nullopt;
}

} // namespace tarlo
