#pragma once
// User-perceived character positions of a UTF-8 text, for the left-to-right scans of the graph
// parsers. Pure ASCII texts skip the grapheme segmenter.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarlo {

class CharIndex {
  public:
    explicit CharIndex(std::string_view text);

    std::string_view text() const { return text_; }
    // Number of characters.
    size_t count() const { return bounds_.size() - 1; }
    // Byte offset of character k (k == count() gives the text's size).
    size_t offset(size_t k) const { return bounds_[k]; }
    // Character k as a view into the text.
    std::string_view at(size_t k) const { return text_.substr(bounds_[k], bounds_[k + 1] - bounds_[k]); }
    // Whether character k is exactly the single byte c.
    bool is(size_t k, char c) const { return bounds_[k + 1] - bounds_[k] == 1 && text_[bounds_[k]] == c; }
    // Whether the text from character k reads token, whose length is tokenChars characters.
    bool matches(size_t k, std::string_view token, size_t tokenChars) const {
        return !token.empty() && k + tokenChars <= count() && text_[bounds_[k]] == token[0] &&
               bounds_[k + tokenChars] - bounds_[k] == token.size() &&
               text_.compare(bounds_[k], token.size(), token) == 0;
    }
    // Index of the first character that starts at or after byte offset.
    size_t indexAt(size_t byteOffset) const;

  private:
    std::string_view text_;
    std::vector<size_t> bounds_;
};

// Number of user-perceived characters of a token.
size_t charCount(std::string_view token);

// Depth and quote state of the top-level scans: a double quote flips the quote state; outside
// quotes (, [ and { open and ), ] and } close (never below zero).
struct NestingState {
    bool inQuote = false;
    size_t depth = 0;

    bool topLevel() const { return !inQuote && depth == 0; }
    void step(const CharIndex& chars, size_t k);
};

// One scan of a text's top-level structure, made once and shared by every reader of the text:
// for each character, whether it stands outside double quotes and (), [] and {} by NestingState's
// rules. Finding and splitting then cost the distance walked, never a rescan of the rest of the
// text, so a reader stays linear on one long line.
class TopLevelLine {
  public:
    explicit TopLevelLine(std::string_view text);

    const CharIndex& chars() const { return chars_; }
    // Whether character k stands at the top level (the state before it is read).
    bool topLevel(size_t k) const { return top_[k]; }
    // The first character at or after k where token (tokenChars characters long) reads at the
    // top level; count() when there is none.
    size_t find(std::string_view token, size_t tokenChars, size_t k = 0) const;
    // The byte ranges between the top-level occurrences of any of the single-byte separators,
    // left to right (an empty range between two separators included).
    std::vector<std::pair<size_t, size_t>> pieces(std::string_view separators) const;

  private:
    CharIndex chars_;
    std::vector<bool> top_;
};

// Body lines joined with line feeds, as a diagram's raw source.
std::string joinLines(const std::vector<std::string>& lines);

} // namespace tarlo
