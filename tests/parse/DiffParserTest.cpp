// Diff parser: file and hunk structure, line numbers and word highlights.
#include <gtest/gtest.h>

#include "Lines.h"
#include "engine/parse/DiffParser.h"

using namespace tarlo;

namespace tarlo {
// Declared in the type's own namespace, because GoogleTest looks it up by argument type and would
// miss it in the unnamed namespace below.
void PrintTo(const DiffTokenRange& r, std::ostream* os) {
    *os << "{" << r.start << ", " << r.length << "}";
}
} // namespace tarlo

namespace {

using Ranges = std::vector<DiffTokenRange>;

// Returned by value, so the diff outlives the temporary parse result it is taken from.
DiffData parse(std::string_view body) {
    return *DiffParser::parse(lines(body)).diff;
}

// Highlights of a one-line replacement: the removed line's, then the added line's.
std::pair<Ranges, Ranges> highlights(const std::string& before, const std::string& after) {
    // With no hunk header the two lines still form one file with one hunk. `at` throws when
    // something is absent, which fails the test instead of reading past the end.
    DiffData d = *DiffParser::parse({"-" + before, "+" + after}).diff;
    const auto& l = d.files.at(0).hunks.at(0).lines;
    return {l.at(0).highlights, l.at(1).highlights};
}

} // namespace

TEST(DiffParser, GitDiffOfOneFile) {
    DiffData d =
        parse("diff --git a/x b/x\nindex 1234..5678 100644\n--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@ fn main\n"
              " keep\n-old line\n+new line\n\\ No newline at end of file");
    EXPECT_FALSE(d.split);
    EXPECT_FALSE(d.collapseContext);
    ASSERT_EQ(d.files.size(), 1u);
    const DiffFile& f = d.files[0];
    EXPECT_EQ(f.oldPath, "x");
    EXPECT_EQ(f.newPath, "x");
    EXPECT_EQ(f.additions, 1);
    EXPECT_EQ(f.deletions, 1);
    ASSERT_EQ(f.hunks.size(), 1u);
    EXPECT_EQ(f.hunks[0].header, "@@ -1,2 +1,2 @@ fn main");
    const auto& l = f.hunks[0].lines;
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], (DiffLine{DiffLineKind::context, 1, 1, "keep", {}}));
    EXPECT_EQ(l[1], (DiffLine{DiffLineKind::remove, 2, std::nullopt, "old line", {{0, 3}}}));
    EXPECT_EQ(l[2], (DiffLine{DiffLineKind::add, std::nullopt, 2, "new line", {{0, 3}}}));
    EXPECT_EQ(DiffParser::parse({}).diff->files.size(), 0u);
}

TEST(DiffParser, FilesAndPaths) {
    // Files start in different ways here: with a `---` and `+++` pair, or with a `diff --git`
    // line. A timestamp after a tab and quotes around a path are not part of the path.
    DiffData d = parse("--- /dev/null\n+++ b/n\n@@ -0,0 +1,2 @@\n+one\n+two\n"
                       "--- a/p q.txt\t2024-01-01 10:00\n+++ \"b/r.txt\"\n@@ -3 +3,0 @@\n---x\n"
                       "diff --git a/img.png b/img.png\nBinary files a/img.png and b/img.png differ\n"
                       "diff --git a/old name b/new name\nsimilarity index 90%\nrename from a/old name\n"
                       "rename to new name");
    ASSERT_EQ(d.files.size(), 4u);
    EXPECT_EQ(d.files[0].oldPath, "/dev/null");
    EXPECT_EQ(d.files[0].newPath, "n");
    EXPECT_EQ(d.files[0].hunks[0].lines[1].newLine, 2);
    EXPECT_EQ(d.files[1].oldPath, "p q.txt");
    EXPECT_EQ(d.files[1].newPath, "r.txt");
    // "---x" inside the announced body is a removed line, not a header.
    ASSERT_EQ(d.files[1].hunks[0].lines.size(), 1u);
    EXPECT_EQ(d.files[1].hunks[0].lines[0].text, "--x");
    EXPECT_EQ(d.files[1].hunks[0].lines[0].oldLine, 3);
    EXPECT_TRUE(d.files[2].isBinary);
    EXPECT_EQ(d.files[2].newPath, "img.png");
    EXPECT_TRUE(d.files[2].hunks.empty());
    // The path from `rename from` is kept as written, so its `a/` stays, unlike the prefixes on
    // `---` and `+++` lines.
    EXPECT_EQ(d.files[3].oldPath, "a/old name");
    EXPECT_EQ(d.files[3].newPath, "new name");
}

