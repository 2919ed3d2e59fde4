/*
 * Checks how comments are kept as JSON in a file beside their document: how that file is named,
 * the exact form written, what the reader accepts, and what the store does with a file it cannot
 * use. The format tests pass comments through encodeComments and decodeComments, some of them by
 * way of a file. The store tests load a document path, add a comment and clear the focused ID so
 * that the comment is written. They call waitForSaved before looking at saved bytes, because a
 * look before that could find the file as it was before the save. Tests that touch files work in a
 * temporary directory of their own, so no sidecar or kept copy passes from one to another.
 */
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "engine/io/FileIO.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarlo;

namespace {

std::string in(const QTemporaryDir& dir, const std::string& name) {
    return dir.path().toStdString() + "/" + name;
}

} // namespace

// A name ending in exactly ".tarlo.md" has that ending replaced by ".tarlo.comments.json"; other
// names get it appended whole. The exception is a base that itself ends in ".md", in either case.
// Cut down, "plan.MD.tarlo.md" would give "plan.MD.tarlo.comments.json", which is already the
// sidecar of a document called "plan.MD".
TEST(CommentSidecar, NameRule) {
    struct Case {
        const char* name;
        const char* document;
        const char* sidecar;
    } cases[] = {
        {"document suffix", "/w/plan.tarlo.md", "/w/plan.tarlo.comments.json"},
        {"markdown keeps its whole name", "/w/notes.md", "/w/notes.md.tarlo.comments.json"},
        {"suffix test is case-sensitive", "/w/Plan.TARLO.MD", "/w/Plan.TARLO.MD.tarlo.comments.json"},
        {"hidden name", "/w/.notes.md", "/w/.notes.md.tarlo.comments.json"},
        {"no longer shares with plan.tarlo.md", "/w/plan.md", "/w/plan.md.tarlo.comments.json"},
        // Would meet "plan.md"'s were its base kept.
        {"a base that is a document's name", "/w/plan.md.tarlo.md",
         "/w/plan.md.tarlo.md.tarlo.comments.json"},
        {"upper-case base", "/w/plan.MD.tarlo.md", "/w/plan.MD.tarlo.md.tarlo.comments.json"},
    };
    // Nothing is created under /w, so the rule has to work from the path's text alone.
    for (const Case& c : cases) EXPECT_EQ(commentSidecarPath(c.document), c.sidecar) << c.name;
}

// What the app writes it reads back: 10^5 comments with every record a card comment carries.
TEST(CommentSidecar, TheSidecarOfManyCommentsWithTheirRecordsReadsBack) {
    QTemporaryDir dir;
    std::vector<Comment> comments;
    for (int64_t i = 0; i < 100000; ++i) {
        // The decoder refuses an id that is not a UUID, so the counter is padded to the twelve
        // digits of the last group: 42 becomes ten zeros and "42". The largest counter, 99999, has
        // five digits, so the padding length stays positive. The coordinates need up to 17
        // significant digits, and a writer that rounded them would fail the equality check at the
        // end.
        Comment c{"00000000-0000-4000-8000-" + std::string(12 - std::to_string(i).size(), '0') +
                      std::to_string(i),
                  i + 1,
                  QPointF(120.123456789 + double(i), -51.675000000000011),
                  "Why is this here?",
                  std::nullopt,
                  CommentBlockAnchor{1, QPointF(0.07500000000000001, 0.05 + 1e-6 * double(i))}};
        CommentPlacement placed{"release-plan.tarlo.md"};
        // Both digests are far above 2^53, and the first is above 2^63 too. They would not survive
        // being read as a double, nor would the first fit a signed 64-bit integer.
        placed.block = BlockFingerprint{"flowchart", 0x8606d2b4301af227, 0x78516ac86289fcd5, 0, 0, 1};
        CommentElement element{SourceTarget{SourceTarget::Edge{"Check", "Report", 2}}, "",
                               QPointF(-188.60250590191544, -51.67500000000001), "[Check->Report]"};
        element.siblings = ElementSiblings{{"no"}, 0, 1, 2};
        placed.element = element;
        c.placedOn = placed;
        comments.push_back(std::move(c));
    }
    std::string sidecar = in(dir, "release-plan.tarlo.comments.json");
    writeFileAtomically(sidecar, encodeComments(comments));
    SidecarContents read = readCommentSidecar(sidecar);
    // Also holds the format to a size: 100,000 full records must stay within the reader's limit,
    // or a document with that many comments could be saved and then not loaded.
    EXPECT_FALSE(read.oversized);
    EXPECT_EQ(read.comments, comments);
}

