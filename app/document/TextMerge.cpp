#include "app/document/TextMerge.h"

#include <algorithm>
#include <unordered_map>

namespace tarlo {

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Marks the lines of a and b that a line diff keeps (matched with a line of the other side). The
// lines are compared as numbers (one per distinct line). In a large range, lines that occur once
// on each side anchor the diff (their longest increasing run) and the stretches between anchors
// are diffed again; a small range, or one without such lines, gets the shortest edit script,
// found in linear space (Myers' middle snake, divide and conquer). No size makes it give up:
// every hunk is as fine as the lines allow.
class LineMatcher {
  public:
    LineMatcher(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                std::vector<bool>& keptA, std::vector<bool>& keptB)
        : keptA_(keptA), keptB_(keptB) {
        std::unordered_map<std::string_view, int> ids;
        ids.reserve(a.size() + b.size());
        auto idOf = [&](std::string_view line) { return ids.emplace(line, int(ids.size())).first->second; };
        a_.reserve(a.size());
        b_.reserve(b.size());
        for (std::string_view line : a) a_.push_back(idOf(line));
        for (std::string_view line : b) b_.push_back(idOf(line));
        blank_.assign(ids.size(), false);
        for (const auto& [line, id] : ids)
            blank_[size_t(id)] = line.find_first_not_of(" \t\r\n") == std::string_view::npos;
        countA_.assign(ids.size(), 0);
        countB_.assign(ids.size(), 0);
        at_.assign(ids.size(), 0);
        keptA_.assign(a.size(), false);
        keptB_.assign(b.size(), false);
    }

    // Ranges still to diff wait on a list rather than the call stack: a reversed text would
    // otherwise nest as deep as it is long.
    void run() {
        todo_.push_back({0, int(a_.size()), 0, int(b_.size())});
        while (!todo_.empty()) {
            Range r = todo_.back();
            todo_.pop_back();
            diff(r);
        }
    }

  private:
    struct Range {
        int aLo, aHi, bLo, bHi;
        bool shortest = false; // a half of a shortest script: no anchors, so it stays shortest
    };
    // Below this many lines a range gets the shortest script at once; above it, unique lines
    // anchor it first, which keeps large edits near linear.
    static constexpr int anchorAbove = 256;

    void keep(int x, int y) { keptA_[size_t(x)] = keptB_[size_t(y)] = true; }

    void diff(Range r) {
        auto [aLo, aHi, bLo, bHi, shortest] = r;
        while (aLo < aHi && bLo < bHi && a_[size_t(aLo)] == b_[size_t(bLo)]) keep(aLo++, bLo++);
        while (aLo < aHi && bLo < bHi && a_[size_t(aHi - 1)] == b_[size_t(bHi - 1)]) keep(--aHi, --bHi);
        if (aLo == aHi || bLo == bHi) return;
        if (shortest || (aHi - aLo) + (bHi - bLo) <= anchorAbove) return shortestScript(aLo, aHi, bLo, bHi);
        bool shared = false;
        std::vector<std::pair<int, int>> anchors = uniqueAnchors(aLo, aHi, bLo, bHi, shared);
        if (!shared) return; // not one line with words in common: all of it changed
        if (anchors.empty()) return shortestScript(aLo, aHi, bLo, bHi);
        int x = aLo, y = bLo;
        for (auto [ax, by] : anchors) {
            todo_.push_back({x, ax, y, by});
            keep(ax, by);
            x = ax + 1, y = by + 1;
        }
        todo_.push_back({x, aHi, y, bHi});
    }

