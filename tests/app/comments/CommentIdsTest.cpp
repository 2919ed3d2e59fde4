// A comment keeps one id (its number) for its life, through deletes, edits and reloads; ids are
// never given twice. Resolved comments and replies survive the sidecar, and the copied text says
// what the reader asked to see.
#include "../../support/Waiting.h"
#include "app/comments/CommentAuthor.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/workspace/GitRoot.h"
#include "engine/io/FileIO.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tarlo;

namespace {

struct CommentIds : ::testing::Test {
    QTemporaryDir dir;
    std::string doc = dir.path().toStdString() + "/plan.tarlo.md";
    std::string sidecar = CommentStore::sidecarPath(doc);

    void SetUp() override {
        setCommentAuthorForTesting([](const std::string&) { return "Ann"; });
    }
    void TearDown() override { setCommentAuthorForTesting({}); }

    // Comments with texts a, b, c, ... in a fresh store of the document, editors closed.
    void add(CommentStore& store, std::initializer_list<const char*> texts) {
        for (const char* text : texts) {
            Comment c = store.addComment(QPointF(10, 10), PointAnchorPolicy::containingCard);
            store.setText(text, c.id);
        }
        store.setFocusedID(std::nullopt);
    }
    static std::string copied(const CommentStore& store) { return contextText(store, {}, "plan.tarlo.md"); }
    static std::vector<std::pair<int64_t, std::string>> ids(const CommentStore& store) {
        std::vector<std::pair<int64_t, std::string>> out;
        for (const Comment& c : store.comments()) out.emplace_back(c.number, c.text);
        return out;
    }
};

} // namespace

// The agent's run: Copy comments names #1, #2 and #3; deleting 1, then 2, leaves the third.
TEST_F(CommentIds, StayThroughDeletesEditsAndReloads) {
    using Ids = std::vector<std::pair<int64_t, std::string>>;
    CommentStore store;
    store.load(doc);
    add(store, {"first", "second", "third"});
    EXPECT_EQ(copied(store),
              "plan.tarlo.md (#1) :: first\nplan.tarlo.md (#2) :: second\nplan.tarlo.md (#3) :: third");

    struct Step {
        const char* name;
        std::function<void(CommentStore&)> act;
        Ids after;
        int64_t next;
    } steps[] = {
        {"delete #1",
         [](CommentStore& s) { ASSERT_TRUE(s.removeNumbered(1)); },
         {{2, "second"}, {3, "third"}},
         4},
        {"delete #1 again",
         [](CommentStore& s) { EXPECT_FALSE(s.removeNumbered(1)); },
         {{2, "second"}, {3, "third"}},
         4},
        {"delete #2", [](CommentStore& s) { ASSERT_TRUE(s.removeNumbered(2)); }, {{3, "third"}}, 4},
        {"edit and move #3",
         [](CommentStore& s) {
             s.setText("third, edited", s.numbered(3)->id);
             s.move(s.numbered(3)->id, QPointF(40, 40), PointAnchorPolicy::containingCard);
         },
         {{3, "third, edited"}},
         4},
        {"add after deletes",
         [&](CommentStore& s) { add(s, {"fourth"}); },
         {{3, "third, edited"}, {4, "fourth"}},
         5},
        {"delete the highest",
         [](CommentStore& s) { ASSERT_TRUE(s.removeNumbered(4)); },
         {{3, "third, edited"}},
         5},
        {"reload", [&](CommentStore& s) { s.load(doc); }, {{3, "third, edited"}}, 5},
        {"add after the reload",
         [&](CommentStore& s) { add(s, {"fifth"}); },
         {{3, "third, edited"}, {5, "fifth"}},
         6},
        {"delete every one",
         [](CommentStore& s) {
             ASSERT_TRUE(s.removeNumbered(5));
             ASSERT_TRUE(s.removeNumbered(3));
         },
         {},
         6},
        {"reload when none is left", [&](CommentStore& s) { s.load(doc); }, {}, 6},
        {"add after deleting every one", [&](CommentStore& s) { add(s, {"sixth"}); }, {{6, "sixth"}}, 7},
        {"clear all", [](CommentStore& s) { s.removeAll(); }, {}, 7},
        {"add after clearing", [&](CommentStore& s) { add(s, {"seventh"}); }, {{7, "seventh"}}, 8},
    };
    for (const Step& step : steps) {
        step.act(store);
        CommentStore::waitForSaved();
        EXPECT_EQ(ids(store), step.after) << step.name;
        EXPECT_EQ(store.nextNumber(), step.next) << step.name;
        CommentStore fresh;
        fresh.load(doc);
        EXPECT_EQ(ids(fresh), step.after) << step.name << ": the file holds the ids";
        EXPECT_EQ(fresh.nextNumber(), step.next) << step.name << ": and the next one";
        if (step.after.empty()) {
            EXPECT_EQ(readFile(sidecar), R"([{"nextNumber":)" + std::to_string(step.next) + "}]")
                << step.name << ": an emptied list keeps its next number";
        }
    }
}

