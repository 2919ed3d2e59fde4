#include "app/comments/BlockMapping.h"

#include "app/comments/BlockDigest.h"
#include "engine/export/LookAlikes.h"

#include <algorithm>
#include <map>
#include <set>

// Finding described blocks in a document that changed while nobody watched.

namespace tarlo {

std::vector<BlockFingerprint> fingerprints(const std::vector<DocBlock>& blocks) {
    const std::vector<uint64_t> d = blockDigests(blocks);
    std::map<uint64_t, int64_t> copies, seen;
    for (uint64_t k : d) ++copies[k];
    std::vector<BlockFingerprint> out(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        out[i] = {blockKind(blocks[i]), d[i],        i > 0 ? d[i - 1] : 0, i + 1 < d.size() ? d[i + 1] : 0,
                  seen[d[i]]++,         copies[d[i]]};
    return out;
}

std::optional<size_t> placeAmongCopies(const BlockFingerprint& w, const std::vector<BlockFingerprint>& now) {
    return placeAmongCopies(
        w, now.size(), [&](size_t j) { return now[j].digest == w.digest && now[j].kind == w.kind; },
        [&](size_t j) -> const BlockFingerprint& { return now[j]; });
}

std::vector<BlockLocation> locateBlocks(const std::vector<BlockFingerprint>& wanted,
                                        const std::vector<DocBlock>& blocks,
                                        const std::function<int(size_t, size_t)>& holds,
                                        const std::map<uint64_t, size_t>& placed) {
    using Status = BlockLocation::Status;
    const std::vector<uint64_t> d = blockDigests(blocks);
    const size_t n = d.size();
    auto prev = [&](size_t j) { return j > 0 ? d[j - 1] : uint64_t{0}; };
    auto next = [&](size_t j) { return j + 1 < n ? d[j + 1] : uint64_t{0}; };
    std::map<uint64_t, std::vector<size_t>> byDigest;
    for (size_t j = 0; j < n; ++j) byDigest[d[j]].push_back(j);
    std::set<uint64_t> described;
    for (const BlockFingerprint& w : wanted) described.insert(w.digest);

    // The neighbour before weighs more than the one after: what precedes a block (its heading,
    // its paragraph) introduces it. A neighbour that is a copy of the block itself tells nothing.
    auto score = [&](const BlockFingerprint& w, size_t j) {
        int s = 0;
        if (w.before != w.digest && prev(j) == w.before) s += 2;
        if (w.after != w.digest && next(j) == w.after) s += 1;
        return s;
    };

    struct Claim {
        std::optional<size_t> offset;
        int score = 0;
        Status status = Status::removed;
        std::vector<size_t> tied{}; // the blocks an ambiguous claim could not choose between
    };
    // Changed in place: a block of its kind, not itself a described or neighbouring content,
    // between its old neighbours (as they are, or where a description of them was found); one
    // neighbour is enough when what hung on it is still there. With both neighbours changed too,
    // it is the one block of its kind that still holds it.
    auto changedInPlace = [&](size_t k, const std::map<uint64_t, size_t>& located) {
        const BlockFingerprint& w = wanted[k];
        auto at = [&](uint64_t digest, size_t j) {
            auto it = located.find(digest);
            return it != located.end() && it->second == j;
        };
        int best = 0;
        std::vector<size_t> top, holding;
        for (size_t j = 0; j < n; ++j) {
            if (blockKind(blocks[j]) != w.kind || described.count(d[j]) || d[j] == w.before ||
                d[j] == w.after)
                continue;
            int s = (prev(j) == w.before || (j > 0 && at(w.before, j - 1))) +
                    (next(j) == w.after || at(w.after, j + 1));
            // Between both old neighbours it is the block, whatever it holds now.
            int evidence = s == 2 || !holds ? 0 : holds(k, j);
            if (evidence > 0) holding.push_back(j);
            if (s == 0 || (s == 1 && evidence <= 0)) continue;
            if (s > best) best = s, top.clear();
            if (s == best) top.push_back(j);
        }
        Claim claim;
        if (top.size() == 1)
            claim = {top[0], best, Status::found};
        else if (top.size() > 1)
            claim.status = Status::ambiguous;
        else if (holding.size() == 1)
            claim = {holding[0], 0, Status::found};
        return claim;
    };
    std::vector<Claim> claims(wanted.size());
    for (size_t k = 0; k < wanted.size(); ++k) {
        const BlockFingerprint& w = wanted[k];
        Claim& claim = claims[k];
        auto same = byDigest.find(w.digest);
        if (same != byDigest.end()) {
            const std::vector<size_t>& candidates = same->second;
            if (candidates.size() == 1 && w.copies == 1) {
                claim = {candidates[0], 4, Status::found};
                continue;
            }
            // Copies that stood in a run of copies cannot be told apart once their number changed.
            bool inRun = w.before == w.digest || w.after == w.digest;
            if (inRun && int64_t(candidates.size()) != w.copies) {
                claim.status = Status::ambiguous;
                continue;
            }
            int best = -1;
            std::vector<size_t> top;
            for (size_t j : candidates) {
                int s = score(w, j);
                if (s > best) best = s, top.clear();
                if (s == best) top.push_back(j);
            }
            // A copy came and stands right beside it: one keeps the neighbour before, the other the
            // one after, and either may be the block.
            bool rival = int64_t(candidates.size()) > w.copies && best < 3 &&
                         std::any_of(candidates.begin(), candidates.end(), [&](size_t j) {
                             return score(w, j) > 0 && std::find(top.begin(), top.end(), j) == top.end();
                         });
            if (int64_t(candidates.size()) == w.copies && w.ordinal < w.copies &&
                score(w, candidates[size_t(w.ordinal)]) == best) {
                claim = {candidates[size_t(w.ordinal)], best, Status::found};
            } else if (top.size() == 1 && (best > 0 || w.copies == 1) && !rival) {
                claim = {top[0], best, Status::found};
            } else {
                claim.status = Status::ambiguous;
                claim.score = best;
                claim.tied = top;
                if (rival)
                    for (size_t j : candidates)
                        if (score(w, j) > 0 && std::find(top.begin(), top.end(), j) == top.end())
                            claim.tied.push_back(j);
            }
            continue;
        }
        claim = changedInPlace(k, {});
    }
    // A neighbour that changed too stands where the description of it was found: a block changed
    // in place beside it is looked for again.
    std::map<uint64_t, size_t> located = placed;
    std::set<uint64_t> unsure;
    for (size_t k = 0; k < claims.size(); ++k)
        if (claims[k].offset && claims[k].status == Status::found) {
            auto [at, fresh] = located.emplace(wanted[k].digest, *claims[k].offset);
            if (!fresh && at->second != *claims[k].offset) unsure.insert(wanted[k].digest);
        }
    for (uint64_t digest : unsure) located.erase(digest);
    for (size_t k = 0; k < claims.size(); ++k)
        if (!claims[k].offset && claims[k].status == Status::removed && !byDigest.count(wanted[k].digest))
            claims[k] = changedInPlace(k, located);

    // Descriptions of different blocks that claim one block: the best-placed one keeps it, the
    // others lost theirs; with equal right nobody knows.
    std::map<size_t, std::vector<size_t>> byOffset;
    for (size_t k = 0; k < claims.size(); ++k)
        if (claims[k].offset) byOffset[*claims[k].offset].push_back(k);
    std::vector<BlockLocation> out(wanted.size());
    for (size_t k = 0; k < claims.size(); ++k) out[k].status = claims[k].status;
    std::map<size_t, int> won; // block -> the score that holds it
    for (auto& [offset, claimants] : byOffset) {
        int best = -1;
        for (size_t k : claimants) best = std::max(best, claims[k].score);
        // Several comments on one block describe it alike: they do not compete.
        std::vector<const BlockFingerprint*> winners;
        for (size_t k : claimants)
            if (claims[k].score == best) winners.push_back(&wanted[k]);
        bool alike = std::all_of(winners.begin(), winners.end(),
                                 [&](const BlockFingerprint* w) { return *w == *winners[0]; });
        for (size_t k : claimants) {
            if (claims[k].score < best)
                out[k].status = Status::removed;
            else if (!alike)
                out[k].status = Status::ambiguous;
            else
                out[k] = {Status::found, offset}, won[offset] = best;
        }
    }
    // A block undecided between copies that better-placed descriptions all took is gone.
    for (size_t k = 0; k < claims.size(); ++k) {
        if (claims[k].status != Status::ambiguous || claims[k].tied.empty()) continue;
        bool allTaken = std::all_of(claims[k].tied.begin(), claims[k].tied.end(), [&](size_t j) {
            auto w = won.find(j);
            return w != won.end() && w->second > claims[k].score;
        });
        if (allTaken) out[k].status = Status::removed;
    }
    return out;
}

} // namespace tarlo
