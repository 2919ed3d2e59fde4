// The source text behind an editor's document: what the document shows for it, and edits made
// in the document changing only the characters they touch.
#include "app/editors/SourceTextMirror.h"
#include "../../support/Waiting.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// Every character the document cannot hold as it is, and every line ending.
const QString special = QString::fromUtf8("\xEF\xBB\xBF"
                                          "a\xC2\xA0"
                                          "b\xE2\x80\xA8"
                                          "c\xE2\x80\xA9"
                                          "d\xEF\xB7\x90"
                                          "e") +
                        QChar(0) + QStringLiteral("f\tg\rh\r\ni\nj\r\nk");

int positionOf(const QTextDocument& doc, QChar c) {
    return int(doc.toRawText().indexOf(c));
}

} // namespace

TEST(SourceTextMirror, ShowsOneUnitPerPositionAndGivesTheTextBack) {
    QTextDocument doc;
    SourceTextMirror mirror(&doc);
    mirror.show(special);
    EXPECT_EQ(mirror.text(), special);
    EXPECT_EQ(doc.characterCount() - 1, SourceTextMirror::displayOf(special).size());
    EXPECT_EQ(doc.toRawText(), SourceTextMirror::displayOf(special));
}

TEST(SourceTextMirror, EditsChangeOnlyTheCharactersTheyTouch) {
    const struct {
        const char* name;
        QChar at;     // the edit starts at this character of the shown text
        int remove;   // characters removed from there
        QString type; // what is typed there ("\n" presses Return)
        QString from; // the same edit on the source text: at from's first occurrence
        int removeSource;
    } cases[] = {
        {"typed before the lone CR's line", 'h', 0, "X", "h", 0},
        {"typed in a CR LF line", 'i', 0, "Y", "i", 0},
        {"a replaced character", 'g', 1, "G", "g", 1},
        {"a break removed with its CR LF", 'i', -1, "", "\r\ni", -2},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        SourceTextMirror mirror(&doc);
        int edits = 0;
        QObject::connect(&mirror, &SourceTextMirror::edited, [&] { ++edits; });
        mirror.show(special);
        QTextCursor cursor(&doc);
        int at = positionOf(doc, c.at) + std::min(c.remove, 0);
        cursor.setPosition(at);
        cursor.setPosition(at + std::abs(c.remove), QTextCursor::KeepAnchor);
        cursor.insertText(c.type);
        QString expected = special;
        qsizetype from = special.indexOf(c.from);
        expected.replace(from, std::abs(c.removeSource), c.type);
        EXPECT_EQ(mirror.text(), expected) << c.name;
        EXPECT_EQ(edits, 1) << c.name;
    }
}

TEST(SourceTextMirror, ReturnWritesTheTextsOwnLineEnding) {
    for (const auto& [text, ending] : {std::pair{QStringLiteral("a\r\nb\r\n"), QStringLiteral("\r\n")},
                                       std::pair{QStringLiteral("a\nb\n"), QStringLiteral("\n")}}) {
        QTextDocument doc;
        SourceTextMirror mirror(&doc);
        mirror.show(text);
        QTextCursor cursor(&doc);
        cursor.setPosition(1);
        cursor.insertText(QStringLiteral("\n"));
        EXPECT_EQ(mirror.text(), "a" + ending + text.mid(1));
    }
}

TEST(SourceTextMirror, ALoneCRNeverPairsWithANewLineFeed) {
    QTextDocument doc;
    SourceTextMirror mirror(&doc);
    mirror.show(QStringLiteral("a\rz\nb"));
    QTextCursor cursor(&doc);
    cursor.setPosition(2); // "z": removing it would leave CR then LF, one break instead of two
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_EQ(mirror.text(), QStringLiteral("a\n\nb"));
    EXPECT_EQ(doc.blockCount(), 3);
}

TEST(SourceTextMirror, ShowingANewTextReplacesOnlyWhatDiffersAndKeepsTheCaret) {
    QTextDocument doc;
    SourceTextMirror mirror(&doc);
    int edits = 0;
    QObject::connect(&mirror, &SourceTextMirror::edited, [&] { ++edits; });
    mirror.show(QStringLiteral("one\ntwo\nthree\n"));
    QTextCursor caret(&doc);
    caret.setPosition(5); // in "two"
    mirror.show(QStringLiteral("one\ntwo\nthree\nfour\n"));
    EXPECT_EQ(caret.position(), 5);
    mirror.show(QStringLiteral("zero\none\ntwo\nthree\nfour\n"));
    EXPECT_EQ(caret.position(), 10);
    EXPECT_EQ(edits, 0) << "text shown is no edit of the user's";
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("zero\none\ntwo\nthree\nfour\n"));
}

