// The document buffer with real files, watcher, timers and worker threads: loading, reloads,
// seeding, typing and its background parse, diagnostics.
#include "app/document/DocumentBuffer.h"
#include "../../support/TempFiles.h"
#include "OnePieceWrites.h"
#include "app/devtools/PerfLog.h"
#include "app/document/DocumentIndex.h"
#include "app/document/FileLease.h"

#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

const std::string flow = "# Plan\n\n```mermaid\nflowchart TD\n  A --> B\n```\n";

struct Fixture {
    OnePieceWrites onePiece;
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    explicit Fixture(const std::string& text) { writeBytes(file, text); }
};

} // namespace

TEST(DocumentBuffer, LoadPublishesTheParse) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    int changes = 0;
    QObject::connect(&buffer, &DocumentBuffer::documentChanged, [&] { ++changes; });
    buffer.load();
    ASSERT_TRUE(buffer.document());
    EXPECT_EQ(buffer.document()->diagrams().size(), 1u);
    EXPECT_EQ(buffer.diskText(), flow);
    EXPECT_EQ(buffer.documentGeneration(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(buffer.loadError());
}

TEST(DocumentBuffer, FailedLoadKeepsStateAndRefusesSeeding) {
    TempFolder tmp;
    DocumentBuffer buffer(tmp.path("missing.md"));
    buffer.load();
    ASSERT_TRUE(buffer.loadError());
    EXPECT_FALSE(buffer.document());
    buffer.seedEditorFromDisk();
    EXPECT_FALSE(buffer.editorSeeded());
    // A file never read is never written over: typing is refused and the error stays.
    buffer.editorTextDidChange("typed");
    EXPECT_TRUE(buffer.loadError());
    EXPECT_FALSE(buffer.pendingAutosaveText());
}

TEST(DocumentBuffer, AFileMadeReadableLaterIsShownOnTheNextNotice) {
    struct Case {
        const char* name;
        std::string before, after;
        size_t diagrams;
    } cases[] = {
        {"UTF-16 saved again as UTF-8", std::string("\xFF\xFE#\0\n\0", 6), flow, 1},
        {"invalid bytes replaced by empty text", "caf\xE9\n", "", 0},
    };
    for (const Case& c : cases) {
        Fixture f(c.before);
        DocumentBuffer buffer(f.file);
        buffer.load();
        ASSERT_TRUE(buffer.loadError()) << c.name;
        writeBytes(f.file, c.after);
        buffer.reloadFromDisk(false);
        EXPECT_FALSE(buffer.loadError()) << c.name;
        ASSERT_TRUE(buffer.document()) << c.name;
        EXPECT_EQ(buffer.document()->diagrams().size(), c.diagrams) << c.name;
        EXPECT_EQ(buffer.diskText(), c.after) << c.name;
    }
}

// A save leases the file while it swaps it in; one that ends without a swap leaves nothing for a
// watcher to report, yet a read it refused meanwhile must still come in.
TEST(DocumentBuffer, AReadASaveLeaseRefusedComesInOnceTheLeaseGoes) {
    struct Case {
        const char* name;
        bool loadedBefore, paneOpen;
    } cases[] = {
        {"the first load", false, false},
        {"the read of a notice", true, false},
        {"the first load, the pane opened meanwhile", false, true},
    };
    for (const Case& c : cases) {
        Fixture f(flow);
        DocumentBuffer buffer(f.file);
        buffer.setPaneOpenQuery([&] { return c.paneOpen; });
        if (c.loadedBefore) {
            buffer.load();
            writeBytes(f.file, flow + "more\n");
        }
        const int fd = ::open(f.file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.name;
        std::optional<FileLease> lease(FileLease::take(fd));
        ASSERT_TRUE(lease->held()) << c.name;
        if (c.loadedBefore) {
            buffer.reloadFromDisk(false);
            EXPECT_EQ(buffer.diskText(), flow) << c.name << ": read while leased";
        } else {
            buffer.load();
            ASSERT_TRUE(buffer.loadError()) << c.name << ": read while leased";
            if (c.paneOpen) buffer.seedEditorFromDisk();
        }
        lease.reset();
        ::close(fd);
        ASSERT_TRUE(waitUntil([&] { return buffer.document() && !buffer.loadError(); })) << c.name;
        EXPECT_TRUE(waitUntil([&] { return buffer.diskText() == readBytes(f.file); })) << c.name;
        // A pane left empty while the file could not be read would write its typing over the file.
        if (c.paneOpen) {
            EXPECT_EQ(buffer.editorText(), flow) << c.name;
        }
    }
}

TEST(DocumentBuffer, AFifoAtThePathFailsToLoadInsteadOfBlocking) {
    TempFolder tmp;
    std::string fifo = tmp.path("pipe.tarlo.md");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    DocumentBuffer buffer(fifo);
    buffer.load();
    EXPECT_TRUE(buffer.loadError());
    EXPECT_EQ(buffer.currentSourceText(false), "");
}

TEST(DocumentBuffer, OutsideChangeIsPublishedAndEchoesAreNot) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    int notices = 0;
    buffer.startWatching([&] {
        ++notices;
        buffer.reloadFromDisk(false);
    });
    writeBytes(f.file, flow + "more\n");
    ASSERT_TRUE(waitUntil([&] { return buffer.documentGeneration() == 2; }));
    EXPECT_EQ(buffer.diskText(), flow + "more\n");

    // The buffer's own write comes back as a notice: nothing new is published.
    int before = notices;
    buffer.applyNamedChange([](const std::string& base) { return base + "own\n"; }, "Move",
                            [] { return false; }, nullptr);
    ASSERT_EQ(buffer.documentGeneration(), 3);
    ASSERT_TRUE(waitUntil([&] { return readBytes(f.file) == flow + "more\nown\n"; }));
    // The echo has come and been read, the write chain done with it.
    ASSERT_TRUE(waitUntil([&] { return notices > before && !buffer.writesPending(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(buffer.documentGeneration(), 3);
    EXPECT_FALSE(buffer.writeFailureMessage());
}

// The outside changes kept for taking back share their texts with the file's text and with each
// other: a long file changed again and again holds no copy of itself per change.
TEST(DocumentBuffer, OutsideChangesShareTheirTexts) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    buffer.startWatching([&] { buffer.reloadFromDisk(false); });
    writeBytes(f.file, flow + "one\n");
    ASSERT_TRUE(waitUntil([&] { return buffer.outsideChanges().size() == 1; }));
    writeBytes(f.file, flow + "one\ntwo\n");
    ASSERT_TRUE(waitUntil([&] { return buffer.outsideChanges().size() == 2; }));
    const std::deque<OutsideChange>& changes = buffer.outsideChanges();
    EXPECT_EQ(changes[0].before.str(), flow);
    EXPECT_EQ(changes[1].before.str(), flow + "one\n");
    EXPECT_EQ(changes[1].after.str(), flow + "one\ntwo\n");
    EXPECT_EQ(changes[0].after.shared(), changes[1].before.shared());
}

namespace {

// Every file is loaded off the main thread while one lives.
struct LoadingInBackground {
    LoadingInBackground() { DocumentBuffer::setBackgroundLoadBytes(0); }
    ~LoadingInBackground() {
        DocumentBuffer::setBackgroundLoadBytes(DocumentBuffer::defaultBackgroundLoadBytes);
    }
};

} // namespace

// A long file is read and parsed on the parse thread: meanwhile there is no document, the pane
// is not seeded and typing is refused; then the parse is published, with its index, and a pane
// opened meanwhile takes the file's text.
TEST(DocumentBuffer, ALongFileLoadsOffTheMainThread) {
    LoadingInBackground background;
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    bool paneOpen = false;
    buffer.setPaneOpenQuery([&] { return paneOpen; });
    int changes = 0;
    QObject::connect(&buffer, &DocumentBuffer::documentChanged, [&] { ++changes; });
    buffer.load();
    EXPECT_TRUE(buffer.loading());
    EXPECT_FALSE(buffer.document());
    paneOpen = true;
    buffer.seedEditorFromDisk();
    EXPECT_FALSE(buffer.editorSeeded()) << "the pane must not replace the file with nothing";
    buffer.editorTextDidChange("typed");
    EXPECT_FALSE(buffer.pendingAutosaveText());

    ASSERT_TRUE(waitUntil([&] { return buffer.document() != nullptr; }));
    EXPECT_FALSE(buffer.loading());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(buffer.diskText(), flow);
    EXPECT_EQ(buffer.document()->diagrams().size(), 1u);
    ASSERT_TRUE(buffer.index());
    EXPECT_EQ(buffer.index()->blockKeys.size(), buffer.document()->blocks.size());
    EXPECT_EQ(buffer.index()->headings->size(), 1u);
    EXPECT_TRUE(buffer.editorSeeded());
    EXPECT_EQ(buffer.editorText(), flow);
    EXPECT_FALSE(buffer.pendingAutosaveText()) << "nothing was typed that the file lacks";
}

// A short file whose diagram stands on one long line may take a while to read: it is read on the
// parse thread as a long file is; a file of short lines is read at once.
TEST(DocumentBuffer, AFileWithALongLineLoadsOffTheMainThread) {
    std::string blocks = "```mermaid\nblock-beta\n";
    for (int i = 0; blocks.size() < 20 * 1024; ++i) blocks += "b" + std::to_string(i) + " ";
    blocks += "\n```\n";
    for (const auto& [text, apart] : {std::pair{blocks, true}, std::pair{flow, false}}) {
        Fixture f(text);
        DocumentBuffer buffer(f.file);
        buffer.load();
        EXPECT_EQ(buffer.loading(), apart);
        EXPECT_EQ(buffer.document() == nullptr, apart);
        ASSERT_TRUE(waitUntil([&] { return buffer.document() != nullptr; }));
        EXPECT_EQ(buffer.diskText(), text);
        EXPECT_EQ(buffer.document()->diagrams().size(), 1u);
    }
}

// Another program's write that lands while the file is read still reaches the buffer: the file
// is watched before it is read, and a notice during the read reads it again once it is done.
TEST(DocumentBuffer, AWriteWhileTheFileIsReadIsRead) {
    // Long enough that the write often lands after the read, while the text is parsed.
    std::string text = flow;
    for (int i = 0; i < 40000; ++i) text += "A line of prose " + std::to_string(i) + " to parse.\n\n";
    for (bool background : {false, true}) {
        DocumentBuffer::setBackgroundLoadBytes(background ? 0 : DocumentBuffer::defaultBackgroundLoadBytes);
        Fixture f(text);
        DocumentBuffer buffer(f.file);
        buffer.startWatching([&] { buffer.reloadFromDisk(false); });
        buffer.load();
        writeBytes(f.file, text + "landed late\n");
        EXPECT_TRUE(waitUntil([&] { return buffer.diskText() == text + "landed late\n"; })) << background;
        EXPECT_FALSE(buffer.loading());
    }
    DocumentBuffer::setBackgroundLoadBytes(DocumentBuffer::defaultBackgroundLoadBytes);
}

// Another program's change to a long file is parsed on the parse thread, then published.
TEST(DocumentBuffer, AnOutsideChangeToALongFileIsParsedOffTheMainThread) {
    LoadingInBackground background;
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    ASSERT_TRUE(waitUntil([&] { return buffer.document() != nullptr; }));
    QThread* mainThread = QThread::currentThread();
    std::atomic<int> onMain = 0, onWorkers = 0;
    PerfLog::ScopedSink sink([&](const char* name, uint64_t, bool begin) {
        if (begin && std::string(name) == "parse")
            ++(QThread::currentThread() == mainThread ? onMain : onWorkers);
    });
    buffer.startWatching([&] { buffer.reloadFromDisk(false); });
    writeBytes(f.file, flow + "\nAdded outside.\n");
    ASSERT_TRUE(waitUntil([&] { return buffer.documentGeneration() == 2; }));
    EXPECT_EQ(buffer.diskText(), flow + "\nAdded outside.\n");
    EXPECT_EQ(std::string(buffer.document()->blocks.back().prose()->text.view()), "Added outside.");
    EXPECT_EQ(onMain, 0);
    EXPECT_EQ(onWorkers, 1);
}

// A long file that cannot be read says why, as a short one does.
TEST(DocumentBuffer, ALongFileThatCannotBeReadSaysWhy) {
    LoadingInBackground background;
    Fixture f("valid\n\xff\xfe broken\n");
    DocumentBuffer buffer(f.file);
    buffer.load();
    ASSERT_TRUE(waitUntil([&] { return buffer.loadError().has_value(); }));
    EXPECT_TRUE(buffer.loadError()->contains("UTF-8")) << buffer.loadError()->toStdString();
    EXPECT_FALSE(buffer.document());
    EXPECT_FALSE(buffer.loading());
}

TEST(DocumentBuffer, EmptyReadIsTrustedOnlyWhenItLasts) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    buffer.startWatching([&] { buffer.reloadFromDisk(false); });

    // Emptied and refilled within 0.2 s: only the content is published. The empty read is
    // taken before the refill with no event loop between, so the refill always comes in time.
    std::vector<std::string> published;
    QObject::connect(&buffer, &DocumentBuffer::documentChanged,
                     [&] { published.push_back(buffer.diskText()); });
    writeBytes(f.file, "");
    buffer.reloadFromDisk(false);
    EXPECT_TRUE(published.empty()) << "an empty read waits";
    EXPECT_TRUE(buffer.truncationPending());
    writeBytes(f.file, "refilled\n");
    ASSERT_TRUE(waitUntil([&] { return !published.empty(); }));
    // The wait the empty read began is over, stopped by the refill or run out.
    ASSERT_TRUE(waitUntil([&] { return !buffer.truncationPending(); }));
    EXPECT_EQ(published, std::vector<std::string>{"refilled\n"});

    // Empty for longer: the empty document is published.
    writeBytes(f.file, "");
    ASSERT_TRUE(waitUntil([&] { return published.size() == 2; }));
    EXPECT_EQ(buffer.diskText(), "");
    EXPECT_TRUE(buffer.document()->blocks.empty());
}

TEST(DocumentBuffer, ReloadWithThePaneOpen) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    buffer.seedEditorFromDisk();
    int64_t generation = buffer.documentGeneration();

    // No unsaved change in the pane: the pane takes the file, nothing is published.
    writeBytes(f.file, "outside\n");
    buffer.reloadFromDisk(true);
    EXPECT_EQ(buffer.editorText(), "outside\n");
    EXPECT_EQ(buffer.diskText(), "outside\n");
    EXPECT_EQ(buffer.documentGeneration(), generation);

    // Unsaved typing on another line: the outside change is merged in, nothing is lost.
    buffer.setEditorText("outside\ntyped\n");
    writeBytes(f.file, "outside, changed\n");
    buffer.reloadFromDisk(true);
    EXPECT_EQ(buffer.editorText(), "outside, changed\ntyped\n");
    EXPECT_EQ(buffer.diskText(), "outside, changed\n");
    EXPECT_FALSE(buffer.paneWritesHeld());

    // Unsaved typing on the line changed outside: the pane keeps it, the file keeps its text.
    buffer.setEditorText("typed\n");
    writeBytes(f.file, "outside again\n");
    buffer.reloadFromDisk(true);
    EXPECT_EQ(buffer.editorText(), "typed\n");
    EXPECT_EQ(buffer.diskText(), "outside again\n");
    EXPECT_TRUE(buffer.paneWritesHeld());
    EXPECT_EQ(readBytes(f.file), "outside again\n");
}

TEST(DocumentBuffer, TypingIsParsedOffTheMainThreadOncePerPause) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    buffer.seedEditorFromDisk();
    std::atomic<int> parses = 0;
    PerfLog::ScopedSink perfSink([&](const char* name, uint64_t, bool begin) {
        if (begin && std::string(name) == "parse") ++parses;
    });
    std::string typed = flow + "\n```mermaid\nflowchart LR\n  C --> D\n```\n";
    for (size_t n = flow.size(); n <= typed.size(); n += 8) {
        buffer.setEditorText(typed.substr(0, n));
        buffer.editorTextDidChange(buffer.editorText());
    }
    buffer.setEditorText(typed);
    buffer.editorTextDidChange(typed);
    ASSERT_TRUE(waitUntil([&] { return buffer.document()->diagrams().size() == 2; }));
    QTest::qWait(100);
    PerfLog::setSink(nullptr);
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(buffer.documentGeneration(), 2);
}

TEST(DocumentBuffer, AnEditWhileAParseIsPendingWins) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    std::atomic<int> parses = 0;
    PerfLog::ScopedSink perfSink([&](const char* name, uint64_t, bool begin) {
        if (!begin && std::string(name) == "parse") ++parses;
    });
    buffer.editorTextDidChange("typed\n");
    buffer.applyNamedChange([](const std::string& base) { return base + "edit\n"; }, "Move",
                            [] { return false; }, nullptr);
    int64_t generation = buffer.documentGeneration();
    // The pending parse runs; its answer, older than the edit, is dropped.
    ASSERT_TRUE(waitUntil([&] { return parses == 1 && !buffer.parseInFlight(); }));
    PerfLog::setSink(nullptr);
    EXPECT_EQ(buffer.documentGeneration(), generation);
}