// Compares whole files, so member order, the lack of spaces, 10 written without a fraction, the
// escaped slash and the absence of unset members such as anchor and block are all fixed. A change
// to any of these alters the bytes of sidecars users already have.
TEST(CommentSidecar, WritesTheExactCompactFormAndKeepsTheNextNumberWhenEmpty) {
    QTemporaryDir dir;
    std::string doc = in(dir, "plan.tarlo.md");
    CommentStore store;
    store.load(doc);
    Comment c = store.addComment(QPointF(10, 20.5), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    // c is a copy made when the comment was added, so it does not see this text. Its id, author
    // and time still hold and are used to build the expected bytes.
    store.setText("see a/b", c.id);
    ASSERT_FALSE(c.author.empty()) << "git's user name, else the login name";
    ASSERT_EQ(c.time.size(), 20u) << c.time;
    std::string expected = "[{\"id\":\"" + c.id +
                           "\",\"number\":1,\"point\":[10,20.5],\"text\":\"see a\\/b\",\"author\":\"" +
                           c.author + "\",\"time\":\"" + c.time + "\"}]";
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(in(dir, "plan.tarlo.comments.json")), expected);
    // Ids are made in upper case, the same form the decoder brings lower-case ones to, so ids can
    // be compared as plain strings.
    EXPECT_EQ(c.id, QString::fromStdString(c.id).toUpper().toStdString());

    // Number 1 has been given out, so an empty list still has to record 2. With a bare [] the next
    // comment would be number 1 again.
    store.remove(c.id);
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(in(dir, "plan.tarlo.comments.json")), R"([{"nextNumber":2}])")
        << "no comment left, and the next number kept";
}

TEST(CommentSidecar, RoundTripsAnchorsAndKeepsFileOrderForEqualNumbers) {
    // The input mixes what the reader must tolerate: a lower-case id, a null anchor, members in
    // another order and one it does not know. The numbers stand as 3, 1, 3 in the file. Sorting by
    // number has to be stable, giving 1, then "x", then "b".
    std::string text =
        R"([{"id":"6a1f0c2e-8b4d-4e7a-9c35-1d2e3f405162","number":3,"point":[1,2],"text":"x","anchor":null},)"
        R"({"number":1,"id":"C07A5E11-2B3C-4D5E-8F60-718293A4B5C6","point":[0.1,3],"text":"",)"
        R"("anchor":{"quote":"q","prefix":"p","suffix":"s"},"extra":1},)"
        R"({"id":"00000000-0000-4000-8000-000000000000","number":3,"point":[5,6],"text":"b",)"
        R"("block":{"blockOffset":2,"unitPoint":[0.25,0.5]}}])";
    QTemporaryDir dir;
    writeFileAtomically(in(dir, "a.tarlo.comments.json"), text);
    SidecarContents read = readCommentSidecar(in(dir, "a.tarlo.comments.json"));
    ASSERT_EQ(read.comments.size(), 3u);
    EXPECT_EQ(read.comments[0].number, 1);
    EXPECT_EQ(read.comments[1].text, "x");
    EXPECT_EQ(read.comments[1].id, "6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162");
    EXPECT_FALSE(read.comments[1].anchor);
    EXPECT_EQ(read.comments[2].text, "b");
    // The first reading has already normalised order and ids, so from here on encoding and
    // decoding must change nothing.
    auto again = decodeComments(encodeComments(read.comments));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, read.comments);
    // A null anchor is read as no anchor and is left out when written, not written back as null.
    EXPECT_EQ(encodeComments({read.comments[1]}).find("anchor"), std::string::npos);
}

