/*
 * Checks that a quote taken from rendered prose can be found again after the document has changed.
 * Markdown is first projected to plain text whose segments remember their source lines; an anchor
 * is a quote with some text on either side of it, cut from that projection. The resolver then
 * searches the blocks of a document and answers with either a place or an orphan. Later tests feed
 * the paragraph and occurrence records of one answer into the next query, which settles cases that
 * context alone cannot. Offsets count characters as a reader sees them, not bytes.
 */
#include "engine/export/ProseAnchor.h"
#include "../support/ThreadTime.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarlo {

// Readable failures for resolutions.
void PrintTo(const ProseAnchorResolution& r, std::ostream* os) {
    // A resolution is either resolved or orphaned, so the branches below may use orphaned()
    // without a check. The ambiguous flag is not printed: undecided(0) and lost(0) read the same
    // in a failure.
    if (const auto* x = r.resolved())
        *os << "resolved(block " << x->blockOffset << ", chars " << x->renderedRange.lower << ".."
            << x->renderedRange.upper << ", lines " << x->sourceLines.first << "..." << x->sourceLines.last
            << (x->moved ? ", moved)" : ")");
    else if (r.orphaned()->lastKnownBlockOffset)
        *os << "orphaned(" << *r.orphaned()->lastKnownBlockOffset << ")";
    else
        *os << "orphaned()";
}