    // Lines found exactly once in each range, paired, as the longest run increasing on both sides.
    // shared: whether the ranges have a line in common other than a blank one. Blank lines alone
    // say nothing: a text rewritten whole would be cut up at whichever of its blank lines the
    // script matched with the old text's.
    std::vector<std::pair<int, int>> uniqueAnchors(int aLo, int aHi, int bLo, int bHi, bool& shared) {
        for (int x = aLo; x < aHi; ++x) ++countA_[size_t(a_[size_t(x)])], at_[size_t(a_[size_t(x)])] = x;
        for (int y = bLo; y < bHi; ++y) ++countB_[size_t(b_[size_t(y)])];
        std::vector<std::pair<int, int>> pairs; // in order of b
        for (int y = bLo; y < bHi; ++y) {
            size_t id = size_t(b_[size_t(y)]);
            shared = shared || (countA_[id] > 0 && !blank_[id]);
            if (countA_[id] == 1 && countB_[id] == 1) pairs.emplace_back(at_[id], y);
        }
        for (int x = aLo; x < aHi; ++x) countA_[size_t(a_[size_t(x)])] = 0;
        for (int y = bLo; y < bHi; ++y) countB_[size_t(b_[size_t(y)])] = 0;
        // Longest increasing run of the a positions (patience sorting with back links).
        std::vector<int> tails, before(pairs.size(), -1);
        for (int i = 0; i < int(pairs.size()); ++i) {
            auto pile = std::lower_bound(tails.begin(), tails.end(), pairs[size_t(i)].first,
                                         [&](int t, int x) { return pairs[size_t(t)].first < x; });
            if (pile != tails.begin()) before[size_t(i)] = *(pile - 1);
            if (pile == tails.end())
                tails.push_back(i);
            else
                *pile = i;
        }
        std::vector<std::pair<int, int>> anchors;
        for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[size_t(i)])
            anchors.push_back(pairs[size_t(i)]);
        std::reverse(anchors.begin(), anchors.end());
        return anchors;
    }

    // The shortest edit script of the two ranges (their ends differ): split at the middle snake
    // of the forward and backward searches, and each half again.
    void shortestScript(int aLo, int aHi, int bLo, int bHi) {
        const int n = aHi - aLo, m = bHi - bLo;
        const int maxD = (n + m + 1) / 2, offset = maxD, length = 2 * maxD + 2;
        std::vector<int> forward(size_t(length), -1), backward(size_t(length), -1);
        forward[size_t(offset + 1)] = backward[size_t(offset + 1)] = 0;
        const int delta = n - m;
        const bool front = delta % 2 != 0; // which search meets the other first
        const int* a = a_.data() + aLo;
        const int* b = b_.data() + bLo;
        int k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (int d = 0; d < maxD; ++d) {
            for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const int at = offset + k1;
                int x1 = k1 == -d || (k1 != d && forward[size_t(at - 1)] < forward[size_t(at + 1)])
                             ? forward[size_t(at + 1)]
                             : forward[size_t(at - 1)] + 1;
                int y1 = x1 - k1;
                while (x1 < n && y1 < m && a[x1] == b[y1]) ++x1, ++y1;
                forward[size_t(at)] = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    const int other = offset + delta - k1;
                    if (other >= 0 && other < length && backward[size_t(other)] != -1 &&
                        x1 >= n - backward[size_t(other)])
                        return split(aLo, aHi, bLo, bHi, x1, y1);
                }
            }
            for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const int at = offset + k2;
                int x2 = k2 == -d || (k2 != d && backward[size_t(at - 1)] < backward[size_t(at + 1)])
                             ? backward[size_t(at + 1)]
                             : backward[size_t(at - 1)] + 1;
                int y2 = x2 - k2;
                while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) ++x2, ++y2;
                backward[size_t(at)] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const int other = offset + delta - k2;
                    if (other >= 0 && other < length && forward[size_t(other)] != -1) {
                        const int x1 = forward[size_t(other)];
                        const int y1 = offset + x1 - other;
                        if (x1 >= n - x2) return split(aLo, aHi, bLo, bHi, x1, y1);
                    }
                }
            }
        }
        // No line in common: nothing is kept.
    }

    void split(int aLo, int aHi, int bLo, int bHi, int x, int y) {
        todo_.push_back({aLo, aLo + x, bLo, bLo + y, true});
        todo_.push_back({aLo + x, aHi, bLo + y, bHi, true});
    }

    std::vector<int> a_, b_;
    std::vector<Range> todo_;
    std::vector<int> countA_, countB_, at_; // by line number, zero between uses
    std::vector<bool> blank_;               // by line number: whitespace only
    std::vector<bool>& keptA_;
    std::vector<bool>& keptB_;
};

} // namespace

