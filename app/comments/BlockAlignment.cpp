#include "app/comments/BlockMapping.h"

#include "app/comments/BlockDigest.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

// Aligning two versions of a document's block list: which block of the one before each block of
// the one after is.

namespace tarlo {

namespace {

// Beyond this many cells the alignment of two block lists falls back to matching in order.
constexpr size_t kMaxAlignmentCells = size_t{4} << 20;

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
    return blockDigest(a) == blockDigest(b) && sameBlockKind(a, b);
}

BlockAlignment alignBlocks(const std::vector<DocBlock>& before, const std::vector<DocBlock>& after) {
    const std::vector<uint64_t> a = blockDigests(before), b = blockDigests(after);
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
            if (!taken[j] && sameBlockKind(before[i], after[j])) candidates.push_back(j);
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

} // namespace tarlo
