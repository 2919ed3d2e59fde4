// A document session without any widget: the file, its comments and its edit channel come
// together at start, and canvas edits reach the file undoably.
#include "app/document/DocumentSession.h"
#include "../../support/TempFiles.h"
#include "app/comments/CommentStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUndoStack>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

const char* kPlan = "# Plan\n\nThe gateway retries twice.\n\n```mermaid\nflowchart TD\n  A --> B\n```\n";

} // namespace

TEST(DocumentSession, StartResolvesTheCommentsReadBeforeTheDocument) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, kPlan);
    {
        // This store stands in for an earlier run. Its save is waited for before the session
        // starts, or the session could read the comments before they are stored.
        CommentStore earlier;
        earlier.load(file);
        std::string made = earlier.addComment(ProseAnchor{"retries twice", "", ""}, QPointF(10, 10)).id;
        earlier.setText("Why twice?", made);
        CommentStore::waitForSaved();
    }
    DocumentSession session(file);
    EXPECT_FALSE(session.document()) << "nothing is read before start";
    // Connected before start, since a signal emitted during start would otherwise go uncounted.
    QSignalSpy changed(&session, &DocumentSession::documentChanged);
    session.start();
    ASSERT_TRUE(session.document());
    EXPECT_GE(changed.count(), 1);
    ASSERT_EQ(session.comments()->comments().size(), 1u);
    const std::string& id = session.comments()->comments()[0].id;
    // Resolutions are keyed by comment id; at() throws on a missing key, so the key is checked
    // first.
    ASSERT_TRUE(session.comments()->resolutions().count(id));
    EXPECT_TRUE(session.comments()->resolutions().at(id).resolved());
}

TEST(DocumentSession, CanvasEditsThroughTheChannelAreUndoable) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, kPlan);
    DocumentSession session(file);
    session.start();
    ASSERT_TRUE(session.document());
    // A card move names its diagram by the line where the body starts, so the line is taken from
    // the parsed document.
    int64_t line = session.document()->diagrams()[0].bodyStartLine;
    session.channel()->send(canvas_edit::CardMoved{line, {110, 70}});
    // Checked without waiting: the undo entry is there as soon as send returns, while the file is
    // written later.
    ASSERT_EQ(session.undoStack()->count(), 1);
    // The newline in the pattern ends the number, so y=700 would not pass for y=70.
    ASSERT_TRUE(waitUntil([&] { return readBytes(file).find("card x=110 y=70\n") != std::string::npos; }))
        << readBytes(file);
    EXPECT_TRUE(session.document()->diagrams()[0].cardPosition);
    session.undoStack()->undo();
    EXPECT_TRUE(waitUntil([&] { return readBytes(file) == kPlan; })) << readBytes(file);
}

TEST(DocumentSession, AnUnreadableFileLeavesNoDocumentAndSaysWhy) {
    TempFolder tmp;
    std::string file = tmp.path("bad.md");
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text.
    writeBytes(file, std::string("# Bad \xff\xfe bytes\n"));
    DocumentSession session(file);
    session.start();
    EXPECT_FALSE(session.document());
    ASSERT_TRUE(session.loadError());
    EXPECT_FALSE(session.loadError()->empty());
}

// The buffer, the views and the comments share one parse of a document that may be tens of
// megabytes, and a document taken earlier stays whole while the file moves on.
TEST(DocumentSession, OneParseServesTheBufferTheViewsAndTheComments) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, kPlan);
    {
        CommentStore earlier;
        earlier.load(file);
        earlier.setText("Why twice?",
                        earlier.addComment(ProseAnchor{"retries twice", "", ""}, QPointF(10, 10)).id);
        CommentStore::waitForSaved();
    }
    DocumentSession session(file);
    session.start();
    // Holding this pointer keeps the old parse alive, so its address can't be reused and the
    // pointer comparisons below stay meaningful.
    std::shared_ptr<const TarloDocument> first = session.document();
    ASSERT_TRUE(first);
    // Compares addresses: an equal but separate parse would fail.
    EXPECT_EQ(first, session.buffer()->document());
    EXPECT_EQ(first, session.comments()->lastDocument());

    writeBytes(file, std::string("# Intro\n\nA new opening line.\n\n") + kPlan);
    session.buffer()->reloadFromDisk(false);
    ASSERT_TRUE(waitUntil([&] { return session.document() != first; }));
    EXPECT_EQ(session.document(), session.buffer()->document());
    EXPECT_EQ(session.document(), session.comments()->lastDocument());
    ASSERT_EQ(first->blocks.size(), 2u);
    EXPECT_EQ(first->blocks[0].prose()->text, "# Plan\n\nThe gateway retries twice.");
    // The comment's quote is found again in the new document, four lines further down.
    const std::string& id = session.comments()->comments().at(0).id;
    ASSERT_TRUE(session.comments()->resolutions().count(id));
    const auto* found = session.comments()->resolutions().at(id).resolved();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sourceLines.first, 7);
}
