/*
 * Tests a process-wide cache that turns pattern text into shared compiled expressions, and the
 * helpers that take the pattern text directly. A pattern that does not compile yields a null
 * pointer, and the helpers turn that into unchanged text or no range. The cache is static, so
 * tests running in one process share its contents, and the test that fills it must empty it again.
 */
#include "engine/text/RegexCache.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tarlo;

TEST(RegexCacheTest, CompilesOnceAndSharesTheExpression) {
    RegexPtr a = RegexCache::regex("a(b+)c");
    RegexPtr b = RegexCache::regex("a(b+)c");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    // The case-insensitive flag is part of the lookup, so the same pattern text must not hand back
    // the case-sensitive expression.
    EXPECT_NE(RegexCache::regex("a(b+)c", true).get(), a.get());
}

TEST(RegexCacheTest, InvalidPatternIsNoMatchAndNoChange) {
    EXPECT_FALSE(RegexCache::regex("(unbalanced"));
    // The second request covers a pattern that has already failed once: it must still come back
    // null.
    EXPECT_FALSE(RegexCache::regex("(unbalanced"));
    EXPECT_EQ(RegexCache::replace("(unbalanced", false, "text", [](auto&) { return "x"; }), "text");
    EXPECT_FALSE(firstCaptureRange("(unbalanced", "text"));
}

TEST(RegexCacheTest, FullCacheStillWorksForNewPatterns) {
    // A destructor does the clearing because a failed ASSERT returns from the test at once and
    // would skip a plain call at the end.
    struct Emptied {
        ~Emptied() { RegexCache::clear(); } // the other tests find room again
    } emptied;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(RegexCache::regex("fill" + std::to_string(i)));
    RegexPtr late1 = RegexCache::regex("late(\\d)");
    RegexPtr late2 = RegexCache::regex("late(\\d)");
    ASSERT_TRUE(late1 && late2);
    // Both pointers are still held, so differing addresses mean two live expressions, not one
    // address used again.
    EXPECT_NE(late1.get(), late2.get()); // compiled again: no room left
    EXPECT_TRUE(late2->matches("late7"));
}

// Element 0 is the whole match and element 1 the group. In "xz" the optional y takes no part, yet
// c[1] must exist and be empty, giving "[xz|]".
TEST(RegexCacheTest, ReplacePassesEmptyTextForUnsetGroups) {
    std::string out = RegexCache::replace("x(y)?z", false, "xz xyz", [](const std::vector<std::string>& c) {
        return "[" + c[0] + "|" + c[1] + "]";
    });
    EXPECT_EQ(out, "[xz|] [xyz|y]");
}

TEST(RegexCacheTest, CaseInsensitiveBreakReplacement) {
    std::string out = RegexCache::replace("<br\\s*/?>", true, "a<BR/>b<br >c", [](auto&) { return "\n"; });
    EXPECT_EQ(out, "a\nb\nc");
}

TEST(RegexCacheTest, MatchesUnicodeCharactersAndAnchorsAtTextEndsOnly) {
    RegexPtr word = RegexCache::regex("^\\w+$");
    EXPECT_TRUE(word->matches("\u00E9t\u00E9"));
    // Many engines let $ match before a final line break; here it must match only at the very end.
    EXPECT_FALSE(word->matches("ab\n"));
    EXPECT_FALSE(RegexCache::regex("^b")->matches("a\nb"));
    EXPECT_TRUE(RegexCache::regex("(?m)^b")->matches("a\nb"));
    EXPECT_TRUE(RegexCache::regex("^.$")->matches("\U0001F600"));
}

TEST(RegexCacheTest, EscapesTheFifteenSpecials) {
    EXPECT_EQ(escapeRegex("a.b(c)/d"), "a\\.b\\(c\\)\\/d");
    EXPECT_EQ(escapeRegex("- x"), "- x");
    EXPECT_EQ(escapeRegex("\\^$|?*+[]{}"), "\\\\\\^\\$\\|\\?\\*\\+\\[\\]\\{\\}");
    std::string id = "node.(1)";
    EXPECT_TRUE(RegexCache::regex("^" + escapeRegex(id) + "$")->matches(id));
}

TEST(RegexCacheTest, FirstCaptureRangeIsOffsetIntoWholeText) {
    // Offset 4 falls inside the first "id", so the search finds the second one, at 10. Ranges
    // count from the start of the text, not from the offset, and exclude their end.
    auto r = firstCaptureRange("id=(\\w+)", "xx id=abc id=def", 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->match, (std::pair<size_t, size_t>{10, 16}));
    EXPECT_EQ(r->group, (std::pair<size_t, size_t>{13, 16}));
    EXPECT_FALSE(firstCaptureRange("id=\\w+", "id=abc")); // no group
    EXPECT_FALSE(firstCaptureRange("a(b)?c", "ac"));      // group took no part
}

// The '!' rules out a match anyway, so the point is that the call returns: nested quantifiers can
// split forty a's in 2^39 ways.
TEST(RegexCacheTest, PathologicalBacktrackingEndsAsNoMatch) {
    RegexPtr evil = RegexCache::regex("^(a+)+$");
    std::string subject(40, 'a');
    subject += '!';
    EXPECT_FALSE(evil->matches(subject));
}

TEST(RegexCacheTest, SafeFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> hits{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                if (RegexCache::regex("t" + std::to_string((t + i) % 20) + "(x)")->matches("t3x t7x")) ++hits;
        });
    for (auto& th : threads) th.join();
    // Each thread meets every remainder of 20 five times, and only the patterns for 3 and 7 match,
    // so it adds 10 hits and eight threads add 80.
    EXPECT_EQ(hits.load(), 8 * 100 * 2 / 20);
}
