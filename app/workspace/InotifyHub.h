#pragma once
// The process's one inotify instance. Per-user instance limits are low, so every watcher of the
// app (open documents, palette files, workspace folders) subscribes here instead of owning one.

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tarlo {

class InotifyHub : public QObject {
    Q_OBJECT
  public:
    // Receives the union of the event bits of one read batch that concern the subscription.
    // IN_IGNORED: the watch is gone (its inode was dropped); IN_Q_OVERFLOW: events were lost.
    using Callback = std::function<void(uint32_t events)>;

    // The shared instance, created on the main thread on first use.
    static InotifyHub& instance();

    // Watches path for the events in mask; 0 when it cannot (missing path, no instance).
    uint64_t subscribe(const std::string& path, uint32_t mask, Callback callback);
    // Ends a subscription; the kernel watch goes only when its last subscriber has gone.
    void unsubscribe(uint64_t subscription);

    // The instance's descriptor (-1 when inotify is unavailable).
    int descriptor() const { return fd_; }
    // Kernel watches in use.
    size_t watchCount() const { return watches_.size(); }

  private:
    InotifyHub();
    ~InotifyHub() override;
    void readEvents();

    struct Subscriber {
        int wd;
        uint32_t mask;
        Callback callback;
    };
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, Subscriber> subscribers_;
    std::map<int, int> watches_; // descriptor to subscriber count
};

} // namespace tarlo