// A sidecar written before ids were kept reads as it stands, writes nothing, and keeps its numbers;
// one whose numbers repeat (merged by hand) gives the later ones new numbers, once.
TEST_F(CommentIds, OldSidecarsOpenUnchanged) {
    const std::string old =
        R"([{"id":"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162","number":1,"point":[412.5,96.25],"text":"Rename this step"},)"
        R"({"id":"C07A5E11-2B3C-4D5E-8F60-718293A4B5C6","number":2,"point":[868.5,331.5],"text":"","anchor":{"quote":"retry budget","prefix":"The ","suffix":" is shared"}}])";
    writeFileAtomically(sidecar, old);
    CommentStore store;
    store.load(doc);
    CommentStore::waitForSaved();
    EXPECT_EQ(readFile(sidecar), old) << "opening writes nothing";
    ASSERT_EQ(store.comments().size(), 2u);
    EXPECT_EQ(store.comments()[1].number, 2);
    EXPECT_EQ(store.comments()[1].anchor->quote, "retry budget");
    EXPECT_TRUE(store.comments()[0].author.empty());
    EXPECT_FALSE(store.comments()[0].resolved);
    EXPECT_EQ(store.nextNumber(), 3);
    EXPECT_EQ(encodeComments(store.comments()), old) << "written back as it was";

    const std::string merged =
        R"([{"id":"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162","number":3,"point":[0,0],"text":"a"},)"
        R"({"id":"C07A5E11-2B3C-4D5E-8F60-718293A4B5C6","number":1,"point":[0,0],"text":"b"},)"
        R"({"id":"D07A5E11-2B3C-4D5E-8F60-718293A4B5C6","number":3,"point":[0,0],"text":"c"}])";
    writeFileAtomically(sidecar, merged);
    store.load(doc);
    EXPECT_EQ(ids(store), (std::vector<std::pair<int64_t, std::string>>{{1, "b"}, {3, "a"}, {4, "c"}}));
    store.attachBlockAnchors(); // the first change of the list writes the numbers given
    CommentStore::waitForSaved();
    CommentStore again;
    again.load(doc);
    EXPECT_EQ(ids(again), ids(store)) << "given once, kept";
}

