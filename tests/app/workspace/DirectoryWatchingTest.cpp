// Following the disk with real inotify: coalescing, filtering, lost events, workspace folders
// that vanish and return, and a store whose document list follows what other processes do.
#include "../../support/Waiting.h"
#include "app/workspace/DirectoryWatcher.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/io/FileIO.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace tarlo {
namespace {

namespace fs = std::filesystem;
namespace cf = change_flag;
using namespace std::chrono_literals;

// Batches the watcher hands over, collected from its thread.
struct Inbox {
    std::mutex mutex;
    std::vector<DirectoryWatcher::Batch> batches;
    void add(const DirectoryWatcher::Batch& b) {
        std::lock_guard lock(mutex);
        batches.push_back(b);
    }
    std::vector<DirectoryWatcher::Batch> taken() {
        std::lock_guard lock(mutex);
        return batches;
    }
    size_t count(const std::function<bool(const DirectoryChange&)>& match) {
        size_t n = 0;
        for (const auto& b : taken())
            for (const DirectoryChange& c : b) n += match(c);
        return n;
    }
    bool waitFor(const std::function<bool(const DirectoryChange&)>& match, int ms = 10000, size_t times = 1) {
        return ::tarlo::testing::waitUntil([&] { return count(match) >= times; }, ms);
    }
};

std::string put(const std::string& path, const std::string& text = "# x\n") {
    fs::create_directories(fs::path(path).parent_path());
    writeFileAtomically(path, text);
    return path;
}

// A save as editors do it (a temporary file renamed over the target), without waiting for disk.
void quickSave(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp~";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    fs::rename(temporary, path);
}

int openDescriptors() {
    return int(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class Watching : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = canonicalPath(dir.path().toStdString());
    }
    std::unique_ptr<DirectoryWatcher> watch(DirectoryWatcher::Filter filter = nullptr,
                                            std::chrono::milliseconds latency = 200ms) {
        auto w = DirectoryWatcher::create(
            {root}, std::move(filter), [this](const auto& b) { inbox.add(b); }, latency);
        EXPECT_TRUE(w);
        EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return w->ready(); }));
        return w;
    }
    QTemporaryDir dir;
    std::string root;
    Inbox inbox;
};

TEST_F(Watching, CoalescesPerPathInFirstSeenOrder) {
    auto w = watch(nullptr, 1s); // both writes fall within it however busy the machine
    std::string a = root + "/a.md", b = root + "/b.md";
    {
        std::FILE* f = std::fopen(a.c_str(), "w");
        std::fputs("one", f);
        std::fclose(f);
    }
    put(b);
    ASSERT_TRUE(inbox.waitFor([&](const DirectoryChange& c) { return c.path == b; }));
    auto batches = inbox.taken();
    ASSERT_EQ(batches.size(), 1u) << "one batch over the latency";
    const auto& batch = batches[0];
    ASSERT_GE(batch.size(), 2u);
    EXPECT_EQ(batch[0].path, a);
    EXPECT_EQ(batch[0].flags & (cf::created | cf::written | cf::isFile),
              cf::created | cf::written | cf::isFile);
    auto renamedB = std::find_if(batch.begin(), batch.end(), [&](const auto& c) { return c.path == b; });
    ASSERT_NE(renamedB, batch.end());
    EXPECT_TRUE(renamedB->flags & cf::renamed) << "an atomic save arrives as a rename";
}

TEST_F(Watching, SkippedFoldersAreNotWatchedAndGitHeadIs) {
    fs::create_directories(root + "/node_modules");
    fs::create_directories(root + "/.git");
    put(root + "/.git/HEAD", "ref: refs/heads/main\n");
    auto w = watch(&RepoStore::isNoteworthyBatch);
    for (int i = 0; i < 1000; ++i) quickSave(root + "/node_modules/p" + std::to_string(i) + ".md", "# p\n");
    put(root + "/.git/HEAD.lock", "ref: refs/heads/other\n");
    fs::rename(root + "/.git/HEAD.lock", root + "/.git/HEAD");
    ASSERT_TRUE(inbox.waitFor([&](const DirectoryChange& c) { return RepoStore::isGitHeadPath(c.path); }));
    for (const auto& batch : inbox.taken())
        for (const DirectoryChange& c : batch)
            EXPECT_EQ(c.path.find("node_modules"), std::string::npos) << c.path;
}

