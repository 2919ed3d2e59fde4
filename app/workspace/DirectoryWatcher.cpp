/*
 * Watches folder trees through inotify on a thread of its own and hands the changes over in
 * batches. create() fills a Reader and starts its thread; run() sets up the watches and then loops
 * on poll(). There readAll() passes kernel events to handle(), which records changes and adds or
 * drops watches as folders come and go, and flush() delivers a batch once its latency has passed.
 * From then on the watch and batch tables are used by that thread alone and need no lock; the
 * destructor stops it through the wake descriptor.
 */
#include "app/workspace/DirectoryWatcher.h"

#include "app/workspace/WorkspacePaths.h"

#include <QLoggingCategory>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <unordered_map>

namespace tarlo {

Q_LOGGING_CATEGORY(lcWatch, "app.tarlo.workspace.watch")

namespace {

using Clock = std::chrono::steady_clock;
namespace f = change_flag;

// IN_ONLYDIR together with IN_DONT_FOLLOW makes adding a watch fail for files and for links, so
// the watches stay inside the real tree.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// Inside ".git" only a HEAD file matters; its writes are atomic renames.
constexpr uint32_t kGitMask = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr uint32_t kParentMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;

// Atomic because the setter and the reader's thread may touch it at the same time.
std::atomic<int64_t> limitRetryMs{60000};
std::function<void()>& beforeSetupHook() {
    static std::function<void()> hook;
    return hook;
}

// lstat() does not follow links, so a link to a folder is not a folder here.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& folder, const char* name) {
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

} // namespace

// The state and loop of the watching thread. The DirectoryWatcher owns it and must outlive the
// thread, which writes to it through owner.
struct DirectoryWatcher::Reader {
    enum class Kind { folder, git, parent };
    struct Watch {
        std::string path;
        Kind kind;
    };

    DirectoryWatcher* owner;
    std::vector<std::string> roots;
    Filter shouldNotify;
    Handler onChange;
    std::function<void()> beforeSetup;
    std::chrono::milliseconds latency;
    int fd = -1, wake = -1;
    std::unordered_map<int, Watch> watches;
    // One entry for each path, in the order first seen; pendingIndex gives a path's position in
    // this list, so the two must be changed together.
    std::vector<DirectoryChange> pending;
    std::unordered_map<std::string, size_t> pendingIndex;
    // When the first change of the batch came, not the latest.
    Clock::time_point batchStart;
    bool limitReached = false;
    Clock::time_point nextRetry;

    ~Reader() {
        if (fd >= 0) ::close(fd);
        if (wake >= 0) ::close(wake);
    }

    // Changes to one path within a batch are merged: a file created and then written gives one
    // entry with both flags.
    void record(const std::string& path, uint32_t flags) {
        if (pending.empty()) batchStart = Clock::now();
        auto [it, fresh] = pendingIndex.emplace(path, pending.size());
        if (fresh)
            pending.push_back({path, flags});
        else
            pending[it->second].flags |= flags;
    }

    int addWatch(const std::string& path, Kind kind) {
        int wd = inotify_add_watch(fd, path.c_str(),
                                   kind == Kind::folder ? kFolderMask
                                   : kind == Kind::git  ? kGitMask
                                                        : kParentMask);
        if (wd < 0) {
            // Only a used-up watch limit starts the rescans; other failures, such as a folder that
            // has just vanished, merely return -1.
            if (errno == ENOSPC) limitHit();
            return -1;
        }
        // inotify returns the same number for a folder it already watches, so adding one twice
        // replaces its entry and does not double it.
        watches[wd] = {path, kind};
        owner->watchCount_.store(watches.size());
        return wd;
    }

    // The watch limit: one log line, a full rescan now and every interval after.
    void limitHit() {
        if (!limitReached)
            qCWarning(lcWatch, "tarlo: the system's limit of watched folders is reached; the workspace is "
                               "rescanned every minute instead");
        // Just the first hit asks for a rescan at once; later ones only move the next retry.
        if (!limitReached && !roots.empty()) record(roots.front(), f::userDropped);
        limitReached = true;
        nextRetry = Clock::now() + std::chrono::milliseconds(limitRetryMs.load());
    }

