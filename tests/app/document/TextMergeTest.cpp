// The user's edit carried over onto an outside edit of the same text: merged when the outside
// edit leaves the user's lines alone, refused when it touches them.
#include "app/document/TextMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

using namespace tarlo;

TEST(TextMerge, MergesUnlessTheOutsideEditTouchesTheUsersLines) {
    const std::string base = "one\ntwo\nthree\nfour\n";
    const struct {
        const char* name;
        std::string mine, theirs;
        std::optional<std::string> merged;
    } cases[] = {
        {"nothing typed", base, "ONE\n" + base, "ONE\n" + base},
        {"nothing outside", "one\ntwo!\nthree\nfour\n", base, "one\ntwo!\nthree\nfour\n"},
        {"outside prepend", "one\ntwo!\nthree\nfour\n", "zero\n" + base, "zero\none\ntwo!\nthree\nfour\n"},
        {"outside append", "one\ntwo!\nthree\nfour\n", base + "five\n", "one\ntwo!\nthree\nfour\nfive\n"},
        {"prepend and append at once", "one\ntwo!\nthree\nfour\n", "zero\n" + base + "five\n",
         "zero\none\ntwo!\nthree\nfour\nfive\n"},
        {"rewrite of the next line", "one\ntwo!\nthree\nfour\n", "one\ntwo\nTHREE\nfour\n",
         "one\ntwo!\nTHREE\nfour\n"},
        {"rewrite of the line before", "one\ntwo!\nthree\nfour\n", "ONE\ntwo\nthree\nfour\n",
         "ONE\ntwo!\nthree\nfour\n"},
        {"line inserted right before the typed one", "one\ntwo!\nthree\nfour\n",
         "one\nnew\ntwo\nthree\nfour\n", "one\nnew\ntwo!\nthree\nfour\n"},
        {"a typed line after a rewritten one", "one\ntwo\nmine\nthree\nfour\n", "one\nTWO\nthree\nfour\n",
         "one\nTWO\nmine\nthree\nfour\n"},
        {"a typed line before a rewritten one", "one\ntwo\nmine\nthree\nfour\n", "one\ntwo\nTHREE\nfour\n",
         std::nullopt},
        {"rewrite inside the typed line", "one\ntwo!\nthree\nfour\n", "one\nTWO\nthree\nfour\n",
         std::nullopt},
        {"typed line deleted outside", "one\ntwo!\nthree\nfour\n", "one\nthree\nfour\n", std::nullopt},
        {"both appended at the end: theirs first", base + "mine\n", base + "theirs\n",
         base + "theirs\nmine\n"},
        {"both inserted at the same place inside", "one\ntwo\nmine\nthree\nfour\n",
         "one\ntwo\ntheirs\nthree\nfour\n", std::nullopt},
        {"typed at two places, outside between them", "one!\ntwo\nthree\nfour!\n", "one\ntwo\nTHREE\nfour\n",
         "one!\ntwo\nTHREE\nfour!\n"},
        {"typed at two places, outside on the second", "one!\ntwo\nthree\nfour!\n", "one\ntwo\nthree\nFOUR\n",
         std::nullopt},
        {"same change on both sides", "one\ntwo!\nthree\nfour\n", "one\ntwo!\nthree\nfour\n",
         "one\ntwo!\nthree\nfour\n"},
        {"typing across lines, outside far away", "one\ntw-x-ee\nfour\n", "one\ntwo\nthree\nfour\nfive\n",
         "one\ntw-x-ee\nfour\nfive\n"},
        {"CR LF lines kept", "one\ntwo!\nthree\nfour\n", "one\ntwo\nthree\r\nfour\n",
         "one\ntwo!\nthree\r\nfour\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(mergeEdits(base, c.mine, c.theirs), c.merged) << c.name;
}

// "Keep mine": the user's lines replace the outside lines they conflict with; every other outside
// change, before or after them, stays.
TEST(TextMerge, KeepingMineKeepsEveryOutsideChangeAwayFromTheUsersLines) {
    const std::string base = "one\ntwo\nthree\nfour\n";
    const struct {
        const char* name;
        std::string mine, theirs, kept, outsideTaken;
    } cases[] = {
        {"conflict and an append", "one\ntwo!\nthree\nfour\n", "one\nTWO\nthree\nfour\nfive\n",
         "one\ntwo!\nthree\nfour\nfive\n", base + "five\n"},
        {"conflict, a prepend and a rewrite elsewhere", "one\ntwo!\nthree\nfour\n",
         "zero\none\nTWO\nthree\nFOUR\n", "zero\none\ntwo!\nthree\nFOUR\n", "zero\none\ntwo\nthree\nFOUR\n"},
        {"typed line deleted outside", "one\ntwo!\nthree\nfour\n", "one\nthree\nfour\nend\n",
         "one\ntwo!\nthree\nfour\nend\n", base + "end\n"},
        {"no conflict at all", "one\ntwo!\nthree\nfour\n", base + "five\n", "one\ntwo!\nthree\nfour\nfive\n",
         base + "five\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mergeKeepingMine(base, c.mine, c.theirs), c.kept) << c.name;
        std::string taken = takingOutsideRuns(base, c.mine, c.theirs);
        EXPECT_EQ(taken, c.outsideTaken) << c.name;
        // On the base that took the free outside runs, the user's text conflicts no more with them.
        EXPECT_EQ(mergeKeepingMine(taken, mergeKeepingMine(base, c.mine, taken), c.theirs), c.kept) << c.name;
    }
}

// Another program rewrote the whole text, keeping only blank lines: the user's line meets all of
// it, rather than the stretch before whichever blank line a script happened to match.
TEST(TextMerge, ATextRewrittenWholeSharesNothingThroughItsBlankLines) {
    const std::string base = "# Notes\n\nFirst paragraph.\n\nSecond paragraph.\n";
    const std::string mine = "# Notes typed\n\nFirst paragraph.\n\nSecond paragraph.\n";
    std::string theirs;
    for (int i = 0; i < 3000; ++i) theirs += "para " + std::to_string(i) + "\n\n";
    EXPECT_FALSE(mergeEdits(base, mine, theirs));
    EXPECT_EQ(mergeKeepingMine(base, mine, theirs), mine);
}

TEST(TextMerge, LineHunksRebuildTheOtherText) {
    // Random line edits: applying the hunks to the base gives the other text exactly.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string base, other;
        for (int i = 0; i < 30; ++i) {
            std::string line = "l" + std::to_string(random() % 12) + "\n";
            base += line;
            switch (random() % 4) {
            case 0: break;                                                       // dropped
            case 1: other += "new" + std::to_string(random() % 5) + "\n"; break; // replaced
            default: other += line;                                              // kept
            }
        }
        if (random() % 2) other += "tail without break";
        std::string rebuilt;
        size_t at = 0;
        for (const LineHunk& h : lineHunks(base, other)) {
            ASSERT_LE(at, h.from);
            rebuilt += base.substr(at, h.from - at) + h.text;
            at = h.to;
        }
        rebuilt += base.substr(at);
        ASSERT_EQ(rebuilt, other) << "round " << round;
    }
}

namespace {

// A text of n numbered lines; rewrite(i) says whether, and to what, line i is changed.
std::string numberedLines(int n, const std::function<std::optional<std::string>(int)>& rewrite = {}) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        std::optional<std::string> changed = rewrite ? rewrite(i) : std::nullopt;
        text += changed ? *changed : "line " + std::to_string(i) + " of the document\n";
    }
    return text;
}

std::string withLine(std::string text, int line, const std::string& replacement) {
    size_t from = 0;
    for (int i = 0; i < line; ++i) from = text.find('\n', from) + 1;
    size_t to = text.find('\n', from) + 1;
    return text.replace(from, to - from, replacement);
}

} // namespace

