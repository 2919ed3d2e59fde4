/*
 * Tests the text helpers: number formatting and reading, trimming, splitting, casing,
 * normalization, user-perceived characters, UTF-8 checks and identifiers. Most tests walk a table
 * of inputs and expected results, and the readers answer with an empty optional for text they
 * refuse. The inputs favour places where bytes, code points and perceived characters differ. One
 * test switches the process locale and has to put it back, since the tests after it would
 * otherwise run under it.
 */
#include "engine/text/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <thread>

using namespace tarlo;

namespace {

// The name becomes part of the generated test's name, so it must be unique in the table and hold
// only letters, digits or underscores.
struct FormatCase {
    const char* name;
    double value;
    const char* expected;
};

// The double nearest 2.675 lies slightly below it, so rounding the binary value would give 2.67;
// the expected 2.68 rounds the number as written. The same holds for -1.005. Results that round to
// zero lose their sign, and infinity reads "0".
const FormatCase kFormatCases[] = {
    {"integral", 10, "10"},
    {"halfUpEighth", 0.125, "0.13"},
    {"binaryNeighbourRoundsAsWritten", 2.675, "2.68"},
    {"tinyNegativeIsZero", -0.001, "0"},
    {"negativeHalfAwayFromZero", -1.005, "-1.01"},
    {"trailingZeroDropped", 1.5, "1.5"},
    {"carryIntoWhole", 9.999, "10"},
    {"carryManyNines", 99.995, "100"},
    {"negativeWhole", -42, "-42"},
    {"negativeZero", -0.0, "0"},
    {"large", 123456789.125, "123456789.13"},
    {"belowHalfCent", 0.004, "0"},
    {"halfCent", 0.005, "0.01"},
    {"infinity", 1.0 / 0.0, "0"},
};

class FormatNumberTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTest, RoundsHalfAwayFromZeroToTwoPlaces) {
    EXPECT_EQ(formatNumber(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatNumberTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextTest, TrimRemovesTabAndSpaceSeparatorsButNotLineBreaks) {
    EXPECT_EQ(trim("\t a b \t"), "a b");
    EXPECT_EQ(trim("\u00A0\u3000x\u2009\u202F"), "x");
    EXPECT_EQ(trim("\nx\n"), "\nx\n");
    // Unlike trim, this variant also takes carriage returns, line feeds and the Unicode line
    // separator U+2028.
    EXPECT_EQ(trimWithLineBreaks("\r\n x \u2028"), "x");
    EXPECT_EQ(trim(" \u00A0 "), "");
    EXPECT_EQ(trimStart("  a  "), "a  ");
    EXPECT_EQ(trimEnd("  a  "), "  a");
    // A form feed is neither a space separator nor a tab.
    EXPECT_EQ(trim("\fx"), "\fx");
}

TEST(TextTest, GraphemesCountUserPerceivedCharacters) {
    struct Case {
        const char* text;
        size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\u0301", 1},                                    // combining acute
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}, // ZWJ family
        {"\U0001F1E9\U0001F1EA", 1},                       // flag
        {"\u65E5\u672C\u8A9E", 3},                         // CJK
        {"a\u00A0b", 3},                                   // NBSP
        {"\r\n", 1},
        {"x\r\ny", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
    EXPECT_EQ(graphemePrefix("e\u0301tude", 2), "e\u0301t");
    // Start and length count perceived characters, not bytes: position 1 is the four-byte emoji,
    // and two characters from there give the emoji and b. A start past the end gives empty text.
    EXPECT_EQ(graphemeSubstr("a\U0001F600bc", 1, 2), "\U0001F600b");
    EXPECT_EQ(graphemeSubstr("abc", 5, 2), "");
    auto parts = graphemes("a\u0308o");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "a\u0308");
}

// Casing can change the length of a text, as one ß becomes SS and one dotted İ becomes two code
// points, so offsets into the original do not carry over.
TEST(TextTest, CasingIsFullUnicode) {
    EXPECT_EQ(lowercased("FlowChart LR"), "flowchart lr");
    EXPECT_EQ(lowercased("\u00C9T\u00C9"), "\u00E9t\u00E9");
    EXPECT_EQ(uppercased("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(lowercased("\u0130"), "i\u0307"); // dotted capital I, full mapping
}

TEST(TextTest, CanonicalEquivalence) {
    EXPECT_TRUE(canonicallyEqual("\u00E9", "e\u0301"));
    EXPECT_FALSE(canonicallyEqual("e", "\u00E9"));
    EXPECT_EQ(nfc("e\u0301"), "\u00E9");
}

// A number too large for a double, such as 1e999, is refused rather than read as infinity, while a
// leading plus and hexadecimal are accepted.
TEST(TextTest, DecimalReadingIsWholeTextAndFinite) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"1.5", 1.5}, {"-2", -2.0},      {"+3e2", 300.0}, {"0x10", 16.0}, {".5", 0.5},
        {"", {}},     {" 1", {}},        {"1 ", {}},      {"1,5", {}},    {"abc", {}},
        {"inf", {}},  {"-Infinity", {}}, {"nan", {}},     {"1e999", {}},  {"1.5x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.expected) << c.text;
}

// The lowest value has a magnitude one greater than the highest, so reading the digits as a
// positive number and then negating would overflow on it. Both limits and their nearest neighbours
// outside are checked.
TEST(TextTest, IntegerReadingChecksOverflow) {
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    } cases[] = {
        {"0", 0},
        {"+7", 7},
        {"-12", -12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", {}},
        {"-9223372036854775809", {}},
        {"", {}},
        {"-", {}},
        {"1.0", {}},
        {" 1", {}},
        {"\u0661", {}}, // Arabic-Indic digit is not ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(parseInt64(c.text), c.expected) << c.text;
}

TEST(TextTest, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale is not installed";
    // EXPECT rather than ASSERT matters from here on: a failure must not return before the locale
    // is restored.
    EXPECT_EQ(parseDecimal("1.5"), 1.5);
    EXPECT_EQ(parseDecimal("1,5"), std::nullopt);
    EXPECT_EQ(formatNumber(2.675), "2.68");
    EXPECT_EQ(lowercased("\u00C4RGER"), "\u00E4rger");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(TextTest, SplitModes) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split(",a,,b,", ','), (V{"a", "b"}));
    EXPECT_EQ(split("", ','), V{});
    EXPECT_EQ(split(",a,,b,", ',', false), (V{"", "a", "", "b", ""}));
    EXPECT_EQ(split("a:b:c:d", ':', true, 1), (V{"a", "b:c:d"}));
    // The limit counts splits that yield a part. The two leading separators give only dropped
    // empty parts, so the one split is still available between a and b. When empty parts are kept,
    // as in the next check, the first separator uses it up.
    EXPECT_EQ(split("::a:b", ':', true, 1), (V{"a", "b"}));
    EXPECT_EQ(split("1,,2", ',', false, 1), (V{"1", ",2"}));
}

TEST(TextTest, LinesDropOneCarriageReturn) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(splitLines("a\r\nb\n"), (V{"a", "b", ""}));
    EXPECT_EQ(splitLines("a\r\r\nb"), (V{"a\r", "b"}));
    // Empty text is one empty line, whereas split with its defaults gives no parts at all.
    EXPECT_EQ(splitLines(""), V{""});
}

TEST(TextTest, LeadingWhitespaceTakesWholeCharacters) {
    EXPECT_EQ(leadingWhitespace("\t  x"), "\t  ");
    EXPECT_EQ(leadingWhitespace("x  "), "");
    EXPECT_EQ(leadingWhitespace(" \t "), " \t ");
    // A no-break space ends the run here, although trim removes it.
    EXPECT_EQ(leadingWhitespace("\u00A0x"), "");
    EXPECT_EQ(leadingWhitespace("  \u0301x"), " "); // the second space carries a combining mark
}

TEST(TextTest, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8("h\u00E9\U0001F600\uFFFD"));
    EXPECT_FALSE(isValidUtf8("\xC3"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));     // overlong
    // Long ASCII runs are checked a word at a time: a fault at any place around them still counts.
    const std::string run = "abcdefghijklmnop";
    // Moving the fault through all 17 positions of the 16-byte run puts it before, inside, across
    // and after whole words. The valid multibyte characters in the same places show that non-ASCII
    // bytes alone are not refused.
    for (size_t at = 0; at <= run.size(); ++at) {
        EXPECT_FALSE(isValidUtf8(run.substr(0, at) + "\xC3" + run.substr(at))) << at;
        EXPECT_FALSE(isValidUtf8(run.substr(0, at) + "\xED\xA0\x80" + run.substr(at))) << at;
        EXPECT_TRUE(isValidUtf8(run.substr(0, at) + "\u00E9\U0001F600" + run.substr(at))) << at;
    }
    EXPECT_EQ(toUtf8(toUtf32("a\u00E9\U0001F600")), "a\u00E9\U0001F600");
}

TEST(TextTest, UuidsAreUpperCaseVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string id = makeUUID();
        // ASSERT, because the fixed positions indexed below exist only in a text of full length.
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[8], '-');
        EXPECT_EQ(id[14], '4');
        // The version 4 layout fixes the top two bits of this digit to 10, which leaves 8, 9, A or
        // B.
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(TextTest, GraphemesAreSafeAcrossThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes only its own element and needs no lock.
    std::vector<size_t> counts(8);
    for (size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) counts[t] += graphemeCount("\U0001F468\u200D\U0001F469 e\u0301");
        });
    for (auto& th : threads) th.join();
    // The text holds three perceived characters: the joined pair of emoji, the space, and e with
    // its accent. Over 200 rounds that makes 600 per thread.
    for (size_t c : counts) EXPECT_EQ(c, 200u * 3);
}

} // namespace