// Decoding is all or nothing. If it returned just the elements it understood, the store would take
// the list as complete and its next save would drop the rest.
TEST(CommentSidecar, AnyBrokenElementMakesTheWholeFileUnreadable) {
    // Used in three ways: bare, where it fails for not being in an array; ahead of a broken
    // element, to show that a good start does not rescue the file; and alone in an array at the
    // end.
    std::string good = R"({"id":"00000000-0000-4000-8000-000000000000","number":1,"point":[1,2],"text":"t"})";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "[{"},
        {"not an array", good},
        {"missing text",
         R"([)" + good + R"(,{"id":"00000000-0000-4000-8000-000000000000","number":2,"point":[1,2]}])"},
        {"bad uuid", R"([{"id":"nope","number":1,"point":[1,2],"text":""}])"},
        {"fractional number",
         R"([{"id":"00000000-0000-4000-8000-000000000000","number":1.5,"point":[1,2],"text":""}])"},
        {"short point",
         R"([{"id":"00000000-0000-4000-8000-000000000000","number":1,"point":[1],"text":""}])"},
        {"anchor without suffix",
         R"([{"id":"00000000-0000-4000-8000-000000000000","number":1,"point":[1,2],"text":"",)"
         R"("anchor":{"quote":"q","prefix":"p"}}])"},
        {"block without unitPoint",
         R"([{"id":"00000000-0000-4000-8000-000000000000","number":1,"point":[1,2],"text":"",)"
         R"("block":{"blockOffset":1}}])"},
    };
    for (const Case& c : cases) EXPECT_FALSE(decodeComments(c.text)) << c.name;
    // The control: this element reads when nothing is wrong around it, so the "missing text" case
    // fails because of its second element and not its first.
    EXPECT_TRUE(decodeComments("[" + good + "]"));
}

// Members of no meaning, at any depth and however many, are dropped as the file is read: they
// cost no memory, and names the reader knows inside them never stand for the comment's own.
TEST(CommentSidecar, MembersOfNoMeaningAreDroppedAtEveryDepth) {
    // The three comments cover different shapes of record: a table row with its cell and siblings,
    // an edge with neither cell text nor a row's siblings, and a prose quote with no block.
    // Padding therefore lands in each kind of nested object these write.
    Comment row{"00000000-0000-4000-8000-000000000001",   1, QPointF(1, 2), "on a row", std::nullopt,
                CommentBlockAnchor{2, QPointF(0.25, 0.5)}};
    CommentElement element{SourceTarget{SourceTarget::TableRow{3}}, "Build", QPointF(4, -5), "[Build]",
                           ElementSiblings{{"Build", "Ben", "5"}, 1, 2, 4}};
    row.placedOn = CommentPlacement{
        "plan.md", BlockFingerprint{"table", 0xABCDEF0123456789u, 1, 2, 0, 1}, element, false, false, true};
    Comment edge = row;
    edge.id = "00000000-0000-4000-8000-000000000002";
    edge.number = 2;
    edge.placedOn->element->target = SourceTarget{SourceTarget::Edge{"B", "R", 4}};
    edge.placedOn->element->rowCell.clear();
    edge.placedOn->element->siblings = ElementSiblings{{"no"}, 0, 1, 2};
    Comment prose{"00000000-0000-4000-8000-000000000003",
                  3,
                  QPointF(7, 8),
                  "",
                  ProseAnchor{"q", "p", "s"},
                  std::nullopt};
    const std::vector<Comment> comments{row, edge, prose};
    const std::string text = encodeComments(comments);
    // No string written here holds a brace, so every brace opens an object.
    struct Case {
        const char* name;
        std::string padding;
    } cases[] = {
        {"a number", "\"zz\":0,"},
        {"known names inside", R"("zz":{"text":"no","number":9,"block":{"blockOffset":7}},)"},
        {"a list of objects", R"("zz":[{"id":"x"},[{"point":[9,9]}]],)"},
        {"many",
         [] {
             // Builds "m0":[0],"m1":[1], and so on up to m4999. The whole run is inserted at each
             // brace, so nested objects carry it too.
             std::string many;
             for (int i = 0; i < 5000; ++i)
                 many += "\"m" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
             return many;
         }()},
    };
    for (const Case& c : cases) {
        std::string padded;
        // Turns {"id":… into {"zz":0,"id":… at every level. Each padding ends in a comma, which is
        // valid only because no object written here is empty. The padding comes before the real
        // members, so a reader that took a known name from inside it would meet the wrong value
        // first.
        for (char ch : text) padded += ch == '{' ? "{" + c.padding : std::string(1, ch);
        std::optional<std::vector<Comment>> read = decodeComments(padded);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(*read, comments) << c.name;
    }
}