// Outside edits of thousands of lines are diffed line by line like small ones: the user's typing
// merges unless an outside run meets its line, and keeping mine replaces only that line, every
// other outside change staying.
TEST(TextMerge, LargeOutsideEditsMergeAndKeepMineLineByLine) {
    const std::string typed = "the user's own line\n";
    const struct {
        const char* name;
        int lines;     // of the base
        int typedLine; // the line the user rewrote
        std::function<std::string(const std::string& base)> outside;
        bool conflicts; // the outside edit meets the typed line
    } cases[] = {
        {"rewrites the typed line and appends 2,500", 200, 10,
         [](const std::string& base) {
             return withLine(base, 10, "agent's line\n") +
                    numberedLines(2500, [](int i) { return "appended " + std::to_string(i) + "\n"; });
         },
         true},
        {"prepends one and appends 2,500, far away", 200, 100,
         [](const std::string& base) {
             return "prepended\n" + base +
                    numberedLines(2500, [](int i) { return "appended " + std::to_string(i) + "\n"; });
         },
         false},
        {"rewrites 9 of every 10 of 20,000 lines, the typed one among them", 20000, 1234,
         [](const std::string&) {
             return numberedLines(20000, [](int i) -> std::optional<std::string> {
                 if (i % 10 == 0) return std::nullopt;
                 return "rewritten " + std::to_string(i) + "\n";
             });
         },
         true},
        {"rewrites 9 of every 10 of 20,000 lines around the typed one", 20000, 1230,
         [](const std::string&) {
             return numberedLines(20000, [](int i) -> std::optional<std::string> {
                 if (i % 10 == 0) return std::nullopt;
                 return "rewritten " + std::to_string(i) + "\n";
             });
         },
         false},
        {"rewrites every other line of 20,000, the typed one among them", 20000, 19999,
         [](const std::string&) {
             return numberedLines(20000, [](int i) -> std::optional<std::string> {
                 if (i % 2 == 0) return std::nullopt;
                 return "rewritten " + std::to_string(i) + "\n";
             });
         },
         true},
        {"inserts 50,000 lines in the middle, far from the typed line", 10000, 9000,
         [](const std::string& base) {
             return withLine(base, 5000, numberedLines(50000, [](int i) {
                                             return "inserted " + std::to_string(i % 97) + "\n";
                                         }) + "line 5000 of the document\n");
         },
         false},
        {"replaces 2,500 lines by repeated ones, far from the typed line", 3000, 2800,
         [](const std::string&) {
             return numberedLines(3000, [](int i) -> std::optional<std::string> {
                 if (i >= 2500) return std::nullopt;
                 return std::string(i % 2 ? "-\n" : "=\n");
             });
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = numberedLines(c.lines);
        const std::string mine = withLine(base, c.typedLine, typed);
        const std::string theirs = c.outside(base);
        std::optional<std::string> merged = mergeEdits(base, mine, theirs);
        const std::string kept = mergeKeepingMine(base, mine, theirs);
        ASSERT_NE(kept.find(typed), std::string::npos);
        // Every outside line but the one the typed line replaced is in the result.
        std::string theirsWithout = theirs;
        std::string keptWithout = kept;
        keptWithout.erase(keptWithout.find(typed), typed.size());
        if (c.conflicts) {
            EXPECT_FALSE(merged);
            // The typed line replaced exactly the outside line it met.
            size_t at = kept.find(typed);
            std::string replacedLine = theirs.substr(at, theirs.find('\n', at) + 1 - at);
            theirsWithout.erase(at, replacedLine.size());
        } else {
            ASSERT_TRUE(merged);
            EXPECT_EQ(*merged, kept);
            // The base line the user rewrote is gone from theirs too.
            std::string original = "line " + std::to_string(c.typedLine) + " of the document\n";
            size_t at = theirsWithout.find(original);
            ASSERT_NE(at, std::string::npos);
            theirsWithout.erase(at, original.size());
        }
        EXPECT_EQ(keptWithout, theirsWithout);
    }
}

// The diff keeps every line the two texts share in order: on random texts with few distinct lines
// (no line is unique, so no anchor helps) it keeps as many as the longest common subsequence.
TEST(TextMerge, LineHunksKeepTheLongestCommonRunOfLines) {
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> a, b;
        for (int i = 0, n = int(random() % 40); i < n; ++i)
            a.push_back("x" + std::to_string(random() % 3) + "\n");
        for (int i = 0, n = int(random() % 40); i < n; ++i)
            b.push_back("x" + std::to_string(random() % 3) + "\n");
        std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
        for (size_t i = a.size(); i-- > 0;)
            for (size_t j = b.size(); j-- > 0;)
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        std::string base, other;
        for (const std::string& l : a) base += l;
        for (const std::string& l : b) other += l;
        size_t changed = 0;
        for (const LineHunk& h : lineHunks(base, other))
            changed += size_t(std::count(base.begin() + long(h.from), base.begin() + long(h.to), '\n'));
        EXPECT_EQ(a.size() - changed, size_t(lcs[0][0])) << "round " << round;
    }
}
