// The file watcher on the shared inotify instance, with real files and timers.
#include "app/workspace/FileWatcher.h"
#include "../../support/TempFiles.h"
#include "app/workspace/InotifyHub.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

// Counts this process's open inotify instances by where the links in /proc/self/fd point. An entry
// that cannot be read is skipped through the error code instead of throwing.
int inotifyDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target.string() == "anon_inode:inotify") ++count;
    }
    return count;
}

} // namespace

TEST(FileWatcher, AtomicSaveGivesANoticeThenOneMoreAfterTheReopen) {
    TempFolder tmp;
    std::string file = tmp.path("plan.tarlo.md");
    writeBytes(file, "one\n");
    std::vector<qint64> notices;
    QElapsedTimer clock;
    FileWatcher watcher(file, [&] { notices.push_back(clock.elapsed()); });
    ASSERT_TRUE(watcher.isWatchingFile());

    writeBytes(tmp.path("new.tmp"), "two\n");
    // Started just before the rename. The reopen shows in the gap between the two notices, so
    // notices at 5 ms and 130 ms pass below, while 5 ms and 60 ms fail.
    clock.start();
    std::rename(tmp.path("new.tmp").c_str(), file.c_str());
    ASSERT_TRUE(waitUntil([&] { return notices.size() >= 2; }));
    // The wait above accepts two or more, so this pause gives a third notice time to arrive before
    // the exact count is checked.
    QTest::qWait(200);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_GE(notices[1] - notices[0], 100);
    EXPECT_TRUE(watcher.isWatchingFile());

    // The watch follows the new file.
    writeBytes(file, "three\n");
    EXPECT_TRUE(waitUntil([&] { return notices.size() == 3; }));
}

TEST(FileWatcher, DeletedFileIsAwaitedInItsFolder) {
    TempFolder tmp;
    std::string file = tmp.path("a.md");
    writeBytes(file, "x");
    int notices = 0;
    FileWatcher watcher(file, [&] { ++notices; });
    std::remove(file.c_str());
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatchingFolder(); }));
    EXPECT_EQ(notices, 1); // the deletion; none for the reopen that found nothing

    writeBytes(tmp.path("other.md"), "y"); // another file: no notice
    QTest::qWait(100);
    EXPECT_EQ(notices, 1);

    writeBytes(file, "back");
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatchingFile(); }));
    EXPECT_TRUE(waitUntil([&] { return notices >= 2; }));
}

TEST(FileWatcher, StopEndsNoticesAndAPendingReopen) {
    TempFolder tmp;
    std::string file = tmp.path("a.md");
    writeBytes(file, "x");
    int notices = 0;
    FileWatcher watcher(file, [&] { ++notices; });
    std::remove(file.c_str());
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }));
    // The deletion's notice is in and the reopen is still to come. The first test wants at least
    // 100 ms between the two, so the 250 ms pause below is long enough to show a reopen that
    // stop() left running.
    watcher.stop();
    writeBytes(file, "again");
    QTest::qWait(250);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(watcher.isWatchingFile());
    EXPECT_FALSE(watcher.isWatchingFolder());
}

TEST(FileWatcher, WatchersOfOneFileShareItsDescriptorUntilTheLastGoes) {
    TempFolder tmp;
    std::string file = tmp.path("a.md");
    writeBytes(file, "x");
    // The hub is shared across the process, so the test compares with the count it finds here and
    // not with zero.
    size_t before = InotifyHub::instance().watchCount();
    int first = 0, second = 0;
    auto a = std::make_unique<FileWatcher>(file, [&] { ++first; });
    FileWatcher b(file, [&] { ++second; });
    // Within one instance inotify gives a file a single watch, so both watchers hold the same
    // descriptor; removing it with the first would silence the second.
    EXPECT_EQ(InotifyHub::instance().watchCount(), before + 1);
    a.reset(); // must not remove the kernel watch b still uses
    writeBytes(file, "y");
    EXPECT_TRUE(waitUntil([&] { return second >= 1; }));
    EXPECT_EQ(first, 0);
}

TEST(FileWatcher, ManyWatchersUseOneInotifyInstance) {
    TempFolder tmp;
    std::vector<std::unique_ptr<FileWatcher>> watchers;
    QDir().mkpath(tmp.dir.path() + "/deep");
    for (int i = 0; i < 40; ++i) {
        std::string name = "f" + std::to_string(i) + ".md";
        // Odd numbers get a file, so 20 watchers start on a file and 20 start with theirs absent.
        if (i % 2) writeBytes(tmp.path(name), "x");
        watchers.push_back(std::make_unique<FileWatcher>(tmp.path(name), [] {}));
    }
    EXPECT_EQ(inotifyDescriptors(), 1);
}
