// Another program that holds the document open for writing, however long: its bytes are never
// lost to a file renamed over its own, it is waited for while it writes, a holder writing at its
// own position is waited for until it closes the file, an appender does not hold the typing back,
// and the typing is in a copy while it waits.
#include "../../support/PiecewiseWriter.h"
#include "../../support/TempFiles.h"
#include "../../support/Waiting.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentWriteChain.h"
#include "app/document/RecoveryCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarlo;
using namespace tarlo::testing;

namespace holders_test {

// The waits of the app scaled down twentyfold: a second of quiet is 50 ms here, so a program
// writing for a minute is one writing for three seconds. Copies go to an app-data folder of the
// test's own.
struct ScaledWaits {
    QTemporaryDir data;
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    ScaledWaits() {
        DocumentQuiet::setIntervalMs(50);
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    }
    ~ScaledWaits() {
        DocumentQuiet::setIntervalMs(DocumentQuiet::defaultIntervalMs);
        DocumentQuiet::setQuitting(false);
        qputenv("XDG_DATA_HOME", dataHome);
    }
};

// A document open with its source pane, watched as a window would.
struct PaneDoc {
    TempFolder tmp;
    std::string file;
    DocumentBuffer buffer;
    explicit PaneDoc(const std::string& text) : file(tmp.path("notes.tarlo.md")), buffer(file) {
        writeBytes(file, text);
        buffer.load();
        buffer.setPaneOpenQuery([] { return true; });
        buffer.startWatching([this] { buffer.reloadFromDisk(true); });
        buffer.seedEditorFromDisk();
    }
    // Types text right after the first occurrence of after.
    void type(const std::string& after, const std::string& text) {
        std::string now = buffer.editorText();
        now.insert(now.find(after) + after.size(), text);
        buffer.setEditorText(now);
        buffer.editorTextDidChange(now);
    }
    ino_t inode() const {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_ino;
    }
};

void writeThrough(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// A program keeps the document open for appending (a shell's `exec 3>>doc`, `tee -a`, a logger)
// and goes idle: the typing reaches the file soon, in the file's own inode, and the program's
// later line lands in the same file as the typing.
TEST(FileHolders, AnIdleAppenderDoesNotHoldTypingBackAndItsLaterLinesStay) {
    ScaledWaits scaled;
    PaneDoc doc("# Notes\n\nFirst line.\n");
    const ino_t inode = doc.inode();
    int holder = ::open(doc.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    auto close = qScopeGuard([&] { ::close(holder); });
    writeThrough(holder, "agent: one\n");
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.editorText() == "# Notes\n\nFirst line.\nagent: one\n"; }));
    doc.type("# Notes", " typed");
    const std::string typed = "# Notes typed\n\nFirst line.\nagent: one\n";
    ASSERT_TRUE(waitUntil([&] { return readBytes(doc.file) == typed && !doc.buffer.writesPending(); }))
        << readBytes(doc.file);
    EXPECT_EQ(doc.inode(), inode) << "the file was replaced while a program held it open";
    writeThrough(holder, "agent: two\n");
    EXPECT_TRUE(waitUntil([&] { return doc.buffer.editorText() == typed + "agent: two\n"; }));
    doc.type("First line.", " more");
    const std::string more = "# Notes typed\n\nFirst line. more\nagent: one\nagent: two\n";
    EXPECT_TRUE(waitUntil([&] { return readBytes(doc.file) == more && !doc.buffer.writesPending(); }))
        << readBytes(doc.file);
    writeThrough(holder, "agent: three\n");
    EXPECT_TRUE(waitUntil([&] { return readBytes(doc.file) == more + "agent: three\n"; }));
    EXPECT_TRUE(waitUntil([&] { return doc.buffer.editorText() == more + "agent: three\n"; }));
    EXPECT_FALSE(doc.buffer.paneWritesHeld());
    EXPECT_EQ(doc.inode(), inode);
}

