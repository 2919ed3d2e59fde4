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
#include "engine/text/Text.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <regex>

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
    // The copied text, each time written "<t>".
    static std::string copied(const CommentStore& store) {
        static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
        return std::regex_replace(contextText(store, {}, "plan.tarlo.md"), time, "<t>");
    }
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
              "plan.tarlo.md (#1 by Ann, <t>) :: first\nplan.tarlo.md (#2 by Ann, <t>) :: second\n"
              "plan.tarlo.md (#3 by Ann, <t>) :: third");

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

    EXPECT_EQ(copied(fresh), "plan.tarlo.md (#1 by Ann, <t>) :: open one") << "resolved comments are hidden";
    fresh.setShowsResolved(true);
    // The comment's own author and time, as each reply's.
    EXPECT_EQ(copied(fresh), "plan.tarlo.md (#1 by Ann, <t>) :: open one\n"
                             "plan.tarlo.md (#2 by Ann, <t>, resolved) :: to resolve\n"
                             "  (#2 reply by Ann, <t>) :: Fixed in the last commit.\n"
                             "  (#2 reply by Ann, <t>) :: Thanks!");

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

// The comments file is shared: another program's added, edited and deleted comments reach the
// window's list, the window's own changes are kept beside them, and a comment both changed keeps
// both texts.
TEST_F(CommentIds, AnotherProgramsChangesToTheFileAreMergedNotWrittenOver) {
    using Ids = std::vector<std::pair<int64_t, std::string>>;
    writeFileAtomically(doc, "# Plan\n");
    CommentStore store;
    store.load(doc);
    add(store, {"window one", "window two"});
    CommentStore::waitForSaved();
    // What an agent does: read the file, change it, write it whole.
    auto agent = [&](const std::function<void(std::vector<Comment>&)>& change) {
        SidecarContents now = readCommentSidecar(sidecar);
        change(now.comments);
        writeFileAtomically(sidecar, encodeComments(now.comments, now.nextNumber));
    };
    auto agentComment = [](int64_t number, const char* text) {
        Comment c{makeUUID(), number, QPointF(5, 5), text};
        c.author = "claude";
        return c;
    };
    auto onDisk = [&] {
        Ids out;
        for (const Comment& c : readCommentSidecar(sidecar).comments) out.emplace_back(c.number, c.text);
        return out;
    };

    agent([&](std::vector<Comment>& list) { list.push_back(agentComment(3, "agent three")); });
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return store.comments().size() == 3; }))
        << "the window sees it";
    // The user deletes one in the window: the agent's comment stays in the file.
    store.removeNumbered(1);
    CommentStore::waitForSaved();
    EXPECT_EQ(onDisk(), (Ids{{2, "window two"}, {3, "agent three"}}));

    // The agent deletes #3 and edits #2 while the window, not yet told, edits #2 too: the save
    // takes the agent's change first; both texts of #2 are kept.
    agent([&](std::vector<Comment>& list) {
        std::erase_if(list, [](const Comment& c) { return c.number == 3; });
        list[0].text = "agent's two";
        list.push_back(agentComment(4, "agent four"));
    });
    store.setText("user's two", store.numbered(2)->id);
    CommentStore::waitForSaved();
    Ids merged{{2, "user's two\n\nagent's two"}, {4, "agent four"}};
    EXPECT_EQ(ids(store), merged);
    EXPECT_EQ(onDisk(), merged);
    EXPECT_EQ(store.numbered(4)->author, "claude");

    // A file another program leaves unreadable is kept aside, named, and replaced by the list.
    writeFileAtomically(sidecar, "[{\"id\":");
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] {
        std::optional<std::string> notice = store.takeNotice();
        return notice && notice->find("could not be read") != std::string::npos;
    }));
    CommentStore::waitForSaved();
    EXPECT_EQ(onDisk(), merged);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(sidecar + ".unreadable")));
}
