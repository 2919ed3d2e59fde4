#include "engine/parse/FrontMatterSettings.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

#include <cctype>
#include <optional>

namespace tarlo {

namespace {

std::string unquoted(std::string_view text) {
    std::string value = unquote(trim(text));
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        value = value.substr(1, value.size() - 2);
    return value;
}

// The text from an opening brace at open to its closing brace, braces within quotes passed
// over; to the end when it never closes.
std::string_view braced(std::string_view text, size_t open) {
    int depth = 0;
    char quote = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return text.substr(open + 1, i - open - 1);
        }
    }
    return text.substr(open + 1);
}

// The «key: value» pairs of an object's inside, split at its own commas; nested objects and
// lists are passed over.
void readPairs(std::string_view inside, std::vector<std::pair<std::string, std::string>>& out) {
    int depth = 0;
    char quote = 0;
    size_t from = 0;
    auto take = [&](size_t to) {
        const std::string_view pair = inside.substr(from, to - from);
        from = to + 1;
        size_t colon = std::string_view::npos;
        char q = 0;
        for (size_t i = 0; i < pair.size() && colon == std::string_view::npos; ++i) {
            if (q) {
                if (pair[i] == q) q = 0;
            } else if (pair[i] == '"' || pair[i] == '\'') {
                q = pair[i];
            } else if (pair[i] == ':') {
                colon = i;
            }
        }
        if (colon == std::string_view::npos) return;
        const std::string value = trim(pair.substr(colon + 1));
        if (value.empty() || value.front() == '{' || value.front() == '[') return;
        out.emplace_back(unquoted(pair.substr(0, colon)), unquoted(value));
    };
    for (size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            take(i);
        }
    }
    take(inside.size());
}

void readFrontMatter(const std::vector<std::string>& lines, std::pair<size_t, size_t> block,
                     std::string_view section, std::vector<std::pair<std::string, std::string>>& settings) {
    constexpr size_t kOutside = std::string::npos;
    size_t under = kOutside; // the indentation of the section's line while its settings are read
    const std::string heading = std::string(section) + ":";
    for (size_t i = block.first + 1; i < block.second; ++i) {
        const std::string& line = lines[i];
        const std::string t = trim(line);
        if (t.empty()) continue;
        const size_t indent = line.find_first_not_of(" \t");
        if (under != kOutside && indent <= under) under = kOutside;
        if (under == kOutside) {
            if (t == heading) under = indent;
            continue;
        }
        const size_t colon = t.find(':');
        if (colon == std::string::npos) continue;
        std::string_view value = std::string_view(t).substr(colon + 1);
        // A comment closes the line: «topAxis: true  #false».
        if (const size_t comment = value.find(" #");
            comment != std::string_view::npos && value.find_first_of("\"'") > comment)
            value = value.substr(0, comment);
        settings.emplace_back(trim(std::string_view(t).substr(0, colon)), unquoted(value));
    }
}

// The inside of the object a directive gives for «section», quoted or not; none when it has none.
std::optional<std::string_view> sectionObject(std::string_view text, std::string_view section) {
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = text.find(section); at != std::string_view::npos; at = text.find(section, at + 1)) {
        size_t after = at + section.size();
        if ((at > 0 && isName(text[at - 1])) || (after < text.size() && isName(text[after]))) continue;
        if (after < text.size() && (text[after] == '"' || text[after] == '\'')) ++after;
        const size_t colon = text.find_first_not_of(" \t\n", after);
        if (colon == std::string_view::npos || text[colon] != ':') continue;
        const size_t brace = text.find_first_not_of(" \t\n", colon + 1);
        if (brace == std::string_view::npos || text[brace] != '{') continue;
        return braced(text, brace);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::pair<std::string, std::string>> frontMatterSettings(const std::vector<std::string>& lines,
                                                                     std::string_view section) {
    std::vector<std::pair<std::string, std::string>> settings;
    const auto block = frontMatterLines(lines);
    if (block) readFrontMatter(lines, *block, section, settings);
    for (const auto& [open, close] : directiveLines(lines)) {
        std::string text;
        for (size_t i = open; i <= close; ++i) text.append(lines[i]).append(" ");
        if (auto inside = sectionObject(text, section)) readPairs(*inside, settings);
    }
    return settings;
}

} // namespace tarlo
