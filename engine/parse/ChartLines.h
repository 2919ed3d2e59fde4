#pragma once
// Line helpers shared by the chart, schedule and diff parsers (internal to engine/parse).

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/model/DocBlock.h"
#include "engine/parse/CharIndex.h"
#include "engine/text/Text.h"

namespace tarlo::chartlines {

// A fresh diagram of the kind with the body kept as its source; every other field blank.
inline Diagram blankDiagram(DiagramKind kind, const std::vector<std::string>& lines) {
    return Diagram::blank(kind, joinLines(lines));
}

// Blank lines and "%%" comments carry nothing.
inline bool isSkippable(std::string_view trimmed) {
    return trimmed.empty() || startsWith(trimmed, "%%");
}

// «accTitle: …», «accDescr: …» and «accDescr { … }» describe a diagram for assistive tools;
// nothing of them is drawn. Sets openBlock when the line opens a description that runs on to
// the next line holding "}".
inline bool isAccessibilityLine(std::string_view trimmed, bool& openBlock) {
    const std::string lower = lowercased(trimmed);
    const bool description = startsWith(lower, "accdescr");
    if (!description && !startsWith(lower, "acctitle")) return false;
    const std::string rest = trim(trimmed.substr(8));
    if (startsWith(rest, ":")) return true;
    if (!description || !startsWith(rest, "{")) return false;
    openBlock = rest.find('}') == std::string::npos;
    return true;
}

// Tells, line by line in order, which trimmed lines carry nothing to draw: blanks, comments
// and accessibility statements with the lines of their blocks.
class SkippedLines {
  public:
    bool skips(std::string_view trimmed) {
        if (inBlock_) {
            inBlock_ = trimmed.find('}') == std::string_view::npos;
            return true;
        }
        return isSkippable(trimmed) || isAccessibilityLine(trimmed, inBlock_);
    }

  private:
    bool inBlock_ = false;
};

// The indentation's width: a tab reaches the next multiple of four, so lines indented with tabs
// and with spaces nest alike.
inline size_t indentOf(std::string_view line) {
    size_t width = 0;
    for (char c : line) {
        if (c == ' ')
            ++width;
        else if (c == '\t')
            width += 4 - width % 4;
        else
            break;
    }
    return width;
}

// The text less its first n user-perceived characters.
inline std::string_view dropChars(std::string_view text, size_t n) {
    return text.substr(graphemePrefix(text, n).size());
}

// A trimmed line read keyword by keyword: a keyword matches the lower-cased text and is passed
// by as many user-perceived characters as it has, so the rest keeps its own case.
class KeywordCursor {
  public:
    explicit KeywordCursor(std::string_view trimmed) : rest_(trimmed), low_(lowercased(trimmed)) {}
    // Passes keyword (lower-case ASCII) and the white space after it when the text starts with it.
    bool take(std::string_view keyword) {
        if (!startsWith(low_, keyword)) return false;
        rest_ = trim(dropChars(rest_, keyword.size()));
        low_ = lowercased(rest_);
        return true;
    }
    // The text after the keywords taken, trimmed.
    const std::string& rest() const { return rest_; }

  private:
    std::string rest_;
    std::string low_;
};

// Keyword test on a lower-cased line: equal to the word or starting with the word and a space.
inline bool isHeader(std::string_view low, std::string_view word) {
    return low == word || (startsWith(low, word) && low.size() > word.size() && low[word.size()] == ' ');
}

// Cuts at every occurrence of a multi-character separator, keeping empty pieces.
inline std::vector<std::string_view> splitOn(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (size_t at; (at = text.find(sep, from)) != std::string_view::npos; from = at + sep.size())
        pieces.push_back(text.substr(from, at - from));
    pieces.push_back(text.substr(from));
    return pieces;
}

// Additions on 64-bit counters that stop at the limits instead of wrapping.
inline int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t out;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

} // namespace tarlo::chartlines
