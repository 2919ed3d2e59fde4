#include "app/comments/BlockMapping.h"

#include "engine/export/LookAlikes.h"
#include "engine/model/Diagram.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace tarlo {

namespace {

// Beyond this many cells the alignment of two block lists falls back to matching in order.
constexpr size_t kMaxAlignmentCells = size_t{4} << 20;

uint64_t fnv(uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return (h ^ 0xff) * 1099511628211ULL; // a separator, so ("ab", "c") differs from ("a", "bc")
}

std::string kindOf(const DocBlock& block) {
    if (block.prose()) return "prose";
    if (block.image()) return "image";
    return std::string(rawValue(block.diagram()->kind));
}

// What a block shows, without where it stands: its lines and canvas position may change when
// other blocks move, its content does not. Never 0, which stands for the document's edge.
uint64_t digest(const DocBlock& block) {
    uint64_t h = fnv(14695981039346656037ULL, kindOf(block));
    if (const auto* p = block.prose()) h = fnv(h, p->text);
    if (const auto* d = block.diagram()) h = fnv(h, d->rawSource);
    if (const auto* i = block.image()) h = fnv(fnv(h, i->src), i->alt);
    return h ? h : 1;
}

std::vector<uint64_t> digests(const std::vector<DocBlock>& blocks) {
    std::vector<uint64_t> out;
    out.reserve(blocks.size());
    for (const DocBlock& b : blocks) out.push_back(digest(b));
    return out;
}

// Blocks of one kind may stand for each other when edited in place; diagrams of one diagram kind.
bool sameKind(const DocBlock& a, const DocBlock& b) {
    if (a.content.index() != b.content.index()) return false;
    return !a.diagram() || a.diagram()->kind == b.diagram()->kind;
}

std::string_view contentText(const DocBlock& block) {
    if (const auto* p = block.prose()) return p->text;
    if (const auto* d = block.diagram()) return d->rawSource;
    return block.image()->src;
}

std::multiset<std::string_view> lines(std::string_view text) {
    std::multiset<std::string_view> out;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos)
            out.insert(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// How many lines two blocks share, each line counted as often as both hold it.
size_t sharedLines(const DocBlock& a, const DocBlock& b) {
    std::multiset<std::string_view> x = lines(contentText(a)), y = lines(contentText(b));
    std::vector<std::string_view> common;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(common));
    return common.size();
}

// The longest common run of the middles a and b, and for each block of a whether every such run
// matches it to the same block of b.
void alignMiddle(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, size_t offsetA,
                 size_t offsetB, BlockAlignment& out) {
    const size_t N = a.size(), M = b.size();
    if (N == 0 || M == 0) return;
    if (N * M > kMaxAlignmentCells) {
        // Too large to weigh every choice: in order, and every copy of a repeated content uncertain.
        std::map<uint64_t, size_t> countA, countB;
        for (uint64_t k : a) ++countA[k];
        for (uint64_t k : b) ++countB[k];
        size_t j = 0;
        for (size_t i = 0; i < N; ++i) {
            size_t k = j;
            while (k < M && b[k] != a[i]) ++k;
            if (k == M) continue;
            out.to[offsetA + i] = offsetB + k;
            out.uncertain[offsetA + i] = countA[a[i]] > 1 || countB[a[i]] > 1;
            j = k + 1;
        }
        return;
    }
    const size_t W = M + 1;
    std::vector<uint32_t> F((N + 1) * W, 0), B((N + 2) * W, 0);
    for (size_t i = 1; i <= N; ++i)
        for (size_t j = 1; j <= M; ++j)
            F[i * W + j] = a[i - 1] == b[j - 1] ? F[(i - 1) * W + j - 1] + 1
                                                : std::max(F[(i - 1) * W + j], F[i * W + j - 1]);
    for (size_t i = N; i-- > 0;)
        for (size_t j = M; j-- > 0;)
            B[i * W + j] =
                a[i] == b[j] ? B[(i + 1) * W + j + 1] + 1 : std::max(B[(i + 1) * W + j], B[i * W + j + 1]);
    const uint32_t L = F[N * W + M];
    for (size_t i = 0, j = 0; i < N && j < M;) {
        if (a[i] == b[j] && B[i * W + j] == B[(i + 1) * W + j + 1] + 1) {
            out.to[offsetA + i] = offsetB + j;
            ++i, ++j;
        } else if (B[(i + 1) * W + j] >= B[i * W + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    for (size_t i = 0; i < N; ++i) {
        size_t partners = 0;
        bool skippable = false;
        for (size_t j = 0; j <= M; ++j) {
            if (j < M && a[i] == b[j] && F[i * W + j] + 1 + B[(i + 1) * W + j + 1] == L) ++partners;
            if (F[i * W + j] + B[(i + 1) * W + j] == L) skippable = true;
        }
        out.uncertain[offsetA + i] = out.to[offsetA + i] ? partners > 1 || skippable : partners > 0;
    }
}

} // namespace

bool sameContent(const DocBlock& a, const DocBlock& b) {
    return digest(a) == digest(b) && sameKind(a, b);
}

BlockAlignment alignBlocks(const std::vector<DocBlock>& before, const std::vector<DocBlock>& after) {
    const std::vector<uint64_t> a = digests(before), b = digests(after);
    const size_t n = a.size(), m = b.size();
    BlockAlignment out{std::vector<std::optional<size_t>>(n), std::vector<bool>(n, false)};

    // Unchanged ends are matched at once, except copies of what changed between them: which copy
    // went is decided with the middle.
    size_t p = 0, s = 0;
    while (p < n && p < m && a[p] == b[p]) ++p;
    while (s < n - p && s < m - p && a[n - 1 - s] == b[m - 1 - s]) ++s;
    std::set<uint64_t> middle;
    for (size_t i = p; i < n - s; ++i) middle.insert(a[i]);
    for (size_t j = p; j < m - s; ++j) middle.insert(b[j]);
    for (bool grew = true; grew;) {
        grew = false;
        while (p > 0 && middle.count(a[p - 1])) --p, grew = true;
        while (s > 0 && middle.count(a[n - s])) middle.insert(a[n - s]), --s, grew = true;
    }
    for (size_t i = 0; i < p; ++i) out.to[i] = i;
    for (size_t k = 0; k < s; ++k) out.to[n - s + k] = m - s + k;
    alignMiddle(std::vector<uint64_t>(a.begin() + long(p), a.end() - long(s)),
                std::vector<uint64_t>(b.begin() + long(p), b.end() - long(s)), p, p, out);

    // A content that stands once before and once after is the same block, wherever it moved.
    std::map<uint64_t, std::pair<int, size_t>> onceA, onceB; // count, where
    for (size_t i = 0; i < n; ++i) onceA[a[i]] = {onceA[a[i]].first + 1, i};
    for (size_t j = 0; j < m; ++j) onceB[b[j]] = {onceB[b[j]].first + 1, j};
    for (const auto& [key, at] : onceA) {
        auto there = onceB.find(key);
        if (at.first != 1 || there == onceB.end() || there->second.first != 1) continue;
        out.to[at.second] = there->second.second;
        out.uncertain[at.second] = false;
    }

    // Changed in place: an old block whose content is nowhere takes the changed block of its kind
    // between where its matched neighbours went that shares most of its lines; a tie is no match.
    std::vector<bool> taken(m, false);
    for (const auto& to : out.to)
        if (to) taken[*to] = true;
    for (size_t i = 0; i < n; ++i) {
        if (out.to[i] || out.uncertain[i]) continue;
        size_t low = 0, high = m;
        for (size_t k = i; k-- > 0;)
            if (out.to[k]) {
                low = *out.to[k] + 1;
                break;
            }
        for (size_t k = i + 1; k < n; ++k)
            if (out.to[k]) {
                high = *out.to[k];
                break;
            }
        std::vector<size_t> candidates;
        for (size_t j = low; j < high; ++j)
            if (!taken[j] && sameKind(before[i], after[j])) candidates.push_back(j);
        if (candidates.empty()) continue;
        size_t best = candidates[0], bestShared = 0;
        bool tie = false;
        if (candidates.size() > 1) {
            for (size_t j : candidates) {
                size_t shared = sharedLines(before[i], after[j]);
                if (shared > bestShared)
                    best = j, bestShared = shared, tie = false;
                else if (shared == bestShared)
                    tie = true;
            }
            if (bestShared == 0 || tie) {
                out.uncertain[i] = true;
                continue;
            }
        }
        out.to[i] = best;
        taken[best] = true;
    }
    return out;
}

std::vector<std::optional<size_t>> mapBlocks(const std::vector<DocBlock>& before,
                                             const std::vector<DocBlock>& after) {
    return alignBlocks(before, after).to;
}

std::vector<BlockFingerprint> fingerprints(const std::vector<DocBlock>& blocks) {
    const std::vector<uint64_t> d = digests(blocks);
    std::map<uint64_t, int64_t> copies, seen;
    for (uint64_t k : d) ++copies[k];
    std::vector<BlockFingerprint> out(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        out[i] = {kindOf(blocks[i]), d[i],        i > 0 ? d[i - 1] : 0, i + 1 < d.size() ? d[i + 1] : 0,
                  seen[d[i]]++,      copies[d[i]]};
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
    const std::vector<uint64_t> d = digests(blocks);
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
            if (kindOf(blocks[j]) != w.kind || described.count(d[j]) || d[j] == w.before || d[j] == w.after)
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
