// Canvas edits and their undo on a QUndoStack: one step per change, replays that test for
// staleness, refused steps dropped; the edit vocabulary and its capabilities.
#include "../../support/TempFiles.h"
#include "app/document/CanvasEdit.h"
#include "app/document/CanvasEditDispatch.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QUndoStack>

#include <mutex>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

// Stands for a closed text pane wherever applyNamedChange asks whether the pane is open: false
// sends the change on to the file, while the pane test below passes true and sees only the pane's
// text change.
const auto closedPane = [] { return false; };

// The reasons of the writes to one file (writes of earlier tests may still be on their way).
struct Reasons {
    // Guards reasons, which the write log callback appends to while a test polls count() from
    // waitUntil.
    std::mutex mutex;
    std::vector<QString> reasons;
    // Installs a write log that captures this and its own copy of the path, so the object must
    // stay in place for as long as the log is set. Only one log is set at a time here, and the
    // destructor clears it.
    explicit Reasons(std::string path) {
        setDocumentWriteLog([this, path](const DocumentWrite& w) {
            // The log also reports writes to other files, so anything not for this test's path is
            // dropped before the lock is taken.
            if (w.path != path) return;
            std::lock_guard lock(mutex);
            reasons.push_back(w.reason);
        });
    }
    // Takes the callback out before the members it points to go away; writes logged later would
    // otherwise reach a dead object.
    ~Reasons() { setDocumentWriteLog(nullptr); }
    size_t count() {
        std::lock_guard lock(mutex);
        return reasons.size();
    }
};

} // namespace

TEST(CanvasEditUndo, AMoveOnACrlfFileUndoesAndRedoesByteForByte) {
    const std::string crlf = "# Plan\r\n\r\n```mermaid\r\nflowchart TD\r\n  A --> B\r\n```\r\n";
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    // Declared before the buffer, so the log is in place for its first write and outlives it,
    // since locals are destroyed in reverse order.
    Reasons reasons(file);
    writeBytes(file, crlf);
    DocumentBuffer buffer(file);
    QUndoStack stack;
    buffer.setUndoStack(&stack);
    buffer.load();
    buffer.applyCanvasEdit(canvas_edit::NodePinned{4, "A", {120.5, 80}});
    ASSERT_EQ(stack.count(), 1);
    std::unique_ptr<QAction> undoAction(stack.createUndoAction(nullptr));
    EXPECT_EQ(undoAction->text(), "Undo Move");
    // Writes reach the file some time after the edit returns, so the bytes have to be waited for
    // rather than read straight away.
    ASSERT_TRUE(waitUntil([&] { return readBytes(file) != crlf; }));
    std::string moved = readBytes(file);
    // The new position line must take the file's CRLF ending; a bare LF here would leave mixed
    // line endings.
    EXPECT_NE(moved.find("pos A x=120.5 y=80\r\n"), std::string::npos) << moved;
    // The added pos line is layout, not content: the diagram still has just the nodes A and B.
    EXPECT_EQ(buffer.document()->diagrams()[0].nodes.size(), 2u);

    stack.undo();
    ASSERT_TRUE(waitUntil([&] { return readBytes(file) == crlf; }));
    stack.redo();
    ASSERT_TRUE(waitUntil([&] { return readBytes(file) == moved; }));
    // Three writes are expected, one each for the edit, the undo and the redo, and undo and redo
    // are logged under the step's own name.
    ASSERT_TRUE(waitUntil([&] { return reasons.count() == 3; }));
    for (const QString& r : reasons.reasons) EXPECT_EQ(r, "Move");
    // Undo and redo move along the stack without pushing, so the replay of a step must not
    // register itself as a new one.
    EXPECT_EQ(stack.count(), 1);

    // Dropping the node where it already is writes nothing and registers nothing.
    buffer.applyCanvasEdit(canvas_edit::NodePinned{4, "A", {120.5, 80}});
    EXPECT_EQ(stack.count(), 1);
}

