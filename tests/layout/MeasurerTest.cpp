/*
 * Checks how text is sized: the heuristic measurer, the font table behind it, the cache placed in
 * front of a measurer, and the stripping of markup. Expected sizes are written as sums, characters
 * times average width plus side padding and lines times line height plus vertical padding, so each
 * term can be checked. For the cache, a counting measurer serves as the base; a repeated request
 * must leave its count alone.
 */
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/layout/measure/TextMetrics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tarlo {
namespace {

struct HeuristicCase {
    const char* name;
    const char* text;
    MeasuredFont font;
    // When empty, the overload without a width limit is called.
    std::optional<double> wrap;
    Size expected;
};

TEST(HeuristicTextMeasurer, Sizes) {
    // With a limit, each word counts one extra character for its space: "ab cd" is 3 + 3 = 6
    // characters of 13 * 0.52 = 6.76. Without a limit the characters are counted as they stand, so
    // "abcd" is 4. At limit 45, "aa bb" takes 6 * 6.76 = 40.56 and adding "cc" would reach 60.84,
    // so it wraps. A trailing line feed still adds an empty line, which makes "a\nbb\n" three
    // lines high.
    const HeuristicCase cases[] = {
        {"two words wrapped wide", "ab cd", MeasuredFont::nodeBody, 1000, {6 * 6.76 + 20, 17 + 8}},
        {"three lines on one line",
         "a\nbb\n",
         MeasuredFont::nodeCaption,
         {},
         {2 * 11 * 0.52 + 20, 3 * 15 + 4}},
        {"empty one line is padding", "", MeasuredFont::noteBody, {}, {16, 15 + 16}},
        {"code font factor", "abcd", MeasuredFont::classMember, {}, {4 * 11 * 0.6 + 16, 15 + 4}},
        {"graphemes not bytes",
         "e\xCC\x81t\xC3\xA9",
         MeasuredFont::nodeBody,
         {},
         {3 * 13 * 0.52 + 20, 17 + 8}},
        {"wraps greedily", "aa bb cc", MeasuredFont::nodeBody, 45, {40.56 + 20, 2 * 17 + 8}},
        {"long word is reported at the limit", "abcdefghij", MeasuredFont::edgeLabel, 20, {20 + 12, 15 + 4}},
        {"runs of spaces make no words", "a   b", MeasuredFont::nodeBody, 1000, {4 * 6.76 + 20, 17 + 8}},
        {"empty piece counts a line", "a\n\nb", MeasuredFont::tableCell, 500, {2 * 6.5 + 24, 3 * 17 + 14}},
        {"limit below one is one", "ab", MeasuredFont::diffCode, -5, {1, 16 + 7}},
    };
    HeuristicTextMeasurer m;
    for (const auto& c : cases) {
        Size s = c.wrap ? m.size(c.text, c.font, *c.wrap) : m.size(c.text, c.font);
        EXPECT_NEAR(s.width, c.expected.width, 1e-9) << c.name;
        EXPECT_NEAR(s.height, c.expected.height, 1e-9) << c.name;
    }
}

TEST(HeuristicTextMeasurer, LinesFollowTheWrap) {
    struct Case {
        const char* name;
        const char* text;
        double wrap;
        std::vector<std::string> expected;
    } cases[] = {
        {"wraps greedily", "aa bb cc", 45, {"aa bb", "cc"}},
        {"line feeds break", "a\nbb", 1000, {"a", "bb"}},
        {"empty piece is a line", "a\n\nb", 1000, {"a", "", "b"}},
        {"runs of spaces stay inside a line", "a   b", 1000, {"a   b"}},
    };
    HeuristicTextMeasurer m;
    for (const Case& c : cases) {
        std::string_view text = c.text;
        std::vector<std::string> got;
        // Each line is a begin and end offset into the original text, with the end excluded. The
        // line feed or the space at a wrap point belongs to neither line, while inner runs of
        // spaces stay, though size counts them as one.
        for (const TextLine& l : m.lines(text, MeasuredFont::nodeBody, c.wrap))
            got.emplace_back(text.substr(l.begin, l.end - l.begin));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(FontStyles, FollowTheirRules) {
    // Casting the index visits each font only while the enum's values run from 0 without gaps.
    for (int i = 0; i < kMeasuredFontCount; ++i) {
        const FontStyle& s = fontStyle(MeasuredFont(i));
        // Line heights round up to whole points: size 13 gives 16.9 and so 17, size 11 gives 14.3
        // and so 15.
        EXPECT_EQ(s.lineHeight, std::ceil(1.3 * s.size)) << i;
        EXPECT_NEAR(s.averageCharWidth, s.size * (s.monospaced ? 0.6 : 0.52), 1e-9) << i;
    }
}

// Counts how often it is asked, answering from the heuristic.
class CountingMeasurer : public TextMeasuring {
  public:
    // Mutable because size is const, yet each call must be recorded.
    mutable std::atomic<int> calls{0};
    // The limit as it reached the base, which shows what the cache made of the caller's width.
    mutable double lastWidth = 0;
    Size size(std::string_view text, MeasuredFont font) const override {
        ++calls;
        return HeuristicTextMeasurer().size(text, font);
    }
    Size size(std::string_view text, MeasuredFont font, double maxWidth) const override {
        ++calls;
        lastWidth = maxWidth;
        return HeuristicTextMeasurer().size(text, font, maxWidth);
    }
};

TEST(CachingTextMeasurer, AsksTheBaseOncePerKey) {
    auto base = std::make_shared<CountingMeasurer>();
    CachingTextMeasurer cache(base);
    cache.size("label", MeasuredFont::nodeBody);
    cache.size("label", MeasuredFont::nodeBody);
    // The second request was a hit. Another font, a limit of 100 and a limit of 200 are three new
    // keys, which brings the count to 4; the repeated 200 adds nothing.
    EXPECT_EQ(base->calls, 1);
    cache.size("label", MeasuredFont::edgeLabel);
    cache.size("label", MeasuredFont::nodeBody, 100);
    cache.size("label", MeasuredFont::nodeBody, 200);
    cache.size("label", MeasuredFont::nodeBody, 200);
    EXPECT_EQ(base->calls, 4);
    // Canonically equivalent texts are one key.
    cache.size("caf\xC3\xA9", MeasuredFont::nodeBody);
    cache.size("cafe\xCC\x81", MeasuredFont::nodeBody);
    EXPECT_EQ(base->calls, 5);
}

TEST(CachingTextMeasurer, NormalisesWidths) {
    auto base = std::make_shared<CountingMeasurer>();
    CachingTextMeasurer cache(base);
    // The four widths become 1 before the lookup, so the first is a miss and the other three are
    // hits. NaN needs this most: it never equals itself, so as a raw key it could not be found
    // again.
    for (double w : {0.0, -5.0, std::nan(""), 0.5}) {
        cache.size("x y", MeasuredFont::noteBody, w);
        EXPECT_EQ(base->lastWidth, 1) << w;
    }
    EXPECT_EQ(base->calls, 1);
    double inf = std::numeric_limits<double>::infinity();
    // Infinity is not clamped. It reaches the base unchanged and has its own key.
    cache.size("x y", MeasuredFont::noteBody, inf);
    EXPECT_EQ(base->lastWidth, inf);
    EXPECT_EQ(base->calls, 2);
}

TEST(CachingTextMeasurer, CopiesShareStorageSeparateOnesDoNot) {
    auto base = std::make_shared<CountingMeasurer>();
    CachingTextMeasurer first(base);
    // The copy is taken while the cache is still empty, so its hit below shows live shared storage
    // rather than copied entries. A cache built separately on the same base has to ask again.
    CachingTextMeasurer copy = first;
    first.size("shared", MeasuredFont::actor);
    copy.size("shared", MeasuredFont::actor);
    EXPECT_EQ(base->calls, 1);
    CachingTextMeasurer other(base);
    other.size("shared", MeasuredFont::actor);
    EXPECT_EQ(base->calls, 2);
}

TEST(TextMetrics, PlainText) {
    // A bullet or heading mark goes only when a space follows it, so "-item" and "-" stay, and
    // numbered items keep their numbers. Unpaired asterisks are removed too, but the spaces around
    // them are not merged, which leaves two in "a  b". Line feeds survive, and each line is
    // stripped by itself.
    const std::pair<const char*, const char*> cases[] = {
        {"## **Bold** word", "Bold word"},
        {"   - item", "item"},
        {"-item", "-item"},
        {"-", "-"},
        {"1. first", "1. first"},
        {"* `code` and *em*", "code and em"},
        {"\n\n", "\n\n"},
        {"\t+ a\n# b", "a\nb"},
        {"a ** b", "a  b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TextMetrics::plainText(in), out) << in;
}

} // namespace
} // namespace tarlo
