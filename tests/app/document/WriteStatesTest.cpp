// Every state of the document buffer against every outside and user event, with the source pane
// open and closed: after the event and the writes it leads to, every byte the user typed is in the
// file, the pane or a copy the buffer named, and every byte another program wrote is in the file,
// a named copy, or where that program moved the file.
#include "../../support/TempFiles.h"
#include "OnePieceWrites.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"
#include "app/document/RecoveryCopy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

const std::string statesBase = "line one\nline two\nline three\nline four\nline five\n";

// Holds every write at its check until opened: the buffer stays in the middle of a write.
class WriteGate {
  public:
    WriteGate() {
        setDocumentWriteLog([this](const DocumentWrite&) {
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [this] { return open_; });
        });
    }
    ~WriteGate() {
        open();
        setDocumentWriteLog(nullptr);
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

bool fileExists(const std::string& path) {
    return QFile::exists(QString::fromStdString(path));
}

// The text with word added at the end of its line number line (counted from 0).
std::string withWordOnLine(const std::string& text, int line, const std::string& word) {
    size_t at = 0;
    for (int i = 0; i < line; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, text.find('\n', at)) + " " + word + text.substr(text.find('\n', at));
}

struct StatesRow {
    TempFolder tmp;
    std::string file = tmp.path("states.tarlo.md");
    std::string away = file + ".away";
    bool paneOpen;
    bool appGone = false; // the window closed or the app quit: no pane shows anything
    std::unique_ptr<DocumentBuffer> buffer;
    std::unique_ptr<WriteGate> gate;
    std::vector<std::string> typed, outside;
    std::set<QString> copies; // every copy named so far
    std::string keptByApp;    // texts of writes that failed after their buffer went
    QObject reportsContext;
    int tokens = 0;

    explicit StatesRow(bool open) : paneOpen(open) {
        writeBytes(file, statesBase);
        buffer = std::make_unique<DocumentBuffer>(file);
        buffer->setPaneOpenQuery([this] { return paneOpen; });
        buffer->load();
        if (paneOpen) buffer->seedEditorFromDisk();
        // The app keeps each such text in a copy and names it in the strip.
        QObject::connect(&DocumentWriteReports::instance(), &DocumentWriteReports::releasedBufferWriteFailed,
                         &reportsContext, [this](const QString&, const QString&, const QString& text) {
                             keptByApp += text.toStdString();
                         });
    }
    ~StatesRow() {
        setDocumentFileWriter(nullptr);
        gate.reset();
        buffer.reset();
        waitUntil([] { return DocumentWriteChain::busyChains() == 0; });
    }

    std::string token(char who) { return "<" + std::string(1, who) + std::to_string(++tokens) + ">"; }

    // Names what the buffer names now: its copy, and a copy its message points to.
    void noteCopies() {
        if (!buffer) return;
        if (buffer->unwritten().copy) copies.insert(*buffer->unwritten().copy);
        if (buffer->heldCopy()) copies.insert(*buffer->heldCopy());
        if (buffer->failedTextCopy()) copies.insert(*buffer->failedTextCopy());
        if (const std::optional<QString>& message = buffer->writeFailureMessage()) {
            QRegularExpressionMatch m = QRegularExpression(" kept in (/.+)\\.$").match(*message);
            if (m.hasMatch()) copies.insert(m.captured(1));
        }
    }
    void note(const std::optional<QString>& copy) {
        if (copy) copies.insert(*copy);
    }

    // The user types a word on the first line: in the pane, or as a prose edit with it closed.
    void type() {
        typed.push_back(token('u'));
        if (paneOpen) {
            std::string text = withWordOnLine(buffer->editorText(), 0, typed.back());
            buffer->setEditorText(text);
            buffer->editorTextDidChange(text);
        } else {
            buffer->applyNamedChange(
                [word = typed.back()](const std::string& base) { return withWordOnLine(base, 0, word); },
                "Edit Prose", [] { return false; }, nullptr);
        }
        noteCopies();
    }
    // Typing in the pane, which then closes with the typing still waiting for autosave.
    void typeAndClosePane() {
        if (paneOpen) return type();
        paneOpen = true;
        buffer->seedEditorFromDisk();
        type();
        closePane();
    }
    void closePane() {
        paneOpen = false;
        buffer->paneClosed();
    }
    void openPane() {
        paneOpen = true;
        buffer->seedEditorFromDisk();
    }
    // Another program changes the file where it is now (moved away or not), in place.
    void outsideWrite(int line) {
        outside.push_back(token('o'));
        const std::string& at = fileExists(file) ? file : away;
        writeBytes(at, withWordOnLine(readBytes(at), line, outside.back()));
        buffer->reloadFromDisk(paneOpen);
        noteCopies();
    }
    void moveAway() {
        if (fileExists(file)) std::rename(file.c_str(), away.c_str());
        buffer->reloadFromDisk(paneOpen);
    }
    // Moved back, or (not away) replaced by a rename with the same bytes.
    void moveBack() {
        if (!fileExists(away)) {
            writeBytes(away, readBytes(file));
        }
        std::rename(away.c_str(), file.c_str());
        buffer->reloadFromDisk(paneOpen);
    }
    void openGate() {
        if (gate) gate->open();
    }
    // Whatever waits is written, and every write ends (again after the reloads writes lead to).
    bool writesEnd() {
        openGate();
        bool ended = true;
        for (int round = 0; round < 3 && ended; ++round) {
            buffer->flushPendingAutosave();
            ended = waitUntil([&] { return !buffer->writesPending(); });
            noteCopies();
        }
        return ended;
    }
    void failWrites() {
        setDocumentFileWriter(
            [](const std::string&, std::string_view) { throw std::runtime_error("Permission denied"); });
    }
    void closeWindow() {
        buffer->stop();
        note(buffer->keepUnwrittenText(false));
        appGone = true;
        openGate();
        buffer.reset();
        EXPECT_TRUE(waitUntil([] { return DocumentWriteChain::busyChains() == 0; }));
    }
    void quit() {
        openGate();
        for (QFuture<void>& write : DocumentBuffer::flushAllPendingWrites())
            EXPECT_TRUE(waitUntil([&] { return write.isFinished(); }));
        noteCopies();
        note(buffer->keepUnwrittenText(true));
        appGone = true;
    }

    // Each of words is in the file.
    void expectInFile(const std::vector<std::string>& words) {
        std::string disk = readBytes(file);
        for (const std::string& word : words)
            EXPECT_NE(disk.find(word), std::string::npos) << word << " not in the file";
    }

    void expectNothingLost() {
        std::string kept = keptByApp;
        for (const QString& copy : copies) kept += readBytes(copy.toStdString());
        std::string disk = fileExists(file) ? readBytes(file) : "";
        std::string moved = fileExists(away) ? readBytes(away) : "";
        bool shown = buffer && !appGone && (paneOpen || buffer->paneWritesHeld());
        std::string pane = shown ? buffer->editorText() : "";
        for (const std::string& word : typed)
            EXPECT_TRUE(disk.find(word) != std::string::npos || pane.find(word) != std::string::npos ||
                        kept.find(word) != std::string::npos)
                << "typed " << word << " is lost; file: " << disk << "pane: " << pane;
        for (const std::string& word : outside)
            EXPECT_TRUE(disk.find(word) != std::string::npos || moved.find(word) != std::string::npos ||
                        kept.find(word) != std::string::npos)
                << "outside " << word << " is lost; file: " << disk;
    }
};

// Brings a fresh buffer into each state; false when it did not get there.
const struct {
    const char* name;
    WriteState state;
    std::function<bool(StatesRow&)> reach;
} writeStates[] = {
    {"clean", WriteState::clean, [](StatesRow&) { return true; }},
    {"typing", WriteState::typing, [](StatesRow& r) { return r.typeAndClosePane(), true; }},
    {"writing", WriteState::writing,
     [](StatesRow& r) {
         r.gate = std::make_unique<WriteGate>();
         r.typeAndClosePane();
         r.buffer->flushPendingAutosave();
         return true;
     }},
    {"held", WriteState::held,
     [](StatesRow& r) {
         r.typeAndClosePane();
         r.outsideWrite(0);
         return true;
     }},
    {"waiting for the file", WriteState::waitingForFile,
     [](StatesRow& r) {
         r.typeAndClosePane();
         std::rename(r.file.c_str(), r.away.c_str());
         r.buffer->flushPendingAutosave();
         return waitUntil([&] { return r.buffer->waitingForFile() && !r.buffer->writesPending(); });
     }},
    {"write failed", WriteState::writeFailed,
     [](StatesRow& r) {
         r.failWrites();
         r.typeAndClosePane();
         r.buffer->flushPendingAutosave();
         bool failed = waitUntil([&] { return r.buffer->writeState() == WriteState::writeFailed; });
         setDocumentFileWriter(nullptr);
         r.noteCopies();
         return failed;
     }},
};

const struct {
    const char* name;
    std::function<void(StatesRow&)> happen;
} writeEvents[] = {
    {"an outside change of another line", [](StatesRow& r) { r.outsideWrite(3); }},
    {"an outside change of the user's line", [](StatesRow& r) { r.outsideWrite(0); }},
    {"the file moved away", [](StatesRow& r) { r.moveAway(); }},
    {"the file back", [](StatesRow& r) { r.moveBack(); }},
    {"typing", [](StatesRow& r) { r.type(); }},
    {"autosave due", [](StatesRow& r) { r.buffer->flushPendingAutosave(); }},
    {"the write lands", [](StatesRow& r) { r.writesEnd(); }},
    {"the write fails",
     [](StatesRow& r) {
         r.failWrites();
         r.writesEnd();
         setDocumentFileWriter(nullptr);
     }},
    {"Keep Mine", [](StatesRow& r) { r.buffer->takeHeldText(); }},
    {"Use File", [](StatesRow& r) { r.buffer->discardHeldText(); }},
    {"pane closed", [](StatesRow& r) { r.closePane(); }},
    {"pane opened", [](StatesRow& r) { r.openPane(); }},
    {"window closed", [](StatesRow& r) { r.closeWindow(); }},
    {"quit", [](StatesRow& r) { r.quit(); }},
};

} // namespace