// Programs that write the document in place in pieces, for far longer than the quiet interval,
// pausing between pieces: the typing waits (in a copy, the buffer saying who it waits for) and
// lands once the program is done, the file ending as the program's text plus exactly the typing.
TEST(FileHolders, ALongWriterIsWaitedForWithoutADeadlineAndTheTypingIsInACopy) {
    ScaledWaits scaled;
    std::string base = "# Title\n\nIntro line.\n";
    for (int i = 0; i < 2000; ++i) base += "old line " + std::to_string(i) + " of the first version\n";
    std::string theirs = base;
    for (int i = 0; i < 8000; ++i) theirs += "new line " + std::to_string(i) + " streamed by the program\n";
    const struct {
        const char* name;
        bool truncateFirst;
        int pauseMs; // between the 4 KB pieces
    } cases[] = {
        {"in place, 4 KB pieces 20 ms apart", false, 20},
        {"truncated first, pieces 40 ms apart", true, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneDoc doc(base);
        PiecewiseWriter::Plan plan;
        plan.minPiece = plan.maxPiece = 4096;
        plan.minPauseMs = plan.maxPauseMs = c.pauseMs;
        plan.truncateFirst = c.truncateFirst;
        // Midway the program pauses, still holding the file, until the test has looked: a busy
        // machine may otherwise let it finish first.
        plan.holdAfterPieces = 40;
        PiecewiseWriter writer(doc.file, theirs, plan);
        ASSERT_TRUE(waitUntil([&] { return writer.piecesWritten() >= 2; }));
        doc.type(" Title", " typed");
        // While the program writes, the typing is in a copy and the buffer says why it waits.
        ASSERT_TRUE(waitUntil([&] { return doc.buffer.fileBusyWith() && doc.buffer.busyCopy(); }, 5000));
        const QString copy = *doc.buffer.busyCopy();
        EXPECT_NE(readBytes(copy.toStdString()).find("# Title typed"), std::string::npos);
        writer.go();
        ASSERT_TRUE(waitUntil([&] { return writer.done(); }, 60000));
        std::string expected = theirs;
        expected.insert(expected.find(" Title") + 6, " typed");
        EXPECT_TRUE(waitUntil([&] { return readBytes(doc.file) == expected && !doc.buffer.writesPending(); }))
            << readBytes(doc.file).size() << " bytes, expected " << expected.size();
        EXPECT_TRUE(waitUntil([&] { return doc.buffer.editorText() == expected; }));
        EXPECT_FALSE(doc.buffer.fileBusyWith());
        // The copy is no longer needed once the file holds the typing.
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(copy); })) << copy.toStdString();
    }
}

// A program that holds the file open at a position of its own and pauses between two writes for
// far longer than the quiet interval (`{ cat p1; sleep 15; cat p2; } > doc`, a script's
// `open(doc, "r+")`): nothing goes into the file while it holds it, since its next write lands at
// its own offset; the typing waits in a copy, the buffer saying whom it waits for, and lands once
// the program has closed the file, beside every byte it wrote.
TEST(FileHolders, AWriterAtItsOwnPositionIsWaitedForUntilItClosesTheFile) {
    ScaledWaits scaled;
    const struct {
        const char* name;
        int flags;
    } cases[] = {
        {"truncating redirect", O_WRONLY | O_TRUNC},
        {"read-write at its own offset", O_RDWR},
    };
    const std::string base = "# Notes\n\nFirst line.\nSecond line.\n";
    const std::string p1 = "# Notes\n\nFirst line.\nSecond line.\nAgent part one.\n";
    const std::string p2 = "Agent Middle part two.\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneDoc doc(base);
        int holder = ::open(doc.file.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        auto close = qScopeGuard([&] {
            if (holder >= 0) ::close(holder);
        });
        writeThrough(holder, p1);
        doc.type("First line.", " typed");
        ASSERT_TRUE(waitUntil([&] { return doc.buffer.fileBusyWith() && doc.buffer.busyCopy(); }, 5000));
        const QString copy = *doc.buffer.busyCopy();
        EXPECT_NE(readBytes(copy.toStdString()).find("First line. typed"), std::string::npos);
        // The program's own pause: thirty quiet intervals.
        QTest::qWait(1500);
        EXPECT_EQ(readBytes(doc.file), p1) << "written into while a program held it at its own position";
        EXPECT_TRUE(doc.buffer.fileBusyWith());
        writeThrough(holder, p2);
        ::close(std::exchange(holder, -1));
        std::string expected = p1 + p2;
        expected.insert(expected.find("First line.") + 11, " typed");
        EXPECT_TRUE(waitUntil([&] { return readBytes(doc.file) == expected && !doc.buffer.writesPending(); }))
            << readBytes(doc.file);
        EXPECT_TRUE(waitUntil([&] { return doc.buffer.editorText() == expected; }));
        EXPECT_FALSE(doc.buffer.fileBusyWith());
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(copy); })) << copy.toStdString();
    }
}

