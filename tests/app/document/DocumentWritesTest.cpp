// Writes of the document buffer: the serial chain, its byte check, conflicts, failures, the
// autosave, flushing at quit and the outcomes of released buffers.
#include "../../support/PiecewiseWriter.h"
#include "../../support/TempFiles.h"
#include "OnePieceWrites.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"

#include <gtest/gtest.h>

#include "engine/parse/IncrementalParser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

const auto closedPane = [] { return false; };

DocumentBuffer::Rewrite append(std::string line) {
    return [line](const std::string& base) { return base + line; };
}

// The first line's word rewritten: an outside change of that line meets it.
const DocumentBuffer::Rewrite moveFirstLine = [](const std::string& base) {
    return "moved" + base.substr(base.find('\n'));
};

// Records every write request; restored on scope exit.
struct WriteLog {
    std::mutex mutex;
    std::vector<DocumentWrite> writes;
    WriteLog() {
        setDocumentWriteLog([this](const DocumentWrite& w) {
            std::lock_guard lock(mutex);
            writes.push_back(w);
        });
    }
    ~WriteLog() { setDocumentWriteLog(nullptr); }
    std::vector<DocumentWrite> snapshot() {
        std::lock_guard lock(mutex);
        return writes;
    }
};

struct Doc {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    DocumentBuffer buffer{file};
    explicit Doc(const std::string& text = "start\n") {
        writeBytes(file, text);
        buffer.load();
    }
};

bool finished(const QFuture<void>& f) {
    return f.isFinished();
}

} // namespace

TEST(DocumentWrites, TwoQuickEditsAreWrittenInOrderEachExpectingTheLast) {
    WriteLog log;
    Doc doc;
    doc.buffer.applyNamedChange(append("one\n"), "Move", closedPane, nullptr);
    doc.buffer.applyNamedChange(append("two\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return log.snapshot().size() == 2 && readBytes(doc.file) == "start\none\ntwo\n"; }));
    auto writes = log.snapshot();
    EXPECT_EQ(writes[0].expected, "start\n");
    EXPECT_EQ(writes[1].expected, "start\none\n");
    EXPECT_EQ(writes[1].reason, "Move");
    EXPECT_EQ(doc.buffer.diskText(), "start\none\ntwo\n");
    EXPECT_FALSE(doc.buffer.writeFailureMessage());
}

TEST(DocumentWrites, AMoveOntoAFileChangedOutsideKeepsTheOutsideText) {
    const struct {
        const char* name;
        DocumentBuffer::Rewrite move;
        std::string outside, onDisk;
        bool conflict;
    } cases[] = {
        // The move adds a line at the end: an outside rewrite of another line merges with it.
        {"another line changed", append("moved\n"), "outside\n", "outside\nmoved\n", false},
        {"both added a line at the end", append("moved\n"), "start\nother\n", "start\nother\nmoved\n", false},
        {"the same line changed", moveFirstLine, "START\nother\n", "START\nother\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        doc.buffer.startWatching([&] { doc.buffer.reloadFromDisk(false); });
        writeBytes(doc.file, c.outside);
        // The move lands before the notice is handled.
        doc.buffer.applyNamedChange(c.move, "Move", closedPane, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            return !doc.buffer.writesPending() && doc.buffer.diskText() == c.onDisk;
        })) << doc.buffer.diskText();
        EXPECT_EQ(readBytes(doc.file), c.onDisk);
        EXPECT_EQ(doc.buffer.paneWritesHeld(), c.conflict);
        if (c.conflict) {
            EXPECT_EQ(*doc.buffer.writeFailureMessage(),
                      "plan.tarlo.md changed outside Tarlo while your “Move” was being saved — the other "
                      "program's text was kept and yours wasn't written.");
            // The move is not lost: it waits in a copy aside and as the held text.
            ASSERT_TRUE(doc.buffer.heldCopy());
            EXPECT_EQ(readBytes(doc.buffer.heldCopy()->toStdString()), "moved\n");
            EXPECT_EQ(doc.buffer.editorText(), "moved\n");
        } else {
            EXPECT_FALSE(doc.buffer.writeFailureMessage());
        }
        // The views show what the file holds (closed pane, nothing waiting).
        EXPECT_EQ(doc.buffer.document()->blocks.size(), IncrementalParser().parse(c.onDisk).blocks.size());
    }
}

TEST(DocumentWrites, AMissingFileIsWaitedForAndAForeignFileSaysWhy) {
    OnePieceWrites onePiece;
    // Gone for a moment: nothing is created, the move waits and lands once the file is back.
    {
        Doc doc;
        std::remove(doc.file.c_str());
        doc.buffer.applyNamedChange(append("moved\n"), "Move", closedPane, nullptr);
        ASSERT_TRUE(waitUntil([&] { return doc.buffer.waitingForFile(); }));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(doc.file)));
        EXPECT_FALSE(doc.buffer.paneWritesHeld());
        writeBytes(doc.file, "start\n");
        doc.buffer.reloadFromDisk(false);
        ASSERT_TRUE(waitUntil([&] { return readBytes(doc.file) == "start\nmoved\n"; }))
            << readBytes(doc.file);
        EXPECT_FALSE(doc.buffer.waitingForFile());
    }
    // Not UTF-8 any more: held, and the message says why.
    {
        Doc doc;
        writeBytes(doc.file, "\xff\xfe bytes");
        doc.buffer.applyNamedChange(append("moved\n"), "Move", closedPane, nullptr);
        ASSERT_TRUE(waitUntil([&] { return doc.buffer.writeFailureMessage().has_value(); }));
        EXPECT_TRUE(doc.buffer.writeFailureMessage()->contains("no longer valid UTF-8"))
            << doc.buffer.writeFailureMessage()->toStdString();
        EXPECT_TRUE(doc.buffer.paneWritesHeld());
        EXPECT_EQ(readBytes(doc.file), "\xff\xfe bytes");
    }
}

