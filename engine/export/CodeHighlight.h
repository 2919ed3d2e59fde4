#pragma once
// Code coloured by its fence's language, read by GNU source-highlight's language definitions
// (some 150 languages): the page, the app's prose and the PDF drawn from it colour a code block
// from the same tokens. An unknown language has none and stays monochrome.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarlo {

enum class CodeToken : std::uint8_t {
    keyword,
    type,
    string,
    comment,
    number,
    function,
    preprocessor,
    variable
};

struct CodeSpan {
    size_t begin = 0; // byte offsets into the code
    size_t end = 0;
    CodeToken token = CodeToken::keyword;
    friend bool operator==(const CodeSpan&, const CodeSpan&) = default;
};

// The coloured spans of code, in order and apart; plain text is in none. The language is a
// fence's info word ("cpp", "py", "bash"); code past kMaxHighlightedBytes stays plain.
std::vector<CodeSpan> highlightCode(std::string_view code, std::string_view language);

inline constexpr size_t kMaxHighlightedBytes = size_t{1} << 20;

// The token's colour: red, green and blue in the light appearance, then in the dark one.
std::array<int, 6> codeTokenColours(CodeToken token);

// The token's name, as the page's classes ("tok-keyword") and the palettes carry it.
std::string_view codeTokenName(CodeToken token);

} // namespace tarlo