// The window closes while its write waits for a program holding the file: the write goes on
// without the buffer, and what it reports when the program is done reaches nothing freed.
TEST(FileHolders, ABufferClosedWhileItsWriteWaitsIsNotReachedByIt) {
    ScaledWaits scaled;
    TempFolder tmp;
    const std::string file = tmp.path("notes.tarlo.md");
    const std::string base = "# Notes\n\nFirst line.\n", theirs = base + "Agent line.\n";
    writeBytes(file, base);
    int holder = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    auto close = qScopeGuard([&] {
        if (holder >= 0) ::close(holder);
    });
    writeThrough(holder, theirs);
    auto buffer = std::make_unique<DocumentBuffer>(file);
    buffer->load();
    buffer->setPaneOpenQuery([] { return true; });
    buffer->seedEditorFromDisk();
    std::string typed = theirs;
    typed.insert(typed.find("First line.") + 11, " typed");
    buffer->setEditorText(typed);
    buffer->editorTextDidChange(typed);
    ASSERT_TRUE(waitUntil([&] { return buffer->fileBusyWith().has_value(); }, 5000));
    buffer.reset();
    ::close(std::exchange(holder, -1));
    ASSERT_TRUE(waitUntil([] { return DocumentWriteChain::busyChains() == 0; }));
    EXPECT_EQ(readBytes(file), typed);
}

// A program appending more often than the quiet interval, without end (`tee -a` of a build log):
// the typing is not held back for it, it lands while the program goes on, and every line the
// program wrote stays, in order, after the typing.
TEST(FileHolders, AnAppenderThatNeverPausesDoesNotHoldTypingBack) {
    ScaledWaits scaled;
    PaneDoc doc("# Build\n\nNotes.\n");
    int holder = ::open(doc.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    auto close = qScopeGuard([&] { ::close(holder); });
    std::string log;
    QTimer appender;
    QObject::connect(&appender, &QTimer::timeout, [&] {
        std::string line = "log line " + std::to_string(log.size()) + "\n";
        writeThrough(holder, line);
        log += line;
    });
    appender.start(DocumentQuiet::intervalMs() / 3);
    ASSERT_TRUE(waitUntil([&] { return !log.empty(); }));
    doc.type("Notes.", " typed");
    EXPECT_TRUE(
        waitUntil([&] { return readBytes(doc.file).find("Notes. typed\n") != std::string::npos; }, 8000))
        << readBytes(doc.file);
    appender.stop();
    EXPECT_TRUE(waitUntil([&] { return readBytes(doc.file) == "# Build\n\nNotes. typed\n" + log; }))
        << readBytes(doc.file);
    EXPECT_TRUE(waitUntil([&] { return doc.buffer.editorText() == readBytes(doc.file); }));
    EXPECT_FALSE(doc.buffer.paneWritesHeld());
}

// Quitting while a write waits for a program that keeps writing: the write stops waiting, the
// file keeps the program's bytes, and the typing is in a copy.
TEST(FileHolders, QuittingStopsWaitingAndKeepsTheTypingInACopy) {
    ScaledWaits scaled;
    std::string base = "# Title\n\nIntro line.\n", theirs = base;
    for (int i = 0; i < 8000; ++i) theirs += "streamed line " + std::to_string(i) + "\n";
    PaneDoc doc(base);
    PiecewiseWriter::Plan plan;
    plan.minPiece = plan.maxPiece = 1024;
    plan.minPauseMs = plan.maxPauseMs = 20;
    // The program stays midway, holding the file, until the app has quit: a quit that waited for
    // it would never end.
    plan.holdAfterPieces = 40;
    PiecewiseWriter writer(doc.file, theirs, plan);
    ASSERT_TRUE(waitUntil([&] { return writer.piecesWritten() >= 2; }));
    doc.type(" Title", " typed");
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.fileBusyWith().has_value(); }, 5000));
    DocumentQuiet::setQuitting(true);
    std::vector<QFuture<void>> writes = DocumentBuffer::flushAllPendingWrites();
    for (QFuture<void>& w : writes)
        ASSERT_TRUE(waitUntil([&] { return w.isFinished(); }, 5000)) << "the quit waited for the program";
    ASSERT_TRUE(waitUntil([&] { return !doc.buffer.writesPending(); }, 5000));
    std::optional<QString> kept = doc.buffer.keepUnwrittenText(true);
    ASSERT_TRUE(kept);
    EXPECT_NE(readBytes(kept->toStdString()).find("# Title typed"), std::string::npos);
    // The app ends here: the program's text is the file's, all of it.
    doc.buffer.stop();
    writer.go();
    ASSERT_TRUE(waitUntil([&] { return writer.done(); }, 60000));
    EXPECT_EQ(readBytes(doc.file), theirs);
}

