// The user's edit carried over onto an outside edit of the same text: merged when the outside
// edit leaves the user's lines alone, refused when it touches them.
#include "app/document/TextMerge.h"

#include <gtest/gtest.h>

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