    // Every folder below path the scan would enter, and the ".git" folders with their worktrees.
    void addTree(const std::string& top) {
        std::vector<std::string> stack{top};
        while (!stack.empty()) {
            std::string folder = std::move(stack.back());
            stack.pop_back();
            // The watch comes before the listing: a subfolder made in between shows up as an
            // event, in the listing or in both, and a second add does no harm.
            if (addWatch(folder, Kind::folder) < 0) continue;
            DIR* dir = ::opendir(folder.c_str());
            if (!dir) continue;
            while (dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                bool folderEntry = entry->d_type == DT_DIR;
                std::string path = join(folder, name);
                // Some file systems do not give the type in the listing, so it is looked up.
                if (entry->d_type == DT_UNKNOWN) folderEntry = isFolder(path);
                if (!folderEntry) continue;
                if (std::string_view(name) == ".git")
                    addGit(path);
                else if (!isSkippedFolderName(name))
                    stack.push_back(std::move(path));
            }
            ::closedir(dir);
        }
    }

    void addGit(const std::string& git) {
        addWatch(git, Kind::git);
        std::string worktrees = git + "/worktrees";
        // Fails when the repository has no worktrees folder, and then there is nothing more to
        // watch.
        if (addWatch(worktrees, Kind::git) < 0) return;
        if (DIR* dir = ::opendir(worktrees.c_str())) {
            while (dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.') addWatch(join(worktrees, entry->d_name), Kind::git);
            ::closedir(dir);
        }
    }

    // A workspace folder that is gone: its nearest existing ancestor is watched until it returns.
    void awaitRoot(const std::string& root) {
        // With "/a/b/c" missing and "/a" the nearest folder left, the watch goes on "/a".
        std::string folder = parentPath(root);
        while (!folder.empty() && folder != "/" && !isFolder(folder)) folder = parentPath(folder);
        if (!folder.empty()) addWatch(folder, Kind::parent);
    }

    // A moved folder keeps its kernel watch, which would go on reporting under the old path.
    // Parent watches stay, since they wait for missing roots.
    void forgetWithin(const std::string& folder) {
        for (auto it = watches.begin(); it != watches.end();) {
            if (it->second.kind != Kind::parent && isWithin(it->second.path, folder)) {
                // The kernel answers with IN_IGNORED for this number; handle() finds no entry for
                // it and drops it.
                inotify_rm_watch(fd, it->first);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
        owner->watchCount_.store(watches.size());
    }

    bool isRoot(const std::string& path) const {
        for (const std::string& r : roots)
            if (r == path) return true;
        return false;
    }

    void handle(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            // The queue overflowed and events are lost, so no exact path can be given; the first
            // root stands for the whole workspace.
            record(roots.front(), f::kernelDropped);
            return;
        }
        auto it = watches.find(event.wd);
        if (it == watches.end()) return;
        // The kernel has removed the watch itself, for example because the folder was deleted.
        if (event.mask & IN_IGNORED) {
            watches.erase(it);
            owner->watchCount_.store(watches.size());
            return;
        }
        // Copied because the calls below can erase this entry from the table.
        Watch watch = it->second;
        // An event about the watched folder itself carries no name.
        std::string path = event.len ? join(watch.path, event.name) : watch.path;
        // Works step by step: with "/a/b/c" missing and "/a" watched, the arrival of "/a/b" moves
        // the wait there, and the arrival of "c" lets the second loop watch the tree.
        if (watch.kind == Kind::parent) {
            // Something appeared on the way to a missing workspace folder.
            for (const std::string& root : roots)
                if (isWithin(root, watch.path) && !isFolder(root)) awaitRoot(root);
            for (const std::string& root : roots)
                if (isWithin(root, path) && isFolder(root) && !hasWatchOn(root)) {
                    // hasWatchOn() above keeps a root that is already watched from being scanned
                    // and reported again.
                    addTree(root);
                    record(root, f::rootChanged);
                }
            return;
        }
        if (watch.kind == Kind::git) {
            std::string_view name(event.name);
            if (event.len && name == "HEAD") record(path, f::renamed | f::isFile);
            // A new folder under "worktrees" is a new worktree, whose own HEAD has to be watched.
            if (event.len && (event.mask & IN_ISDIR) && watch.path.ends_with("/worktrees"))
                addWatch(path, Kind::git);
            return;
        }
        // A root that is gone loses its watches and goes back to waiting, so its return is
        // noticed.
        if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && isRoot(watch.path)) {
            record(watch.path, f::rootChanged);
            forgetWithin(watch.path);
            awaitRoot(watch.path);
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return; // its parent reports it
        uint32_t flags = (event.mask & IN_ISDIR) ? f::isDir : f::isFile;
        if (event.mask & IN_CREATE) flags |= f::created;
        if (event.mask & IN_DELETE) flags |= f::removed;
        if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= f::renamed;
        if (event.mask & IN_CLOSE_WRITE) flags |= f::written;
        if (event.mask & IN_ATTRIB) flags |= f::attributes;
        record(path, flags);
        if (!(event.mask & IN_ISDIR)) return;
        if (event.mask & IN_MOVED_FROM) forgetWithin(path);
        // The new folder is walked, not just watched, because subfolders may have been made in it
        // before its watch existed.
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            if (std::string_view(event.name) == ".git")
                addGit(path);
            else if (!isSkippedFolderName(event.name))
                addTree(path);
        }
    }

    bool hasWatchOn(const std::string& path) const {
        for (const auto& [wd, w] : watches)
            if (w.kind == Kind::folder && w.path == path) return true;
        return false;
    }

    void readAll() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            // The descriptor does not block, so a read with nothing left fails and ends the loop.
            if (n <= 0) return;
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                handle(*event);
                // Events vary in length, as len counts the name with its padding: a 16-byte header
                // and a len of 16 put the next event 32 bytes on.
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

    void flush() {
        std::vector<DirectoryChange> batch = std::move(pending);
        // List and index are emptied before the handler runs; an old index would point to entries
        // that are gone.
        pending.clear();
        pendingIndex.clear();
        // Filter and handler run on the reader's thread, so neither may destroy the watcher, whose
        // destructor waits for that thread.
        if (!shouldNotify || shouldNotify(batch))
            if (onChange) onChange(batch);
    }

    void run() {
        if (beforeSetup) beforeSetup();
        auto started = Clock::now();
        for (const std::string& root : roots) {
            if (isFolder(root))
                addTree(root);
            else
                awaitRoot(root);
        }
        owner->setupMicros_.store(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
        owner->ready_.store(true);
        // Set after the watches are in place, so whoever waits on it can rely on later changes
        // being seen.
        owner->setupPromise_.set_value();
        for (;;) {
            int timeout = -1;
            auto now = Clock::now();
            auto until = [&](Clock::time_point t) {
                // Rounded up, because a wait cut to whole milliseconds would end just before the
                // deadline and spin.
                return int(
                    std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(t - now).count()));
            };
            // With a latency of 300 ms and a first change 100 ms ago, poll() waits 200 ms; with
            // nothing pending and no retry due it waits without end.
            if (!pending.empty()) timeout = until(batchStart + latency);
            if (limitReached) timeout = timeout < 0 ? until(nextRetry) : std::min(timeout, until(nextRetry));
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) return;
            // Stopping comes before reading and delivery, so a batch still pending is dropped.
            if (fds[1].revents & POLLIN) return;
            if (fds[0].revents & POLLIN) readAll();
            now = Clock::now();
            if (limitReached && now >= nextRetry) {
                record(roots.front(), f::userDropped);
                nextRetry = now + std::chrono::milliseconds(limitRetryMs.load());
            }
            // Counted from the batch's first change, so a steady stream of changes cannot put
            // delivery off for ever.
            if (!pending.empty() && now >= batchStart + latency) flush();
        }
    }
};

// Returns null when no path is an existing folder or a descriptor cannot be opened.
std::unique_ptr<DirectoryWatcher> DirectoryWatcher::create(const std::vector<std::string>& paths,
                                                           Filter shouldNotify, Handler onChange,
                                                           std::chrono::milliseconds latency) {
    std::vector<std::string> existing;
    for (const std::string& p : paths)
        if (isFolder(p)) existing.push_back(p);
    if (existing.empty()) return nullptr;
    std::unique_ptr<DirectoryWatcher> watcher(new DirectoryWatcher);
    auto reader = std::make_unique<Reader>();
    reader->owner = watcher.get();
    // Takes the missing paths too, so that run() can wait for them to appear.
    reader->roots = paths;
    reader->shouldNotify = std::move(shouldNotify);
    reader->onChange = std::move(onChange);
    reader->latency = latency;
    reader->beforeSetup = beforeSetupHook();
    reader->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    reader->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (reader->fd < 0 || reader->wake < 0) return nullptr;
    watcher->reader_ = std::move(reader);
    // Started last, once the Reader is filled in and owned; the plain pointer holds because the
    // destructor joins the thread.
    watcher->thread_ = std::thread([r = watcher->reader_.get()] { r->run(); });
    return watcher;
}

DirectoryWatcher::~DirectoryWatcher() {
    if (!reader_) return;
    uint64_t one = 1;
    // Makes the wake descriptor readable, which ends the wait in poll() even when it has no
    // timeout.
    [[maybe_unused]] ssize_t n = ::write(reader_->wake, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

void DirectoryWatcher::setLimitRetryInterval(std::chrono::milliseconds interval) {
    limitRetryMs.store(interval.count());
}

void DirectoryWatcher::setBeforeSetupHook(std::function<void()> hook) {
    // create() copies the hook, so it has to be set before the watcher is created.
    beforeSetupHook() = std::move(hook);
}

} // namespace tarlo