TEST_F(CommentIds, ResolveReopenAndReplyRoundTrip) {
    CommentStore store;
    store.load(doc);
    add(store, {"open one", "to resolve"});
    const std::string second = store.numbered(2)->id;
    store.setResolved(second, true);
    ASSERT_TRUE(store.reply(second, "Fixed in the last commit."));
    ASSERT_TRUE(store.reply(second, "Thanks!"));
    EXPECT_FALSE(store.reply("no-such-id", "lost"));
    CommentStore::waitForSaved();

    CommentStore fresh;
    fresh.load(doc);
    const Comment& read = *fresh.numbered(2);
    EXPECT_TRUE(read.resolved);
    EXPECT_EQ(read.author, "Ann");
    ASSERT_EQ(read.replies.size(), 2u);
    EXPECT_EQ(read.replies[0].text, "Fixed in the last commit.");
    EXPECT_EQ(read.replies[0].author, "Ann");
    EXPECT_EQ(read.replies[0].time.size(), 20u) << read.replies[0].time;
    EXPECT_FALSE(fresh.numbered(1)->resolved);

    EXPECT_EQ(copied(fresh), "plan.tarlo.md (#1) :: open one") << "resolved comments are hidden";
    fresh.setShowsResolved(true);
    const std::string at = read.replies[0].time, at2 = read.replies[1].time;
    EXPECT_EQ(copied(fresh), "plan.tarlo.md (#1) :: open one\n"
                             "plan.tarlo.md (#2, resolved) :: to resolve\n"
                             "  (#2 reply by Ann, " +
                                 at +
                                 ") :: Fixed in the last commit.\n"
                                 "  (#2 reply by Ann, " +
                                 at2 + ") :: Thanks!");

    fresh.setResolved(read.id, false);
    CommentStore::waitForSaved();
    CommentStore reopened;
    reopened.load(doc);
    EXPECT_FALSE(reopened.numbered(2)->resolved);
    EXPECT_EQ(reopened.numbered(2)->replies.size(), 2u) << "replies stay";
    EXPECT_EQ(readFile(sidecar).find("\"resolved\""), std::string::npos) << "an open comment writes no flag";
}

// The bubble: its id, author and time; a reply typed and sent with Return; Resolve keeps the
// comment, hides its pin and closes the bubble; Reopen on a resolved one shows it again.
TEST_F(CommentIds, TheBubbleRepliesResolvesAndReopens) {
    CommentStore store;
    store.load(doc);
    add(store, {"why here?"});
    Comment comment = store.comments()[0];
    CommentLayer layer(&store, true);
    EXPECT_TRUE(layer.pin(comment.id));
    {
        CommentEditor editor(&store, comment, false);
        editor.show();
        auto* header = editor.findChild<QLabel*>("commentHeader");
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->text().startsWith(QString::fromUtf8("#1 \u00B7 Ann \u00B7 ")))
            << header->text().toStdString();
        QTest::keyClicks(editor.replyField(), "Moved it.");
        QTest::keyClick(editor.replyField(), Qt::Key_Return);
        ASSERT_EQ(store.comments()[0].replies.size(), 1u);
        EXPECT_EQ(store.comments()[0].replies[0].text, "Moved it.");
        EXPECT_TRUE(editor.replyField()->text().isEmpty());
        QStringList shown;
        for (QLabel* l : editor.findChildren<QLabel*>("replyText")) shown << l->text();
        EXPECT_EQ(shown, QStringList{"Moved it."}) << "the reply shows at once";
        EXPECT_EQ(editor.resolveButton()->text(), "Resolve");
        editor.resolveButton()->click();
        EXPECT_FALSE(editor.isVisible());
    }
    EXPECT_TRUE(store.comments()[0].resolved);
    EXPECT_EQ(store.comments().size(), 1u) << "kept";
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !layer.pin(comment.id); })) << "its pin is hidden";
    store.setShowsResolved(true);
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return layer.pin(comment.id) != nullptr; }))
        << "shown on demand";
    CommentEditor reopen(&store, store.comments()[0], false);
    EXPECT_EQ(reopen.resolveButton()->text(), "Reopen");
    reopen.resolveButton()->click();
    EXPECT_FALSE(store.comments()[0].resolved);
    CommentStore::waitForSaved();
    CommentStore fresh;
    fresh.load(doc);
    EXPECT_EQ(fresh.comments()[0].replies.size(), 1u);
    EXPECT_FALSE(fresh.comments()[0].resolved);
}

// The author is the repository's user name; without one, the login name.
TEST(CommentAuthor, IsTheRepositorysUserName) {
    QTemporaryDir repo, plain;
    ASSERT_TRUE(runGit({"init"}, repo.path().toStdString())) << "git prints where it made the repository";
    runGit({"config", "user.name", "Reviewer Jo"}, repo.path().toStdString());
    EXPECT_EQ(commentAuthor(repo.path().toStdString() + "/a.md"), "Reviewer Jo");
    EXPECT_FALSE(commentAuthor(plain.path().toStdString() + "/a.md").empty());
}