// A shorter text waiting for an appender gives way to newer typing built on it: typing that makes
// the text as long as the file again lands while the program still holds the file, in its inode,
// and the program's later line stays after it.
TEST(FileHolders, TypingThatLengthensAWaitingTextLandsWhileTheAppenderStillHoldsTheFile) {
    ScaledWaits scaled;
    PaneDoc doc("# Notes\n\nFirst line.\n");
    const ino_t inode = doc.inode();
    int holder = ::open(doc.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    auto close = qScopeGuard([&] { ::close(holder); });
    writeThrough(holder, "agent: one\n");
    const std::string held = "# Notes\n\nFirst line.\nagent: one\n";
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.editorText() == held; }));
    const std::string shorter = "# Notes\n\nFirst.\nagent: one\n";
    doc.buffer.setEditorText(shorter);
    doc.buffer.editorTextDidChange(shorter);
    ASSERT_TRUE(waitUntil([&] { return doc.buffer.fileBusyWith().has_value(); }));
    EXPECT_EQ(readBytes(doc.file), held);
    doc.type("First", " line, longer");
    const std::string longer = "# Notes\n\nFirst line, longer.\nagent: one\n";
    EXPECT_TRUE(waitUntil([&] { return readBytes(doc.file) == longer && !doc.buffer.writesPending(); }))
        << readBytes(doc.file);
    EXPECT_EQ(doc.inode(), inode);
    EXPECT_TRUE(waitUntil([&] { return !doc.buffer.fileBusyWith(); }));
    writeThrough(holder, "agent: two\n");
    EXPECT_TRUE(waitUntil([&] { return doc.buffer.editorText() == longer + "agent: two\n"; }));
    EXPECT_EQ(readBytes(doc.file), longer + "agent: two\n");
}