// A list longer than any row's cells is not kept: the row's record of its siblings is dropped,
// the comment still reads; a point of that length still breaks the file.
TEST(CommentSidecar, OverlongListsAreNotKept) {
    // cells(3) gives ["0","1","2"]: the comma is put before each item but the first, and cells(0)
    // gives [].
    auto cells = [](size_t n) {
        std::string list = "[";
        for (size_t i = 0; i < n; ++i) list += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        return list + "]";
    };
    // The argument is spliced in as the siblings' texts, the last member written. The four closing
    // braces end siblings, element, placedOn and the comment, in that order.
    auto sidecar = [](const std::string& texts) {
        return R"([{"id":"00000000-0000-4000-8000-000000000000","number":1,"point":[1,2],"text":"t",)"
               R"("block":{"blockOffset":0,"unitPoint":[0.5,0.5]},"placedOn":{"document":"a.md","element":)"
               R"({"type":"row","index":0,"offset":[0,0],"siblings":{"rank":0,"copies":1,"count":1,"texts":)" +
               texts + "}}}}]";
    };
    // 300 cells must be kept and 200,000 must not. The test leaves the exact limit between them
    // open, so it can be changed without touching this.
    std::optional<std::vector<Comment>> wide = decodeComments(sidecar(cells(300)));
    ASSERT_TRUE(wide && wide->size() == 1u && wide->front().placedOn && wide->front().placedOn->element);
    ASSERT_TRUE(wide->front().placedOn->element->siblings);
    EXPECT_EQ(wide->front().placedOn->element->siblings->texts.size(), 300u);

    std::optional<std::vector<Comment>> padded = decodeComments(sidecar(cells(200000)));
    ASSERT_TRUE(padded && padded->size() == 1u && padded->front().placedOn->element);
    // Siblings are optional, so an overlong list costs just that record; the element and the
    // comment's text stay.
    EXPECT_FALSE(padded->front().placedOn->element->siblings);
    EXPECT_EQ(padded->front().text, "t");

    std::string longPoint = sidecar("[]");
    std::string points = "[1";
    for (int i = 0; i < 200000; ++i) points += ",2";
    // The first "[1,2]" in the text is the comment's point, since the offset is [0,0] and the
    // unitPoint [0.5,0.5]. It is replaced by a list of 200,001 numbers. A point is required, so it
    // cannot simply be left out as the siblings are, and the decode fails.
    longPoint.replace(longPoint.find("[1,2]"), 5, points + "]");
    EXPECT_FALSE(decodeComments(longPoint));
}

// JSON has no way to write NaN, so a save holding one has to be given up before the file is
// touched. Comparing bytes also catches a save that empties the file or writes a part of it.
TEST(CommentSidecar, NonFiniteValueLeavesTheOldFileByteIdentical) {
    QTemporaryDir dir;
    std::string doc = in(dir, "a.md");
    CommentStore store;
    store.load(doc);
    Comment c = store.addComment(QPointF(1, 2), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    CommentStore::waitForSaved();
    std::string before = readFile(CommentStore::sidecarPath(doc));
    store.move(c.id, QPointF(std::nan(""), 2), PointAnchorPolicy::containingCard);
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(CommentStore::sidecarPath(doc)), before);
}

