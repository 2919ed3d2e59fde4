// A prose edit whose paragraph another program changed meanwhile: the held text carries the
// user's lines and every outside line they did not meet, never a second copy of the block.

#include "../../support/TempFiles.h"
#include "OnePieceWrites.h"
#include "app/document/CanvasEdit.h"
#include "app/document/CanvasEditDispatch.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/RecoveryCopy.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

std::string manyLines(int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "line " + std::to_string(i) + " of theirs\n";
    return lines;
}

TEST(ProseConflict, TheHeldTextKeepsTheUsersLinesAndTheOutsideLinesTheyDidNotMeet) {
    // As a card hands them over: no newline after the last line.
    const std::string shown = "# Notes\n\nFirst paragraph here.\n\nSecond paragraph.";
    const std::string edited = "# Notes\n\nFirst MINE here.\n\nSecond paragraph.";
    const std::string mine = edited + "\n";
    struct Case {
        const char* name;
        std::string file; // the file as another program left it
        std::string held;
    } cases[] = {
        {"the user's line rewritten outside", "# Notes\n\nFirst paragraph THEIRS.\n\nSecond paragraph.\n",
         mine},
        {"rewritten, and lines added to the block",
         "# Notes\n\nFirst paragraph THEIRS.\n\nSecond paragraph.\n\n" + manyLines(3),
         mine + "\n" + manyLines(3)},
        // The block grew far past what the card showed; it is still the same block.
        {"rewritten, and thousands of lines added",
         "# Notes\n\nFirst paragraph THEIRS.\n\nSecond paragraph.\n\n" + manyLines(200),
         mine + "\n" + manyLines(200)},
        {"another line of the block also rewritten",
         "# Notes\n\nFirst paragraph THEIRS.\n\nSecond, theirs.\n",
         "# Notes\n\nFirst MINE here.\n\nSecond, theirs.\n"},
        // Nothing like the paragraph is left: the edit goes in as a paragraph of its own.
        {"the paragraph gone", "Unrelated words only.\n", mine + "\nUnrelated words only.\n"},
    };
    for (const Case& c : cases) {
        canvas_edit::ProseEdited edit{1, edited, shown};
        EXPECT_EQ(withConflictingProseEdit(edit, c.file), c.held) << c.name;
    }
}

TEST(ProseConflict, TheBlockAtTheEditsLineWinsOverALikeBlockElsewhere) {
    const std::string shown = "Alpha beta gamma.";
    const std::string file = "Alpha beta gamma delta.\n\n```mermaid\nflowchart LR\nA-->B\n```\n\n"
                             "Alpha beta gamma theirs.\n";
    canvas_edit::ProseEdited edit{8, "Alpha beta mine.", shown};
    EXPECT_EQ(withConflictingProseEdit(edit, file),
              "Alpha beta gamma delta.\n\n```mermaid\nflowchart LR\nA-->B\n```\n\nAlpha beta mine.\n");
}

} // namespace

namespace {

// Lines another program added after the paragraph meet the card's last line without a conflict.
TEST(ProseConflict, AnEditOfTheLastLineMergesWithLinesAddedAfterIt) {
    canvas_edit::ProseEdited edit{1, "Alpha.\n\nBeta mine.", "Alpha.\n\nBeta."};
    std::optional<ProseEditTarget> target = proseEditTarget(edit, "Alpha.\n\nBeta.\n\nGamma theirs.\n");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->text, "Alpha.\n\nBeta mine.\n\nGamma theirs.");
}

} // namespace

namespace {

// A card shows the views' parse, which comes a moment after the pane's typing: an edit made on
// the card's older text whose line the user has typed on in the pane since meets the user's own
// text, not another program's. Whatever the hold keeps, that typing is not dropped.
TEST(ProseConflict, AnEditOfALineTypedOnInThePaneSinceDropsNoTyping) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "the pane's text held" : "typing waits in the pane");
        OnePieceWrites onePiece;
        TempFolder tmp;
        const std::string file = tmp.path("conflict.tarlo.md");
        writeBytes(file, "Intro words here.\n\nSecond paragraph.\n");
        DocumentBuffer buffer(file);
        buffer.setPaneOpenQuery([] { return true; });
        buffer.load();
        buffer.seedEditorFromDisk();
        auto typeInPane = [&](const std::string& text) {
            buffer.typeInPane(text);
            buffer.editorTextDidChange(text); // as the shown pane hands it on
        };
        std::string shown = "Intro words here.";
        if (held) {
            typeInPane("Intro words here, mine.\n\nSecond paragraph.\n");
            writeBytes(file, "Intro words here, theirs.\n\nSecond paragraph.\n");
            buffer.reloadFromDisk(true);
            ASSERT_TRUE(buffer.paneWritesHeld());
            shown = "Intro words here, mine.";
        }
        typeInPane("Intro TYPED " + shown.substr(6) + "\n\nSecond paragraph.\n");
        buffer.applyCanvasEdit(canvas_edit::ProseEdited{1, "CARD " + shown + "\n\nSecond paragraph.",
                                                        shown + "\n\nSecond paragraph."});

        std::string kept = readBytes(file) + buffer.editorText();
        for (const QString& copy : newerRecoveryCopies(file)) kept += readBytes(copy.toStdString());
        EXPECT_NE(kept.find("TYPED"), std::string::npos) << kept;
        EXPECT_NE(kept.find("CARD"), std::string::npos) << kept;
        // The copy with the typing is named where the user is told of the hold.
        ASSERT_TRUE(buffer.writeFailureMessage());
        const QString message = *buffer.writeFailureMessage();
        ASSERT_TRUE(message.contains(" is kept in ")) << message.toStdString();
        const QString copy = message.mid(message.lastIndexOf(" is kept in ") + 12).chopped(1);
        EXPECT_NE(readBytes(copy.toStdString()).find("TYPED"), std::string::npos) << message.toStdString();
        if (held) {
            EXPECT_NE(readBytes(copy.toStdString()).find("mine"), std::string::npos);
        }
    }
}

} // namespace
