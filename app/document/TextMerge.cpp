#include "app/document/TextMerge.h"

#include <algorithm>

namespace tarlo {

namespace {

// Beyond this many changed lines the outside edit counts as one run: the diff stays cheap and
// such a rewrite touches the user's lines anyway.
constexpr int maxChangedLines = 2000;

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

// Per line of a and b: whether it is kept (matched with a line of the other), by the shortest
// edit script (Myers); none when more than maxChangedLines lines differ.
bool matchLines(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                std::vector<bool>& keptA, std::vector<bool>& keptB) {
    const int n = int(a.size()), m = int(b.size());
    const int limit = std::min(n + m, maxChangedLines);
    std::vector<int> v(size_t(2 * limit + 3), 0);
    const int offset = limit + 1;
    std::vector<std::vector<int>> trace; // v[-d..d] before step d
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return false;
    keptA.assign(size_t(n), false);
    keptB.assign(size_t(m), false);
    int x = n, y = m;
    for (int d = found; d >= 0; --d) {
        const std::vector<int>& before = trace[size_t(d)];
        auto at = [&](int k) { return before[size_t(k + d)]; };
        int k = x - y;
        int prevK = d == 0 ? 0 : (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        int prevX = d == 0 ? 0 : at(prevK), prevY = prevX - prevK;
        int startX = d == 0 ? 0 : (prevK == k + 1 ? prevX : prevX + 1);
        while (x > startX && y > startX - k) {
            --x, --y;
            keptA[size_t(x)] = keptB[size_t(y)] = true;
        }
        x = prevX, y = prevY;
    }
    return true;
}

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
    if (!matchLines(middleA, middleB, keptMiddleA, keptMiddleB)) {
        // Too many changes to diff cheaply: the lines between the common ends are one run.
        keptMiddleA.assign(middleA.size(), false);
        keptMiddleB.assign(middleB.size(), false);
    }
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
    for (LineHunk& h : lineHunks(base, theirs)) {
        bool conflict = std::any_of(runs.user.begin(), runs.user.end(),
                                    [&](const LineHunk& u) { return touches(u, h, base.size()); });
        (conflict ? runs.conflicting : runs.free).push_back(std::move(h));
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
