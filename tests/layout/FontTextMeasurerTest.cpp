#include "engine/layout/FontTextMeasurer.h"
#include "engine/layout/CachingTextMeasurer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tarlo {
namespace {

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

std::vector<MeasuredFont> allFonts() {
    std::vector<MeasuredFont> fonts;
    for (int i = 0; i < kMeasuredFontCount; ++i) fonts.push_back(MeasuredFont(i));
    return fonts;
}

bool whole(double v) {
    return std::isfinite(v) && v == std::floor(v);
}

TEST(FontTextMeasurer, EmptyTextIsExactlyThePadding) {
    FontTextMeasurer m;
    for (MeasuredFont f : allFonts()) {
        const FontStyle& s = fontStyle(f);
        EXPECT_EQ(m.size("", f), (Size{s.padWidth, s.padHeight})) << int(f);
    }
    EXPECT_EQ(m.size("", MeasuredFont::nodeBody), (Size{20, 8}));
}

TEST(FontTextMeasurer, WholePointsWithPadding) {
    FontTextMeasurer m;
    for (MeasuredFont f : allFonts()) {
        const FontStyle& s = fontStyle(f);
        for (const char* text : kTexts) {
            for (std::optional<double> wrap : {std::optional<double>{}, std::optional<double>{120.0}}) {
                Size size = wrap ? m.size(text, f, *wrap) : m.size(text, f);
                EXPECT_TRUE(whole(size.width) && whole(size.height)) << text << " font " << int(f);
                EXPECT_GE(size.width, s.padWidth) << text;
                EXPECT_GE(size.height, s.padHeight) << text;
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
    for (double limit : {400.0, 197.0, 120.0, 60.0}) {
        Size wrapped = m.size(text, MeasuredFont::nodeBody, limit);
        EXPECT_LE(wrapped.width - s.padWidth, limit) << limit;
        EXPECT_GE(wrapped.height, previousHeight) << limit;
        previousHeight = wrapped.height;
    }
    EXPECT_GT(previousHeight, oneLine.height);
    // Wide enough: one line, as wide as the one-line measure.
    EXPECT_EQ(m.size(text, MeasuredFont::nodeBody, 5000), oneLine);
    // A single long word is not broken, so it may exceed the limit.
    Size word = m.size(kTexts[9], MeasuredFont::nodeBody, 50);
    EXPECT_GT(word.width - s.padWidth, 50);
    EXPECT_EQ(word.height, oneLine.height);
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
    for (int i = 0; i < 5'000; ++i) lines += "x\n";
    for (const std::string& text : {words, lines}) {
        Size tall = m.size(text, MeasuredFont::nodeBody, 120);
        EXPECT_GE(tall.height - s.padHeight, kMaxTextHeight) << text.substr(0, 10);
        EXPECT_LE(tall.height - s.padHeight, kMaxTextHeight + s.lineHeight + 1) << text.substr(0, 10);
        EXPECT_LE(tall.width - s.padWidth, 120);
    }
    // Below the cap nothing changes: twice the lines, twice the height.
    Size one = m.size("x", MeasuredFont::nodeBody, 120), two = m.size("x\nx", MeasuredFont::nodeBody, 120);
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
            for (double wrap : {std::numeric_limits<double>::infinity(), 120.0, 60.0}) {
                std::vector<TextLine> lines = m.lines(text, f, wrap);
                std::string rejoined;
                size_t previousEnd = 0;
                for (size_t i = 0; i < lines.size(); ++i) {
                    const TextLine& l = lines[i];
                    ASSERT_LE(previousEnd, l.begin) << text;
                    ASSERT_LE(l.begin, l.end) << text;
                    ASSERT_LE(l.end, text.size()) << text;
                    std::string_view piece = std::string_view(text).substr(l.begin, l.end - l.begin);
                    EXPECT_TRUE(piece.empty() || (piece.back() != ' ' && piece.back() != '\r')) << text;
                    EXPECT_EQ(piece.find('\n'), std::string_view::npos) << text;
                    // What lies between two lines is only break spaces and line ends.
                    for (char c : std::string_view(text).substr(previousEnd, l.begin - previousEnd))
                        EXPECT_TRUE(c == ' ' || c == '\t' || c == '\r' || c == '\n') << text;
                    rejoined += (i ? "\n" : "") + std::string(piece);
                    previousEnd = l.end;
                }
                EXPECT_EQ(m.size(rejoined, f, 1e9), m.size(text, f, wrap)) << text << " at " << wrap;
            }
        }
    }
    EXPECT_TRUE(m.lines("", MeasuredFont::nodeBody, 100).empty());
    std::vector<TextLine> two = m.lines("alpha beta", MeasuredFont::nodeBody, 1);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].begin, 6u);
}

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
    std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    std::vector<Size> after = measureAll(m);
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(before, after);
}

} // namespace
} // namespace tarlo