TEST(CanvasEditUndo, TableCellBatchesAreOneStepNamedBySize) {
    TempFolder tmp;
    std::string file = tmp.path("t.tarlo.md");
    writeBytes(file, "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n");
    DocumentBuffer buffer(file);
    QUndoStack stack;
    buffer.setUndoStack(&stack);
    buffer.load();
    // An empty batch is no change, so it must not leave a step that would undo nothing.
    buffer.applyCanvasEdit(canvas_edit::TableCellsEdited{1, {}});
    EXPECT_EQ(stack.count(), 0);
    // Rows count from 0 at the first row below the separator line, so cell 0, 0 is the "1" and not
    // the header "a".
    buffer.applyCanvasEdit(canvas_edit::TableCellsEdited{1, {{0, 0, "x"}}});
    EXPECT_EQ(stack.undoText(), "Edit Table Cell");
    // Two cells in one batch: 0, 1 turns "2" into "y" and 1, 0 turns "3" into "z". They count as
    // one step, so the stack grows from 1 to 2.
    buffer.applyCanvasEdit(canvas_edit::TableCellsEdited{1, {{0, 1, "y"}, {1, 0, "z"}}});
    EXPECT_EQ(stack.undoText(), "Edit Table Cells");
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(buffer.diskText(), "| a | b |\n|---|---|\n| x | y |\n| z | 4 |\n");
    // A single undo takes back both "y" and "z" and leaves the "x" of the earlier step.
    stack.undo();
    EXPECT_EQ(buffer.diskText(), "| a | b |\n|---|---|\n| x | 2 |\n| 3 | 4 |\n");
}

// The two single table edits: exact bytes, their undo names, one undo back to the start; a
// body start line that is not the table's header changes nothing.
TEST(CanvasEditUndo, TableCellEditAndRowInsertDispatch) {
    const std::string text = "# Tasks\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter.\n";
    const struct {
        const char* name;
        CanvasEdit edit;
        std::string expected; // the text itself: nothing changes
        // Null marks a case that must register no step; the loop then stops after checking the
        // text and the empty stack.
        const char* undoName;
    } cases[] = {
        {"cell", canvas_edit::TableCellEdited{3, 0, 1, "two"},
         "# Tasks\n\n| a | b |\n|---|---|\n| 1 | two |\n\nAfter.\n", "Edit Table Cell"},
        {"row", canvas_edit::TableRowInserted{3, 2},
         "# Tasks\n\n| a | b |\n|---|---|\n| 1 | 2 |\n|  |  |\n\nAfter.\n", "Insert Row"},
        {"cell off the table", canvas_edit::TableCellEdited{1, 0, 1, "two"}, text, nullptr},
        {"row off the table", canvas_edit::TableRowInserted{1, 2}, text, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        std::string file = tmp.path("t.tarlo.md");
        writeBytes(file, text);
        DocumentBuffer buffer(file);
        QUndoStack stack;
        buffer.setUndoStack(&stack);
        buffer.load();
        buffer.applyCanvasEdit(c.edit);
        // diskText() already holds the result when the edit returns, ahead of the file, so it
        // needs no wait.
        EXPECT_EQ(buffer.diskText(), c.expected);
        if (!c.undoName) {
            EXPECT_EQ(stack.count(), 0);
            continue;
        }
        ASSERT_EQ(stack.count(), 1);
        EXPECT_EQ(stack.undoText(), c.undoName);
        // The edit has to land in the file before the undo. Otherwise the last wait for the
        // starting text could pass on a file that was never written.
        ASSERT_TRUE(waitUntil([&] { return readBytes(file) == c.expected; }));
        stack.undo();
        EXPECT_EQ(buffer.diskText(), text);
        ASSERT_TRUE(waitUntil([&] { return readBytes(file) == text; }));
    }
}

TEST(CanvasEditUndo, ResetWithoutCardPositionsDoesNothing) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, "```mermaid\nflowchart TD\n  A --> B\n```\n");
    DocumentBuffer buffer(file);
    QUndoStack stack;
    buffer.load();
    // The buffer was not given this stack through setUndoStack; the reset takes it as an argument.
    // With no card position in the text there is nothing to remove, so nothing is pushed.
    buffer.resetCanvasPositions([] { return false; }, "Reset Canvas Position", &stack);
    EXPECT_EQ(stack.count(), 0);
    buffer.applyCanvasEdit(canvas_edit::CardMoved{2, {10, 20}});
    // The same call now finds the position set by the move, so this time it changes the text and
    // registers a named step.
    buffer.resetCanvasPositions([] { return false; }, "Reset Canvas Position", &stack);
    EXPECT_EQ(stack.undoText(), "Reset Canvas Position");
    EXPECT_EQ(buffer.diskText().find("card x="), std::string::npos);
}