TEST(DocumentWrites, AFailedWriteReportsItsErrorAndKeepsTheFile) {
    setDocumentFileWriter(
        [](const std::string&, std::string_view) { throw std::runtime_error("disk full"); });
    Doc doc;
    doc.buffer.applyNamedChange(append("x\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.writeFailureMessage().has_value(); }));
    setDocumentFileWriter(nullptr);
    EXPECT_EQ(*doc.buffer.writeFailureMessage(), "Couldn't save your “Move” to plan.tarlo.md: disk full");
    EXPECT_EQ(readBytes(doc.file), "start\n");
    EXPECT_EQ(doc.buffer.diskText(), "start\n");
    EXPECT_EQ(doc.buffer.unwrittenText(), "start\nx\n");
}

// Another program swaps a link in for the open document: nothing is written through it, the
// window is told why, and the user's text is kept in a copy. A document opened through a link
// is the user's own and is written through.
TEST(DocumentWrites, ALinkSwappedInForTheDocumentIsNeverWrittenThrough) {
    Doc doc;
    TempFolder elsewhere;
    const std::string target = elsewhere.path("outside.md");
    writeBytes(target, "start\n"); // the very text the buffer expects: no check tells them apart
    const std::string swap = doc.tmp.path("swap");
    ASSERT_EQ(::symlink(target.c_str(), swap.c_str()), 0);
    ASSERT_EQ(::rename(swap.c_str(), doc.file.c_str()), 0);

    doc.buffer.applyNamedChange(append("typed\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.writeFailureMessage().has_value(); }));
    EXPECT_EQ(doc.buffer.writeFailureMessage()->toStdString(),
              "Couldn't save your “Move” to plan.tarlo.md: it was replaced by a link to " + target +
                  ", and Tarlo does not write through a link another program put there");
    EXPECT_EQ(readBytes(target), "start\n") << "the link's target is untouched";
    struct stat st {};
    ASSERT_EQ(::lstat(doc.file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    ASSERT_TRUE(doc.buffer.failedTextCopy());
    EXPECT_EQ(readBytes(doc.buffer.failedTextCopy()->toStdString()), "start\ntyped\n")
        << "the typing is kept";

    // Opened through a link: its target is the document.
    TempFolder mine;
    const std::string real = mine.path("real.md"), link = mine.path("plan.tarlo.md");
    writeBytes(real, "start\n");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    DocumentBuffer linked(link);
    linked.load();
    linked.applyNamedChange(append("typed\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return readBytes(real) == "start\ntyped\n"; }));
    EXPECT_FALSE(linked.writeFailureMessage());
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A failure ("no space left", "read-only") is said once; the next write that reaches the file
// says it is over, so the window's strip goes.
TEST(DocumentWrites, TheNextWriteThatWorksEndsAFailure) {
    std::atomic<int> calls = 0;
    setDocumentFileWriter([&](const std::string& path, std::string_view bytes) {
        if (calls++ == 0) throw std::runtime_error("No space left on device");
        writeBytes(path, std::string(bytes));
    });
    auto restore = qScopeGuard([] { setDocumentFileWriter(nullptr); });
    Doc doc;
    QSignalSpy ended(&doc.buffer, &DocumentBuffer::writeFailureEnded);
    doc.buffer.applyNamedChange(append("x\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.writeFailureMessage().has_value(); }));
    doc.buffer.clearWriteFailureMessage(); // shown
    EXPECT_EQ(ended.count(), 0);
    doc.buffer.applyNamedChange(append("y\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(readBytes(doc.file), "start\ny\n");
    doc.buffer.applyNamedChange(append("z\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return readBytes(doc.file) == "start\ny\nz\n" && !doc.buffer.writesPending(); }));
    EXPECT_EQ(ended.count(), 1) << "said once";
}

TEST(DocumentWrites, AWriteLandingDuringTheSaveIsKeptAndReported) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file, const std::string& text)> outside;
        std::string text, onDisk;
        bool conflict;
        DocumentBuffer::Rewrite move = append("moved\n");
    };
    auto inPlace = [](const std::string& f, const std::string& text) { writeBytes(f, text); };
    auto renamed = [](const std::string& f, const std::string& text) {
        writeBytes(f + ".new", text);
        std::rename((f + ".new").c_str(), f.c_str());
    };
    const Case cases[] = {
        {"written in place, another line", inPlace, "outside\n", "outside\nmoved\n", false},
        {"renamed over, another line", renamed, "outside\n", "outside\nmoved\n", false},
        {"written in place, both added a line", inPlace, "start\nother\n", "start\nother\nmoved\n", false},
        {"written in place, the same line", inPlace, "START\nother\n", "START\nother\n", true, moveFirstLine},
        {"renamed over, the same line", renamed, "START\nother\n", "START\nother\n", true, moveFirstLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        // The outside write lands after the check passed, while the new text is staged.
        setDocumentWriteBeforeReplace([&](const DocumentWrite& w) { c.outside(w.path, c.text); });
        doc.buffer.applyNamedChange(c.move, "Move", closedPane, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !doc.buffer.writesPending(); }));
        setDocumentWriteBeforeReplace(nullptr);
        EXPECT_EQ(doc.buffer.writeFailureMessage().has_value(), c.conflict);
        if (c.conflict) {
            EXPECT_TRUE(doc.buffer.writeFailureMessage()->startsWith(
                "plan.tarlo.md changed outside Tarlo while your “Move” was being saved"));
        }
        EXPECT_EQ(readBytes(doc.file), c.onDisk);
        EXPECT_EQ(doc.buffer.diskText(), c.onDisk);
        EXPECT_EQ(QDir(doc.tmp.dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"plan.tarlo.md"});
    }
}

TEST(DocumentWrites, OneFailedWriteDoesNotTurnTheNextIntoAConflict) {
    struct Case {
        const char* name;
        bool secondQueuedBehind; // the next edit comes while the failing write is still queued
        const char* onDisk;
    };
    const Case cases[] = {
        {"next edit after the failure", false, "start\ny\n"},
        {"next edit queued behind it", true, "start\nx\ny\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> calls = 0;
        setDocumentFileWriter([&](const std::string& path, std::string_view bytes) {
            if (calls++ == 0) throw std::runtime_error("No space left on device");
            writeBytes(path, std::string(bytes));
        });
        Doc doc;
        doc.buffer.applyNamedChange(append("x\n"), "Move", closedPane, nullptr);
        if (!c.secondQueuedBehind) {
            ASSERT_TRUE(waitUntil([&] { return doc.buffer.writeFailureMessage().has_value(); }));
            doc.buffer.clearWriteFailureMessage();
            // The views show what the file holds, not the move that was never saved.
            EXPECT_EQ(doc.buffer.diskText(), "start\n");
            ASSERT_EQ(doc.buffer.document()->blocks.size(), 1u);
            EXPECT_EQ(doc.buffer.document()->blocks[0].prose()->text,
                      IncrementalParser().parse("start\n").blocks[0].prose()->text);
        }
        doc.buffer.applyNamedChange(append("y\n"), "Move", closedPane, nullptr);
        // Written, and its outcome handled: no conflict was seen.
        ASSERT_TRUE(
            waitUntil([&] { return readBytes(doc.file) == c.onDisk && !doc.buffer.unwrittenText(); }));
        setDocumentFileWriter(nullptr);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(doc.buffer.diskText(), c.onDisk);
        EXPECT_FALSE(doc.buffer.writeFailureMessage().value_or("").contains("changed outside"));
    }
}

TEST(DocumentWrites, AReadOnlyDocumentIsNotWritten) {
    Doc doc;
    ASSERT_EQ(::chmod(doc.file.c_str(), 0444), 0);
    doc.buffer.applyNamedChange(append("moved\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.writeFailureMessage().has_value(); }));
    EXPECT_EQ(*doc.buffer.writeFailureMessage(),
              "Couldn't save your “Move” to plan.tarlo.md: the file is read-only");
    EXPECT_EQ(readBytes(doc.file), "start\n");
    struct stat st {};
    ASSERT_EQ(::stat(doc.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(DocumentWrites, TheNextSaveRemovesOnlyTemporariesOfACrashedSave) {
    Doc doc;
    auto temporary = [&](const char* tag, int ageSeconds) {
        std::string path = doc.tmp.path(std::string(".plan.tarlo.md.") + tag + ".tmp");
        writeBytes(path, "half-written\n");
        timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return QString::fromStdString(path);
    };
    QString crashed = temporary("Ab12Cd", 3600);
    QString running = temporary("Ef34Gh", 0);   // a save in progress elsewhere
    QString locked = temporary("Ij56Kl", 3600); // old, but its save still holds it
    QString other = temporary("other", 3600);   // not a name a save makes
    int lockFd = ::open(locked.toUtf8().constData(), O_RDONLY);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    doc.buffer.applyNamedChange(append("x\n"), "Move", closedPane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return readBytes(doc.file) == "start\nx\n"; }));
    ::close(lockFd);
    EXPECT_FALSE(QFile::exists(crashed));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(locked));
    EXPECT_TRUE(QFile::exists(other));
}

TEST(DocumentWrites, AutosaveWritesAfterAPauseAndSkipsAnEqualText) {
    WriteLog log;
    Doc doc;
    doc.buffer.seedEditorFromDisk();
    doc.buffer.editorTextDidChange("a\n");
    doc.buffer.editorTextDidChange("ab\n");
    ASSERT_TRUE(waitUntil([&] { return readBytes(doc.file) == "ab\n"; }));
    ASSERT_TRUE(waitUntil([&] { return !doc.buffer.writesPending(); })) << "nothing more waits";
    auto writes = log.snapshot();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reason, "Autosave");
    int64_t queued = doc.buffer.diskWriteGeneration();
    doc.buffer.editorTextDidChange("ab\n");
    ASSERT_TRUE(waitUntil([&] { return !doc.buffer.pendingAutosaveText(); })) << "the autosave ran";
    EXPECT_EQ(doc.buffer.diskWriteGeneration(), queued) << "and queued nothing";
    EXPECT_EQ(log.snapshot().size(), 1u);
}

TEST(DocumentWrites, TypingAwaitingAutosaveThenAMoveIsOneWrite) {
    WriteLog log;
    Doc doc;
    doc.buffer.editorTextDidChange("typed\n");
    doc.buffer.applyNamedChange(append("moved\n"), "Move", closedPane, nullptr);
    EXPECT_FALSE(doc.buffer.pendingAutosaveText());
    ASSERT_TRUE(waitUntil([&] { return readBytes(doc.file) == "typed\nmoved\n"; }));
    ASSERT_TRUE(waitUntil([&] { return !doc.buffer.writesPending(); })) << "no autosave of the typing waits";
    auto writes = log.snapshot();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reason, "Move");
    EXPECT_EQ(writes[0].expected, "start\n");
}

TEST(DocumentWrites, QuitFlushReturnsWaitingTypingAndUnfinishedWrites) {
    EXPECT_TRUE(DocumentBuffer::flushAllPendingWrites().empty());
    Doc typing;
    Doc idle;
    typing.buffer.editorTextDidChange("typed\n");
    auto writes = DocumentBuffer::flushAllPendingWrites();
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return finished(writes[0]); }));
    EXPECT_EQ(readBytes(typing.file), "typed\n");

    // No waiting typing, but a write still queued: quitting waits for it too.
    QFuture<void> queued = idle.buffer.enqueueDiskWrite("w\n", "start\n", "Move");
    writes = DocumentBuffer::flushAllPendingWrites();
    if (!finished(queued)) {
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_TRUE(waitUntil([&] { return finished(writes[0]); }));
    }
}

TEST(DocumentWrites, OutcomesOfAReleasedBufferAreReported) {
    QSignalSpy spy(&DocumentWriteReports::instance(), &DocumentWriteReports::releasedBufferWriteFailed);
    TempFolder tmp;
    std::string file = tmp.path("gone.md");
    writeBytes(file, "start\n");
    {
        DocumentBuffer buffer(file);
        buffer.load();
        writeBytes(file, "outside\n");
        buffer.editorTextDidChange("typed\n"); // flushed by the destructor
    }
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy[0][0].toString(), "gone.md");
    EXPECT_TRUE(spy[0][1].toString().startsWith("gone.md changed outside Tarlo"));
    EXPECT_EQ(spy[0][2].toString(), "typed\n");
    EXPECT_EQ(readBytes(file), "outside\n");
}

TEST(DocumentWrites, ANonUtf8FileKeepsItsBytesThroughEveryPath) {
    OnePieceWrites onePiece;
    const std::string bytes = "caf\xe9 latin-1\r\n";
    TempFolder tmp;
    std::string file = tmp.path("latin.md");
    writeBytes(file, bytes);
    DocumentBuffer buffer(file);
    buffer.load();
    ASSERT_TRUE(buffer.loadError());
    buffer.seedEditorFromDisk();
    buffer.applyNamedChange(append("x\n"), "Move", closedPane, nullptr);
    buffer.reloadFromDisk(false);
    buffer.editorTextDidChange("typed\n");
    auto writes = DocumentBuffer::flushAllPendingWrites();
    for (auto& w : writes) ASSERT_TRUE(waitUntil([&] { return finished(w); }));
    buffer.stop();
    // A file that was never read refuses edits before any write, so nothing reaches it.
    EXPECT_EQ(readBytes(file), bytes);
}

// A program writing the document in place in pieces while the user types: the app merges only
// once the writer is done, so neither the writer's later pieces nor the typing are lost, and the
// file is never left cut mid-line.
TEST(DocumentWrites, AFileStillBeingWrittenIsMergedOnlyOnceItsWriterIsDone) {
    std::string base = "# Title\n\nIntro line.\n";
    for (int i = 0; i < 2000; ++i) base += "old line " + std::to_string(i) + "\n";
    std::string theirs = base;
    for (int i = 0; i < 40000; ++i) theirs += "new line " + std::to_string(i) + " written in pieces\n";
    for (bool truncateFirst : {false, true}) {
        SCOPED_TRACE(truncateFirst ? "truncating first" : "in place");
        Doc doc(base);
        doc.buffer.setPaneOpenQuery([] { return true; });
        doc.buffer.startWatching([&] { doc.buffer.reloadFromDisk(true); });
        doc.buffer.seedEditorFromDisk();
        PiecewiseWriter writer(doc.file, theirs, {64 * 1024, 64 * 1024, 50, 200, truncateFirst, 3});
        ASSERT_TRUE(waitUntil([&] { return writer.piecesWritten() >= 2; }));
        // Steady typing on the title line while the writer goes on.
        std::string typed;
        while (!writer.done()) {
            typed += "x";
            std::string text = doc.buffer.editorText();
            text.insert(text.find(" Title") + 6, "x");
            doc.buffer.setEditorText(text);
            doc.buffer.editorTextDidChange(text);
            (void)QTest::qWaitFor([&] { return writer.done(); }, 150); // a keystroke every 150 ms at most
        }
        std::string expected = theirs;
        expected.insert(expected.find(" Title") + 6, typed);
        EXPECT_TRUE(
            waitUntil([&] { return readBytes(doc.file) == expected && !doc.buffer.writesPending(); }, 15000))
            << readBytes(doc.file).size() << " bytes, expected " << expected.size();
        EXPECT_TRUE(waitUntil([&] { return doc.buffer.editorText() == expected; }));
        EXPECT_FALSE(doc.buffer.paneWritesHeld());
    }
}

// Every write carries the pane's whole text as it stood at one moment: keys that come in while a
// write is under way, and the notices of the app's own writes, never bring into the file a text
// the pane did not hold (a kill can only cut the typing short).
TEST(DocumentWrites, EveryWriteIsATextThePaneHeldWhileKeysComeInDuringWrites) {
    OnePieceWrites onePiece;
    DocumentBuffer::setAutosaveDelay(1);
    std::atomic<int> passes{0}; // writes the test lets through the hook
    std::atomic<int> waiting{0};
    setDocumentWriteBeforeReplace([&](const DocumentWrite&) {
        ++waiting;
        // Held until the test lets it through; the bound only keeps a failed test from hanging.
        QDeadlineTimer bound(patientMs(kPatientMs));
        while (passes.load() == 0 && !bound.hasExpired()) QThread::msleep(1);
        --passes;
        --waiting;
    });
    WriteLog log;
    auto restore = qScopeGuard([] {
        setDocumentWriteBeforeReplace(nullptr);
        DocumentBuffer::setAutosaveDelay(DocumentBuffer::defaultAutosaveDelayMs);
    });
    Doc doc("# Notes\n\nline\n");
    doc.buffer.setPaneOpenQuery([] { return true; });
    doc.buffer.startWatching([&] { doc.buffer.reloadFromDisk(true); });
    doc.buffer.seedEditorFromDisk();
    const std::string base = doc.buffer.editorText();
    std::string typed;
    std::vector<std::string> shown{base};
    auto key = [&] {
        typed += char('a' + typed.size() % 26);
        shown.push_back(base + typed);
        doc.buffer.setEditorText(shown.back());
        doc.buffer.editorTextDidChange(shown.back());
    };
    for (int round = 0; round < 6; ++round) {
        key();
        // The autosave's write reaches the file's last step; more keys come in meanwhile.
        ASSERT_TRUE(waitUntil([&] { return waiting.load() == 1; })) << round;
        for (int i = 0; i < 3; ++i) key();
        ++passes;
        ASSERT_TRUE(waitUntil([&] { return passes.load() == 0; })) << round;
    }
    passes = 1000;
    EXPECT_TRUE(
        waitUntil([&] { return readBytes(doc.file) == shown.back() && !doc.buffer.writesPending(); }));
    size_t at = 0;
    for (const DocumentWrite& write : log.snapshot()) {
        auto it = std::find(shown.begin() + long(at), shown.end(), write.text);
        ASSERT_NE(it, shown.end()) << "a write of a text the pane never held, or out of order: "
                                   << write.text;
        at = size_t(it - shown.begin());
    }
    EXPECT_GE(log.snapshot().size(), 6u);
    EXPECT_EQ(doc.buffer.editorText(), shown.back());
}
