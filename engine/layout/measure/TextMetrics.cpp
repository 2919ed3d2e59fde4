/*
 * Reduces lightly marked-up text to plain text, and shortens text to a width with an ellipsis.
 * Widths come from the caller's measure function; the halving searches rely on it not shrinking as
 * text grows. shortenAtWord tries the whole text, then whole words, then a part of the first word.
 */
#include "engine/layout/measure/TextMetrics.h"

#include <vector>

namespace tarlo::TextMetrics {

namespace {

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Removes leading hashes, one list marker and all backticks and asterisks, then trims: "## - `a`
// *b*" becomes "a b". Hashes count only at the very start, so an indented one stays.
std::string plainLine(std::string_view line) {
    size_t start = line.find_first_not_of('#');
    line = start == std::string_view::npos ? std::string_view{} : line.substr(start);
    size_t indentEnd = 0;
    while (indentEnd < line.size() && isSpaceOrTab(line[indentEnd])) ++indentEnd;
    std::string_view indent = line.substr(0, indentEnd);
    std::string_view rest = line.substr(indentEnd);
    // The marker needs a space after it, so "-5" keeps its sign.
    if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ')
        rest.remove_prefix(2);
    std::string out;
    out.reserve(indent.size() + rest.size());
    for (std::string_view part : {indent, rest})
        for (char c : part)
            if (c != '`' && c != '*') out += c;
    // Trimming comes last because removed marks can expose spaces.
    size_t first = 0, last = out.size();
    while (first < last && isSpaceOrTab(out[first])) ++first;
    while (last > first && isSpaceOrTab(out[last - 1])) --last;
    return out.substr(first, last - first);
}

} // namespace

// Keeps every line feed, so the number of lines is unchanged.
std::string plainText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t nl = text.find('\n', pos);
        out += plainLine(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        out += '\n';
        pos = nl + 1;
    }
    return out;
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

std::string_view trimmedEnd(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// These are all ASCII, which never occurs inside a multi-byte UTF-8 character, so a cut before one
// splits no character.
bool endsWord(char c) {
    return c == ' ' || c == '.' || c == '/' || c == ':' || c == '-';
}

} // namespace

std::optional<std::string> wholeWordsThatFit(std::string_view text, double width,
                                             const std::function<double(std::string_view)>& measure) {
    // The most whole words that fit, found by halving over the places where words end.
    std::vector<size_t> ends;
    // Only the first of a run of separators ends a word: "a/b c" gives 1 and 3, "a - b" only 1.
    // The full length is not a candidate.
    for (size_t at = 1; at < text.size(); ++at)
        if (endsWord(text[at]) && !endsWord(text[at - 1]) && !trimmedEnd(text.substr(0, at)).empty())
            ends.push_back(at);
    auto words = [&](size_t k) {
        return std::string(trimmedEnd(text.substr(0, ends[k]))) + std::string(kEllipsis);
    };
    size_t fitting = 0; // how many of ends fit, the first k
    for (size_t lo = 0, hi = ends.size(); lo < hi;) {
        // Rounds up so that lo = mid always advances and mid - 1 cannot underflow; with lo 0 and
        // hi 1, rounding down would give 0.
        size_t mid = lo + (hi - lo + 1) / 2;
        if (measure(words(mid - 1)) <= width)
            fitting = lo = mid;
        else
            hi = mid - 1;
    }
    // Reached when no word ends inside the text or the first word with its ellipsis is too wide.
    if (fitting == 0) return std::nullopt;
    return words(fitting - 1);
}

std::string shortenAtWord(std::string_view text, double width,
                          const std::function<double(std::string_view)>& measure) {
    if (measure(text) <= width) return std::string(text);
    if (auto words = wholeWordsThatFit(text, width, measure)) return *words;
    auto trimmed = trimmedEnd;
    // The first word alone is too wide: as many of its characters as fit, found by halving.
    size_t firstEnd = 1;
    while (firstEnd < text.size() && !endsWord(text[firstEnd])) ++firstEnd;
    std::string_view first = text.substr(0, firstEnd);
    // Steps back over UTF-8 continuation bytes to the start of a character.
    auto boundary = [&](size_t at) {
        while (at > 0 && at < first.size() && (static_cast<unsigned char>(first[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    auto cut = [&](size_t end) {
        return std::string(trimmed(first.substr(0, end))) + std::string(kEllipsis);
    };
    size_t lo = 0, hi = first.size();
    while (lo < hi) {
        size_t mid = boundary(lo + (hi - lo + 1) / 2);
        // Stepping back may return to lo or before it; moving on by one byte keeps the loop
        // finite.
        if (mid <= lo) mid = lo + 1;
        if (measure(cut(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The search may stop inside a character, so the cut is moved back to its start.
    lo = boundary(lo);
    if (lo > 0 && !trimmed(first.substr(0, lo)).empty()) return cut(lo);
    // Returned unmeasured, so it may be wider than width.
    return std::string(kEllipsis);
}

} // namespace tarlo::TextMetrics
