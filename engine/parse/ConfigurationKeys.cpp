#include "engine/parse/ConfigurationKeys.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

#include <algorithm>

namespace tarlo {

namespace {

std::string unquoted(std::string_view text) {
    std::string value = unquote(trim(text));
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        value = value.substr(1, value.size() - 2);
    return value;
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// A value that opens a quote and does not close it on its line goes on over the next lines.
char openQuote(std::string_view value) {
    if (value.empty() || !isQuote(value.front())) return 0;
    return value.find(value.front(), 1) == std::string_view::npos ? value.front() : 0;
}

// «key: value» of one line of a "---" block: the key unquoted and the value's text; none when
// the line names no key (a list item, a line of a value that goes on).
std::optional<std::pair<std::string, std::string>> yamlPair(std::string_view t) {
    size_t colon = std::string_view::npos;
    std::string key;
    if (isQuote(t.front())) {
        const size_t close = t.find(t.front(), 1);
        if (close == std::string_view::npos) return std::nullopt;
        colon = t.find_first_not_of(" \t", close + 1);
        if (colon == std::string_view::npos || t[colon] != ':') return std::nullopt;
        key = std::string(t.substr(1, close - 1));
    } else {
        // A colon ends the key only before a space or the line's end («http://x» is a value).
        for (size_t at = t.find(':'); at != std::string_view::npos; at = t.find(':', at + 1))
            if (at + 1 == t.size() || t[at + 1] == ' ' || t[at + 1] == '\t') {
                colon = at;
                break;
            }
        if (colon == std::string_view::npos || startsWith(t, "- ")) return std::nullopt;
        key = trim(t.substr(0, colon));
    }
    std::string_view value = t.substr(colon + 1);
    // A comment closes the line: «topAxis: true  #false».
    if (const size_t comment = value.find(" #");
        comment != std::string_view::npos && value.find_first_of("\"'") > comment)
        value = value.substr(0, comment);
    if (key.empty()) return std::nullopt;
    return std::pair{std::move(key), trim(value)};
}

// Settings are a few lines: past these a block is refused whole, before its keys, each with a
// copy of its path, could cost memory as the square of its depth.
constexpr size_t kMaxConfigurationBytes = 64 * 1024;
constexpr size_t kMaxConfigurationDepth = 32;

size_t spanBytes(const std::vector<std::string>& lines, std::pair<size_t, size_t> span) {
    size_t bytes = 0;
    for (size_t i = span.first; i <= span.second && bytes <= kMaxConfigurationBytes; ++i)
        bytes += lines[i].size() + 1;
    return bytes;
}

// Whether the "---" block was read: false, with nothing read, when it is too large or too deep.
bool readFrontMatter(const std::vector<std::string>& lines, std::pair<size_t, size_t> block,
                     std::vector<ConfigurationKey>& out) {
    if (spanBytes(lines, block) > kMaxConfigurationBytes) return false;
    const size_t before = out.size();
    struct Open {
        size_t indent;
        std::string name;
    };
    std::vector<Open> open;
    std::optional<size_t> valueIndent; // a value's key: deeper lines go on with its value
    char quote = 0;                    // a quoted value still open
    for (size_t i = block.first + 1; i < block.second; ++i) {
        const std::string& line = lines[i];
        if (quote) {
            if (line.find(quote) != std::string::npos) quote = 0;
            continue;
        }
        const std::string t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        const size_t indent = line.find_first_not_of(" \t");
        if (valueIndent && indent > *valueIndent) continue;
        valueIndent.reset();
        auto pair = yamlPair(t);
        if (!pair) continue;
        while (!open.empty() && open.back().indent >= indent) open.pop_back();
        if (open.size() == kMaxConfigurationDepth) {
            out.resize(before);
            return false;
        }
        ConfigurationKey key{{}, std::nullopt, i, false};
        for (const Open& o : open) key.path.push_back(o.name);
        key.path.push_back(pair->first);
        if (pair->second.empty()) {
            open.push_back({indent, pair->first});
        } else {
            quote = openQuote(pair->second);
            valueIndent = indent;
            key.value = unquoted(pair->second);
        }
        out.push_back(std::move(key));
    }
    return true;
}

// One directive's text, its lines joined, with where each line starts.
struct DirectiveText {
    std::string text;
    std::vector<size_t> starts;
    size_t firstLine;

    size_t lineAt(size_t offset) const {
        const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
        return firstLine + static_cast<size_t>(after - starts.begin()) - 1;
    }
};

// Walks text[from, to) passing quoted runs over: visit(i, c, depth) sees every other character
// with the depth of braces and brackets once it is counted; a true stops the walk there. Where it
// stopped, or to.
template <class Visit> size_t walkUnquoted(std::string_view text, size_t from, size_t to, Visit visit) {
    int depth = 0;
    char quote = 0;
    for (size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (isQuote(c)) {
            quote = c;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        if (visit(i, c, depth)) return i;
    }
    return to;
}

// The index just past the brace that closes the one at open; the end when it never closes.
size_t pastClosingBrace(std::string_view text, size_t open, size_t end) {
    const size_t at = walkUnquoted(
        text, open, end, [](size_t, char c, int depth) { return (c == '}' || c == ']') && depth == 0; });
    return at < end ? at + 1 : end;
}

// The keys of an object's inside, text[from, to): pairs split at its own commas, objects read
// in turn; a lone word is a key without a value.
void readObject(const DirectiveText& d, size_t from, size_t to, const std::vector<std::string>& path,
                std::vector<ConfigurationKey>& out) {
    const std::string& text = d.text;
    auto readPair = [&](size_t a, size_t b) {
        a = text.find_first_not_of(" \t\n", a);
        if (a == std::string::npos || a >= b) return;
        size_t colon = walkUnquoted(text, a, b, [](size_t, char c, int) { return c == ':'; });
        if (colon == b) colon = std::string::npos;
        const std::string_view pair = std::string_view(text).substr(a, b - a);
        ConfigurationKey key{path, std::nullopt, d.lineAt(a), true};
        if (colon == std::string::npos) {
            key.path.push_back(unquoted(pair));
            key.value = "";
            out.push_back(std::move(key));
            return;
        }
        key.path.push_back(unquoted(std::string_view(text).substr(a, colon - a)));
        const size_t valueAt = text.find_first_not_of(" \t\n", colon + 1);
        if (valueAt != std::string::npos && valueAt < b && text[valueAt] == '{') {
            const std::vector<std::string> inner = key.path;
            out.push_back(std::move(key));
            readObject(d, valueAt + 1, std::max(valueAt + 1, pastClosingBrace(text, valueAt, b) - 1), inner,
                       out);
            return;
        }
        key.value = unquoted(std::string_view(text).substr(colon + 1, b - colon - 1));
        out.push_back(std::move(key));
    };
    size_t start = from;
    walkUnquoted(text, from, to, [&](size_t i, char c, int depth) {
        if (c == ',' && depth == 0) {
            readPair(start, i);
            start = i + 1;
        }
        return false;
    });
    readPair(start, to);
}

// Whether the directive was read: false, with nothing read, when it is too large or too deep.
bool readDirective(const std::vector<std::string>& lines, std::pair<size_t, size_t> span,
                   std::vector<ConfigurationKey>& out) {
    if (spanBytes(lines, span) > kMaxConfigurationBytes) return false;
    DirectiveText d{{}, {}, span.first};
    for (size_t i = span.first; i <= span.second; ++i) {
        d.starts.push_back(d.text.size());
        d.text.append(lines[i]).append("\n");
    }
    const size_t from = d.text.find("%%{") + 3;
    const size_t close = d.text.find("}%%", from);
    const size_t end = close == std::string::npos ? d.text.size() : close;
    int deepest = 0;
    walkUnquoted(d.text, from, end, [&](size_t, char, int depth) {
        deepest = std::max(deepest, depth);
        return false;
    });
    // A key's path is one name longer than the braces around it are deep.
    if (size_t(deepest) >= kMaxConfigurationDepth) return false;
    readObject(d, from, end, {}, out);
    return true;
}

void readConfiguration(const std::vector<std::string>& lines, std::vector<ConfigurationKey>* keys,
                       std::vector<size_t>* refused) {
    std::vector<ConfigurationKey> scratch;
    std::vector<ConfigurationKey>& out = keys ? *keys : scratch;
    if (const auto block = frontMatterLines(lines); block && !readFrontMatter(lines, *block, out) && refused)
        refused->push_back(block->first);
    for (const auto& span : directiveLines(lines))
        if (!readDirective(lines, span, out) && refused) refused->push_back(span.first);
}

} // namespace

std::vector<ConfigurationKey> configurationKeys(const std::vector<std::string>& lines) {
    std::vector<ConfigurationKey> keys;
    readConfiguration(lines, &keys, nullptr);
    return keys;
}

std::vector<size_t> refusedConfiguration(const std::vector<std::string>& lines) {
    std::vector<size_t> refused;
    readConfiguration(lines, nullptr, &refused);
    return refused;
}

std::string refusedConfigurationExpectation() {
    return "settings of at most " + std::to_string(kMaxConfigurationBytes / 1024) + " KB, nested at most " +
           std::to_string(kMaxConfigurationDepth) + " levels deep";
}

bool isConfigurationWrapper(const ConfigurationKey& key) {
    if (key.path.size() != 1) return false;
    return key.inDirective ? key.path[0] == "init" || key.path[0] == "initialize" : key.path[0] == "config";
}

std::string configurationKeyName(const ConfigurationKey& key) {
    ConfigurationKey top = key;
    top.path.resize(1);
    const bool wrapped = key.path.size() > 1 && isConfigurationWrapper(top);
    std::string name;
    for (size_t i = wrapped ? 1 : 0; i < key.path.size(); ++i)
        name += (name.empty() ? "" : ".") + key.path[i];
    return name;
}

} // namespace tarlo
