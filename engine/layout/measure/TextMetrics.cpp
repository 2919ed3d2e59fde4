#include "engine/layout/measure/TextMetrics.h"

#include <vector>

namespace tarlo::TextMetrics {

namespace {

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

std::string plainLine(std::string_view line) {
    size_t start = line.find_first_not_of('#');
    line = start == std::string_view::npos ? std::string_view{} : line.substr(start);
    size_t indentEnd = 0;
    while (indentEnd < line.size() && isSpaceOrTab(line[indentEnd])) ++indentEnd;
    std::string_view indent = line.substr(0, indentEnd);
    std::string_view rest = line.substr(indentEnd);
    if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ')
        rest.remove_prefix(2);
    std::string out;
    out.reserve(indent.size() + rest.size());
    for (std::string_view part : {indent, rest})
        for (char c : part)
            if (c != '`' && c != '*') out += c;
    size_t first = 0, last = out.size();
    while (first < last && isSpaceOrTab(out[first])) ++first;
    while (last > first && isSpaceOrTab(out[last - 1])) --last;
    return out.substr(first, last - first);
}

} // namespace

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

std::string shortenAtWord(std::string_view text, double width,
                          const std::function<double(std::string_view)>& measure) {
    if (measure(text) <= width) return std::string(text);
    static constexpr std::string_view kEllipsis = "\u2026";
    auto trimmed = [](std::string_view s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
        return s;
    };
    // The most whole words that fit, found by halving over the places between words.
    std::vector<size_t> ends;
    for (size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', at + 1))
        if (!trimmed(text.substr(0, at)).empty()) ends.push_back(at);
    auto words = [&](size_t k) {
        return std::string(trimmed(text.substr(0, ends[k]))) + std::string(kEllipsis);
    };
    size_t fitting = 0; // how many of ends fit, the first k
    for (size_t lo = 0, hi = ends.size(); lo < hi;) {
        size_t mid = lo + (hi - lo + 1) / 2;
        if (measure(words(mid - 1)) <= width)
            fitting = lo = mid;
        else
            hi = mid - 1;
    }
    if (fitting > 0) return words(fitting - 1);
    // The first word alone is too wide: as many of its characters as fit, found by halving.
    std::string_view first = text.substr(0, text.find(' '));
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
        if (mid <= lo) mid = lo + 1;
        if (measure(cut(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    lo = boundary(lo);
    if (lo > 0 && !trimmed(first.substr(0, lo)).empty()) return cut(lo);
    return std::string(kEllipsis);
}

} // namespace tarlo::TextMetrics