// Saving must put a new file in the link's place. Writing through the link would overwrite
// whatever it points to, here target.txt.
TEST(CommentSidecar, SymlinkedSidecarIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    std::string target = in(dir, "target.txt");
    writeFileAtomically(target, "keep");
    std::string sidecar = in(dir, "a.tarlo.comments.json");
    ASSERT_EQ(::symlink(target.c_str(), sidecar.c_str()), 0);
    CommentStore store;
    store.load(in(dir, "a.tarlo.md"));
    store.addComment(QPointF(1, 2), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(target), "keep");
    struct stat st {};
    // lstat looks at the name itself and not at what a link leads to, so a regular file here means
    // the link is gone. With stat the check would pass even if the link were still there.
    ASSERT_EQ(::lstat(sidecar.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(CommentSidecar, FifoSidecarLoadsEmptyAtOnce) {
    QTemporaryDir dir;
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and no
    // process does so here. A store that opened it that way would hang this test instead of
    // failing the time check below.
    ASSERT_EQ(::mkfifo(in(dir, "a.tarlo.comments.json").c_str(), 0600), 0);
    CommentStore store;
    QElapsedTimer timer;
    timer.start();
    store.load(in(dir, "a.tarlo.md"));
    EXPECT_LT(timer.elapsed(), 1000); // a read that waited for a writer would never return
    EXPECT_TRUE(store.comments().empty());
}

TEST(CommentSidecar, UnreadableSidecarIsKeptAsideBeforeTheFirstSave) {
    QTemporaryDir dir;
    std::string sidecar = in(dir, "a.tarlo.comments.json");
    writeFileAtomically(sidecar, "[{\"broken\"");
    CommentStore store;
    store.load(in(dir, "a.tarlo.md"));
    EXPECT_TRUE(store.comments().empty());
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(sidecar), "[{\"broken\"") << "loading leaves the file alone";
    Comment c = store.addComment(QPointF(1, 2), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(sidecar + ".unreadable"), "[{\"broken\"");
    // Gives the kept copy different content, so that a second copy made by the next save would
    // show as a change.
    writeFileAtomically(sidecar + ".unreadable", "user edited");
    store.remove(c.id);
    CommentStore::waitForSaved();
    // Nothing could be read, so numbering began at 1; with that comment removed, 2 is the next
    // number.
    EXPECT_EQ(readFile(sidecar), R"([{"nextNumber":2}])");
    EXPECT_EQ(readFile(sidecar + ".unreadable"), "user edited") << "copied once only";
}

TEST(CommentSidecar, ALinkedSidecarIsNeverReadNorCopied) {
    QTemporaryDir dir;
    std::string key = in(dir, "id_ed25519");
    // The content is deliberately not valid JSON. If the store followed the link, it would treat
    // this as an unreadable sidecar and leave a copy of it beside the document, which the check
    // for the ".unreadable" file would find.
    writeFileAtomically(key, "[{\"secret\"");
    std::string sidecar = in(dir, "a.tarlo.comments.json");
    ASSERT_EQ(::symlink(key.c_str(), sidecar.c_str()), 0);
    CommentStore store;
    store.load(in(dir, "a.tarlo.md"));
    EXPECT_TRUE(store.comments().empty());
    store.addComment(QPointF(1, 2), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    CommentStore::waitForSaved();
    EXPECT_FALSE(fileExists(sidecar + ".unreadable"));
    EXPECT_EQ(readFile(key), "[{\"secret\"");
    EXPECT_EQ(store.comments().size(), 1u);
}

TEST(CommentSidecar, OversizedAndRepeatedUnreadableSidecarsAreEachKeptUnderTheirOwnName) {
    QTemporaryDir dir;
    std::string sidecar = in(dir, "a.tarlo.comments.json");
    // Takes the first name for a kept copy in advance, so the store has to go on to "-2" and not
    // overwrite what is there.
    writeFileAtomically(sidecar + ".unreadable", "older copy");
    writeFileAtomically(sidecar, "[");
    // truncate lengthens the file to one byte past the limit. The added part reads as zeros and is
    // not written out here, so even a large limit keeps the test quick.
    ASSERT_EQ(::truncate(sidecar.c_str(), off_t(kMaxCommentSidecarBytes) + 1), 0);
    CommentStore store;
    store.load(in(dir, "a.tarlo.md"));
    EXPECT_TRUE(store.comments().empty());
    store.addComment(QPointF(1, 2), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    CommentStore::waitForSaved();
    struct stat st {};
    ASSERT_EQ(::stat((sidecar + ".unreadable-2").c_str(), &st), 0) << "the oversized file moved aside";
    EXPECT_EQ(st.st_size, off_t(kMaxCommentSidecarBytes) + 1);
    EXPECT_EQ(readFile(sidecar + ".unreadable"), "older copy");
    EXPECT_TRUE(decodeComments(readFile(sidecar)));

    // The same store loads the same path a second time with new broken content. That it has kept a
    // copy before must not carry over to this load, and as "-2" is now taken, the copy goes to
    // "-3".
    writeFileAtomically(sidecar, "[{\"broken\"");
    store.load(in(dir, "a.tarlo.md"));
    store.addComment(QPointF(3, 4), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(sidecar + ".unreadable-3"), "[{\"broken\"");
    EXPECT_EQ(readFile(sidecar + ".unreadable"), "older copy");
}

// A sidecar that exists but cannot be opened may hold comments: the store keeps it as it is and
// says why its changes are not saved. Root ignores mode bits, so there the failure is simulated.
TEST(CommentSidecar, ASidecarThatCannotBeOpenedIsNeverReplaced) {
    QTemporaryDir dir;
    std::string sidecar = in(dir, "a.tarlo.comments.json");
    const std::string bytes =
        R"([{"id":"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162","number":1,"point":[1,2],"text":"keep me"}])";
    writeFileAtomically(sidecar, bytes);
    // Mode 0 makes an open for reading fail with EACCES for an ordinary user, even the file's
    // owner.
    ASSERT_EQ(::chmod(sidecar.c_str(), 0), 0);
    // The simulated failure is set by a free function, outside any store, so it would outlast this
    // test. A failed ASSERT returns from the test at once; the destructor still runs then and
    // clears it.
    struct Restore {
        ~Restore() { setSidecarOpenFailureForTesting(0); }
    } restore;
    if (::geteuid() == 0) setSidecarOpenFailureForTesting(EACCES);

    CommentStore store;
    store.load(in(dir, "a.tarlo.md"));
    EXPECT_TRUE(store.comments().empty());
    ASSERT_TRUE(store.readOnlyReason());
    EXPECT_NE(store.readOnlyReason()->find("a.tarlo.comments.json"), std::string::npos);
    EXPECT_NE(store.readOnlyReason()->find(std::strerror(EACCES)), std::string::npos);
    // Adding, editing, removing and clearing can each lead to a save, so all are tried while the
    // file cannot be opened. removeAll matters most, as an empty store has no comments left to
    // protect.
    Comment c = store.addComment(QPointF(1, 2), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    store.setText("new", c.id);
    store.remove(c.id);
    store.removeAll();
    CommentStore::waitForSaved();
    // Both obstacles are lifted before the check, because the test has to read the file itself. No
    // save may be pending by now, which is why waitForSaved comes first.
    setSidecarOpenFailureForTesting(0);
    ASSERT_EQ(::chmod(sidecar.c_str(), 0600), 0);
    EXPECT_EQ(readFile(sidecar), bytes) << "no save replaced or removed it";
    EXPECT_FALSE(fileExists(sidecar + ".unreadable"));

    // Readable again: the store saves as usual and tells nothing.
    store.load(in(dir, "a.tarlo.md"));
    EXPECT_FALSE(store.readOnlyReason());
    // The one comment is the file's own; what was done in the store while the file could not be
    // opened is gone after the load.
    EXPECT_EQ(store.comments().size(), 1u);
    EXPECT_FALSE(store.takeNotice());
}

// One notice names the copy a sidecar that does not decode was kept as; opening the document
// again keeps no second copy of the same bytes.
TEST(CommentSidecar, AnUndecodableSidecarIsKeptOnceAndNamedInOneNotice) {
    QTemporaryDir dir;
    std::string sidecar = in(dir, "a.tarlo.comments.json");
    writeFileAtomically(sidecar, "<<<<<<< HEAD\n[]");
    // Each pass uses a new store, so the second cannot remember that a copy was made. It has to
    // find that the existing copy holds the same bytes, and its notice must name that copy again.
    for (int open = 0; open < 2; ++open) {
        CommentStore store;
        store.load(in(dir, "a.tarlo.md"));
        std::optional<std::string> notice = store.takeNotice();
        ASSERT_TRUE(notice) << open;
        EXPECT_NE(notice->find("\u201Ca.tarlo.comments.json.unreadable\u201D"), std::string::npos) << *notice;
        // Taking a notice also clears it, so a caller that polls shows it once.
        EXPECT_FALSE(store.takeNotice()) << "said once";
        // A file that opens but does not decode leaves the store able to save, since its bytes are
        // kept in the copy. A file that cannot be opened makes the store read-only instead.
        EXPECT_FALSE(store.readOnlyReason());
    }
    EXPECT_EQ(readFile(sidecar + ".unreadable"), "<<<<<<< HEAD\n[]");
    EXPECT_FALSE(fileExists(sidecar + ".unreadable-2"));
    EXPECT_EQ(readFile(sidecar), "<<<<<<< HEAD\n[]") << "opening changes nothing else";
}

// Which of the look-alikes an element is and the document a quote was made in are written only
// where they say something, and read back; records without them read as before (the first
// look-alike, any document).
TEST(CommentSidecar, LookAlikeRanksAndProseDocumentsRoundTrip) {
    const std::string kID = "6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162";
    Comment task{kID, 1, {1, 2}, "t", std::nullopt, CommentBlockAnchor{1, {0.5, 0.5}}};
    task.placedOn = CommentPlacement{"p.tarlo.md"};
    task.placedOn->element =
        CommentElement{SourceTarget{SourceTarget::GanttTask{"Review", 1}}, {}, {3, 4}, "[task \"Review\"]"};
    // The last value is the section, the one before it the count; they are written as
    // "count":2,"section":1. The section is optional and is reset in the next comment to show that
    // it is then left out.
    task.placedOn->element->siblings = ElementSiblings{{"Beta"}, 0, 1, 2, 1};
    task.placedOn->element->taskId = "b1";
    Comment first = task;
    first.placedOn->element->taskId.clear();
    first.placedOn->element->siblings->section.reset();
    // Rank 0 means the first look-alike, which is also what a missing rank reads as, so it is not
    // written.
    first.placedOn->element->target = SourceTarget{SourceTarget::SequenceFrame{"loop", "retry", 0}};
    Comment prose{kID, 2, {5, 6}, "q", ProseAnchor{"a retry", "waits for ", "."}, std::nullopt};
    prose.placedOn = CommentPlacement{"p.md"};
    prose.placedOn->block = BlockFingerprint{"prose", 0x0123456789abcdefULL, 7, 0, 1, 2};
    // Digests are written as strings of 16 lower-case hex digits, padded with zeros: the 5 here
    // becomes "0000000000000005". As a JSON number the first value, above 2^63, would lose digits
    // in a reader that uses doubles.
    prose.placedOn->paragraph = ProseParagraph{0xfedcba9876543210ULL, 5, 0, 1, 2};
    std::string text = encodeComments({task, first, prose});
    EXPECT_NE(text.find(R"("paragraph":{"digest":"fedcba9876543210","before":"0000000000000005",)"
                        R"("after":"0000000000000000","ordinal":1,"copies":2})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("type":"task","title":"Review","rank":1)"), std::string::npos) << text;
    EXPECT_EQ(text.find(R"("label":"retry","rank")"), std::string::npos) << "the first says nothing";
    EXPECT_NE(text.find(R"("taskId":"b1")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("count":2,"section":1})"), std::string::npos) << text;
    // Searches again from one character past the first match. Finding nothing proves that just one
    // of the three comments wrote the member; the section check below works the same way.
    EXPECT_EQ(text.find("taskId", text.find("taskId") + 1), std::string::npos) << "without one, none written";
    EXPECT_EQ(text.find("section", text.find("section") + 1), std::string::npos)
        << "without one, none written";
    // "placedOn" follows directly on the anchor here because a prose comment has no card block of
    // its own. The "block" inside placedOn is the fingerprint, a different record from the card
    // comments' blockOffset and unitPoint.
    EXPECT_NE(
        text.find(
            R"("anchor":{"quote":"a retry","prefix":"waits for ","suffix":"."},"placedOn":{"document":"p.md","block":)"),
        std::string::npos)
        << text;
    auto read = decodeComments(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<Comment>{task, first, prose}));

    // An older record: no rank, no document.
    auto older = decodeComments(
        R"([{"id":")" + kID +
        R"(","number":1,"point":[1,2],"text":"t","block":{"blockOffset":1,"unitPoint":[0.5,0.5]},)"
        R"("placedOn":{"document":"p.tarlo.md","element":{"type":"step","label":"Travel","offset":[0,0]}}},)"
        R"({"id":")" +
        kID + R"(","number":2,"point":[1,2],"text":"q","anchor":{"quote":"a","prefix":"","suffix":""}}])");
    ASSERT_TRUE(older && older->size() == 2u);
    ASSERT_TRUE(older->at(0).placedOn && older->at(0).placedOn->element);
    EXPECT_EQ(older->at(0).placedOn->element->target, (SourceTarget{SourceTarget::JourneyStep{"Travel", 0}}));
    EXPECT_EQ(older->at(0).placedOn->element->label, "Travel") << "the step's own label, read twice";
    EXPECT_FALSE(older->at(1).placedOn);
}