std::vector<LineHunk> lineHunks(std::string_view base, std::string_view other) {
    std::vector<LineHunk> hunks;
    if (base == other) return hunks;
    std::vector<std::string_view> a = linesOf(base), b = linesOf(other);
    // The common ends are kept as they are; only the lines between them are diffed.
    size_t shorter = std::min(a.size(), b.size()), prefix = 0, suffix = 0;
    while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    std::vector<std::string_view> middleA(a.begin() + long(prefix), a.end() - long(suffix));
    std::vector<std::string_view> middleB(b.begin() + long(prefix), b.end() - long(suffix));
    std::vector<bool> keptMiddleA, keptMiddleB;
    LineMatcher(middleA, middleB, keptMiddleA, keptMiddleB).run();
    std::vector<bool> keptA(prefix, true), keptB(prefix, true);
    keptA.insert(keptA.end(), keptMiddleA.begin(), keptMiddleA.end());
    keptB.insert(keptB.end(), keptMiddleB.begin(), keptMiddleB.end());
    keptA.insert(keptA.end(), suffix, true);
    keptB.insert(keptB.end(), suffix, true);
    size_t i = 0, j = 0, offset = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && keptA[i] && keptB[j]) {
            offset += a[i].size();
            ++i, ++j;
            continue;
        }
        LineHunk hunk{offset, offset, {}};
        while (i < a.size() && !keptA[i]) hunk.to += a[i++].size();
        while (j < b.size() && !keptB[j]) hunk.text += b[j++];
        offset = hunk.to;
        hunks.push_back(std::move(hunk));
    }
    return hunks;
}

