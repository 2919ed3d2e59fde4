// The seams tests hook into a write: a write still under way when a test takes its seam away
// never calls it afterwards, so a seam may capture the test's own locals.
#include "../../support/TempFiles.h"
#include "app/document/DocumentWriteChain.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

TEST(WriteSeams, ASeamTakenAwayIsNeitherRunningNorCalledAgain) {
    TempFolder tmp;
    const std::string file = tmp.path("doc.md");
    writeBytes(file, "old\n");

    // The write waits at its first seam until the test lets it go on.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false, atGate = false;
    setDocumentWriteLog([&](const DocumentWrite&) {
        std::unique_lock lock(mutex);
        atGate = true;
        opened.notify_all();
        opened.wait(lock, [&] { return open; });
    });
    std::atomic<int> hookCalls = 0;
    setDocumentWriteBeforeReplace([&](const DocumentWrite&) { ++hookCalls; });

    DocumentWriteOutcome outcome;
    std::thread writer([&] { outcome = performDocumentWrite({file, "new\n", "old\n", "Autosave"}); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            opened.wait_for(lock, std::chrono::milliseconds(patientMs(kPatientMs)), [&] { return atGate; }));
    }
    // Taken away while the write that began with it is under way: not called by it.
    setDocumentWriteBeforeReplace(nullptr);
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    writer.join();
    setDocumentWriteLog(nullptr);
    EXPECT_EQ(outcome.kind, DocumentWriteOutcome::wrote) << outcome.error.toStdString();
    EXPECT_EQ(readBytes(file), "new\n");
    EXPECT_EQ(hookCalls, 0);

    // Taken away while it runs: the setter returns once it has finished.
    std::atomic<bool> inHook = false, release = false, finished = false;
    setDocumentWriteBeforeReplace([&](const DocumentWrite&) {
        inHook = true;
        QDeadlineTimer bound(patientMs(kPatientMs));
        while (!release && !bound.hasExpired()) QThread::msleep(1);
        finished = true;
    });
    std::thread second([&] { outcome = performDocumentWrite({file, "newer\n", "new\n", "Autosave"}); });
    QDeadlineTimer deadline(patientMs(kPatientMs));
    while (!inHook && !deadline.hasExpired()) QThread::msleep(1);
    ASSERT_TRUE(inHook);
    // Let go a moment after the setter is called; the setter waits for it however long it takes.
    std::thread releaser([&] {
        QThread::msleep(50);
        release = true;
    });
    setDocumentWriteBeforeReplace(nullptr);
    EXPECT_TRUE(finished) << "the setter returned while the seam it replaced still ran";
    releaser.join();
    second.join();
    EXPECT_EQ(readBytes(file), "newer\n");
}

} // namespace
