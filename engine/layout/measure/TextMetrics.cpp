#include "engine/layout/measure/TextMetrics.h"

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

} // namespace tarlo::TextMetrics
