#include "app/document/FileSettling.h"

#include "engine/io/FileIO.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>

namespace tarlo {

namespace document_write {

namespace {

std::atomic<int> quietMs{DocumentQuiet::defaultIntervalMs};
std::atomic<bool> quitRequested{false};

std::mutex stampMutex;
std::map<std::string, Stamp>& ownStamps() {
    static std::map<std::string, Stamp> stamps;
    return stamps;
}

// How long ago the file was last written by another program, in milliseconds; none when this
// process wrote it last or it is not there.
std::optional<int64_t> outsideWriteAge(const std::string& path, std::optional<Stamp>& seen) {
    seen = stampOf(path);
    if (!seen) return std::nullopt;
    {
        std::lock_guard lock(stampMutex);
        auto own = ownStamps().find(path);
        if (own != ownStamps().end() && own->second == *seen) return std::nullopt;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) - seen->mtime.tv_sec) * 1000 + (now.tv_nsec - seen->mtime.tv_nsec) / 1000000;
}

// The file holds the text last seen with lines only added at its end: what an appender added is
// finished text whoever added it, so a save need not wait for the file to go quiet.
bool onlyGrewFrom(const std::string& path, const std::string& seen) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || size_t(st.st_size) <= seen.size()) return false;
    try {
        std::string now = readRegularFile(path, kMaxDocumentBytes);
        return now.size() > seen.size() && now.compare(0, seen.size(), seen) == 0;
    } catch (const FileError&) {
        return false;
    }
}

} // namespace

std::optional<Stamp> stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

void rememberOwnWrite(const std::string& path, const struct stat& st) {
    std::lock_guard lock(stampMutex);
    ownStamps()[path] = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The processes that have the file open for writing (their descriptors under /proc; only this
// user's processes can be seen, which is where such a writer runs).
Holders writersOf(const Stamp& file) {
    Holders holders;
    holders.dev = file.dev;
    holders.ino = file.ino;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return holders;
    while (const dirent* process = ::readdir(proc.get())) {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0]))) continue;
        const std::string base = std::string("/proc/") + process->d_name;
        std::string fds = base + "/fd";
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(fds.c_str()), ::closedir);
        if (!dir) continue;
        while (const dirent* fd = ::readdir(dir.get())) {
            if (fd->d_name[0] == '.') continue;
            struct stat st {};
            std::string link = fds + "/" + fd->d_name;
            if (::stat(link.c_str(), &st) != 0 || st.st_dev != file.dev || st.st_ino != file.ino) continue;
            std::ifstream info(base + "/fdinfo/" + fd->d_name);
            std::string key;
            unsigned long flags = 0;
            while (info >> key)
                if (key == "flags:" && info >> std::oct >> flags) break;
            if ((flags & O_ACCMODE) == O_RDONLY) continue;
            holders.any = true;
            holders.allAppend = holders.allAppend && (flags & O_APPEND);
            holders.descriptors.push_back(std::move(link));
            if (!holders.name) {
                std::string comm;
                std::getline(std::ifstream(base + "/comm"), comm);
                if (!comm.empty()) holders.name = QString::fromStdString(comm);
            }
        }
    }
    return holders;
}

bool stillHeld(const Holders& holders) {
    for (const std::string& link : holders.descriptors) {
        struct stat st {};
        if (::stat(link.c_str(), &st) == 0 && st.st_dev == holders.dev && st.st_ino == holders.ino)
            return true;
    }
    return false;
}

bool appQuitting() {
    return quitRequested.load();
}

bool writesAtItsOwnPosition(const Holders& holders) {
    return holders.any && !holders.allAppend;
}

// How long until the file's outside write counts as finished (0: now), and who holds it. A
// program that holds the file open at a position of its own is never done before it closes it:
// its next write lands at its own offset, over whatever was written meanwhile. One that only
// appends is done at once: its writes land after the app's, and the in-place write's size check
// sees one that comes between. ownWriteToo: also look for holders when this process wrote the
// file last (a program may have opened it since without writing yet).
int64_t msUntilSettled(const std::string& path, bool ownWriteToo, Holders* seenHolders,
                       QElapsedTimer* unchanged, std::optional<Stamp>* last) {
    std::optional<Stamp> seen;
    std::optional<int64_t> age = outsideWriteAge(path, seen);
    if (!seen || (!age && !ownWriteToo)) return 0;
    Holders holders = writersOf(*seen);
    if (seenHolders) *seenHolders = holders;
    if (writesAtItsOwnPosition(holders)) return holderRecheckMs;
    if (!age || holders.any) return 0;
    // A time stamp ahead of this clock (another machine's) counts from when it was first seen.
    int64_t quietFor = *age;
    if (unchanged && last) {
        if (seen != *last) *last = seen, unchanged->restart();
        if (quietFor < 0) quietFor = unchanged->elapsed();
    }
    return std::max<int64_t>(0, quietMs.load() - std::max<int64_t>(quietFor, 0));
}

// Waits (on the worker) until another program's write is finished (see DocumentQuiet): without
// a deadline while the file keeps changing, unless it only grows. False when the app quits
// meanwhile.
bool waitUntilSettled(const std::string& path, const std::string& expected, BusyReport& report) {
    QElapsedTimer unchanged;
    unchanged.start();
    std::optional<Stamp> last;
    const std::optional<Stamp> first = stampOf(path);
    for (;;) {
        Holders holders;
        int64_t left = msUntilSettled(path, true, &holders, &unchanged, &last);
        if (left <= 0) return true;
        if (!writesAtItsOwnPosition(holders) && onlyGrewFrom(path, expected)) return true;
        // Busy: written on while this waits, or held open by its writer (not a write just done,
        // whose quiet interval is short and is waited out even at quit).
        const bool quitting = quitRequested.load();
        if (quitting || report.due()) {
            std::optional<Stamp> seen = stampOf(path);
            Holders now = holders.any || !seen ? holders : writersOf(*seen);
            const bool busyNow = now.any || seen != first;
            if (quitting && busyNow) return false;
            if (busyNow) report.say(now.name);
        }
        QThread::msleep(unsigned(std::clamp<int64_t>(left, 5, 100)));
    }
}

} // namespace document_write

using namespace document_write;

int DocumentQuiet::msUntilQuiet(const std::string& path) {
    std::optional<Stamp> seen;
    std::optional<int64_t> age = outsideWriteAge(path, seen);
    if (!age) return 0;
    const int interval = quietMs.load();
    if (*age >= interval) return 0;
    return int(std::clamp<int64_t>(interval - std::max<int64_t>(*age, 0), 1, interval));
}

bool DocumentQuiet::openForWriting(const std::string& path) {
    std::optional<Stamp> seen;
    return outsideWriteAge(path, seen) && writersOf(*seen).any;
}

int DocumentQuiet::msUntilSettled(const std::string& path) {
    return int(
        std::min<int64_t>(document_write::msUntilSettled(path, false), std::numeric_limits<int>::max()));
}

std::optional<QString> DocumentQuiet::writerName(const std::string& path) {
    std::optional<Stamp> seen = stampOf(path);
    return seen ? writersOf(*seen).name : std::nullopt;
}

void DocumentQuiet::setIntervalMs(int ms) {
    quietMs = ms;
}

int DocumentQuiet::intervalMs() {
    return quietMs.load();
}

void DocumentQuiet::setQuitting(bool value) {
    quitRequested = value;
}

} // namespace tarlo
