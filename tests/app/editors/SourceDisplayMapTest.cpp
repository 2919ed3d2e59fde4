// How the source pane's document stands for the source text: every shown unit's source units, a
// long line's joins standing for nothing, and edits keeping the joins they did not touch.
#include "app/editors/SourceDisplayMap.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// The shown text written out: "|" for a join, "/" for a line's separator.
QString drawn(const SourceDisplayMap& map) {
    QString out;
    for (int i = 0; i < map.size(); ++i) {
        QChar c = map.display()[i];
        out += map.isJoin(i) ? QChar(u'|') : c == QChar::ParagraphSeparator ? QChar(u'/') : c;
    }
    return out;
}

// What holds for any text and joins: the shown units give the source back unit by unit, joins
// give nothing, plain positions skip exactly the joins, and lines start after line separators.
void expectExact(const SourceDisplayMap& map, const QString& text, const char* name) {
    QString back;
    int line = 0, joins = 0;
    EXPECT_EQ(map.lineStart(0), 0) << name;
    for (int i = 0; i < map.size(); ++i) {
        int from = map.sourceAt(i), to = map.sourceAt(i + 1);
        EXPECT_EQ(from == to, map.isJoin(i)) << name << " at " << i;
        back += text.mid(from, to - from);
        EXPECT_EQ(map.plainAt(i), i - joins) << name << " at " << i;
        if (map.isJoin(i)) {
            ++joins;
            continue;
        }
        EXPECT_EQ(map.shownAt(map.plainAt(i)), i) << name << " at " << i;
        if (map.display()[i] == QChar::ParagraphSeparator) {
            EXPECT_EQ(map.lineStart(++line), i + 1) << name;
        }
    }
    EXPECT_EQ(back, text) << name;
    EXPECT_EQ(map.sourceAt(map.size()), text.size()) << name;
    EXPECT_EQ(map.lineStart(line + 1), -1) << name;
}

} // namespace

TEST(SourceDisplayMap, ShowsEachUnitAndJoinExactly) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
    const QString accent = QString::fromUtf8("e\xCC\x81");       // e and a combining acute
    const struct {
        const char* name;
        QString text;
        std::vector<int> joins;
        bool tidy;
        QString drawn;
    } cases[] = {
        {"a join inside a line", "abcdef", {3}, true, "abc|def"},
        {"joins in two lines", "abcd\nefgh", {2, 7}, true, "ab|cd/ef|gh"},
        {"CR LF lines: one unit per break", "ab\r\ncdef\r\n", {5}, true, "ab/c|def/"},
        {"a join inside a CR LF pair is never shown", "ab\r\ncd", {3}, false, "ab/cd"},
        {"tidy drops joins at a line's ends", "ab\ncd", {2, 3, 5}, true, "ab/cd"},
        {"untidy joins at a line's ends are shown", "ab\ncd", {2, 3}, false, "ab|/|cd"},
        {"tidy drops a join between the halves of a pair", "a" + emoji + "b", {2}, true, "a" + emoji + "b"},
        {"a join beside a pair", "a" + emoji + "b", {1, 3}, true, "a|" + emoji + "|b"},
        {"a join inside a grapheme still maps exactly", accent + "x", {1}, false, "e|\u0301x"},
        {"tidy drops a join inside a grapheme", accent + "x", {1, 2}, true, accent + "|x"},
        {"the characters a document keeps for itself",
         QString(QChar(0)) + "x" + QChar(0xFEFF),
         {1},
         true,
         QString(QChar::ReplacementCharacter) + "|x" + QChar(0x2060)},
    };
    for (const auto& c : cases) {
        SourceDisplayMap map(c.text, c.joins, c.tidy);
        EXPECT_EQ(drawn(map), c.drawn) << c.name;
        expectExact(map, c.text, c.name);
    }
}

TEST(SourceDisplayMap, CutsLongLinesBetweenGraphemes) {
    const struct {
        const char* name;
        QString unit;
    } cases[] = {
        {"plain letters", "x"},
        {"surrogate pairs", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"combining marks", QString::fromUtf8("e\xCC\x81\xCC\xA7")},
        {"CR LF lines", "abcdefghijklmnopqrstuvwxy\r\n"},
    };
    for (const auto& c : cases) {
        const QString text = "short line\n" + c.unit.repeated(9001 / c.unit.size() + 1) + "\nend";
        SourceDisplayMap map(text);
        expectExact(map, text, c.name);
        EXPECT_FALSE(map.untidy()) << c.name;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (int join : map.joins()) {
            graphemes.setPosition(join);
            EXPECT_TRUE(graphemes.isAtBoundary()) << c.name << " at " << join;
        }
        int piece = 0, longest = 0;
        for (int i = 0; i < map.size(); ++i) {
            piece = map.display()[i] == QChar::ParagraphSeparator ? 0 : piece + 1;
            longest = std::max(longest, piece);
        }
        EXPECT_LE(longest, SourceDisplayMap::longestPiece) << c.name;
        EXPECT_EQ(map.joins().empty(), c.unit.endsWith('\n')) << c.name;
    }
}

