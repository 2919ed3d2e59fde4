#include "app/workspace/InotifyHub.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tarlo {

InotifyHub& InotifyHub::instance() {
    // Never destroyed: watchers torn down during static destruction must still find it.
    static InotifyHub* hub = new InotifyHub;
    return *hub;
}

InotifyHub::InotifyHub() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &InotifyHub::readEvents);
}

InotifyHub::~InotifyHub() {
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
}

uint64_t InotifyHub::subscribe(const std::string& path, uint32_t mask, Callback callback) {
    if (fd_ < 0) return 0;
    // IN_MASK_ADD: one inode has one descriptor, so a second subscriber widens the mask instead
    // of replacing the first one's.
    int wd = inotify_add_watch(fd_, path.c_str(), mask | IN_MASK_ADD);
    if (wd < 0) return 0;
    ++watches_[wd];
    uint64_t id = nextId_++;
    subscribers_.emplace(id, Subscriber{wd, mask, std::move(callback)});
    return id;
}

void InotifyHub::unsubscribe(uint64_t subscription) {
    auto it = subscribers_.find(subscription);
    if (it == subscribers_.end()) return;
    int wd = it->second.wd;
    subscribers_.erase(it);
    auto w = watches_.find(wd);
    if (w != watches_.end() && --w->second == 0) {
        watches_.erase(w);
        inotify_rm_watch(fd_, wd);
    }
}

void InotifyHub::readEvents() {
    alignas(inotify_event) char buffer[16384];
    std::map<int, uint32_t> byWatch;
    bool overflow = false;
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            if (event->mask & IN_Q_OVERFLOW)
                overflow = true;
            else
                byWatch[event->wd] |= event->mask;
            p += sizeof(inotify_event) + event->len;
        }
    }
    // One notice per subscriber for the whole batch. Callbacks may subscribe and unsubscribe,
    // so the recipients are settled first and looked up again before each call.
    std::vector<std::pair<uint64_t, uint32_t>> notices;
    for (const auto& [id, sub] : subscribers_) {
        uint32_t events = 0;
        if (auto it = byWatch.find(sub.wd); it != byWatch.end())
            events = it->second & (sub.mask | IN_IGNORED);
        if (overflow) events |= IN_Q_OVERFLOW;
        if (events) notices.emplace_back(id, events);
    }
    // A dropped watch is gone in the kernel: its subscribers keep their ids, but the count goes.
    for (const auto& [wd, events] : byWatch) {
        if (events & IN_IGNORED) watches_.erase(wd);
    }
    for (auto [id, events] : notices) {
        auto it = subscribers_.find(id);
        if (it == subscribers_.end()) continue;
        if (events & IN_IGNORED) it->second.wd = -1;
        Callback callback = it->second.callback;
        callback(events);
    }
}

} // namespace tarlo
