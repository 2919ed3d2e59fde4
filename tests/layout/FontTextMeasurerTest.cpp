/*
 * Checks text measurement and line breaking: sizes are whole points that include the font's
 * padding, wrapped text keeps to its limit, and the lines handed out for drawing are the ones the
 * size counted. Apart from the padding of an empty text, expectations compare one measurement with
 * another or with a limit, not with fixed sizes. A shared table of texts and the list of fonts
 * feed the broad tests. The last two tests measure that whole table from several threads and under
 * another process locale, and expect equal answers.
 */
#include "engine/layout/measure/FontTextMeasurer.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tarlo {
namespace {

// Entries 3 and 9 are picked by index in WrappingStaysWithinTheLimit, so new texts belong at the
// end.
const char* const kTexts[] = {
    "",
    "Start",
    "Check the payment service before retrying",
    "a much longer label that certainly has to wrap over several lines when it is narrow",
    "Übergrößenträger straße",
    "שלום עולם and مرحبا",
    "日本語のテキストを折り返す",
    "emoji 👩‍👩‍👧 family",
    "two\nlines",
    "supercalifragilisticexpialidocious",
    "tab\tand  double  spaces ",
};

// Casts the integers from 0 up to the count, which relies on the enumerators being numbered from 0
// without gaps.
std::vector<MeasuredFont> allFonts() {
    std::vector<MeasuredFont> fonts;
    for (int i = 0; i < kMeasuredFontCount; ++i) fonts.push_back(MeasuredFont(i));
    return fonts;
}

// The finite check matters because infinity equals its own floor and would otherwise pass as
// whole.
bool whole(double v) {
    return std::isfinite(v) && v == std::floor(v);
}

TEST(FontTextMeasurer, EmptyTextIsExactlyThePadding) {
    FontTextMeasurer m;
    for (MeasuredFont f : allFonts()) {
        const FontStyle& s = fontStyle(f);
        EXPECT_EQ(m.size("", f), (Size{s.padWidth, s.padHeight})) << int(f);
    }
    // The loop takes its expected values from the style table itself; this line pins one font to
    // literal numbers, so a change of that padding shows up.
    EXPECT_EQ(m.size("", MeasuredFont::nodeBody), (Size{20, 8}));
}

TEST(FontTextMeasurer, WholePointsWithPadding) {
    FontTextMeasurer m;
    for (MeasuredFont f : allFonts()) {
        const FontStyle& s = fontStyle(f);
        for (const char* text : kTexts) {
            // The empty optional selects the overload without a limit, the other value wraps at
            // 120 points.
            for (std::optional<double> wrap : {std::optional<double>{}, std::optional<double>{120.0}}) {
                Size size = wrap ? m.size(text, f, *wrap) : m.size(text, f);
                EXPECT_TRUE(whole(size.width) && whole(size.height)) << text << " font " << int(f);
                EXPECT_GE(size.width, s.padWidth) << text;
                EXPECT_GE(size.height, s.padHeight) << text;
                // An empty text is exactly as high as the padding, so the strict comparison holds
                // only for the others.
                if (*text) {
                    EXPECT_GT(size.height, s.padHeight) << text;
                }
            }
        }
    }
}

TEST(FontTextMeasurer, WrappingStaysWithinTheLimit) {
    FontTextMeasurer m;
    const FontStyle& s = fontStyle(MeasuredFont::nodeBody);
    const std::string text = kTexts[3];
    Size oneLine = m.size(text, MeasuredFont::nodeBody);
    double previousHeight = 0;
    // The limits run from wide to narrow, so each height may only equal or exceed the one before,
    // and previousHeight ends up holding the height at 60.
    for (double limit : {400.0, 197.0, 120.0, 60.0}) {
        Size wrapped = m.size(text, MeasuredFont::nodeBody, limit);
        // The limit applies to the text alone, so the padding comes off before comparing.
        EXPECT_LE(wrapped.width - s.padWidth, limit) << limit;
        EXPECT_GE(wrapped.height, previousHeight) << limit;
        previousHeight = wrapped.height;
    }
    EXPECT_GT(previousHeight, oneLine.height);
    // Wide enough: one line, as wide as the one-line measure.
    EXPECT_EQ(m.size(text, MeasuredFont::nodeBody, 5000), oneLine);
    // A word wider than the limit is broken, so it stays within it too.
    Size word = m.size(kTexts[9], MeasuredFont::nodeBody, 50);
    EXPECT_LE(word.width - s.padWidth, 50);
    EXPECT_GT(word.height, oneLine.height);
    // Widths at or below zero wrap at 1 point.
    EXPECT_EQ(m.size("a b", MeasuredFont::nodeBody, 0), m.size("a b", MeasuredFont::nodeBody, 1));
    EXPECT_EQ(m.size("a b", MeasuredFont::nodeBody, -5), m.size("a b", MeasuredFont::nodeBody, 1));
    // A line feed starts a new line.
    EXPECT_GT(m.size("two\nlines", MeasuredFont::nodeBody, 1000).height,
              m.size("two lines", MeasuredFont::nodeBody, 1000).height);
}

TEST(FontTextMeasurer, WrappedTextStopsAtTheTallestDrawnBlock) {
    FontTextMeasurer m;
    const FontStyle& s = fontStyle(MeasuredFont::nodeBody);
    std::string words, lines;
    for (int i = 0; i < 40'000; ++i) words += "word ";
    // The first text reaches the cap through wrapping, this one through line feeds, so both ways
    // of starting a line are covered.
    for (int i = 0; i < 5'000; ++i) lines += "x\n";
    for (const std::string& text : {words, lines}) {
        Size tall = m.size(text, MeasuredFont::nodeBody, 120);
        EXPECT_GE(tall.height - s.padHeight, kMaxTextHeight) << text.substr(0, 10);
        // The block may pass the cap by the line that crosses it, and by one more point because
        // sizes are whole.
        EXPECT_LE(tall.height - s.padHeight, kMaxTextHeight + s.lineHeight + 1) << text.substr(0, 10);
        EXPECT_LE(tall.width - s.padWidth, 120);
    }
    // Below the cap nothing changes: twice the lines, twice the height.
    Size one = m.size("x", MeasuredFont::nodeBody, 120), two = m.size("x\nx", MeasuredFont::nodeBody, 120);
    // Each height is rounded on its own, hence the tolerance. If a line were 16.4 points high and
    // rounded up, one line would give 17 and two would give 33, not 34.
    EXPECT_NEAR(two.height - s.padHeight, 2 * (one.height - s.padHeight), 1);
}

// The lines of a text, re-measured one to a paragraph, give the size the wrapped text had: the
// drawing reads the very lines the size counted.
TEST(FontTextMeasurer, LinesAreTheOnesMeasured) {
    FontTextMeasurer m;
    std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
    texts.insert(texts.end(), {"crlf\r\nends", "\nleading empty line", "  indented start", "a\n\nb"});
    for (MeasuredFont f : {MeasuredFont::nodeBody, MeasuredFont::classMember}) {
        for (const std::string& text : texts) {
            // An infinite limit leaves only the line ends written in the text as breaks.
            for (double wrap : {std::numeric_limits<double>::infinity(), 120.0, 60.0}) {
                std::vector<TextLine> lines = m.lines(text, f, wrap);
                std::string rejoined;
                size_t previousEnd = 0;
                for (size_t i = 0; i < lines.size(); ++i) {
                    const TextLine& l = lines[i];
                    // These range checks stop the test on failure, because the substr calls below
                    // would throw or take the wrong bytes with offsets out of order.
                    ASSERT_LE(previousEnd, l.begin) << text;
                    ASSERT_LE(l.begin, l.end) << text;
                    ASSERT_LE(l.end, text.size()) << text;
                    std::string_view piece = std::string_view(text).substr(l.begin, l.end - l.begin);
                    // Spaces and the carriage return before a break belong to no line, so
                    // "crlf\r\nends" gives "crlf" and "ends".
                    EXPECT_TRUE(piece.empty() || (piece.back() != ' ' && piece.back() != '\r')) << text;
                    EXPECT_EQ(piece.find('\n'), std::string_view::npos) << text;
                    // What lies between two lines is only break spaces and line ends.
                    for (char c : std::string_view(text).substr(previousEnd, l.begin - previousEnd))
                        EXPECT_TRUE(c == ' ' || c == '\t' || c == '\r' || c == '\n') << text;
                    rejoined += (i ? "\n" : "") + std::string(piece);
                    previousEnd = l.end;
                }
                // The limit of 1e9 keeps the rejoined text from wrapping again, so its line feeds
                // alone decide the lines.
                EXPECT_EQ(m.size(rejoined, f, 1e9), m.size(text, f, wrap)) << text << " at " << wrap;
            }
        }
    }
    EXPECT_TRUE(m.lines("", MeasuredFont::nodeBody, 100).empty());
    const double alpha =
        m.size("alpha", MeasuredFont::nodeBody).width - fontStyle(MeasuredFont::nodeBody).padWidth;
    std::vector<TextLine> two = m.lines("alpha beta", MeasuredFont::nodeBody, alpha);
    // The limit is just the width of "alpha", so "beta" must move down. The space at byte 5 is
    // dropped at the break, and the second line starts at byte 6.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].begin, 6u);
}

std::string repeated(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// A word wider than the line is broken between graphemes, never inside one: every break of a
// word made of one grapheme repeated falls on a whole number of graphemes, and each line but
// one holding a single grapheme wider than it stays within the limit.
TEST(FontTextMeasurer, OverlongWordsBreakBetweenGraphemes) {
    struct Case {
        const char* name;
        std::string lead; // words before the long one
        std::string unit; // the grapheme the long word repeats
        int times;
        double limit;
    };
    const Case cases[] = {
        {"latin", "", "x", 300, 120},
        {"after short words", "go to ", "m", 120, 90},
        {"combining accent", "", "e\u0301", 80, 60},
        {"joined emoji", "", "\U0001F469\u200D\U0001F469\u200D\U0001F467", 12, 40},
        {"arabic", "", "\u0628", 90, 70},
        {"narrower than one grapheme", "", "W", 5, 3},
    };
    FontTextMeasurer m;
    for (const Case& c : cases) {
        const std::string text = c.lead + repeated(c.unit, c.times);
        std::vector<TextLine> lines = m.lines(text, MeasuredFont::nodeBody, c.limit);
        // A grapheme wider than the limit takes a line of its own.
        const double pad = fontStyle(MeasuredFont::nodeBody).padWidth;
        // For the last case the limit of 3 is narrower than a "W", so the allowed width becomes
        // that of one "W".
        const double room = std::max(c.limit, m.size(c.unit, MeasuredFont::nodeBody).width - pad);
        ASSERT_GT(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines.back().end, text.size()) << c.name;
        std::string joined;
        for (const TextLine& line : lines) {
            std::string_view piece = std::string_view(text).substr(line.begin, line.end - line.begin);
            joined += std::string(piece);
            // Lines that begin within the leading words are left out. Their offset is smaller than
            // the lead, and the unsigned subtraction would wrap around.
            if (line.begin >= c.lead.size()) {
                // Offsets count UTF-8 bytes. The joined emoji takes 18 bytes (4+3+4+3+4), so a
                // break after its first person would leave a remainder of 4.
                EXPECT_EQ((line.begin - c.lead.size()) % c.unit.size(), 0u) << c.name << " at " << line.begin;
            }
            EXPECT_LE(line.width, room) << c.name << ": " << piece;
            EXPECT_FALSE(piece.empty()) << c.name;
        }
        // Spaces at a break are in no line, so both sides are compared without spaces; any other
        // lost or doubled byte still shows.
        auto spaceless = [](std::string t) {
            t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
            return t;
        };
        EXPECT_EQ(spaceless(joined), spaceless(text)) << c.name;
        EXPECT_LE(m.size(text, MeasuredFont::nodeBody, c.limit).width - pad, std::ceil(room)) << c.name;
    }
}

// Visits fonts, texts and the two wrap modes in a fixed order, so two results can be compared
// element by element.
std::vector<Size> measureAll(const TextMeasuring& m) {
    std::vector<Size> out;
    for (MeasuredFont f : allFonts())
        for (const char* text : kTexts) {
            out.push_back(m.size(text, f));
            out.push_back(m.size(text, f, 90));
        }
    return out;
}

TEST(FontTextMeasurer, SameAnswersFromEightThreads) {
    FontTextMeasurer plain;
    CachingTextMeasurer cached(std::make_shared<FontTextMeasurer>());
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<std::vector<Size>> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = i % 2 ? measureAll(plain) : measureAll(cached); });
    for (std::thread& t : threads) t.join();
    std::vector<Size> reference = measureAll(plain);
    for (const auto& r : results) EXPECT_EQ(r, reference);
}

TEST(FontTextMeasurer, ProcessLocaleChangesNothing) {
    FontTextMeasurer m;
    std::vector<Size> before = measureAll(m);
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    std::vector<Size> after = measureAll(m);
    // Restored before the comparison, since the locale belongs to the whole process and later
    // tests run in it. When the switch fails, the locale is unchanged and the skip needs no
    // restore.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(before, after);
}

} // namespace
} // namespace tarlo