TEST(SourceTextMirror, PiecesAreMendedOnceTheKeystrokeIsDone) {
    QTextDocument doc;
    SourceTextMirror mirror(&doc);
    const QString text = QString(5000, 'x') + "\nend";
    mirror.show(text);
    ASSERT_EQ(mirror.map().joins(), (std::vector<int>{1666, 3333}));
    ASSERT_EQ(doc.blockCount(), 4);
    auto longestBlock = [&] {
        int longest = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            longest = std::max(longest, b.length() - 1);
        return longest;
    };

    // A paste makes its piece too long: it is cut after the edit, and the caret keeps its place.
    QTextCursor caret(&doc);
    caret.setPosition(10);
    caret.insertText(QString(5000, 'y'));
    QString expected = QString(text).insert(10, QString(5000, 'y'));
    EXPECT_EQ(mirror.text(), expected);
    ASSERT_TRUE(tarlo::testing::waitUntil([&] { return !mirror.map().untidy(); }));
    EXPECT_LE(longestBlock(), SourceDisplayMap::longestPiece);
    EXPECT_EQ(mirror.map().sourceAt(caret.position()), 5010);

    // A break typed right after a join leaves the join at a line's start: it goes.
    caret.setPosition(mirror.map().joinShown(0) + 1);
    caret.insertText(QStringLiteral("\n"));
    expected.insert(mirror.map().sourceAt(caret.position()) - 1, '\n');
    ASSERT_TRUE(tarlo::testing::waitUntil([&] { return !mirror.map().untidy(); }));
    EXPECT_EQ(mirror.text(), expected);
    EXPECT_EQ(doc.toRawText(), mirror.map().display());
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) EXPECT_GT(b.length(), 1) << "no empty piece";
}

// Delete before a letter carrying thousands of marks takes the whole character, as in any editor,
// not the part of it up to a piece's end.
TEST(SourceTextMirror, DeleteTakesAVeryLongGraphemeWhole) {
    QTextDocument doc;
    SourceTextMirror mirror(&doc);
    const QString grapheme = "o" + QString(QChar(0x0301)).repeated(3500);
    const QString text = QString(3000, 'a') + grapheme + QString(3000, 'b') + "\nend";
    mirror.show(text);
    QTextCursor caret(&doc);
    caret.setPosition(mirror.map().shownAt(3000));
    caret.deleteChar();
    EXPECT_EQ(mirror.text(), QString(3000, 'a') + QString(3000, 'b') + "\nend");
}

TEST(SourceTextMirror, AnOutsideChangeLeavesTheOtherPiecesAsTheyAre) {
    QTextDocument doc;
    SourceTextMirror mirror(&doc);
    const QString text = QString(6000, 'x') + "\nend";
    mirror.show(text);
    ASSERT_EQ(mirror.map().joins(), (std::vector<int>{2000, 4000}));
    QTextCursor caret(&doc);
    caret.setPosition(mirror.map().shownAt(5000));
    const struct {
        const char* name;
        int at;
        QString inserted;
        std::vector<int> joins;
    } cases[] = {
        {"a few characters in the first piece", 100, "abc", {2003, 4003}},
        {"a long run in the first piece is cut there alone",
         100,
         QString(5000, 'y'),
         {1750, 3500, 5250, 7000, 9000}},
    };
    for (const auto& c : cases) {
        mirror.show(text);
        caret.setPosition(mirror.map().shownAt(5000));
        mirror.show(QString(text).insert(c.at, c.inserted));
        EXPECT_EQ(mirror.map().joins(), c.joins) << c.name;
        EXPECT_EQ(mirror.map().sourceAt(caret.position()), 5000 + c.inserted.size()) << c.name;
        EXPECT_EQ(doc.toRawText(), mirror.map().display()) << c.name;
    }
}

// A selection reaching over a join replaced by text that starts or ends with a break: the break
// is typed, the join is gone with the selection, and the source gets exactly that break.
TEST(SourceTextMirror, ABreakReplacingASelectionOverAJoinIsWritten) {
    const QString text = QString(5000, 'x') + "\nend";
    const struct {
        const char* name;
        int from, to; // the selection, as offsets from the first join's shown position
        QString typed;
        int sourceFrom, sourceTo; // the same edit on the source, as offsets from the join's
    } cases[] = {
        {"Return over the join and two characters after it", 0, 3, "\n", 0, 2},
        {"a paste ending in a break over a character and the join after it", -1, 1, "q\n", -1, 0},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        SourceTextMirror mirror(&doc);
        mirror.show(text);
        ASSERT_FALSE(mirror.map().joins().empty());
        const int join = mirror.map().joinShown(0), joinSource = mirror.map().joins()[0];
        QTextCursor cursor(&doc);
        cursor.setPosition(join + c.from);
        cursor.setPosition(join + c.to, QTextCursor::KeepAnchor);
        cursor.insertText(c.typed);
        QString expected = text;
        expected.replace(joinSource + c.sourceFrom, c.sourceTo - c.sourceFrom, c.typed);
        EXPECT_TRUE(mirror.text() == expected) << c.name;
        EXPECT_TRUE(doc.toRawText() == mirror.map().display()) << c.name;
    }
}