TEST(DocumentBuffer, SeedingTakesTypingStillWaitingForAutosave) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.load();
    buffer.seedEditorFromDisk();
    buffer.setEditorText("typed\n");
    buffer.editorTextDidChange("typed\n");
    buffer.seedEditorFromDisk(); // pane reopened before the autosave fired
    EXPECT_EQ(buffer.editorText(), "typed\n");
    EXPECT_TRUE(waitUntil([&] { return readBytes(f.file) == "typed\n"; }));
}

TEST(DocumentBuffer, DiagnosticsAreClampedIntoTheText) {
    // An unclosed fence on the last line and a finding the linter places past the end.
    Fixture f("é\n```mermaid\nflowchart TD\n  A -->\n");
    DocumentBuffer buffer(f.file);
    buffer.load();
    buffer.seedEditorFromDisk();
    ASSERT_TRUE(waitUntil([&] { return !buffer.editorMessages().empty(); }));
    int64_t lines = 5;
    for (const EditorMessage& m : buffer.editorMessages()) {
        EXPECT_GE(m.line, 0);
        EXPECT_LT(m.line, lines);
        EXPECT_GE(m.column, 0);
        EXPECT_EQ(m.length, 1);
        EXPECT_FALSE(m.summary.isEmpty());
    }
    EXPECT_LE(buffer.editorMessages().size(), 25u);
}

TEST(DocumentBuffer, CurrentSourceTextReadsTheFileUntilThePaneIsSeeded) {
    Fixture f(flow);
    DocumentBuffer buffer(f.file);
    buffer.setEditorText("pane\n");
    EXPECT_EQ(buffer.currentSourceText(true), flow);
    buffer.seedEditorFromDisk();
    buffer.setEditorText("pane\n");
    EXPECT_EQ(buffer.currentSourceText(true), "pane\n");
    EXPECT_EQ(buffer.currentSourceText(false), flow);
}