namespace {

// The user's edit as one run of whole lines of base and the lines that replace them.
LineHunk editedRun(std::string_view base, std::string_view mine) {
    size_t shorter = std::min(base.size(), mine.size()), prefix = 0, suffix = 0;
    while (prefix < shorter && base[prefix] == mine[prefix]) ++prefix;
    while (suffix < shorter - prefix && base[base.size() - 1 - suffix] == mine[mine.size() - 1 - suffix])
        ++suffix;
    const size_t changedFrom = prefix, changedTo = base.size() - suffix;
    size_t from = changedFrom == 0 ? std::string_view::npos : base.rfind('\n', changedFrom - 1);
    from = from == std::string_view::npos ? 0 : from + 1;
    size_t to = base.find('\n', changedTo > changedFrom ? changedTo - 1 : changedFrom);
    to = to == std::string_view::npos ? base.size() : to + 1;
    return {from, to,
            std::string(base.substr(from, changedFrom - from)) +
                std::string(mine.substr(prefix, mine.size() - prefix - suffix)) +
                std::string(base.substr(changedTo, to - changedTo))};
}

// Whether an outside change touches one run of the user's. A line the user put in before a line
// counts as an edit of that line; both sides adding lines at the very end is no conflict.
bool touches(const LineHunk& user, const LineHunk& outside, size_t end) {
    bool userInserts = user.from == user.to, outsideInserts = outside.from == outside.to;
    if (userInserts && outsideInserts) return user.from == outside.from && user.from != end;
    if (userInserts) return outside.from <= user.from && user.from < outside.to;
    if (outsideInserts) return user.from < outside.from && outside.from < user.to;
    return outside.from < user.to && user.from < outside.to;
}

struct Side {
    LineHunk hunk;
    bool user;
};

std::string applyHunks(std::string_view base, std::vector<Side> hunks) {
    // At one place an insertion goes before a run that starts there, and the outside's text
    // before the user's.
    std::stable_sort(hunks.begin(), hunks.end(), [](const Side& x, const Side& y) {
        if (x.hunk.from != y.hunk.from) return x.hunk.from < y.hunk.from;
        bool xi = x.hunk.from == x.hunk.to, yi = y.hunk.from == y.hunk.to;
        if (xi != yi) return xi;
        return !x.user && y.user;
    });
    std::string out;
    out.reserve(base.size());
    size_t at = 0;
    for (const Side& h : hunks) {
        out.append(base.substr(at, h.hunk.from - at));
        out.append(h.hunk.text);
        at = h.hunk.to;
    }
    out.append(base.substr(at));
    return out;
}

// The outside runs split into those that leave the user's runs alone and those that touch one.
struct Sorted {
    std::vector<LineHunk> user, free, conflicting;
};

Sorted sortRuns(std::string_view base, std::string_view mine, std::string_view theirs) {
    Sorted runs;
    runs.user = lineHunks(base, mine);
    // Both lists run in base order: only the user's runs from the first that ends at or after an
    // outside run's start, up to its end, can touch it.
    size_t first = 0;
    auto meetsUser = [&](const LineHunk& h) {
        while (first < runs.user.size() && runs.user[first].to < h.from) ++first;
        for (size_t u = first; u < runs.user.size() && runs.user[u].from <= h.to; ++u)
            if (touches(runs.user[u], h, base.size())) return true;
        return false;
    };
    for (LineHunk& h : lineHunks(base, theirs)) {
        if (!meetsUser(h)) {
            runs.free.push_back(std::move(h));
            continue;
        }
        // A block rewritten line for line meets the user's runs only on the lines they share.
        std::vector<std::string_view> was = linesOf(base.substr(h.from, h.to - h.from)),
                                      now = linesOf(h.text);
        if (was.size() < 2 || was.size() != now.size()) {
            runs.conflicting.push_back(std::move(h));
            continue;
        }
        size_t at = h.from;
        for (size_t i = 0; i < was.size(); ++i) {
            LineHunk line{at, at + was[i].size(), std::string(now[i])};
            at = line.to;
            if (line.text == was[i]) continue;
            (meetsUser(line) ? runs.conflicting : runs.free).push_back(std::move(line));
        }
    }
    return runs;
}

std::string combine(std::string_view base, const std::vector<LineHunk>& user,
                    const std::vector<LineHunk>& outside) {
    std::vector<Side> all;
    for (const LineHunk& h : outside) all.push_back({h, false});
    for (const LineHunk& h : user) all.push_back({h, true});
    return applyHunks(base, std::move(all));
}

} // namespace

std::string editedLines(std::string_view base, std::string_view mine) {
    if (base == mine) return {};
    return editedRun(base, mine).text;
}

std::optional<std::string> mergeEdits(std::string_view base, std::string_view mine, std::string_view theirs) {
    if (mine == base || theirs == mine) return std::string(theirs);
    if (theirs == base) return std::string(mine);
    Sorted runs = sortRuns(base, mine, theirs);
    if (!runs.conflicting.empty()) return std::nullopt;
    return combine(base, runs.user, runs.free);
}

std::string mergeKeepingMine(std::string_view base, std::string_view mine, std::string_view theirs) {
    if (mine == base || theirs == base) return std::string(theirs == base ? mine : theirs);
    Sorted runs = sortRuns(base, mine, theirs);
    return combine(base, runs.user, runs.free);
}

std::string takingOutsideRuns(std::string_view base, std::string_view mine, std::string_view theirs) {
    if (theirs == base) return std::string(base);
    Sorted runs = sortRuns(base, mine, theirs);
    return combine(base, {}, runs.free);
}

} // namespace tarlo