namespace {

using Resolved = ProseAnchorResolution::Resolved;
using Orphaned = ProseAnchorResolution::Orphaned;

DocBlock prose(std::string text, int64_t line = 1) {
    return {DocBlock::Prose{std::move(text), line, {}}};
}
// Stands for any block without prose: it takes up an offset, so the blocks after it shift, but
// offers no text to search.
DocBlock image() {
    return {DocBlock::Image{"a.png", "", 1, {}}};
}

std::string repeat(std::string_view s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// ---- rendered projection ----

TEST(ProseProjection, RendersTextWithoutMarkup) {
    struct Case {
        const char* name;
        std::string markdown;
        std::string text;
    };
    // Blocks, list items and table cells are joined by one line feed, while a soft break turns
    // into a space and a hard break into a line feed. Invalid UTF-8 is not rendered at all, which
    // shows in the last case: its line feed stays instead of becoming a space.
    const Case cases[] = {
        {"heading and paragraphs", "# Head\n\nfoo *bar*\nbaz", "Head\nfoo bar baz"},
        {"crlf line endings", "# Head\r\n\r\nfoo *bar*\r\nbaz\r\n", "Head\nfoo bar baz"},
        {"hard break", "one  \ntwo", "one\ntwo"},
        {"list items", "- a\n- b **c**", "a\nb c"},
        {"block quote and code", "> quoted\n\n```\nx = 1\n```", "quoted\nx = 1"},
        {"table cells", "| x | y |\n|---|---|\n| 1 | 2 |", "x\ny\n1\n2"},
        {"strikethrough and link", "~~old~~ [new](http://a.b)", "old new"},
        {"raw html renders nothing", "<div>\n\nword <b>x</b>", "word x"},
        {"empty", "", ""},
        {"invalid utf-8 stays plain", "a\xff\nb", "a\xff\nb"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProseRenderedProjection::render(c.markdown).text, c.text) << c.name;
}

TEST(ProseProjection, SegmentsCarryLinesAndBreaksHaveNone) {
    using S = ProseRenderedProjection::Segment;
    ProseRenderedProjection p = ProseRenderedProjection::render("# Head\n\nfoo *bar*\nbaz");
    std::vector<S> expected = {{{0, 4}, LineRange{1, 1}},
                               {{4, 5}, std::nullopt},
                               {{5, 9}, LineRange{3, 3}},
                               {{9, 12}, LineRange{3, 3}},
                               {{12, 16}, LineRange{4, 4}}};
    EXPECT_EQ(p.segments, expected);
    // An empty range at a segment's end touches it; one at an inserted break touches nothing.
    EXPECT_EQ(p.sourceLines({4, 4}), (LineRange{1, 1}));
    // Starts inside "foo " and ends inside " baz", so the answer runs from the first touched line
    // to the last.
    EXPECT_EQ(p.sourceLines({6, 14}), (LineRange{3, 4}));
}

TEST(ProseProjection, BlocksAreTheRangesOfItsParagraphs) {
    // The gaps at 4 and 16 are the inserted line feeds, which belong to no block.
    std::vector<CharRange> expected = {{0, 4}, {5, 16}, {17, 18}};
    EXPECT_EQ(ProseRenderedProjection::render("# Head\n\nfoo *bar*\nbaz\n\n- a").blocks, expected);
    EXPECT_EQ(ProseRenderedProjection::plain("ab\ncd").blocks, (std::vector<CharRange>{{0, 5}}));
}

TEST(ProseProjection, PlainSplitsAtLineFeeds) {
    ProseRenderedProjection p = ProseRenderedProjection::plain("ab\ncd");
    // Here the line feed comes from the source, so it has the line it ends, unlike the inserted
    // breaks of a rendered projection.
    std::vector<ProseRenderedProjection::Segment> expected = {
        {{0, 2}, LineRange{1, 1}}, {{2, 3}, LineRange{1, 1}}, {{3, 5}, LineRange{2, 2}}};
    EXPECT_EQ(p.text, "ab\ncd");
    EXPECT_EQ(p.segments, expected);
}

TEST(ProseProjection, DeepNestingDoesNotCrash) {
    // One level of nesting per character: code that calls itself once for each level could use up
    // the stack here.
    std::string quotes = repeat(">", 20000) + " deep";
    std::string emphasis = repeat("*a ", 20000) + "x" + repeat("*", 20000);
    EXPECT_NE(ProseRenderedProjection::render(quotes).text.find("deep"), std::string::npos);
    EXPECT_FALSE(ProseRenderedProjection::render(emphasis).text.empty());
}

// ---- anchor JSON and making anchors ----

TEST(ProseAnchorJson, WritesKeysInOrderAndReadsStrictly) {
    ProseAnchor a{"q", "p", "s"};
    EXPECT_EQ(writeJson(Json(a)), R"({"quote":"q","prefix":"p","suffix":"s"})");
    // Keys may come in any order and an unknown one is skipped; a missing key, a null or a value
    // of another type throws.
    EXPECT_EQ(readJson(R"({"suffix":"s","x":1,"prefix":"p","quote":"q"})").get<ProseAnchor>(), a);
    for (const char* bad : {R"({"quote":"q","prefix":"p"})", R"({"quote":"q","prefix":"p","suffix":3})",
                            R"({"quote":null,"prefix":"p","suffix":"s"})", R"(["q","p","s"])"})
        EXPECT_THROW(readJson(bad).get<ProseAnchor>(), JsonError) << bad;
}

TEST(ProseAnchorMaking, TakesUpTo32CharactersOfContext) {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += static_cast<char>('A' + i % 26);
    auto a = ProseAnchorResolver::anchor({40, 50}, sixty);
    // The prefix is full, the 32 characters from 8 to 40; the suffix gets only the 10 that are
    // left before the end at 60.
    ASSERT_TRUE(a);
    EXPECT_EQ(a->quote, sixty.substr(40, 10));
    EXPECT_EQ(a->prefix, sixty.substr(8, 32));
    EXPECT_EQ(a->suffix, sixty.substr(50, 10));

    // Characters are graphemes: a family emoji and a decomposed é count one each.
    auto u = ProseAnchorResolver::anchor({1, 3}, "x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                                 "e\xCC\x81y");
    ASSERT_TRUE(u);
    // The literal is cut before the "e" because e is a hex digit and would otherwise be read as
    // part of the escape before it.
    EXPECT_EQ(u->quote, "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                        "e\xCC\x81");
    EXPECT_EQ(u->prefix, "x");
    EXPECT_EQ(u->suffix, "y");

    // In turn: empty, starting before the text, ending one past its 60 characters, and reversed.
    // None yields an anchor.
    for (CharRange bad : {CharRange{5, 5}, CharRange{-1, 3}, CharRange{55, 61}, CharRange{9, 4}})
        EXPECT_FALSE(ProseAnchorResolver::anchor(bad, sixty)) << bad.lower << "," << bad.upper;
}

// ---- resolving ----

struct ResolveCase {
    const char* name;
    std::vector<DocBlock> blocks;
    ProseAnchor anchor;
    // The offset of the block that last held the quote. It need not exist in the document any
    // more: if nothing is found it comes back unchanged, as in the case with one block and hint 7.
    std::optional<int64_t> hint;
    ProseAnchorResolution expected;
};

// The range excludes its upper end, while the lines include both ends. The moved flag is expected
// where the text found differs from the quote, not where the same text merely sits in another
// block. The paragraph and occurrence records are left unset here and checked in tests of their
// own.
ProseAnchorResolution at(int64_t block, CharRange r, LineRange lines, bool moved = false) {
    return {Resolved{block, r, lines, moved}};
}
ProseAnchorResolution lost(std::optional<int64_t> block) {
    return {Orphaned{block}};
}
// The second value marks a quote that was found more than once with nothing to choose between the
// hits, as opposed to one that was not found.
ProseAnchorResolution undecided(std::optional<int64_t> block) {
    return {Orphaned{block, true}};
}

TEST(ProseAnchorResolve, Cases) {
    // These are 20 and 19 characters long. With "jumps gracefuly" between them the words stand at
    // {20, 35}, yet {19, 36} is expected: the range found between the contexts takes in the space
    // on either side.
    const std::string fox = "The quick brown fox ";
    const std::string dog = " over the lazy dog.";
    const std::string para = "Intro line\n\nSecond para with *target words* here\nand more";
    std::string crlf;
    // Only the line ends differ, so the range and lines expected must equal those of the line feed
    // version.
    for (char ch : para) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // 3000 times 7 characters put the needle at 21000. That length is beyond what is searched
    // approximately: an exact quote is still found, one with a changed letter is not.
    const std::string big = repeat("filler ", 3000) + "needle here";
    // An exact hit in the hinted block comes first, then the better context, then the block nearer
    // the hint, then the smaller offset. With hint 2 and twins in blocks 0 and 3, the distances
    // are 2 and 1, so block 3 wins. The smallest int64 as hint checks that this distance does not
    // overflow. Twins whose contexts fit equally well are left undecided, unless the anchor has no
    // context at all; then the earlier one is taken.
    const ResolveCase cases[] = {
        {"exact hit maps to rendered range and document lines",
         {image(), prose(para, 10)},
         {"target words", "", ""},
         std::nullopt,
         at(1, {28, 40}, {12, 12})},
        {"hit over a soft break spans both lines",
         {prose(para, 10)},
         {"here and more", "", ""},
         std::nullopt,
         at(0, {41, 54}, {12, 13})},
        {"crlf document anchors the same way",
         {prose(crlf, 10)},
         {"here and more", "", ""},
         std::nullopt,
         at(0, {41, 54}, {12, 13})},
        {"unchanged quote in the hinted block wins over better context elsewhere",
         {prose("alpha beta gamma"), prose("x alpha beta gamma y")},
         {"beta", "x alpha", "gamma y"},
         0,
         at(0, {6, 10}, {1, 1})},
        {"without a hint the better context wins",
         {prose("alpha beta gamma"), prose("x alpha beta gamma y")},
         {"beta", "x alpha", "gamma y"},
         std::nullopt,
         at(1, {8, 12}, {1, 1})},
        {"a block that moved is found at its new offset",
         {image(), image(), prose("new text"), prose("the quote")},
         {"the quote", "", ""},
         1,
         at(3, {0, 9}, {1, 1})},
        {"equal scores: block nearer the hint",
         {prose("same words"), prose("other"), image(), prose("same words")},
         {"same words", "", ""},
         2,
         at(3, {0, 10}, {1, 1})},
        {"equal scores with an extreme hint",
         {prose("same words"), prose("other"), image(), prose("same words")},
         {"same words", "", ""},
         std::numeric_limits<int64_t>::min(),
         at(0, {0, 10}, {1, 1})},
        {"equal scores without hint: smaller offset",
         {prose("same words"), prose("other"), image(), prose("same words")},
         {"same words", "", ""},
         std::nullopt,
         at(0, {0, 10}, {1, 1})},
        {"two hits in a block: context decides",
         {prose("red apple and red pear")},
         {"red", "and", "pear"},
         std::nullopt,
         at(0, {14, 17}, {1, 1})},
        {"twins in a paragraph whose text after changed: the one with the same text before",
         {prose("waits for a retry, and the next waits for a retry. Then it is gone.")},
         {"a retry", "waits for a retry, and the next waits for", ". Then it is spent."},
         std::nullopt,
         at(0, {42, 49}, {1, 1})},
        {"identical copies with their context: neither",
         {prose("The retry budget is shared."), prose("The retry budget is shared.")},
         {"retry budget", "The", "is shared."},
         std::nullopt,
         undecided(std::nullopt)},
        {"one copy fits before, the other after: neither",
         {prose("Intro. The retry budget is shared. The retry budget is shared. Outro.")},
         {"retry budget", "Intro. The", "is shared. Outro."},
         0,
         undecided(0)},
        {"two hits with equal context: the earlier",
         {prose("red red")},
         {"red", "", ""},
         std::nullopt,
         at(0, {0, 3}, {1, 1})},
        {"white space runs are folded",
         {prose("one  two\tthree")},
         {" two \n three", "", ""},
         std::nullopt,
         at(0, {5, 14}, {1, 1})},
        {"case change is no exact hit",
         {prose("one two three")},
         {"Two three", "", ""},
         std::nullopt,
         at(0, {5, 13}, {1, 1}, true)},
        {"canonically equivalent text matches exactly",
         {prose("Le cafe\xCC\x81 est ouvert")},
         {"caf\xC3\xA9 est", "", ""},
         std::nullopt,
         at(0, {3, 11}, {1, 1})},
        {"emoji count as one character",
         {prose("Hi \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 there \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 "
                "friend")},
         {"there \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 fr", "", ""},
         std::nullopt,
         at(0, {5, 15}, {1, 1})},
        {"edited quote between intact context is moved",
         {image(), prose(fox + "jumps gracefuly" + dog, 4)},
         {"jumps gracefully", fox, dog},
         0,
         at(1, {19, 36}, {4, 4}, true)},
        {"context hit between the thresholds orphans at its block",
         {prose("x"), prose(fox + "jumps grandly" + dog)},
         {"jumps gracefully", fox, dog},
         0,
         lost(1)},
        {"quote changed beyond the threshold is orphaned at its last block",
         {prose("x"), prose(fox + "leaps gently" + dog)},
         {"jumps gracefully", fox, dog},
         0,
         lost(0)},
        {"sliding search finds an edited quote without context",
         {prose("The fox jumps gracefuly today.")},
         {"jumps gracefully", "", ""},
         std::nullopt,
         at(0, {7, 23}, {1, 1}, true)},
        {"one character is found only exactly", {prose("y")}, {"x", "", ""}, 7, lost(7)},
        {"blank quote", {prose("text")}, {" \n\t", "a", "b"}, 5, lost(5)},
        {"no prose blocks and no hint",
         {image(), image()},
         {"text", "", ""},
         std::nullopt,
         lost(std::nullopt)},
        {"prose without a line is not indexed", {prose("the quote", 0)}, {"the quote", "", ""}, 0, lost(0)},
        {"long block is searched exactly",
         {prose(big)},
         {"needle here", "", ""},
         std::nullopt,
         at(0, {21000, 21011}, {1, 1})},
        {"long block is never searched approximately", {prose(big)}, {"needle hare", "", ""}, 3, lost(3)},
    };
    // One cache carried through every case resolves each as a fresh index would.
    ProseAnchorIndexCache cache;
    for (const ResolveCase& c : cases) {
        EXPECT_EQ(ProseAnchorResolver::resolve(c.anchor, TarloDocument{{}, c.blocks}, c.hint), c.expected)
            << c.name;
        // The documents of successive cases have different text at the same offsets, so a cache
        // that went by offset alone would answer with the block of an earlier case.
        EXPECT_EQ(
            ProseAnchorResolver::resolveAll({{c.anchor, c.hint}}, TarloDocument{{}, c.blocks}, &cache)[0],
            c.expected)
            << c.name << " (cached)";
    }
}

TEST(ProseAnchorResolve, BatchKeepsTheLaterOfRepeatedKeys) {
    TarloDocument doc{{}, {prose("first words"), prose("second words")}};
    // The two "a" items name different blocks, so the result shows which one was kept: "second" is
    // found in block 1. The hint 4 lies beyond the two blocks and is still what the orphan
    // reports.
    std::vector<ProseAnchorItem<std::string>> items = {{"a", {"first", "", ""}, std::nullopt},
                                                       {"b", {"gone", "", ""}, 4},
                                                       {"a", {"second", "", ""}, std::nullopt}};
    auto out = ProseAnchorResolver::resolve(items, doc);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at("a"), at(1, {0, 6}, {1, 1}));
    EXPECT_EQ(out.at("b"), lost(4));
}

// A quote found again records the paragraph it stands in; given back, that record keeps it there
// when an identical paragraph appears beside it, which its context alone cannot tell.
TEST(ProseAnchorResolve, TheRecordedParagraphTellsIdenticalParagraphsApart) {
    const std::string para = "Each call gets a retry, and a retry waits a second.";
    const std::string before = "Intro.\n\n" + para + "\n\nOutro.";
    const std::string text = ProseRenderedProjection::render(before).text;
    // The second "a retry" is taken: it starts 28 characters into the paragraph, and "Intro." with
    // its break adds 7, which gives 35. The text is plain ASCII, so the byte position from find is
    // also the character offset. From here on the name hides the at() helper.
    auto at = int64_t(text.find("a retry", text.find("a retry") + 1));
    ProseAnchor quote = *ProseAnchorResolver::anchor({at, at + 7}, text);
    ProseAnchorResolution placed =
        ProseAnchorResolver::resolveAll({{quote, 0}}, TarloDocument{{}, {prose(before)}})[0];
    ASSERT_TRUE(placed.resolved() && placed.resolved()->paragraph);
    const ProseParagraph recorded = *placed.resolved()->paragraph;
    // Ordinals count from 0, and the paragraph occurs once. It has a neighbour on both sides, so
    // neither of the two neighbour values may be zero.
    EXPECT_EQ(recorded.ordinal, 0);
    EXPECT_EQ(recorded.copies, 1);
    EXPECT_NE(recorded.before, 0u);
    EXPECT_NE(recorded.after, 0u);

    // The paragraph has 51 characters and the break after it one, so this is 52. The third case
    // uses it as a shift: a whole paragraph put on top moves the quote from 35 to 87.
    const int64_t second = int64_t(para.size()) + 1; // where the copy after it starts
    struct Case {
        const char* name;
        std::string after;
        std::optional<ProseParagraph> paragraph;
        std::optional<int64_t> start; // of the found range; none when it cannot tell
    } cases[] = {
        // Pasted right before it reads the same: either may be the recorded one.
        {"a copy pasted right after it", "Intro.\n\n" + para + "\n\n" + para + "\n\nOutro.", recorded,
         std::nullopt},
        {"a copy pasted after the next paragraph", "Intro.\n\n" + para + "\n\nOutro.\n\n" + para, recorded,
         at},
        {"a copy at the top, before its own neighbour", para + "\n\nIntro.\n\n" + para + "\n\nOutro.",
         recorded, at + second},
        {"no record: the context cannot tell", "Intro.\n\n" + para + "\n\n" + para + "\n\nOutro.",
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ProseAnchorQuery q{quote, 0, c.paragraph};
        ProseAnchorResolution r =
            ProseAnchorResolver::resolveAll({q}, TarloDocument{{}, {prose(c.after)}})[0];
        if (!c.start) {
            ASSERT_TRUE(r.orphaned()) << c.name;
            // Being orphaned is not enough: the answer must say that several places fit, not that
            // the quote is gone.
            EXPECT_TRUE(r.orphaned()->ambiguous) << c.name;
            continue;
        }
        ASSERT_TRUE(r.resolved()) << c.name;
        EXPECT_EQ(r.resolved()->renderedRange, (CharRange{*c.start, *c.start + 7})) << c.name;
        // The third case finds the quote 52 characters further on, but its text is unchanged, so
        // it does not count as moved.
        EXPECT_FALSE(r.resolved()->moved) << c.name;
    }
}

// A quote placed on one of several look-alikes of its block keeps to its own: gone, it says so
// even while a look-alike remains; there, it is found by its neighbours, else by its order while
// the look-alikes are as many as they were.
TEST(ProseAnchorResolve, AQuoteIsNeverMovedToALookAlike) {
    const std::string before = "Each call gets a retry first, then a retry waits a second before the end.";
    auto second = int64_t(before.find("a retry", before.find("a retry") + 1));
    ProseAnchor quote = *ProseAnchorResolver::anchor({second, second + 7}, before);
    ProseAnchorResolution placed =
        ProseAnchorResolver::resolveAll({{quote, 0}}, TarloDocument{{}, {prose(before)}})[0];
    ASSERT_TRUE(placed.resolved() && placed.resolved()->occurrence && placed.resolved()->copies);
    // The quote is the second of two hits in its block, which gives the index 1, counted from 0,
    // and 2 copies.
    const QuoteOccurrence recorded{*placed.resolved()->occurrence, *placed.resolved()->copies};
    EXPECT_EQ(recorded, (QuoteOccurrence{1, 2}));

    struct Case {
        const char* name;
        std::string after;
        std::optional<QuoteOccurrence> occurrence;
        // Its length serves as the expected start. That works because these texts are single
        // paragraphs without markup, so source and rendered offsets agree.
        std::optional<std::string> foundBefore; // the text before the found quote; none: outdated
        // The cases below leave this at true; it is looked at only where foundBefore is empty.
        bool changed = true;                    // outdated because its own occurrence is gone
    } cases[] = {
        {"reworded away", "Each call gets a retry first, then another try waits a second before the end.",
         recorded, std::nullopt},
        {"deleted with its sentence", "Each call gets a retry first.", recorded, std::nullopt},
        {"the look-alike reworded: it stays",
         "Each call gets one first, then a retry waits a second before the end.", recorded,
         "Each call gets one first, then "},
        {"both neighbours rewritten, as many look-alikes: by order",
         "Each call gets a retry first; a retry is always counted here.", recorded,
         "Each call gets a retry first; "},
        {"both neighbours rewritten, one fewer", "Each call gets a retry, always.", recorded, std::nullopt},
        // An older record knows nothing of look-alikes: a lone quote follows as before.
        {"no record, a lone quote", "Now a retry is counted.", std::nullopt, "Now "},
    };
    for (const Case& c : cases) {
        // The paragraph record stays empty so that the occurrence record alone has to settle the
        // case.
        ProseAnchorQuery q{quote, 0, std::nullopt, c.occurrence};
        ProseAnchorResolution r =
            ProseAnchorResolver::resolveAll({q}, TarloDocument{{}, {prose(c.after)}})[0];
        if (!c.foundBefore) {
            ASSERT_TRUE(r.orphaned()) << c.name;
            EXPECT_EQ(r.orphaned()->changed, c.changed) << c.name;
            // A remaining look-alike must not turn the answer into an undecided one: the quote's
            // own place is gone, and that is what changed reports.
            EXPECT_FALSE(r.orphaned()->ambiguous) << c.name;
            continue;
        }
        ASSERT_TRUE(r.resolved()) << c.name;
        auto start = int64_t(c.foundBefore->size());
        EXPECT_EQ(r.resolved()->renderedRange, (CharRange{start, start + 7})) << c.name;
    }
}

// Approximate searches on blocks near the size limit stay linear (a direct scoring of every
// window would take minutes here).
TEST(ProseAnchorResolve, ApproximateSearchesScaleOnLongBlocks) {
    struct Case {
        const char* name;
        std::string block;
        ProseAnchor anchor;
        ProseAnchorResolution expected;
    };
    // The blocks have 19999 or 20000 characters, still short enough for an approximate search. In
    // the first, a quote of 6001 characters fits about 14000 windows, and those at even offsets
    // fit equally well, so the earliest is expected. In the second, the window must end at the
    // only "c", which gives the 100 letters from 19899 to 19999. In the third, the prefix "a"
    // matches almost everywhere, and the window after its first hit is expected.
    const Case cases[] = {
        {"sliding windows",
         repeat("ab", 9999) + "c",
         {repeat("ab", 3000) + "x", "", ""},
         at(0, {0, 6001}, {1, 1}, true)},
        {"windows between many prefix hits",
         repeat("a", 19999) + "c",
         {repeat("a", 100) + "q", "a", "c"},
         at(0, {19899, 19999}, {1, 1}, true)},
        {"windows after many prefix hits",
         repeat("a", 19999) + "c",
         {repeat("a", 3000) + "q", "a", ""},
         at(0, {1, 3002}, {1, 1}, true)},
    };
    for (const Case& c : cases) {
        double start = tarlo::testing::threadSeconds(); // processor time, not the busy machine's
        EXPECT_EQ(ProseAnchorResolver::resolve(c.anchor, TarloDocument{{}, {prose(c.block)}}), c.expected)
            << c.name;
        // A wide bound, meant to tell linear work from work that grows with block times quote
        // length, not to measure speed.
        EXPECT_LT(tarlo::testing::threadSeconds() - start, 10.0) << c.name;
    }
}

} // namespace
} // namespace tarlo
