#include "app/workspace/FileWatcher.h"

#include "app/workspace/InotifyHub.h"

#include <QPointer>

#include <sys/inotify.h>
#include <sys/stat.h>

namespace tarlo {

namespace {

constexpr uint32_t fileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t folderEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
constexpr int reopenDelayMs = 120;

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileWatcher::FileWatcher(std::string path, std::function<void()> onChange, QObject* parent)
    : QObject(parent), path_(std::move(path)), onChange_(std::move(onChange)) {
    reopen_.setSingleShot(true);
    reopen_.setInterval(reopenDelayMs);
    connect(&reopen_, &QTimer::timeout, this, [this] {
        start();
        if (isWatchingFile()) onChange_();
    });
    start();
}

FileWatcher::~FileWatcher() {
    stop();
}

void FileWatcher::start() {
    endFileWatch();
    endFolderWatch();
    struct stat st {};
    // Only regular files: a FIFO or device at the path is never a document.
    if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        watchFolder();
        return;
    }
    fileSub_ =
        InotifyHub::instance().subscribe(path_, fileEvents, [this](uint32_t events) { fileEvent(events); });
    if (!fileSub_) {
        watchFolder();
        return;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

void FileWatcher::stop() {
    reopen_.stop();
    endFolderWatch();
    endFileWatch();
}

void FileWatcher::fileEvent(uint32_t events) {
    // A rename over the path often reaches the old inode only as a link-count change, so the
    // watcher also checks whether the path still names the inode it watches.
    struct stat st {};
    bool replaced = (events & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) ||
                    stat(path_.c_str(), &st) != 0 || st.st_ino != inode_ || st.st_dev != device_;
    if (replaced) endFileWatch();
    QPointer<FileWatcher> self(this); // the owner may drop the watcher in its callback
    onChange_();
    if (self && replaced) rearm();
}

void FileWatcher::rearm() {
    endFileWatch();
    reopen_.start();
}

void FileWatcher::watchFolder() {
    dirSub_ =
        InotifyHub::instance().subscribe(folderOf(path_), folderEvents, [this](uint32_t) { folderEvent(); });
}

void FileWatcher::folderEvent() {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    start();
    if (isWatchingFile()) onChange_();
}

void FileWatcher::endFileWatch() {
    if (fileSub_) InotifyHub::instance().unsubscribe(fileSub_);
    fileSub_ = 0;
}

void FileWatcher::endFolderWatch() {
    if (dirSub_) InotifyHub::instance().unsubscribe(dirSub_);
    dirSub_ = 0;
}

} // namespace tarlo