// A grapheme far longer than any a language makes (a letter under thousands of marks) is still
// one character: the cuts go around it, never through it.
TEST(SourceDisplayMap, CutsAroundAVeryLongGrapheme) {
    const QString marks = QString(QChar(0x0301)).repeated(3500);
    const QString text = QString(3000, 'a') + "o" + marks + QString(3000, 'b');
    const int start = 3000, end = start + 1 + int(marks.size());
    SourceDisplayMap map(text);
    expectExact(map, text, "long grapheme");
    ASSERT_FALSE(map.joins().empty());
    for (int join : map.joins()) EXPECT_TRUE(join <= start || join >= end) << "join at " << join;
}

// Emoji cost far more to lay out than letters: a line of them is cut into shorter pieces, so a
// key there lays out as little as a key among letters.
TEST(SourceDisplayMap, CutsEmojiIntoShorterPieces) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone
    const QString text = emoji.repeated(4000);
    SourceDisplayMap map(text);
    expectExact(map, text, "emoji");
    int piece = 0, longest = 0;
    for (int i = 0; i < map.size(); ++i) {
        piece = map.isJoin(i) ? 0 : piece + 1;
        longest = std::max(longest, piece);
    }
    EXPECT_LE(longest, SourceDisplayMap::longestPiece / 4);
}

TEST(SourceDisplayMap, AnEditKeepsTheJoinsItDidNotTouch) {
    const struct {
        const char* name;
        QString text;
        std::vector<int> joins;
        int at, removed; // shown units
        QString typed;   // source text
        QString drawn;
        bool untidy;
    } cases[] = {
        {"typed inside a piece", "abcdef", {3}, 5, 0, "X", "abc|dXef", false},
        {"typed at a piece's end stays before the join", "abcdef", {3}, 3, 0, "X", "abcX|def", false},
        {"typed at a piece's start stays after the join", "abcdef", {3}, 4, 0, "X", "abc|Xdef", false},
        {"a selection across a join takes it away", "abcdef", {3}, 2, 3, "", "abef", false},
        {"a break typed after a join leaves it at a line's start",
         "abcdef",
         {3},
         4,
         0,
         "\n",
         "abc|/def",
         true},
        {"a CR LF typed in a CR LF file", "ab\r\ncdef", {6}, 4, 0, "\r\n", "ab/c/d|ef", false},
        {"a piece grown too long",
         "abcdef",
         {3},
         1,
         0,
         QString(SourceDisplayMap::longestPiece, 'y'),
         "a" + QString(SourceDisplayMap::longestPiece, 'y') + "bc|def",
         true},
    };
    for (const auto& c : cases) {
        SourceDisplayMap map(c.text, c.joins, false);
        int from = map.sourceAt(c.at), to = map.sourceAt(c.at + c.removed);
        QString text = c.text;
        text.replace(from, to - from, c.typed);
        map.edit(c.at, c.removed, c.typed);
        EXPECT_EQ(drawn(map), c.drawn) << c.name;
        EXPECT_EQ(map.untidy(), c.untidy) << c.name;
        expectExact(map, text, c.name);
        // The same joins built afresh give the same map.
        SourceDisplayMap fresh(text, map.joins(), false);
        EXPECT_EQ(fresh.display(), map.display()) << c.name;
        EXPECT_EQ(fresh.joins(), map.joins()) << c.name;
    }
}

TEST(SourceDisplayMap, AReplacedRunKeepsTheJoinsAroundIt) {
    SourceDisplayMap map(QStringLiteral("abcdefghij"), {2, 5, 8}, false);
    // "efg" became "XY": the join before "f" went with it, the one before "i" moved back.
    EXPECT_EQ(map.joinsAfterReplace(4, 7, -1), (std::vector<int>{2, 7}));
    // An insertion at a join keeps the join before it.
    EXPECT_EQ(map.joinsAfterReplace(5, 5, 2), (std::vector<int>{2, 5, 10}));
}