TEST(DiffParser, BareLinesAndLooseContext) {
    DiffData d = parse("+added\n-removed\n\n tail\nstray text");
    ASSERT_EQ(d.files.size(), 1u);
    EXPECT_EQ(d.files[0].oldPath, "");
    const DiffHunk& h = d.files[0].hunks.at(0);
    EXPECT_EQ(h.header, "");
    ASSERT_EQ(h.lines.size(), 4u);
    // Without a header both counters start at 1. The addition and the removal each use up one
    // number, so the empty line, read as context, is 2 on both sides and `tail` is 3. The text
    // with no diff marker is dropped.
    EXPECT_EQ(h.lines[0], (DiffLine{DiffLineKind::add, std::nullopt, 1, "added", {}}));
    EXPECT_EQ(h.lines[1], (DiffLine{DiffLineKind::remove, 1, std::nullopt, "removed", {}}));
    EXPECT_EQ(h.lines[2], (DiffLine{DiffLineKind::context, 2, 2, "", {}}));
    EXPECT_EQ(h.lines[3], (DiffLine{DiffLineKind::context, 3, 3, "tail", {}}));
}

TEST(DiffParser, HunkHeaders) {
    struct Case {
        const char* header;
        bool reads;
        int64_t oldStart, newStart;
    };
    // Extra spaces and an unreadable count are accepted, but both starts have to be numbers, with
    // the old side first. A refused header leaves the hunk with an empty header and numbering from
    // 1.
    const Case cases[] = {{"@@ -3 +4,0 @@", true, 3, 4},     {"@@ -1,2 +1 @@", true, 1, 1},
                          {"@@ -a,2 +1 @@", false, 0, 0},    {"@@ -1,2", false, 0, 0},
                          {"@@  -5,x  +7,1 @@", true, 5, 7}, {"@@ +1 -1 @@", false, 0, 0}};
    for (const Case& c : cases) {
        DiffData d = *DiffParser::parse({c.header, " ctx"}).diff;
        const DiffHunk& h = d.files.at(0).hunks.at(0);
        EXPECT_EQ(h.header, c.reads ? c.header : "") << c.header;
        EXPECT_EQ(h.lines.back().oldLine, c.reads ? c.oldStart : 1) << c.header;
        EXPECT_EQ(h.lines.back().newLine, c.reads ? c.newStart : 1) << c.header;
    }
}

TEST(DiffParser, LineNumbersSaturateAtTheLimit) {
    DiffData d = *DiffParser::parse({"@@ -9223372036854775806,5 +9223372036854775807,-9223372036854775808 @@",
                                     " a", "-b", "+c", " d"})
                      .diff;
    const auto& l = d.files.at(0).hunks.at(0).lines;
    ASSERT_EQ(l.size(), 4u);
    // The old side starts one below the limit: ` a` takes that number, `-b` the limit itself, and
    // ` d` stays there instead of overflowing. The new side starts at the limit, and the negative
    // count does not stop the lines from being read.
    EXPECT_EQ(l[0].oldLine, INT64_MAX - 1);
    EXPECT_EQ(l[1].oldLine, INT64_MAX);
    EXPECT_EQ(l[3].oldLine, INT64_MAX);
    EXPECT_EQ(l[3].newLine, INT64_MAX);
}

