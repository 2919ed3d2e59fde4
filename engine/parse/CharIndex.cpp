/*
 * Maps a UTF-8 text to character positions, so that scans step over whole characters and still cut
 * the text by bytes. CharIndex finds the boundaries, NestingState follows quotes and brackets
 * across them, and TopLevelLine stores the outcome for each character, so that find and pieces
 * look it up instead of rescanning.
 */
#include "engine/parse/CharIndex.h"

#include "engine/text/ScanWork.h"
#include "engine/text/Text.h"

#include <algorithm>

namespace tarlo {

CharIndex::CharIndex(std::string_view text) : text_(text) {
    scanwork::add(text.size());
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        bounds_ = graphemeBoundaries(text);
        // count() is the number of bounds less one, so the list has to start at 0 and end at the
        // text's size.
        if (bounds_.empty() || bounds_.back() != text.size()) bounds_.push_back(text.size());
        if (bounds_.front() != 0) bounds_.insert(bounds_.begin(), 0);
        return;
    }
    bounds_.reserve(text.size() + 1);
    // For "a\r\nb" the bounds are 0, 1, 3 and 4, which makes three characters; an empty text gets
    // the single bound 0.
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF is one character.
        if (i > 0 && text[i] == '\n' && text[i - 1] == '\r') continue;
        bounds_.push_back(i);
    }
    bounds_.push_back(text.size());
}

size_t CharIndex::indexAt(size_t byteOffset) const {
    const auto k =
        static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), byteOffset) - bounds_.begin());
    // An offset inside a character gives the next one, and an offset past the end gives count().
    return std::min(k, count());
}

size_t charCount(std::string_view token) {
    if (std::all_of(token.begin(), token.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        token.find("\r\n") == std::string_view::npos)
        return token.size();
    return graphemeCount(token);
}

void NestingState::step(const CharIndex& chars, size_t k) {
    if (chars.is(k, '"')) {
        inQuote = !inQuote;
        return;
    }
    if (inQuote) return;
    // One depth serves all three kinds, so any closing bracket ends any opening one.
    if (chars.is(k, '[') || chars.is(k, '(') || chars.is(k, '{')) {
        ++depth;
    } else if ((chars.is(k, ']') || chars.is(k, ')') || chars.is(k, '}')) && depth > 0) {
        --depth;
    }
}

TopLevelLine::TopLevelLine(std::string_view text) : chars_(text) {
    const size_t n = chars_.count();
    scanwork::add(n);
    top_.resize(n);
    NestingState state;
    for (size_t k = 0; k < n; ++k) {
        // Stored before the step, so in `a(b)c` the opening parenthesis is at the top level and
        // the closing one is not.
        top_[k] = state.topLevel();
        state.step(chars_, k);
    }
}

size_t TopLevelLine::find(std::string_view token, size_t tokenChars, size_t k) const {
    const size_t n = chars_.count();
    size_t walked = 0;
    for (; k < n; ++k, ++walked)
        if (top_[k] && chars_.matches(k, token, tokenChars)) break;
    scanwork::add(walked);
    return std::min(k, n);
}

std::vector<std::pair<size_t, size_t>> TopLevelLine::pieces(std::string_view separators) const {
    std::vector<std::pair<size_t, size_t>> out;
    const size_t n = chars_.count();
    scanwork::add(n);
    size_t start = 0;
    for (size_t k = 0; k < n; ++k) {
        const std::string_view c = chars_.at(k);
        if (!top_[k] || c.size() != 1 || separators.find(c[0]) == std::string_view::npos) continue;
        // Splitting `a,(b,c),d` at commas gives the ranges 0 to 1, 2 to 7 and 8 to 9.
        out.emplace_back(start, chars_.offset(k));
        start = chars_.offset(k + 1);
    }
    out.emplace_back(start, chars_.text().size());
    return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

} // namespace tarlo