// The window closes, or the app quits, while a shorter text waits for a program holding the file
// open to append: the wait ends without cutting the file, every line the program adds stays, and
// the text is kept in a copy the document names when it opens next.
TEST(FileHolders, AShorterTextWaitingForAnAppenderIsKeptWhenTheWindowClosesOrTheAppQuits) {
    const struct {
        const char* name;
        bool quit;
    } cases[] = {{"the window closes", false}, {"the app quits", true}};
    const std::string base = "# Notes\n\nFirst line.\nagent: one\n";
    const std::string shorter = "# Notes\n\nFirst.\nagent: one\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScaledWaits scaled;
        TempFolder tmp;
        const std::string file = tmp.path("notes.tarlo.md");
        writeBytes(file, base);
        int holder = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        auto close = qScopeGuard([&] { ::close(holder); });
        std::optional<std::string> reported;
        QString reportedCopy;
        QObject context;
        QObject::connect(&DocumentWriteReports::instance(), &DocumentWriteReports::releasedBufferWriteFailed,
                         &context,
                         [&](const QString&, const QString& message, const QString& text, const QString&,
                             const QString& keptIn) {
                             EXPECT_TRUE(message.contains("cuts nothing")) << message.toStdString();
                             reported = text.toStdString();
                             reportedCopy = keptIn;
                         });
        auto buffer = std::make_unique<DocumentBuffer>(file);
        buffer->load();
        buffer->setPaneOpenQuery([] { return true; });
        buffer->seedEditorFromDisk();
        buffer->setEditorText(shorter);
        buffer->editorTextDidChange(shorter);
        ASSERT_TRUE(waitUntil([&] { return buffer->fileBusyWith().has_value(); }));
        if (c.quit) {
            DocumentQuiet::setQuitting(true);
            for (QFuture<void>& w : DocumentBuffer::flushAllPendingWrites())
                ASSERT_TRUE(waitUntil([&] { return w.isFinished(); }));
            ASSERT_TRUE(waitUntil([&] { return !buffer->writesPending(); }));
            EXPECT_EQ(buffer->writeState(), WriteState::writeFailed);
            ASSERT_TRUE(buffer->failedTextCopy());
            EXPECT_EQ(readBytes(buffer->failedTextCopy()->toStdString()), shorter);
            buffer->stop();
            buffer.reset();
        } else {
            buffer->stop();
            buffer.reset();
            ASSERT_TRUE(waitUntil([&] { return DocumentWriteChain::busyChains() == 0 && reported; }));
            EXPECT_EQ(*reported, shorter);
        }
        writeThrough(holder, "agent: two\n");
        EXPECT_EQ(readBytes(file), base + "agent: two\n");
        std::vector<QString> unseen = unseenRecoveryCopies(file);
        ASSERT_EQ(unseen.size(), 1u);
        EXPECT_EQ(readBytes(unseen.front().toStdString()), shorter);
        // The closed window's report names that copy, so the app keeps no second one.
        if (!c.quit) {
            EXPECT_EQ(reportedCopy, unseen.front());
        }
    }
}

} // namespace holders_test

namespace holders_test {

// The text staged beside the document becomes the document once swapped in: a program the app
// starts meanwhile (a terminal, a version-control command) must not inherit it, or it would hold
// the document open for writing at a position of its own from then on.
TEST(FileHolders, TheStagedTextIsNotInheritedByAProgramStartedMeanwhile) {
    TempFolder tmp;
    const std::string file = tmp.path("notes.tarlo.md");
    writeBytes(file, "old\n");
    std::vector<unsigned long> stagedFlags;
    setDocumentWriteBeforeReplace([&](const DocumentWrite&) {
        const QDir fds("/proc/self/fd");
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            if (!target.startsWith(QString::fromStdString(tmp.path("."))) || !target.endsWith(".tmp"))
                continue;
            std::ifstream info("/proc/self/fdinfo/" + fd.toStdString());
            std::string key;
            unsigned long flags = 0;
            while (info >> key)
                if (key == "flags:" && info >> std::oct >> flags) break;
            stagedFlags.push_back(flags);
        }
    });
    auto restore = qScopeGuard([] { setDocumentWriteBeforeReplace(nullptr); });
    DocumentWriteOutcome outcome = performDocumentWrite({file, "new\n", "old\n", "Autosave"});
    ASSERT_EQ(outcome.kind, DocumentWriteOutcome::wrote);
    EXPECT_EQ(readBytes(file), "new\n");
    ASSERT_EQ(stagedFlags.size(), 1u);
    EXPECT_TRUE(stagedFlags[0] & O_CLOEXEC) << std::oct << stagedFlags[0];
}

} // namespace holders_test