TEST_F(Watching, LostEventsAreReportedOnce) {
    std::mutex gate;
    gate.lock();
    std::atomic<bool> held = false;
    // The reader is held in its first filter call while 20,000 files appear.
    auto w = watch(
        [&](const DirectoryWatcher::Batch&) {
            if (!held.exchange(true)) std::lock_guard wait(gate);
            return true;
        },
        50ms);
    put(root + "/start.md");
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return held.load(); }, 10000));
    for (int i = 0; i < 20000; ++i) {
        std::FILE* f = std::fopen((root + "/f" + std::to_string(i) + ".md").c_str(), "w");
        if (f) std::fclose(f);
    }
    gate.unlock();
    ASSERT_TRUE(inbox.waitFor([](const DirectoryChange& c) { return c.flags & cf::kernelDropped; }, 8000));
    int overflows = 0;
    for (const auto& batch : inbox.taken())
        for (const DirectoryChange& c : batch) overflows += (c.flags & cf::kernelDropped) != 0;
    EXPECT_EQ(overflows, 1);
}

TEST_F(Watching, AWorkspaceFolderDeletedAndRecreatedIsWatchedAgain) {
    std::string ws = root + "/ws";
    fs::create_directories(ws);
    auto w = DirectoryWatcher::create(
        {ws}, nullptr, [this](const auto& b) { inbox.add(b); }, 100ms);
    ASSERT_TRUE(w);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return w->ready(); }));
    fs::remove_all(ws);
    ASSERT_TRUE(
        inbox.waitFor([&](const DirectoryChange& c) { return c.path == ws && (c.flags & cf::rootChanged); }));
    fs::create_directories(ws);
    // Its return is reported once it is watched again.
    ASSERT_TRUE(inbox.waitFor(
        [&](const DirectoryChange& c) { return c.path == ws && (c.flags & cf::rootChanged); }, 10000, 2));
    put(ws + "/back.md");
    EXPECT_TRUE(inbox.waitFor([&](const DirectoryChange& c) { return c.path == ws + "/back.md"; }));
}

TEST_F(Watching, AtomicSavesLeaveDescriptorsAndWatchesAsTheyWere) {
    fs::create_directories(root + "/sub");
    auto w = watch();
    put(root + "/sub/doc.md");
    ASSERT_TRUE(inbox.waitFor([&](const DirectoryChange& c) { return c.path == root + "/sub/doc.md"; }));
    size_t watches = w->watchCount();
    int descriptors = openDescriptors();
    for (int i = 0; i < 1000; ++i) quickSave(root + "/sub/doc.md", "# save " + std::to_string(i) + "\n");
    // Events are read in order: once the last one is in, every save before it was handled.
    put(root + "/sub/last.md");
    ASSERT_TRUE(inbox.waitFor([&](const DirectoryChange& c) { return c.path == root + "/sub/last.md"; }));
    EXPECT_EQ(w->watchCount(), watches);
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST(RepoStoreWatching, FollowsAnotherProcessesChanges) {
    QTemporaryDir dir;
    std::string root = canonicalPath(dir.path().toStdString());
    fs::create_directories(root + "/.git");
    put(root + "/.git/HEAD", "ref: refs/heads/main\n");
    RepoStore store(root);
    store.setShowMarkdown(true);
    store.rescan();
    // The first list is shown: what comes after it is news (what comes before is in it).
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return store.directoryWatcher() && store.directoryWatcher()->ready() && !store.isScanning(); },
        10000));

    // mkdir -p n/m && echo x > n/m/x.md, as a shell would.
    fs::create_directories(root + "/n/m");
    {
        std::FILE* f = std::fopen((root + "/n/m/x.md").c_str(), "w");
        std::fputs("x\n", f);
        std::fclose(f);
    }
    EXPECT_TRUE(
        ::tarlo::testing::waitUntil([&] { return store.doc(root + "/n/m/x.md").has_value(); }, 10000));
    EXPECT_TRUE(store.unseenPaths().count(root + "/n/m/x.md")) << "appeared behind the user's back";

    int64_t revision = store.gitStateRevision();
    put(root + "/.git/HEAD.lock", "ref: refs/heads/other\n");
    fs::rename(root + "/.git/HEAD.lock", root + "/.git/HEAD");
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return store.gitStateRevision() == revision + 1; }, 10000));
    // The lock file and the rename come in one batch: whatever it queued has run, with no
    // second step.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.gitStateRevision(), revision + 1);

    fs::remove(root + "/n/m/x.md");
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return !store.doc(root + "/n/m/x.md"); }, 10000));
}

