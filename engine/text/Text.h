#pragma once
// Text rules every part of the engine shares: user-perceived characters (extended grapheme
// clusters), Unicode casing and canonical equivalence, the trim set, locale-free number reading
// and writing, splitting and UUIDs. All text is UTF-8 in std::string.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarlo {

// White space for trimming: tab and the Unicode space separators (Zs); line breaks excluded.
bool isTrimSpace(char32_t c);
// Line breaks added by the trims that also drop them: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t c);

// Removes tab and Zs characters at both ends.
std::string trim(std::string_view s);
// Removes tab, Zs and line-break characters at both ends.
std::string trimWithLineBreaks(std::string_view s);
std::string trimStart(std::string_view s);
std::string trimEnd(std::string_view s);

// Full Unicode lower-casing and upper-casing (locale independent).
std::string lowercased(std::string_view s);
// s with &, <, > and " written as character references, for HTML or XML text and attributes.
std::string escapeMarkup(std::string_view s);
std::string uppercased(std::string_view s);
// Canonical composition (NFC); equality of two texts up to canonical equivalence.
std::string nfc(std::string_view s);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Byte offsets of grapheme cluster starts, plus the text's size as the last entry.
std::vector<size_t> graphemeBoundaries(std::string_view s);
// Number of user-perceived characters.
size_t graphemeCount(std::string_view s);
// The user-perceived characters of s, each as its own view into s.
std::vector<std::string_view> graphemes(std::string_view s);
// The first n user-perceived characters (all of s when it has fewer).
std::string_view graphemePrefix(std::string_view s, size_t n);
// The user-perceived characters from index start, count of them (clamped to the text).
std::string_view graphemeSubstr(std::string_view s, size_t start, size_t count = std::string_view::npos);

// Whether every byte is below 0x80 (plain ASCII, which needs no Unicode tables).
bool isAscii(std::string_view s);
// Decodes UTF-8 (false for invalid input); code points of a valid text.
bool isValidUtf8(std::string_view s);
std::u32string toUtf32(std::string_view s);
std::string toUtf8(std::u32string_view s);
std::string toUtf8(char32_t c);

// Reads a whole text as a C-locale decimal (signs, exponents, hex floats accepted; no white
// space). Infinite and NaN results, and overflow to infinity, read as no number.
std::optional<double> parseDecimal(std::string_view s);
// Reads a whole text as a base-10 signed 64-bit integer: optional sign, ASCII digits only.
std::optional<int64_t> parseInt64(std::string_view s);

// Number written into source: rounded half away from zero (decimally) to 2 places, no
// trailing zeros, no point when integral, never "-0". Non-finite input gives "0".
std::string formatNumber(double value);
// The same rule to 3 places, for fractions such as an edge label's place along its edge.
std::string formatFraction(double value);

// Splits at every sep, left to right. With dropEmpty, empty pieces are left out. After
// maxCuts cuts the rest of the text, separators included, is the last piece.
std::vector<std::string_view> split(std::string_view s, char sep, bool dropEmpty = true,
                                    size_t maxCuts = std::numeric_limits<size_t>::max());

// Views into a temporary string would dangle: these overloads turn that mistake into a
// compile error.
template <class T>
requires std::is_same_v<T, std::string> std::vector<std::string_view> split(T&&, char, bool = true,
                                                                            size_t = 0)
= delete;
template <class T>
requires std::is_same_v<T, std::string> std::vector<std::string_view> graphemes(T&&)
= delete;
template <class T>
requires std::is_same_v<T, std::string> std::vector<std::string_view> splitLines(T&&)
= delete;

// The leading run of spaces and tabs (whole user-perceived characters only).
std::string leadingWhitespace(std::string_view line);

// Lines of a text cut at every line feed, one trailing carriage return dropped from each.
std::vector<std::string_view> splitLines(std::string_view text);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

// Whether an address is one a drawn link may open: http or https, with no space, quote or angle
// bracket in it.
bool isWebAddress(std::string_view address);

// Bytes to insert, delete, change or swap with a neighbour (each costs one) to turn a into b.
size_t editDistance(std::string_view a, std::string_view b);

// A fresh random version-4 UUID, upper-case hexadecimal with hyphens.
std::string makeUUID();

} // namespace tarlo