TEST(CanvasEditUndo, UndoAfterAnOutsideChangeIsRefusedAndDropped) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, "start\n");
    DocumentBuffer buffer(file);
    QUndoStack stack;
    buffer.load();
    // The outside write below reaches the buffer only through this watch, whose callback reloads
    // the text from the file.
    buffer.startWatching([&] { buffer.reloadFromDisk(false); });
    buffer.applyNamedChange([](const std::string& b) { return b + "a\n"; }, "Reorder Step", closedPane,
                            &stack);
    buffer.applyNamedChange([](const std::string& b) { return b + "b\n"; }, "Move", closedPane, &stack);
    // Both of the buffer's own writes must have landed first, or a late one could replace the
    // outside text and the test would check the wrong thing.
    ASSERT_TRUE(waitUntil([&] { return readBytes(file) == "start\na\nb\n"; }));
    writeBytes(file, "outside\n");
    ASSERT_TRUE(waitUntil([&] { return buffer.diskText() == "outside\n"; }));

    // Undoes the "Move" step, which added "b". That line no longer exists in "outside", so the
    // change can't be taken back.
    stack.undo();
    EXPECT_EQ(*buffer.writeFailureMessage(),
              "Can't undo “Move”: plan.tarlo.md changed since then. Nothing was "
              "undone, so that newer content is safe.");
    // The refused step is gone from the stack altogether, leaving only "Reorder Step". It can't be
    // redone either, as it was dropped and not merely stepped over.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_FALSE(stack.canRedo());
    EXPECT_EQ(buffer.diskText(), "outside\n");
    // That no write happens can't be waited for as a condition, so a short pause gives a wrong one
    // time to show up.
    QTest::qWait(100);
    EXPECT_EQ(readBytes(file), "outside\n");
}

// Undo and redo apply the step's change to the text as it is now, through the three-way merge: an
// outside change or typing that leaves the step's lines alone stays, and the step goes through;
// one that met its lines refuses it with the message and drops it.
TEST(CanvasEditUndo, UndoAndRedoGoThroughChangesThatLeaveTheirLinesAlone) {
    const struct {
        const char* name;
        bool typed; // the later text is typing still waiting for autosave, not an outside write
        std::string later;
        // The text after undoing "Move", after redoing it, and after undoing both steps; no value
        // means the undo is refused. With "middle" put in between, undoing "Move" removes only "b"
        // and gives start, a, middle; undoing "Reorder Step" then removes "a" and leaves start,
        // middle.
        std::optional<std::string> undone, redone, bothUndone;
    } cases[] = {
        {"outside line changed above", false, "START\na\nb\n", "START\na\n", "START\na\nb\n", "START\n"},
        {"outside line put in between", false, "start\na\nmiddle\nb\n", "start\na\nmiddle\n",
         "start\na\nmiddle\nb\n", "start\nmiddle\n"},
        {"typing waiting above", true, "typed\nstart\na\nb\n", "typed\nstart\na\n", "typed\nstart\na\nb\n",
         "typed\nstart\n"},
        {"outside change on the step's line", false, "start\na\nB\n", std::nullopt, std::nullopt,
         std::nullopt},
        {"typing on the step's line", true, "start\na\nb typed\n", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        std::string file = tmp.path("plan.tarlo.md");
        writeBytes(file, "start\n");
        DocumentBuffer buffer(file);
        QUndoStack stack;
        buffer.load();
        buffer.startWatching([&] { buffer.reloadFromDisk(false); });
        buffer.applyNamedChange([](const std::string& b) { return b + "a\n"; }, "Reorder Step", closedPane,
                                &stack);
        buffer.applyNamedChange([](const std::string& b) { return b + "b\n"; }, "Move", closedPane, &stack);
        // Besides the bytes, no write may still be pending, so that the later text meets a settled
        // buffer and isn't mixed up with the steps' own saves.
        ASSERT_TRUE(waitUntil([&] { return readBytes(file) == "start\na\nb\n" && !buffer.writesPending(); }));
        if (c.typed) {
            // Deliberately not followed by a wait: the undo must run while this typing is still
            // unsaved.
            buffer.editorTextDidChange(c.later);
        } else {
            writeBytes(file, c.later);
            ASSERT_TRUE(waitUntil([&] { return buffer.diskText() == c.later; }));
        }
        stack.undo();
        if (!c.undone) {
            EXPECT_EQ(*buffer.writeFailureMessage(),
                      "Can't undo “Move”: plan.tarlo.md changed since then. Nothing was "
                      "undone, so that newer content is safe.");
            EXPECT_EQ(stack.count(), 1);
            EXPECT_FALSE(stack.canRedo());
            // The refusal must keep the later text in both variants; for the typed one, the wait
            // below checks that autosave still brings it to the file.
            EXPECT_EQ(buffer.textUnderEdit(false), c.later);
            EXPECT_TRUE(waitUntil([&] { return readBytes(file) == c.later && !buffer.writesPending(); }));
            continue;
        }
        EXPECT_FALSE(buffer.writeFailureMessage());
        // Reads the text under edit and not diskText(), because in the typed case the newest text
        // may not be on disk yet.
        EXPECT_EQ(buffer.textUnderEdit(false), *c.undone);
        EXPECT_TRUE(waitUntil([&] { return readBytes(file) == *c.undone && !buffer.writesPending(); }))
            << readBytes(file);
        ASSERT_TRUE(stack.canRedo());
        stack.redo();
        EXPECT_FALSE(buffer.writeFailureMessage());
        EXPECT_TRUE(waitUntil([&] { return readBytes(file) == *c.redone && !buffer.writesPending(); }))
            << readBytes(file);
        // The step before, untouched by the outside change, undoes as well.
        stack.undo();
        // The undo above took "Move" back again after its redo; this one reaches "Reorder Step"
        // and removes "a" as well.
        stack.undo();
        EXPECT_EQ(buffer.textUnderEdit(false), *c.bothUndone);
    }
}

TEST(CanvasEditUndo, WithThePaneOpenAnEditChangesThePaneAndWritesNothing) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, "start\n");
    DocumentBuffer buffer(file);
    QUndoStack stack;
    buffer.load();
    // Gives the pane the file's text to start from, so the change below has "start" to append to.
    buffer.seedEditorFromDisk();
    // Kept for comparison, to show that the edit causes no disk write at all, not even one with
    // equal bytes.
    int64_t writes = buffer.diskWriteGeneration();
    buffer.applyNamedChange([](const std::string& b) { return b + "a\n"; }, "Move", [] { return true; },
                            &stack);
    EXPECT_EQ(buffer.editorText(), "start\na\n");
    EXPECT_EQ(buffer.diskText(), "start\n");
    EXPECT_EQ(buffer.diskWriteGeneration(), writes);
    // The undo follows the edit into the pane: it restores the pane's text, as the file never had
    // the change.
    stack.undo();
    EXPECT_EQ(buffer.editorText(), "start\n");
}

