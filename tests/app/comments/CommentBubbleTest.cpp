// The bubble beside an open pin: what closing it does to the comment it shows.
#include "../../support/Waiting.h"
#include "app/comments/CommentAuthor.h"
#include "app/comments/CommentEditor.h"
#include "app/comments/CommentStore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarlo;

namespace {

struct CommentBubble : ::testing::Test {
    void SetUp() override {
        setCommentAuthorForTesting([](const std::string&) { return "Ann"; });
    }
    void TearDown() override {
        setCommentAuthorForTesting({});
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
    }
    int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();

    // A new comment of an unbound store, as placing one makes it.
    static Comment added(CommentStore& store) {
        return store.addComment(QPointF(10, 10), PointAnchorPolicy::containingCard);
    }
};

// A bubble closed on a comment with no text of its own removes it, unless others replied under it:
// emptying the text of a conversation never throws its replies away.
TEST_F(CommentBubble, ClosingItEmptiedKeepsACommentWithReplies) {
    struct Close {
        const char* name;
        std::function<void(CommentEditor&)> close;
    };
    const Close closes[] = {
        {"dismissed", [](CommentEditor& e) { QTest::keyClick(e.field(), Qt::Key_Escape); }},
        {"Done", [](CommentEditor& e) { e.doneButton()->click(); }},
        {"Return", [](CommentEditor& e) { QTest::keyClick(e.field(), Qt::Key_Return); }},
    };
    for (const Close& close : closes)
        for (bool replied : {false, true}) {
            SCOPED_TRACE(std::string(close.name) + (replied ? ", replied" : ", no replies"));
            CommentStore store;
            std::string id = added(store).id;
            store.setText("why here?", id);
            if (replied) {
                ASSERT_TRUE(store.reply(id, "Moved it."));
            }
            CommentEditor editor(&store, store.comments()[0], false);
            editor.show();
            editor.field()->clear();
            ASSERT_EQ(store.comments()[0].text, "");
            close.close(editor);
            EXPECT_FALSE(editor.isVisible());
            ASSERT_EQ(store.comments().size(), replied ? 1u : 0u);
            if (replied) {
                EXPECT_EQ(store.comments()[0].replies.size(), 1u);
            }
        }
}

// The second click of the double click that placed a comment lands outside its new bubble: the
// bubble stays, with its comment. A click outside once that moment is over is the user's dismissal.
TEST_F(CommentBubble, TheSecondClickOfAPlacingDoubleClickKeepsIt) {
    struct Case {
        const char* name;
        int doubleClickInterval;
        bool kept;
    };
    const Case cases[] = {
        {"within the double-click interval", 600000, true},
        {"after it", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(c.doubleClickInterval);
        CommentStore store;
        Comment comment = added(store);
        CommentEditor editor(&store, comment, false);
        editor.show();
        QPoint outside(-20, editor.height() / 2);
        QTest::mousePress(&editor, Qt::LeftButton, {}, outside);
        QTest::mouseRelease(&editor, Qt::LeftButton, {}, outside);
        EXPECT_EQ(editor.isVisible(), c.kept);
        EXPECT_EQ(store.comments().size(), c.kept ? 1u : 0u);
    }
}

// Replies grow the bubble downward: near the screen's foot it moves up to stay whole on screen.
TEST_F(CommentBubble, GrowingItKeepsItOnTheScreen) {
    CommentStore store;
    std::string id = added(store).id;
    store.setText("why here?", id);
    CommentEditor editor(&store, store.comments()[0], false);
    editor.adjustSize();
    QRect room = editor.screen()->availableGeometry();
    editor.move(room.left() + 10, room.bottom() + 1 - editor.height());
    editor.show();
    const int grownFrom = editor.height();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClicks(editor.replyField(), "Moved it, reply " + QString::number(i));
        QTest::keyClick(editor.replyField(), Qt::Key_Return);
    }
    ASSERT_EQ(store.comments()[0].replies.size(), 4u);
    // The layout takes in the new replies when events run.
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] {
        return editor.height() > grownFrom && editor.frameGeometry().bottom() <= room.bottom();
    })) << editor.y()
        << " + " << editor.frameGeometry().height();
    EXPECT_GE(editor.y(), room.top());
}

} // namespace

// An open bubble shows a reply made elsewhere (an agent's) as it arrives, and the user's own once.
TEST_F(CommentBubble, ShowsRepliesAsTheyArrive) {
    CommentStore store;
    std::string id = added(store).id;
    store.setText("why here?", id);
    CommentEditor editor(&store, store.comments()[0], false);
    editor.show();
    auto shown = [&] {
        QStringList texts;
        for (QLabel* label : editor.findChildren<QLabel*>("replyText")) texts << label->text();
        return texts;
    };
    ASSERT_TRUE(store.reply(id, "Asked the team.", "claude"));
    EXPECT_EQ(shown(), QStringList{"Asked the team."});
    QTest::keyClicks(editor.replyField(), "Thanks");
    QTest::keyClick(editor.replyField(), Qt::Key_Return);
    EXPECT_EQ(shown(), (QStringList{"Asked the team.", "Thanks"}));
    EXPECT_EQ(store.comments()[0].replies[0].author, "claude");
    EXPECT_EQ(store.comments()[0].replies[1].author, "Ann");
}