TEST(WriteStates, EveryEventInEveryStateKeepsEveryonesText) {
    OnePieceWrites onePiece;
    for (bool paneOpen : {true, false}) {
        for (const auto& state : writeStates) {
            for (const auto& event : writeEvents) {
                SCOPED_TRACE(std::string(state.name) + ", " + event.name +
                             (paneOpen ? ", pane open" : ", pane closed"));
                StatesRow row(paneOpen);
                ASSERT_TRUE(state.reach(row));
                ASSERT_EQ(row.buffer->writeState(), state.state);
                row.noteCopies();
                event.happen(row);
                row.noteCopies();
                if (!row.appGone) {
                    EXPECT_TRUE(row.writesEnd());
                }
                row.expectNothingLost();
            }
        }
    }
}

// The pane opened while a write is under way shows the text being written, not the file's text
// the write is about to replace: typing there, or an outside change merged with it, must not
// undo what the write carries.
TEST(WriteStates, APaneOpenedDuringAWriteShowsTheTextBeingWritten) {
    OnePieceWrites onePiece;
    const struct {
        const char* name;
        std::function<void(StatesRow&)> then;
    } cases[] = {
        {"then typing", [](StatesRow& r) { r.type(); }},
        {"then an outside change of another line", [](StatesRow& r) { r.outsideWrite(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatesRow row(false);
        row.gate = std::make_unique<WriteGate>();
        row.type(); // a canvas edit: its write waits at the gate
        ASSERT_EQ(row.buffer->writeState(), WriteState::writing);
        row.openPane();
        EXPECT_NE(row.buffer->editorText().find(row.typed.back()), std::string::npos);
        c.then(row);
        EXPECT_TRUE(row.writesEnd());
        row.expectNothingLost();
        row.expectInFile(row.typed);
    }
}

// An outside change read only once the write under way is done is applied as the pane is then,
// not as it was when the change was noticed.
TEST(WriteStates, AChangeNoticedDuringAWriteMeetsThePaneAsItIsOnceRead) {
    OnePieceWrites onePiece;
    for (bool paneOpen : {true, false}) {
        SCOPED_TRACE(paneOpen ? "pane closed meanwhile" : "pane opened meanwhile");
        StatesRow row(paneOpen);
        row.gate = std::make_unique<WriteGate>();
        row.type();
        row.buffer->flushPendingAutosave();
        ASSERT_EQ(row.buffer->writeState(), WriteState::writing);
        row.outsideWrite(3); // read once the write is done
        paneOpen ? row.closePane() : row.openPane();
        EXPECT_TRUE(row.writesEnd());
        row.type();
        EXPECT_TRUE(row.writesEnd());
        row.expectNothingLost();
        row.expectInFile(row.outside);
        row.expectInFile(row.typed);
    }
}

// "Use File" leaves the held text only in its copy: typing done just before is in it too.
TEST(WriteStates, UseFileRightAfterTypingKeepsThatTypingInTheCopy) {
    OnePieceWrites onePiece;
    StatesRow row(true);
    row.type();
    row.outsideWrite(0);
    ASSERT_TRUE(row.buffer->paneWritesHeld());
    row.type(); // autosave not yet due
    row.buffer->discardHeldText();
    EXPECT_TRUE(row.writesEnd());
    row.expectNothingLost();
    EXPECT_TRUE(unseenRecoveryCopies(row.buffer->path()).empty())
        << "the copy the user set aside is not offered again at the next start";
}

// With held text and the pane closed, the views still show the held text: an edit made there
// changes the held text, and writes nothing over the outside change the user was told is kept.
TEST(WriteStates, AnEditOfHeldTextWithThePaneClosedChangesTheHeldText) {
    OnePieceWrites onePiece;
    const struct {
        const char* name;
        std::function<void(StatesRow&)> then;
    } cases[] = {
        {"then the file moved away", [](StatesRow& r) { r.moveAway(); }},
        {"then an outside change of the user's line", [](StatesRow& r) { r.outsideWrite(0); }},
        {"then Keep Mine", [](StatesRow& r) { r.buffer->takeHeldText(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatesRow row(true);
        row.type();
        row.outsideWrite(0);
        ASSERT_TRUE(row.buffer->paneWritesHeld());
        row.closePane();
        const std::string outsideText = readBytes(row.file);
        row.type();
        EXPECT_TRUE(row.writesEnd());
        EXPECT_EQ(readBytes(row.file), outsideText) << "the outside change stays as it is";
        EXPECT_NE(row.buffer->unwrittenText().value_or("").find(row.typed.back()), std::string::npos);
        c.then(row);
        EXPECT_TRUE(row.writesEnd());
        row.expectNothingLost();
    }
}

// After a failed write with the pane open, the buffer still takes the pane's text as built on the
// text the write expected: an outside change read afterwards is merged in, not taken for the
// user's deletion of it.
TEST(WriteStates, AnOutsideChangeAfterAFailedWriteIsMergedNotWrittenAway) {
    OnePieceWrites onePiece;
    StatesRow row(true);
    row.gate = std::make_unique<WriteGate>();
    row.type();
    row.buffer->flushPendingAutosave();
    row.outsideWrite(3); // read once the write is done
    row.failWrites();
    row.writesEnd();
    setDocumentFileWriter(nullptr);
    row.type();
    EXPECT_TRUE(row.writesEnd());
    row.expectNothingLost();
    row.expectInFile(row.outside);
}

// A pane opened after a failed write does not show that text: the next failure keeps its text in
// a copy of its own, not over the copy of the first failure.
TEST(WriteStates, EachFailedTextOfAReseededPaneKeepsItsOwnCopy) {
    OnePieceWrites onePiece;
    const struct {
        const char* name;
        std::function<void(StatesRow&)> between; // from the first failure to the second write
    } cases[] = {
        {"pane closed and opened, then typing",
         [](StatesRow& r) {
             r.closePane();
             r.openPane();
             r.type();
         }},
        {"pane closed, a canvas edit, pane opened during its write",
         [](StatesRow& r) {
             r.closePane();
             r.gate = std::make_unique<WriteGate>();
             r.type();
             r.openPane();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatesRow row(true);
        row.failWrites();
        row.type();
        row.writesEnd();
        ASSERT_EQ(row.buffer->writeState(), WriteState::writeFailed);
        c.between(row);
        row.writesEnd();
        setDocumentFileWriter(nullptr);
        row.expectNothingLost();
    }
}