TEST(CanvasEditUndo, AnUnchangedTextRegistersNothing) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, "start\n");
    DocumentBuffer buffer(file);
    QUndoStack stack;
    buffer.load();
    // The change function returns its input, and equal text counts as no edit even though a name
    // and a stack were given.
    buffer.applyNamedChange([](const std::string& b) { return b; }, "Move", closedPane, &stack);
    buffer.applyCanvasEdit(canvas_edit::TableCellsEdited{3, {}});
    EXPECT_EQ(stack.count(), 0);
    // Generation 1 is what the load leaves behind; a higher value would mean the document was
    // rebuilt for an edit that changed nothing.
    EXPECT_EQ(buffer.documentGeneration(), 1);
    EXPECT_EQ(buffer.diskWriteGeneration(), 0);
}

// The label and text edits: each rewrites its line, is one named step and undoes to the bytes
// it replaced; a value the editor refuses (blank, a line break) changes nothing.
TEST(CanvasEditUndo, LabelAndTextEditsRewriteTheirLineAndUndo) {
    using namespace canvas_edit;
    // CRLF on purpose: the expected texts keep it on every line, so a label edit may not alter the
    // line endings around it.
    const std::string flow = "```mermaid\r\nflowchart TD\r\n  A[Start] --> B\r\n```\r\n";
    const std::string seq = "```mermaid\nsequenceDiagram\n  participant A\n  A->>B: hi\n```\n";
    struct Case {
        const char* name;
        std::string source;
        CanvasEdit edit;
        std::string expected; // empty: nothing changes
        const char* undoName;
    };
    // The 2 in each edit is the first line inside the fence. Renaming a participant keeps its id
    // and changes only the alias, so the message line still says A->>B. A has a declaration to
    // extend with "as Alice", while B appears only in a message and gets a new declaration line
    // after A's.
    const std::vector<Case> cases = {
        {"node label", flow, NodeLabelEdited{2, "A", "Go on", NodeShape::rectangle},
         "```mermaid\r\nflowchart TD\r\n  A[Go on] --> B\r\n```\r\n", "Edit Label"},
        {"blank node label", flow, NodeLabelEdited{2, "A", "  ", NodeShape::rectangle}, "", ""},
        {"edge label", flow, EdgeLabelTextEdited{2, DiagramKind::flowchart, "A", "B", 0, "yes"},
         "```mermaid\r\nflowchart TD\r\n  A[Start] -->|yes| B\r\n```\r\n", "Edit Label"},
        {"edge label with a line break", flow,
         EdgeLabelTextEdited{2, DiagramKind::flowchart, "A", "B", 0, "a\nb"}, "", ""},
        {"message text", seq, SequenceMessageTextEdited{2, 0, "hello"},
         "```mermaid\nsequenceDiagram\n  participant A\n  A->>B: hello\n```\n", "Edit Message"},
        {"message that does not exist", seq, SequenceMessageTextEdited{2, 5, "x"}, "", ""},
        {"participant renamed", seq, SequenceParticipantRenamed{2, "A", "Alice", {"A", "B"}},
         "```mermaid\nsequenceDiagram\n  participant A as Alice\n  A->>B: hi\n```\n", "Rename Participant"},
        {"undeclared participant renamed", seq, SequenceParticipantRenamed{2, "B", "Bob", {"A", "B"}},
         "```mermaid\nsequenceDiagram\n  participant A\n  participant B as Bob\n  A->>B: hi\n```\n",
         "Rename Participant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        std::string file = tmp.path("plan.tarlo.md");
        writeBytes(file, c.source);
        DocumentBuffer buffer(file);
        QUndoStack stack;
        buffer.setUndoStack(&stack);
        buffer.load();
        buffer.applyCanvasEdit(c.edit);
        // In refused cases the text must stay as the source and the stack empty, and there is no
        // step to undo.
        if (c.expected.empty()) {
            EXPECT_EQ(stack.count(), 0);
            EXPECT_EQ(buffer.diskText(), c.source);
            continue;
        }
        EXPECT_EQ(buffer.diskText(), c.expected);
        EXPECT_EQ(stack.undoText(), c.undoName);
        // Waiting for the edited bytes first makes the wait after the undo meaningful, since the
        // file began with the source text.
        EXPECT_TRUE(waitUntil([&] { return readBytes(file) == c.expected; }));
        stack.undo();
        EXPECT_TRUE(waitUntil([&] { return readBytes(file) == c.source; }));
    }
}

TEST(CanvasEditVocabulary, UndoNamesOfTheCellBatchFollowItsSize) {
    using canvas_edit::TableCellsEdited;
    // The name comes from the number of cells in the batch: one gives the singular, two the
    // plural.
    EXPECT_EQ(canvasEditUndoName(TableCellsEdited{3, {{0, 0, "a"}}}), "Edit Table Cell");
    EXPECT_EQ(canvasEditUndoName(TableCellsEdited{3, {{0, 0, "a"}, {1, 0, "b"}}}), "Edit Table Cells");
    EXPECT_EQ(canvasEditUndoName(canvas_edit::NodePinned{3, "A", {1, 2}}), "Move");
    EXPECT_EQ(canvasEditUndoName(canvas_edit::JourneyStepRenamed{3, 0, "x"}), "Rename Step");
    EXPECT_EQ(canvasEditUndoName(canvas_edit::ArchitectureReparented{3, "a", "A", std::nullopt, {}}),
              "Move to Group");
}

TEST(CanvasEditVocabulary, KindsAndCapabilities) {
    // The total is repeated for all() below, so a new edit kind changes both numbers, and perhaps
    // those of the narrower sets too.
    EXPECT_EQ(allCanvasEditKinds().size(), 34u);
    EXPECT_EQ(allCanvasEditKinds().back(), CanvasEditKind::journeyStepRenamed);
    // A batch of cells has the same kind as a single cell edit, so a capability set that allows
    // one allows the other, as the textOnly() check below relies on.
    EXPECT_EQ(kindOf(canvas_edit::TableCellsEdited{}), CanvasEditKind::tableCellEdited);
    EXPECT_EQ(kindOf(canvas_edit::TableColumnWidthsChanged{}), CanvasEditKind::tableColumnWidthsChanged);
    EXPECT_EQ(kindOf(canvas_edit::JourneyStepRenamed{}), CanvasEditKind::journeyStepRenamed);

    EXPECT_EQ(CanvasEditCapabilities::textOnly().allowed.size(), 9u);
    EXPECT_FALSE(CanvasEditCapabilities::textOnly().allows(CanvasEditKind::nodePinned));
    EXPECT_TRUE(CanvasEditCapabilities::textOnly().allows(kindOf(canvas_edit::TableCellsEdited{})));
    EXPECT_EQ(CanvasEditCapabilities::all().allowed.size(), 34u);
    // Two fewer than the full 34; proseMoved, checked next, is one of the two left out.
    EXPECT_EQ(CanvasEditCapabilities::allButCardPlacement().allowed.size(), 32u);
    EXPECT_FALSE(CanvasEditCapabilities::allButCardPlacement().allows(CanvasEditKind::proseMoved));
    EXPECT_TRUE(CanvasEditCapabilities::none().allowed.empty());

    // The shared channel has nowhere to send.
    CanvasEditChannel::shared()(canvas_edit::CardMoved{3, {1, 1}});
    EXPECT_FALSE(CanvasEditChannel::shared().send);
}
