/*
 * Trims, cases, measures, splits, parses and formats UTF-8 text for the engine. Casing, NFC and
 * grapheme work take a short path for pure ASCII and otherwise go through ICU, while trimming,
 * validation and UTF-32 conversion decode bytes with decodeAt. Grapheme slicing rests on
 * graphemeBoundaries, whose offsets always end with the text's size. Functions that return string
 * views point into the caller's buffer, which must outlive them. The state kept between calls is a
 * break iterator and a random engine for each thread, and one C locale for the process.
 */
#include "engine/text/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <random>

namespace tarlo {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

namespace {

// Decodes one code point at i; invalid sequences yield U+FFFD and advance one byte.
char32_t decodeAt(std::string_view s, size_t& i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or a
    // lead that UTF-8 does not use.
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for lengths 2, 3 and 4. For E2 82
    // AC this gives 2, then the loop makes 0x82 and finally 0x20AC.
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            // Advancing one byte, not k, lets the byte that broke the sequence be decoded again as
            // a possible start of its own.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by len. It rejects overlong forms: C0
    // 80 decodes to 0, below the 0x80 that two bytes require.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// Start of the code point that ends just before position end.
size_t previousStart(std::string_view s, size_t end) {
    // Needs end > 0. Steps back over at most three continuation bytes, so malformed input may
    // yield a start whose code point does not reach end; callers must check.
    size_t i = end - 1;
    while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

template <class Pred> std::string_view trimView(std::string_view s, Pred pred, bool front, bool back) {
    size_t start = 0, end = s.size();
    while (front && start < end) {
        size_t next = start;
        if (!pred(decodeAt(s, next))) break;
        start = next;
    }
    while (back && end > start) {
        size_t prev = previousStart(s, end);
        size_t probe = prev;
        // The probe must land exactly on end. For a space followed by a stray 0x80, previousStart
        // returns the space, which decodes to one byte and stops short of end; without this test
        // the stray byte would be trimmed along with it.
        if (!pred(decodeAt(s, probe)) || probe != end) break;
        end = prev;
    }
    return s.substr(start, end - start);
}

icu::UnicodeString toUnicode(std::string_view s) {
    // ICU replaces malformed sequences with U+FFFD here, so invalid bytes do not survive a round
    // trip through fromUnicode.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string fromUnicode(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Character break iterators are costly to create; each thread keeps its own.
icu::BreakIterator* characterIterator() {
    // Initialised once per thread, so a failed creation leaves null for that thread's lifetime and
    // graphemeBoundaries keeps using its fallback. The iterator holds the last text set on it, so
    // each use must call setText first.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return iterator.get();
}

locale_t cLocale() {
    // Created on first use and kept for the life of the process. Passing it explicitly keeps
    // number parsing independent of setlocale, which could otherwise make the decimal separator a
    // comma.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

} // namespace

bool isTrimSpace(char32_t c) {
    // The no-break space U+00A0 counts, but the zero-width space U+200B lies just past the 0x200A
    // limit and is kept.
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trim(std::string_view s) {
    return std::string(trimView(s, isTrimSpace, true, true));
}
std::string trimStart(std::string_view s) {
    return std::string(trimView(s, isTrimSpace, true, false));
}
std::string trimEnd(std::string_view s) {
    return std::string(trimView(s, isTrimSpace, false, true));
}
std::string trimWithLineBreaks(std::string_view s) {
    return std::string(trimView(
        s, [](char32_t c) { return isTrimSpace(c) || isLineBreak(c); }, true, true));
}

std::string lowercased(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // The root locale keeps language-specific rules out, such as the Turkish dotless i. Full case
    // mapping can change the length, so byte offsets into s do not carry over to the result;
    // uppercasing U+00DF, for instance, gives "SS".
    return fromUnicode(toUnicode(s).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    return fromUnicode(toUnicode(s).toUpper(icu::Locale::getRoot()));
}

std::string nfc(std::string_view s) {
    // ASCII is already in NFC. If ICU fails below, the input comes back unchanged rather than
    // empty.
    if (isAscii(s)) return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(s);
    icu::UnicodeString out = normalizer->normalize(toUnicode(s), status);
    return U_SUCCESS(status) ? fromUnicode(out) : std::string(s);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    // Identical bytes skip normalization. Otherwise U+00E9 and "e" followed by U+0301 compare
    // equal, since both compose to U+00E9.
    return a == b || nfc(a) == nfc(b);
}

// Entries ascend, and there is always at least one: empty text gives {0}. Callers rely on this
// when they subtract 1 from the size to get the cluster count.
std::vector<size_t> graphemeBoundaries(std::string_view s) {
    std::vector<size_t> out;
    // In ASCII the only cluster longer than one byte is CR LF, so "a\r\nb" gives 0, 1, 3, 4.
    if (isAscii(s)) {
        out.reserve(s.size() + 1);
        for (size_t i = 0; i < s.size(); ++i)
            if (!(i > 0 && s[i] == '\n' && s[i - 1] == '\r')) out.push_back(i);
        out.push_back(s.size());
        return out;
    }
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    // Iterating over a UTF-8 UText makes ICU report byte offsets, so no mapping back from UTF-16
    // is needed. The UText is allocated here and must be closed on both paths below.
    UText* text = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    if (!it || U_FAILURE(status)) {
        utext_close(text);
        // Without ICU, each code point, or each invalid byte, counts as its own cluster; the
        // offsets still ascend and end at the size.
        for (size_t i = 0; i < s.size();) {
            out.push_back(i);
            decodeAt(s, i);
        }
        out.push_back(s.size());
        return out;
    }
    it->setText(text, status);
    for (int32_t pos = it->first(); pos != icu::BreakIterator::DONE; pos = it->next())
        out.push_back(static_cast<size_t>(pos));
    utext_close(text);
    if (out.empty() || out.back() != s.size()) out.push_back(s.size());
    return out;
}

size_t graphemeCount(std::string_view s) {
    // Counts the same clusters as graphemeBoundaries without building its vector; the two ASCII
    // rules must stay in step.
    if (isAscii(s)) {
        size_t n = s.size();
        for (size_t i = 1; i < s.size(); ++i)
            if (s[i] == '\n' && s[i - 1] == '\r') --n;
        return n;
    }
    return graphemeBoundaries(s).size() - 1;
}

std::vector<std::string_view> graphemes(std::string_view s) {
    std::vector<size_t> b = graphemeBoundaries(s);
    std::vector<std::string_view> out;
    out.reserve(b.size());
    for (size_t i = 0; i + 1 < b.size(); ++i) out.push_back(s.substr(b[i], b[i + 1] - b[i]));
    return out;
}

std::string_view graphemeSubstr(std::string_view s, size_t start, size_t count) {
    std::vector<size_t> b = graphemeBoundaries(s);
    size_t clusters = b.size() - 1;
    if (start >= clusters) return s.substr(s.size(), 0);
    // Comparing with the clusters left, instead of adding first, keeps start + count from wrapping
    // when count is the default npos.
    size_t end = count >= clusters - start ? clusters : start + count;
    return s.substr(b[start], b[end] - b[start]);
}

std::string_view graphemePrefix(std::string_view s, size_t n) {
    return graphemeSubstr(s, 0, n);
}

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // Runs of ASCII, most of any document, are passed eight bytes at a time.
        uint64_t word = 0;
        // The mask tests the top bit of all eight bytes at once, and memcpy allows the load at any
        // alignment. A word with a non-ASCII byte falls through to decode one code point, then the
        // fast test is tried again.
        if (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        size_t before = i;
        if (decodeAt(s, i) == 0xFFFD) {
            // U+FFFD itself is valid when it was really written as EF BF BD.
            if (i - before != 3) return false;
        }
    }
    return true;
}

std::u32string toUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(decodeAt(s, i));
    return out;
}

std::string toUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC, for example, splits into 2, 2 and 0x2C, giving E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

std::string toUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) out += toUtf8(c);
    return out;
}

std::optional<double> parseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned char first = static_cast<unsigned char>(s.front());
    // strtod would silently skip leading white space, so it is refused here.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    std::string text(s); // strtod needs a terminated string
    if (text.find('\0') != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(text.c_str(), &end, cLocale());
    // Parsing must consume the whole text: "1.5x" stops at offset 3 of 4 and is refused. "inf",
    // "nan" and "1e999" parse, but fail the finite test.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int64_t> parseInt64(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    // Refuses both the empty text and a sign with no digits.
    if (i == s.size()) return std::nullopt;
    // Accumulate negatively so that INT64_MIN is reachable without overflow.
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        int digit = s[i] - '0';
        // Tests before multiplying that value * 10 - digit stays in range. Division truncates
        // toward zero, so with value at -922337203685477580 a next digit of 8 is accepted,
        // reaching INT64_MIN exactly, while 9 is refused.
        if (value < (INT64_MIN + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so 9223372036854775808 without a minus sign is
        // out of range.
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    return value;
}

namespace {

// Rounds the shortest decimal form half away from zero to places decimals, so 2.675 rounds as
// written and not as its binary neighbour; no trailing zeros, no point when integral, never "-0".
std::string formatDecimal(double value, size_t places) {
    if (!std::isfinite(value)) return "0";
    // Fixed notation never uses an exponent, so the largest doubles need 309 digits; 400
    // characters hold those and the longest small fractions.
    std::array<char, 400> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                   std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    std::string digits(buffer.data(), end);
    size_t point = digits.find('.');
    std::string whole = point == std::string::npos ? digits : digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    // Pads or cuts to one digit beyond the wanted places, and that digit alone decides the
    // rounding. With 2 places, 2.675 gives "675", so "267" rounds up to "268" and prints as 2.68.
    fraction.resize(places + 1, '0');
    bool roundUp = fraction[places] >= '5';
    fraction.resize(places);
    std::string number = whole + fraction; // fixed-point with implied decimals
    if (roundUp) {
        size_t k = number.size();
        while (k > 0) {
            --k;
            if (number[k] == '9') {
                number[k] = '0';
            } else {
                ++number[k];
                break;
            }
            // Reached only after a 9 became 0, so at k == 0 the carry has run off the front: 9.995
            // to 2 places turns "999" into "1000", which prints as 10.
            if (k == 0) number.insert(number.begin(), '1');
        }
    }
    whole = number.substr(0, number.size() - places);
    fraction = number.substr(number.size() - places);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    size_t nonZero = whole.find_first_not_of('0');
    whole = nonZero == std::string::npos ? "0" : whole.substr(nonZero);
    std::string out = fraction.empty() ? whole : whole + "." + fraction;
    // The sign is added after rounding, so -0.004 to 2 places gives "0" and not "-0".
    if (value < 0 && out != "0") out.insert(out.begin(), '-');
    return out;
}

} // namespace

std::string formatNumber(double value) {
    return formatDecimal(value, 2);
}

std::string formatFraction(double value) {
    return formatDecimal(value, 3);
}

std::vector<std::string_view> split(std::string_view s, char sep, bool dropEmpty, size_t maxCuts) {
    std::vector<std::string_view> out;
    size_t start = 0, cuts = 0;
    while (cuts < maxCuts) {
        size_t at = s.find(sep, start);
        if (at == std::string_view::npos) break;
        std::string_view piece = s.substr(start, at - start);
        start = at + 1;
        // Dropped pieces do not count as cuts: ",,a,b,c" with maxCuts 1 gives "a" and "b,c".
        if (dropEmpty && piece.empty()) continue;
        out.push_back(piece);
        ++cuts;
    }
    std::string_view rest = s.substr(start);
    if (!(dropEmpty && rest.empty())) out.push_back(rest);
    return out;
}

std::string leadingWhitespace(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    // An ASCII byte cannot join the preceding space or tab into one cluster, so the grapheme check
    // is needed only before a non-ASCII byte.
    if (n == 0 || n == line.size() || static_cast<unsigned char>(line[n]) < 0x80)
        return std::string(line.substr(0, n));
    // A space followed by a combining mark is one character that is not white space.
    std::vector<size_t> b = graphemeBoundaries(line.substr(0, std::min(line.size(), n + 64)));
    bool boundaryAtN = std::binary_search(b.begin(), b.end(), n);
    return std::string(line.substr(0, boundaryAtN ? n : n - 1));
}

// Sized once: a long document's list of lines would otherwise be copied, and held twice, as it grew.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    // The text after the last line feed is always a line, even when empty: "a\r\nb\n" gives "a",
    // "b" and "", and empty text gives one empty line.
    for (size_t start = 0;;) {
        size_t at = text.find('\n', start);
        std::string_view line = text.substr(start, at == std::string_view::npos ? at : at - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (at == std::string_view::npos) return lines;
        start = at + 1;
    }
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first, because the subtraction would wrap for a suffix longer than
    // s.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isWebAddress(std::string_view address) {
    const std::string lower = lowercased(address);
    return (startsWith(lower, "https://") || startsWith(lower, "http://")) &&
           lower.find_first_of(" \t\"<>") == std::string::npos;
}

size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i bytes of a into the first j bytes of b. The table
    // takes time and memory in proportion to the product of the lengths. Bytes, not characters,
    // are compared, so U+00E9 against "e" costs 2.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // Swapping two adjacent bytes builds on the state before both: "ab" to "ba" costs
            // d[0][0] + 1 = 1 instead of 2. A swapped pair is not edited further, so "ca" to "abc"
            // costs 3.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string makeUUID() {
    // One engine per thread needs no locking, and each is seeded from its own eight draws of the
    // random device.
    thread_local std::mt19937_64 engine([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    std::array<unsigned char, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 8) {
        uint64_t r = engine();
        for (size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    // Sets the version nibble to 4, then the variant bits to binary 10, so the third group starts
    // with 4 and the fourth with 8, 9, A or B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0F]);
    }
    return out;
}

std::string escapeMarkup(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // A single pass never escapes its own output, but a second call would: "&lt;" becomes
    // "&amp;lt;". Apostrophes pass through, so an attribute holding the result needs double
    // quotes.
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace tarlo