// An agent writes the moment the folder opens: what it does while the watches are still being
// added shows in the list, without waiting for some later rescan.
TEST(RepoStoreWatching, ChangesMadeWhileTheWatchesGoInAreNotMissed) {
    QTemporaryDir dir;
    std::string root = canonicalPath(dir.path().toStdString());
    put(root + "/a.md");
    put(root + "/sub/b.md");
    struct HookGuard {
        ~HookGuard() { DirectoryWatcher::setBeforeSetupHook(nullptr); }
    } guard;
    std::atomic<bool> changed = false;
    DirectoryWatcher::setBeforeSetupHook([&] {
        if (changed.exchange(true)) return;
        fs::rename(root + "/a.md", root + "/renamed.md");
        put(root + "/sub/new.md");
    });
    RepoStore store(root);
    store.setShowMarkdown(true);
    store.rescan();
    auto listed = [&] {
        std::vector<std::string> paths;
        for (const TarloDocRef& d : store.docs()) paths.push_back(d.path);
        return paths;
    };
    const std::vector<std::string> expected{root + "/renamed.md", root + "/sub/b.md", root + "/sub/new.md"};
    EXPECT_TRUE(::tarlo::testing::waitUntil(
        [&] { return changed && !store.isScanning() && listed() == expected; }, 10000))
        << ::testing::PrintToString(listed());
}

// Keeps every thread of the global pool busy until released, so the store's scans wait to start.
class PoolHold {
  public:
    PoolHold() {
        int threads = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                ++holding_;
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return free_; });
            });
        held = ::tarlo::testing::waitUntil([&] { return holding_ == threads; }, 10000);
    }
    ~PoolHold() { release(); }
    void release() {
        {
            std::lock_guard lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }
    bool held = false;

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
    std::atomic<int> holding_ = 0;
};

// A file made while the first list is being read is in that list: nobody saw the folder without
// it, so it is not news.
TEST(RepoStoreWatching, AFileMadeWhileTheFirstListIsReadIsListedNotUnseen) {
    QTemporaryDir dir;
    std::string root = canonicalPath(dir.path().toStdString());
    fs::create_directories(root + "/.git");
    put(root + "/.git/HEAD", "ref: refs/heads/main\n");
    put(root + "/a.md");
    PoolHold hold;
    ASSERT_TRUE(hold.held);
    RepoStore store(root);
    store.setShowMarkdown(true);
    store.rescan();
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return store.directoryWatcher() && store.directoryWatcher()->ready(); }, 10000));
    ASSERT_TRUE(store.isScanning());
    fs::create_directories(root + "/n");
    put(root + "/n/x.md");
    put(root + "/a.md", "# a, changed\n");
    // Events come in order: once the branch switch is in, the changes before it are queued.
    int64_t revision = store.gitStateRevision();
    put(root + "/.git/HEAD", "ref: refs/heads/other\n");
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return store.gitStateRevision() > revision; }, 10000));
    hold.release();
    EXPECT_TRUE(::tarlo::testing::waitUntil(
        [&] { return !store.isScanning() && store.doc(root + "/n/x.md") && store.doc(root + "/a.md"); },
        10000));
    EXPECT_TRUE(store.unseenPaths().empty()) << ::testing::PrintToString(store.unseenPaths());

    // After it, a new file is news.
    put(root + "/n/y.md");
    EXPECT_TRUE(
        ::tarlo::testing::waitUntil([&] { return store.unseenPaths().count(root + "/n/y.md") > 0; }, 10000));
}

TEST(RepoStoreWatching, AChangedLinkedDocumentStaysListedAsTheLink) {
    QTemporaryDir dir;
    std::string root = canonicalPath(dir.path().toStdString());
    put(root + "/target/real.md");
    fs::create_directories(root + "/docs");
    fs::create_symlink(root + "/target/real.md", root + "/docs/link.md");
    RepoStore store(root + "/docs");
    store.setShowMarkdown(true);
    store.handleDirectoryChanges({{root + "/docs/link.md", cf::written | cf::isFile}});
    ASSERT_EQ(store.docs().size(), 1u);
    EXPECT_EQ(store.docs()[0].path, root + "/docs/link.md");
}

TEST(RepoStoreWatching, LostEventsCostOneRescan) {
    QTemporaryDir dir;
    RepoStore store(dir.path().toStdString());
    std::string root = store.normalizedScanRoots().front();
    store.enqueueDirectoryChanges({{root, cf::kernelDropped}});
    EXPECT_TRUE(store.rescanPending());
    QCoreApplication::processEvents(); // handled apart, yet well within the rescan's pause
    store.enqueueDirectoryChanges({{root, cf::userDropped}});
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return store.watcherRescans() == 1; }, 10000));
    EXPECT_FALSE(store.rescanPending()) << "no second rescan waits";
    EXPECT_EQ(store.watcherRescans(), 1);
}

} // namespace
} // namespace tarlo