// "plan.md" and "plan.tarlo.md" once shared "plan.tarlo.comments.json": whichever opens first, each
// ends with its own comments in its own file, and none is lost or kept twice.
TEST(CommentSidecar, ASharedSidecarSplitsByEachCommentsDocument) {
    // Takes numbers of one digit: the id's last group has eleven zeros and needs exactly one more
    // character to be a UUID. An empty document name leaves placedOn unset, which stands for a
    // comment that does not say where it belongs.
    auto comment = [](int64_t number, const std::string& document) {
        // A card comment: what names its document is kept with its card.
        Comment c{"00000000-0000-4000-8000-00000000000" + std::to_string(number),
                  number,
                  QPointF(1, 2),
                  "#" + std::to_string(number),
                  std::nullopt,
                  CommentBlockAnchor{0, QPointF(0.5, 0.5)}};
        if (!document.empty()) c.placedOn = CommentPlacement{document};
        return c;
    };
    struct Case {
        const char* name;
        bool tarloExists;
        const char* opened; // the document opened first
        // The numbers expected in each document's own store. Comments 1 and 4 name plan.md and 2
        // names plan.tarlo.md. Number 3 names neither, so it alone changes sides, depending on
        // whether plan.tarlo.md exists.
        std::vector<int64_t> plain, tarlo;
    } cases[] = {
        {"plain first", true, "plan.md", {1, 4}, {2, 3}},
        {"tarlo first", true, "plan.tarlo.md", {1, 4}, {2, 3}},
        // Without its sibling, the comments that name no document are the plain one's.
        {"plain alone", false, "plan.md", {1, 3, 4}, {2}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        std::string plain = in(dir, "plan.md"), tarlo = in(dir, "plan.tarlo.md");
        writeFileAtomically(plain, "# Plan\n");
        if (c.tarloExists) writeFileAtomically(tarlo, "# Plan\n");
        // The highest number in use is 4 but the next is recorded as 9. A store that worked out
        // the next number from its comments would arrive at 5 at most, so 9 can only come from the
        // shared file.
        writeFileAtomically(in(dir, "plan.tarlo.comments.json"),
                            encodeComments({comment(1, "plan.md"), comment(2, "plan.tarlo.md"),
                                            comment(3, ""), comment(4, "plan.md")},
                                           9));
        ASSERT_NE(CommentStore::sidecarPath(plain), CommentStore::sidecarPath(tarlo));
        auto numbers = [](const CommentStore& store) {
            std::vector<int64_t> out;
            for (const Comment& k : store.comments()) out.push_back(k.number);
            return out;
        };
        CommentStore first;
        first.load(in(dir, c.opened));
        CommentStore second;
        // Opens the other document of the pair after the first load has already divided the shared
        // file. This load must neither take comments back nor add them twice.
        second.load(std::string(c.opened) == "plan.md" ? tarlo : plain);
        const CommentStore& onPlain = std::string(c.opened) == "plan.md" ? first : second;
        const CommentStore& onTarlo = std::string(c.opened) == "plan.md" ? second : first;
        EXPECT_EQ(numbers(onPlain), c.plain) << c.name;
        if (c.tarloExists) {
            EXPECT_EQ(numbers(onTarlo), c.tarlo) << c.name;
        }
        // Read back from the files, not the stores: the split is on disk.
        std::vector<int64_t> onDisk;
        // There is no waitForSaved before this read, so the split has to be on disk by the time
        // load returns.
        for (const Comment& k : readCommentSidecar(CommentStore::sidecarPath(plain)).comments)
            onDisk.push_back(k.number);
        EXPECT_EQ(onDisk, c.plain) << c.name;
        // Numbers given in the shared file are not given again in either.
        EXPECT_EQ(onPlain.nextNumber(), 9) << c.name;
        EXPECT_EQ(onTarlo.nextNumber(), 9) << c.name;
    }
}
