#pragma once
// Follows the folders of a workspace on disk: one reader thread over an inotify instance of its
// own watches every folder the scan's skip rules allow (at any depth, new and moved-in ones
// too) plus each ".git" folder and its worktrees. Events become changes with a path and flags,
// are coalesced per path over the latency (flags OR-ed, first-seen order), filtered on the
// thread, and handed to onChange there. Lost events (overflow) report 0x4, a workspace folder
// gone 0x20 (its parent is watched until it returns), the watch limit reached 0x2 (one log
// line, then again every 60 s).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarlo {

struct DirectoryChange {
    std::string path;
    uint32_t flags = 0;
    friend bool operator==(const DirectoryChange&, const DirectoryChange&) = default;
};

namespace change_flag {
inline constexpr uint32_t mustScanSubDirs = 0x1;
inline constexpr uint32_t userDropped = 0x2;
inline constexpr uint32_t kernelDropped = 0x4;
inline constexpr uint32_t eventIdsWrapped = 0x8;
inline constexpr uint32_t rootChanged = 0x20;
inline constexpr uint32_t created = 0x100;
inline constexpr uint32_t removed = 0x200;
inline constexpr uint32_t attributes = 0x400;
inline constexpr uint32_t renamed = 0x800;
inline constexpr uint32_t written = 0x1000;
inline constexpr uint32_t isFile = 0x10000;
inline constexpr uint32_t isDir = 0x20000;
inline constexpr uint32_t cloned = 0x400000;
} // namespace change_flag

class DirectoryWatcher {
  public:
    using Batch = std::vector<DirectoryChange>;
    using Filter = std::function<bool(const Batch&)>;
    using Handler = std::function<void(const Batch&)>;

    // Null when none of the paths exists or no inotify instance can be had. Both callbacks run
    // on the reader thread.
    static std::unique_ptr<DirectoryWatcher>
    create(const std::vector<std::string>& paths, Filter shouldNotify, Handler onChange,
           std::chrono::milliseconds latency = std::chrono::seconds(1));
    // Stops and joins the reader; no callback runs afterwards.
    ~DirectoryWatcher();

    // Kernel watches held now, and whether the first set-up walk has finished.
    size_t watchCount() const { return watchCount_.load(); }
    bool ready() const { return ready_.load(); }
    // How long the first set-up walk took.
    std::chrono::microseconds setupTime() const { return std::chrono::microseconds(setupMicros_.load()); }
    // Becomes ready with the first set-up walk: a scan that waits for it misses no change, as
    // whatever changes after it read a folder is reported. Outlives the watcher.
    std::shared_future<void> setupDone() const { return setupDone_; }

    // Tests shorten the wait between rescans after the watch limit was reached.
    static void setLimitRetryInterval(std::chrono::milliseconds interval);
    // Tests change the disk through this on the reader thread of each watcher created
    // afterwards, just before its set-up walk, as if the walk were slow; null removes it.
    static void setBeforeSetupHook(std::function<void()> hook);

    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  private:
    struct Reader;
    DirectoryWatcher() = default;

    std::unique_ptr<Reader> reader_;
    std::thread thread_;
    std::atomic<size_t> watchCount_{0};
    std::atomic<bool> ready_{false};
    std::atomic<int64_t> setupMicros_{0};
    std::promise<void> setupPromise_;
    std::shared_future<void> setupDone_ = setupPromise_.get_future().share();
    friend struct Reader;
};

} // namespace tarlo
