// Architecture map declarations ("service <id> [label] [in <group>]") moved between groups or
// relabelled.

#include "engine/edit/EditSupport.h"
#include "engine/edit/LineRules.h"
#include "engine/text/Text.h"

namespace tarlo {

using namespace editsupport;

namespace {

std::vector<std::string> wordsOf(std::string_view line) {
    std::string t = trim(line);
    std::vector<std::string> out;
    for (std::string_view word : split(t, ' ')) out.emplace_back(word);
    return out;
}

// Gives the word after the keyword, or nothing for a line that declares no service or node:
// "service db Main store in data" yields db.
std::optional<std::string> architectureElementID(std::string_view line) {
    std::string t = trim(line);
    if (!keywordRest(t, "service ") && !keywordRest(t, "node ")) return std::nullopt;
    std::string rest = trim(std::string_view(t).substr(t.find(' ')));
    std::vector<std::string_view> words = split(rest, ' ');
    if (words.empty()) return std::nullopt;
    return std::string(words[0]);
}

// The from argument counts the leading words that can't belong to the clause. With 2, "service in
// data" has 3 words where 4 are needed, so "in" stays the id. The size test also keeps size() - 2
// from wrapping below zero.
bool hasGroupClause(const std::vector<std::string>& words, size_t from) {
    return words.size() >= from + 2 && lowercased(words[words.size() - 2]) == "in";
}

std::string joinWords(std::string_view line, const std::vector<std::string>& words) {
    std::string out = leadingWhitespace(line);
    for (size_t k = 0; k < words.size(); ++k) out += (k ? " " : "") + words[k];
    return out;
}

// Drops the old clause before adding the new one: "service db Store in data" moved to core is cut
// to three words, then gets "in core". Without a group it stays cut, which takes the service out
// of its group.
std::string rewriteArchitectureGroup(std::string_view line, const std::optional<std::string>& group) {
    std::vector<std::string> words = wordsOf(line);
    if (hasGroupClause(words, 0)) words.resize(words.size() - 2);
    if (group) {
        words.emplace_back("in");
        words.push_back(*group);
    }
    return joinWords(line, words);
}

// Keeps the keyword, the id and a closing group clause and replaces the words between: "service db
// Old name in data" labelled Store becomes "service db Store in data".
std::optional<std::string> rewriteArchitectureLabel(std::string_view line, std::string_view label) {
    std::vector<std::string> words = wordsOf(line);
    if (words.size() < 2) return std::nullopt;
    std::vector<std::string> out(words.begin(), words.begin() + 2);
    for (std::string_view word : split(label, ' ')) out.emplace_back(word);
    if (hasGroupClause(words, 2)) out.insert(out.end(), words.end() - 2, words.end());
    return joinWords(line, out);
}

struct Body {
    // Indices into the document's lines; the body runs from begin up to, but not including, close,
    // the closing fence.
    size_t begin = 0;
    size_t close = 0;
    std::optional<size_t> declaration; // the last line declaring the id
};

std::optional<Body> findBody(const LineViews& lines, int64_t bodyStartLine, std::string_view id) {
    std::optional<size_t> begin = lineIndex(lines, bodyStartLine);
    if (!begin) return std::nullopt;
    std::optional<size_t> close = TarloEdit::closingFenceIndex(lines, static_cast<int64_t>(*begin));
    if (!close) return std::nullopt;
    Body body{*begin, *close, std::nullopt};
    for (size_t i = *begin; i < *close; ++i)
        if (architectureElementID(lines[i]) == id) body.declaration = i;
    return body;
}

// Ids, labels and groups stand on one declaration line: line breaks and blanks would split it.
bool isWord(std::string_view text) {
    return !text.empty() && isSingleLineValue(text) && text.find(' ') == std::string_view::npos;
}

} // namespace

std::string TarloEdit::moveArchitectureService(std::string_view text, int64_t bodyStartLine,
                                               std::string_view id, std::string_view label,
                                               const std::optional<std::string>& group) {
    // Refused before any line is touched, so the caller gets the text back unchanged.
    if (!isWord(id) || !isSingleLineValue(label) || (group && !isWord(*group))) return std::string(text);
    SourceLines source(text);
    std::optional<Body> body = findBody(source.lines, bodyStartLine, id);
    if (!body) return std::string(text);
    if (body->declaration) {
        size_t at = *body->declaration;
        // A declared service keeps the label on its line; the label argument serves only a service
        // being declared below.
        source.lines[at] = source.own(rewriteArchitectureGroup(source.lines[at], group));
    } else if (group) {
        // An undeclared service with no group needs no line, so one is written only when a group
        // is given. A blank label adds nothing: "service db in data".
        std::string line = "service " + std::string(id);
        std::string words = trim(label);
        if (!words.empty()) line += " " + words;
        source.insert(body->close, line + " in " + *group);
    }
    return source.result();
}

std::string TarloEdit::setArchitectureLabel(std::string_view text, int64_t bodyStartLine, std::string_view id,
                                            std::string_view label) {
    // Trimmed before the test, so a label of blanks alone is refused like an empty one.
    std::string fresh = trim(label);
    if (fresh.empty() || !isSingleLineValue(fresh) || !isWord(id)) return std::string(text);
    SourceLines source(text);
    std::optional<Body> body = findBody(source.lines, bodyStartLine, id);
    if (!body) return std::string(text);
    if (body->declaration) {
        size_t at = *body->declaration;
        std::optional<std::string> line = rewriteArchitectureLabel(source.lines[at], fresh);
        if (!line) return std::string(text);
        source.lines[at] = source.own(std::move(*line));
    } else {
        // A new declaration goes in at the closing fence's index and names no group.
        source.insert(body->close, "service " + std::string(id) + " " + fresh);
    }
    return source.result();
}

} // namespace tarlo