TEST(DiffParser, WordHighlights) {
    struct Case {
        const char* name;
        std::string before, after;
        Ranges removed, added;
    };
    // Ranges are a start and a length in visible characters, not bytes: the emoji counts as one,
    // so `noon` starts at 11, and `e` with its combining accent counts as one, so `open` starts at
    // 8. The unchanged space between two changed words joins their ranges, giving 4 + 1 + 5 = 10.
    // Lines with no word in common get no highlights.
    const Case cases[] = {
        {"one word", "let total = price * qty;", "let total = cost * qty;", {{12, 5}}, {{12, 4}}},
        {"after an emoji", "🎉 party at noon today", "🎉 party at dusk today", {{11, 4}}, {{11, 4}}},
        {"combining marks", "cafe\u0301 is open now", "cafe\u0301 is shut now", {{8, 4}}, {{8, 4}}},
        {"neighbours join", "alpha beta gamma delta", "alpha BETA GAMMA delta", {{6, 10}}, {{6, 10}}},
        {"run ends before space", "one two three four", "one 2 three four", {{4, 3}}, {{4, 1}}},
        {"ties mark the old side first", "a b c", "a c b", {{2, 2}}, {{3, 2}}},
        {"nothing in common", "abc def", "xyz uvw", {}, {}},
        {"identical", "same text", "same text", {}, {}},
        {"canonically equal", "caf\u00e9 x", "cafe\u0301 y", {{5, 1}}, {{5, 1}}},
        {"empty side", "", "something", {}, {}},
    };
    for (const Case& c : cases) {
        auto [removed, added] = highlights(c.before, c.after);
        EXPECT_EQ(removed, c.removed) << c.name;
        EXPECT_EQ(added, c.added) << c.name;
    }
}

TEST(DiffParser, PairingAndTokenBound) {
    DiffData d = parse("@@ -1,3 +1,4 @@\n-a b c\n+a x c\n+a y c\n c\n+a z c");
    const auto& l = d.files[0].hunks[0].lines;
    // The first removed line pairs with the first added one. The second added line has no partner,
    // and the one after the context line is cut off from the removal, so neither is highlighted.
    EXPECT_EQ(l[0].highlights, (Ranges{{2, 1}}));
    EXPECT_EQ(l[1].highlights, (Ranges{{2, 1}}));
    EXPECT_TRUE(l[2].highlights.empty());
    EXPECT_TRUE(l[4].highlights.empty());

    // 200 words and 199 spaces make 399 tokens; one more word passes the bound.
    auto words = [](int n, const char* last) {
        std::string s;
        for (int i = 0; i < n - 1; ++i) s += "w" + std::to_string(i) + " ";
        return s + last;
    };
    EXPECT_FALSE(highlights(words(200, "old") + "!", words(200, "new") + "!").first.empty());
    // 201 words and 200 spaces make 401 tokens, and the pair is then left without highlights.
    EXPECT_TRUE(highlights(words(201, "old"), words(201, "new")).first.empty());
}

TEST(DiffParser, LargeHunkStaysLinear) {
    std::vector<std::string> body{"@@ -1,10000 +1,10000 @@"};
    for (int i = 0; i < 5000; ++i) body.push_back("-line " + std::to_string(i) + " old");
    for (int i = 0; i < 5000; ++i) body.push_back("+line " + std::to_string(i) + " new");
    for (int i = 0; i < 5000; ++i) body.push_back(" context " + std::to_string(i));
    DiffData d = *DiffParser::parse(body).diff;
    const auto& l = d.files.at(0).hunks.at(0).lines;
    ASSERT_EQ(l.size(), 15000u);
    EXPECT_EQ(l[4999].highlights, (Ranges{{7 + 3, 3}}));
    EXPECT_EQ(l[14999].newLine, 10000);
}
