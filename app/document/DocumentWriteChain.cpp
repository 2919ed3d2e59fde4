#include "app/document/DocumentWriteChain.h"

#include "app/document/FileLease.h"
#include "app/document/TextMerge.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

int busyChainCount = 0; // main thread only
std::atomic<int> quietMs{DocumentQuiet::defaultIntervalMs};

// What a file looked like right after this process wrote it: while it still looks so, no other
// program has written it since.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
std::mutex stampMutex;
std::map<std::string, Stamp>& ownStamps() {
    static std::map<std::string, Stamp> stamps;
    return stamps;
}

std::optional<Stamp> stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

void rememberOwnWrite(const std::string& path, const struct stat& st) {
    std::lock_guard lock(stampMutex);
    ownStamps()[path] = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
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

// The processes that have the file open for writing (their descriptors under /proc; only this
// user's processes can be seen, which is where such a writer runs).
struct Holders {
    bool any = false;
    bool allAppend = true; // every one writes at the end (opened for appending)
    std::optional<QString> name;
};

Holders writersOf(const Stamp& file) {
    Holders holders;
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
            if (::stat((fds + "/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != file.dev ||
                st.st_ino != file.ino)
                continue;
            std::ifstream info(base + "/fdinfo/" + fd->d_name);
            std::string key;
            unsigned long flags = 0;
            while (info >> key)
                if (key == "flags:" && info >> std::oct >> flags) break;
            if ((flags & O_ACCMODE) == O_RDONLY) continue;
            holders.any = true;
            holders.allAppend = holders.allAppend && (flags & O_APPEND);
            if (!holders.name) {
                std::string comm;
                std::getline(std::ifstream(base + "/comm"), comm);
                if (!comm.empty()) holders.name = QString::fromStdString(comm);
            }
        }
    }
    return holders;
}

std::atomic<bool> quitRequested{false};

// While a program holds the file open for writing at a position of its own, how often to look
// again whether it has closed it.
constexpr int64_t holderRecheckMs = 250;

bool writesAtItsOwnPosition(const Holders& holders) {
    return holders.any && !holders.allAppend;
}

// How long until the file's outside write counts as finished (0: now), and who holds it. A
// program that holds the file open at a position of its own is never done before it closes it:
// its next write lands at its own offset, over whatever was written meanwhile. One that only
// appends is done at once: its writes land after the app's, and the in-place write's size check
// sees one that comes between. ownWriteToo: also look for holders when this process wrote the
// file last (a program may have opened it since without writing yet).
int64_t msUntilSettled(const std::string& path, bool ownWriteToo, Holders* seenHolders = nullptr,
                       QElapsedTimer* unchanged = nullptr, std::optional<Stamp>* last = nullptr) {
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

// Tells the window once a save has waited a while for another program, and again once it waits
// no more: one report for the whole save, however many looks it takes.
class BusyReport {
  public:
    explicit BusyReport(const DocumentWriteBusy& busy) : busy_(busy) { since_.start(); }
    ~BusyReport() {
        if (said_) busy_(std::nullopt);
    }
    BusyReport(const BusyReport&) = delete;
    BusyReport& operator=(const BusyReport&) = delete;
    bool due() const { return busy_ && !said_ && since_.elapsed() >= sayAfterMs; }
    void say(const std::optional<QString>& writer) {
        if (!due()) return;
        said_ = true;
        busy_(writer.value_or(QString()));
    }

  private:
    static constexpr int64_t sayAfterMs = 300;
    const DocumentWriteBusy& busy_;
    QElapsedTimer since_;
    bool said_ = false;
};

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

// A seam tests set, held shared while it runs: setting it returns only once no call of the one it
// replaced runs, and that one is never called again, though a write that began with it goes on (a
// test's seam may capture its own stack frame). Each seam has its own lock, so a seam that waits
// for the test (a gate) holds back only the setting of that same seam.
template <class Function> struct Seam {
    std::shared_mutex mutex;
    Function function;

    void set(Function f) {
        std::unique_lock lock(mutex);
        function = std::move(f);
    }
    bool isSet() {
        std::shared_lock lock(mutex);
        return bool(function);
    }
    // Calls the seam as it is now; false when it is no longer set.
    template <class... Args> bool call(Args&&... args) {
        std::shared_lock lock(mutex);
        if (!function) return false;
        function(std::forward<Args>(args)...);
        return true;
    }
};

Seam<DocumentFileWriter> fileWriter;
Seam<DocumentWriteLog> writeLog;
Seam<DocumentWriteBeforeReplace> beforeReplace;

DocumentWriteOutcome outcomeOf(DocumentWriteOutcome::Kind kind, QString error = {}) {
    DocumentWriteOutcome outcome;
    outcome.kind = kind;
    outcome.error = std::move(error);
    return outcome;
}

struct SaveError {
    std::string reason;
};

[[noreturn]] void failWith(int error) {
    throw SaveError{std::strerror(error)};
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno);
        }
        done += static_cast<size_t>(n);
    }
}

bool holds(const std::string& path, const std::string& expected) {
    try {
        return readRegularFile(path, kMaxDocumentBytes) == expected;
    } catch (const FileError&) {
        return false;
    }
}

// The whole file behind fd; none when it cannot be read or passes the document limit.
std::optional<std::string> readAllOf(int fd) {
    std::string bytes;
    char chunk[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(chunk, size_t(n));
        at += n;
        if (bytes.size() > kMaxDocumentBytes) return std::nullopt;
    }
}

// The save cannot go on this instant (a program opens the file, or holds it at a position of its
// own): the chain looks again.
std::optional<DocumentWriteOutcome> retrySoon() {
    return std::nullopt;
}

void syncFolder(const std::string& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) failWith(errno);
}

void writeAt(int fd, std::string_view bytes, size_t offset) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failWith(errno);
        done += size_t(n);
    }
}

// Appends bytes to the file in one write and says at which offset they landed.
off_t appendAt(const std::string& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) failWith(errno);
    ssize_t n;
    do n = ::write(fd.get(), bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(bytes.size())) failWith(n < 0 ? errno : ENOSPC);
    // An append leaves the position right after what it wrote.
    const off_t after = ::lseek(fd.get(), 0, SEEK_CUR);
    if (after < 0) failWith(errno);
    return after - off_t(bytes.size());
}

// Writes the new text into the document's own file when it still holds expected (and perhaps
// lines appended since), changing only the bytes from the first that differs. An appending
// holder's write cannot be lost: the file's size is checked right before the one write of the new
// bytes, and a shorter text is cut before its bytes go in, so an append landing meanwhile ends up
// after them.
DocumentWriteOutcome writeInPlace(const std::string& target, const DocumentWrite& write,
                                  const DocumentWriteBeforeReplace& hook) {
    Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) failWith(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) failWith(errno);
    if (!S_ISREG(st.st_mode)) return outcomeOf(DocumentWriteOutcome::conflict);
    // Lines an appender added since the text was read stay at the end, after the new text, as if
    // they had come just after this write; any other change is a conflict.
    std::string current(size_t(st.st_size), '\0');
    if (::pread(fd.get(), current.data(), current.size(), 0) != ssize_t(current.size()) ||
        current.size() < write.expected.size() ||
        current.compare(0, write.expected.size(), write.expected) != 0)
        return outcomeOf(DocumentWriteOutcome::conflict);
    std::string text = write.text + current.substr(write.expected.size());
    if (hook) hook(write);
    for (;;) {
        if (::fstat(fd.get(), &st) != 0) failWith(errno);
        if (size_t(st.st_size) == current.size()) break;
        std::string now(size_t(st.st_size), '\0');
        if (now.size() < current.size() ||
            ::pread(fd.get(), now.data(), now.size(), 0) != ssize_t(now.size()) ||
            now.compare(0, current.size(), current) != 0)
            return outcomeOf(DocumentWriteOutcome::conflict);
        text += now.substr(current.size());
        current = std::move(now);
    }
    size_t same = 0;
    const size_t shorter = std::min(current.size(), text.size());
    while (same < shorter && current[same] == text[same]) ++same;
    const size_t end = current.size();
    if (text.size() > end) {
        // Bytes past the end would race the holder's next append for the same offsets: they go
        // in by an append of their own, which the system orders with the holder's, and lines that
        // landed first are moved after them. Every other byte lies inside the file.
        const std::string tail = text.substr(end);
        const off_t at = appendAt(target, tail);
        if (size_t(at) > end) {
            std::string first(size_t(at) - end, '\0');
            if (::pread(fd.get(), first.data(), first.size(), off_t(end)) != ssize_t(first.size()))
                failWith(EIO);
            writeAt(fd.get(), tail + first, end);
        }
        writeAt(fd.get(), std::string_view(text).substr(same, end - std::min(same, end)), same);
    } else {
        if (text.size() < end && ::ftruncate(fd.get(), off_t(text.size())) != 0) failWith(errno);
        writeAt(fd.get(), std::string_view(text).substr(same), same);
    }
    if (::fsync(fd.get()) != 0) failWith(errno);
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0) failWith(errno);
    rememberOwnWrite(write.path, written);
    return outcomeOf(DocumentWriteOutcome::wrote);
}

// Replaces the document at path with text when it still holds expected. The new text is
// staged in a locked temporary beside it, then swapped in with one exchange under a lease, so no
// program can open the file between the last look and the swap; a change found at that look is
// merged with the request's change (write then holds what was written over what). Where no
// lease can be had, what comes out of the exchange is compared instead, and a write landing
// after the first check is put back and reported. None when a program opens the file, or holds it
// at a position of its own: the write looks again.
std::optional<DocumentWriteOutcome> replaceDocument(const DocumentWrite& request, DocumentWrite& write,
                                                    const DocumentWriteBeforeReplace& hook,
                                                    bool mayWriteUnleased, bool& leaseWasBusy) {
    leaseWasBusy = false;
    std::error_code ec;
    // A link the document was opened through is the user's own: its target is what gets replaced.
    // Any other document is its own file, and a link put there meanwhile is replaced, never
    // followed.
    std::filesystem::path path(write.path);
    std::filesystem::path target = write.linkedTo
                                       ? std::filesystem::canonical(path, ec)
                                       : std::filesystem::canonical(path.parent_path(), ec) / path.filename();
    if (ec) return outcomeOf(DocumentWriteOutcome::conflict);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return outcomeOf(DocumentWriteOutcome::conflict);
    // Renaming needs only the folder's permission: a file nobody may write is refused here.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        return outcomeOf(DocumentWriteOutcome::failed, QStringLiteral("the file is read-only"));
    // Another process holds the file open for writing: what it writes later must reach this
    // file, not one renamed away, so the text goes in place; and only while every holder appends.
    Holders holders = writersOf(Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim});
    if (writesAtItsOwnPosition(holders)) return std::nullopt;
    if (holders.any) return writeInPlace(target.string(), write, hook);
    removeStaleTemporaries(target.string());

    std::string folder = target.parent_path().string();
    std::string temporary = folder + "/." + temporaryBase(target.filename().string()) + ".XXXXXX.tmp";
    // Not inherited by a program the app starts meanwhile: once swapped in, this is the document.
    Fd fd(::mkostemps(temporary.data(), 4, O_CLOEXEC));
    if (fd.get() < 0) failWith(errno);
    bool staged = true;
    auto cleanup = qScopeGuard([&] {
        if (staged) ::unlink(temporary.c_str());
    });
    // Held until the save ends, so another save's clean-up leaves this temporary alone.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) failWith(errno);
    writeAll(fd.get(), write.text);
    if (::fsync(fd.get()) != 0) failWith(errno);
    if (hook) hook(write);

    // Leased, the document cannot be opened by anyone while its bytes are compared and swapped:
    // an opener waits for the lease, so no append lands in the file renamed away.
    Fd doc(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (doc.get() < 0) {
        if (errno == EWOULDBLOCK && !mayWriteUnleased) {
            leaseWasBusy = true; // another program's lease
            return retrySoon();
        }
        if (errno == ENOENT || errno == ELOOP) return outcomeOf(DocumentWriteOutcome::conflict);
        failWith(errno);
    }
    struct stat now {};
    if (::fstat(doc.get(), &now) != 0) failWith(errno);
    const FileLease lease = FileLease::take(doc.get());
    // Open elsewhere this instant; one that stays open (a reader that follows the file) is
    // written beside unleased in the end.
    leaseWasBusy = lease.busy();
    if (lease.busy() && !mayWriteUnleased) return retrySoon();
    // The staged file is leased too: who opens the document after the swap waits as well.
    const FileLease staging = lease.held() ? FileLease::take(fd.get()) : FileLease{};
    if (lease.held()) {
        // Nobody can write the file now: what it holds is final until the swap, and a change
        // since the last look (a line appended) is merged here rather than in another round.
        std::optional<std::string> current = readAllOf(doc.get());
        if (!current) return outcomeOf(DocumentWriteOutcome::conflict);
        if (*current != write.expected) {
            std::optional<std::string> merged;
            if (isValidUtf8(*current)) merged = mergeEdits(request.expected, request.text, *current);
            if (!merged || *merged == *current) return outcomeOf(DocumentWriteOutcome::conflict);
            if (::ftruncate(fd.get(), 0) != 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) failWith(errno);
            writeAll(fd.get(), *merged);
            if (::fsync(fd.get()) != 0) failWith(errno);
            write.text = std::move(*merged);
            write.expected = std::move(*current);
        }
        if (lease.broken()) return retrySoon();
    }
    // What the document looks like once this text is in place (a rename keeps it).
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0) failWith(errno);

    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // An opener that found the old file before the swap waits on its lease: it must find it
        // in place again. Unleased, the bytes swapped out are compared instead.
        // A lease does not stop a rename: a file renamed over the document meanwhile is swapped
        // back too.
        struct stat out {};
        const bool leasedOut = lease.held() && ::stat(temporary.c_str(), &out) == 0 &&
                               out.st_dev == now.st_dev && out.st_ino == now.st_ino;
        const bool openedMeanwhile =
            lease.held() ? (!leasedOut || lease.broken()) : !holds(temporary, write.expected);
        if (openedMeanwhile) {
            // Someone wrote between the check and the swap: their text goes back in place.
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
                // Cannot swap back: keep their text beside the document rather than lose it.
                std::string copy = target.string() + ".conflict";
                staged = false;
                if (::rename(temporary.c_str(), copy.c_str()) != 0) copy = temporary;
                return outcomeOf(
                    DocumentWriteOutcome::failed,
                    QStringLiteral("the file changed while saving; its other text was kept in %1")
                        .arg(QString::fromStdString(copy)));
            }
            if (leasedOut) return retrySoon();
            return outcomeOf(DocumentWriteOutcome::conflict);
        }
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system without exchange: compare once more right before the rename.
        if (!holds(target.string(), write.expected)) return outcomeOf(DocumentWriteOutcome::conflict);
        if (::rename(temporary.c_str(), target.c_str()) != 0) failWith(errno);
        staged = false;
    } else {
        failWith(errno);
    }
    syncFolder(folder);
    rememberOwnWrite(write.path, written);
    return outcomeOf(DocumentWriteOutcome::wrote);
}

} // namespace

void setDocumentFileWriter(DocumentFileWriter writer) {
    fileWriter.set(std::move(writer));
}

void setDocumentWriteLog(DocumentWriteLog log) {
    writeLog.set(std::move(log));
}

void setDocumentWriteBeforeReplace(DocumentWriteBeforeReplace hook) {
    beforeReplace.set(std::move(hook));
}

namespace {

// What the file at path holds now.
struct Current {
    enum { missing, unreadable, text } state;
    std::string bytes;
};

Current currentBytes(const std::string& path) {
    try {
        std::string bytes = readRegularFile(path, kMaxDocumentBytes);
        return {isValidUtf8(bytes) ? Current::text : Current::unreadable, std::move(bytes)};
    } catch (const FileError&) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return {Current::missing, {}};
        return {Current::unreadable, {}};
    }
}

// What the file holds, read while no program was writing it: none when it changed during the read
// or a program holds it open at a position of its own (a writer that has just begun: what it
// wrote so far is not yet its text).
std::optional<Current> finishedBytes(const std::string& path) {
    const std::optional<Stamp> before = stampOf(path);
    Current current = currentBytes(path);
    const std::optional<Stamp> after = stampOf(path);
    if (before != after || (after && writesAtItsOwnPosition(writersOf(*after)))) return std::nullopt;
    return current;
}

// Why a file the buffer read is no longer one it may write over.
DocumentWriteOutcome refusedFor(const Current& current) {
    if (current.state == Current::missing) return outcomeOf(DocumentWriteOutcome::missing);
    QString why = current.bytes.empty() ? QStringLiteral("it can no longer be read")
                                        : QStringLiteral("it is no longer valid UTF-8 text");
    DocumentWriteOutcome outcome = outcomeOf(DocumentWriteOutcome::conflict, why);
    outcome.outside = current.bytes;
    return outcome;
}

} // namespace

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
    return int(std::min<int64_t>(tarlo::msUntilSettled(path, false), std::numeric_limits<int>::max()));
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

std::optional<std::string> linkTargetOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    std::error_code ec;
    std::filesystem::path to = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::nullopt : std::optional(to.string());
}

namespace {

// Why the document is no longer the file it was read from: another program put a link in its
// place (or aimed the link it was opened through elsewhere). Writing through would put the
// user's text into whatever file the link names, inside the workspace or not.
std::optional<QString> swappedForALink(const DocumentWrite& write) {
    std::optional<std::string> now = linkTargetOf(write.path);
    if (!now || now == write.linkedTo) return std::nullopt;
    std::error_code ec;
    std::string to = std::filesystem::read_symlink(write.path, ec).string();
    return QStringLiteral("it was replaced by a link to %1, and Tarlo does not write through a link "
                          "another program put there")
        .arg(QString::fromStdString(ec ? *now : to));
}

} // namespace

DocumentWriteOutcome performDocumentWrite(const DocumentWrite& write, const DocumentWriteBusy& busy) {
    // The seams set as the write begins, each called as it is at the time of the call. A write
    // begun with a test's writer whose writer is gone meanwhile fails rather than write another way.
    DocumentFileWriter writer;
    if (fileWriter.isSet())
        writer = [](const std::string& path, std::string_view bytes) {
            if (!fileWriter.call(path, bytes)) throw std::runtime_error("the file writer was replaced");
        };
    DocumentWriteBeforeReplace hook;
    if (beforeReplace.isSet()) hook = [](const DocumentWrite& w) { beforeReplace.call(w); };
    writeLog.call(write);
    DocumentWrite attempt = write;
    // An outside write may land again between the merge and the swap (an appender adds a line
    // every few milliseconds): each round merges what is there now.
    constexpr int rounds = 1000;
    // How long a file that is open elsewhere at every look (a reader following it) holds the
    // save back before it is written without a lease.
    constexpr int64_t leaseWaitMs = 2000;
    QElapsedTimer leaseWait;
    bool leaseWasBusy = false;
    BusyReport report(busy);
    for (int round = 0; round < rounds;) {
        if (std::optional<QString> why = swappedForALink(write))
            return outcomeOf(DocumentWriteOutcome::failed, *why);
        // Another program's write is merged and written over only once it is done.
        if (!waitUntilSettled(attempt.path, attempt.expected, report))
            return outcomeOf(DocumentWriteOutcome::failed,
                             QStringLiteral("another program was still writing the file"));
        // Bytes, not decoded text: a file the buffer did not read (missing, unreadable, not
        // UTF-8, changed) is never replaced blindly.
        if (!holds(attempt.path, attempt.expected)) {
            std::optional<Current> read = finishedBytes(attempt.path);
            if (!read) continue; // a program began writing it: wait for that one
            Current current = std::move(*read);
            if (current.state != Current::text) return refusedFor(current);
            std::optional<std::string> merged = mergeEdits(write.expected, write.text, current.bytes);
            if (!merged) {
                DocumentWriteOutcome outcome = outcomeOf(DocumentWriteOutcome::conflict);
                outcome.outside = std::move(current.bytes);
                return outcome;
            }
            if (*merged == current.bytes) {
                DocumentWriteOutcome outcome = outcomeOf(DocumentWriteOutcome::wrote);
                outcome.written = outcome.outside = current.bytes;
                outcome.merged = true;
                return outcome;
            }
            attempt.text = std::move(*merged);
            attempt.expected = std::move(current.bytes);
        }
        DocumentWriteOutcome outcome;
        try {
            if (writer) {
                writer(attempt.path, attempt.text);
                outcome = outcomeOf(DocumentWriteOutcome::wrote);
            } else if (std::optional<DocumentWriteOutcome> replaced = replaceDocument(
                           write, attempt, hook, leaseWait.isValid() && leaseWait.elapsed() >= leaseWaitMs,
                           leaseWasBusy)) {
                outcome = std::move(*replaced);
            } else {
                // A program opens or holds the file: look again in a moment.
                // Only a file open at every look counts; a lease taken and broken is no reader.
                if (!leaseWasBusy)
                    leaseWait.invalidate();
                else if (!leaseWait.isValid())
                    leaseWait.start();
                if (report.due()) report.say(DocumentQuiet::writerName(attempt.path));
                QThread::usleep(500);
                continue;
            }
        } catch (const SaveError& e) {
            return outcomeOf(DocumentWriteOutcome::failed, QString::fromStdString(e.reason));
        } catch (const FileError& e) {
            return outcomeOf(DocumentWriteOutcome::failed,
                             QString::fromStdString(e.reason.empty() ? e.what() : e.reason));
        } catch (const std::exception& e) {
            return outcomeOf(DocumentWriteOutcome::failed, QString::fromUtf8(e.what()));
        }
        if (outcome.kind == DocumentWriteOutcome::wrote) {
            outcome.written = attempt.text;
            outcome.merged = attempt.text != write.text;
            if (outcome.merged) outcome.outside = attempt.expected;
            return outcome;
        }
        if (outcome.kind != DocumentWriteOutcome::conflict) return outcome;
        ++round;
    }
    Current current = currentBytes(write.path);
    if (current.state != Current::text) return refusedFor(current);
    DocumentWriteOutcome outcome = outcomeOf(DocumentWriteOutcome::conflict);
    outcome.outside = std::move(current.bytes);
    return outcome;
}

struct DocumentWriteChain::Entry {
    DocumentWrite write;
    Handler handler;
    QPromise<void> promise;
};

DocumentWriteChain::~DocumentWriteChain() {
    if (running_) --busyChainCount;
    // Only reached idle (release() waits for the queue); finish anything left so no waiter hangs.
    for (auto& entry : queue_) entry->promise.finish();
}

QFuture<void> DocumentWriteChain::enqueue(DocumentWrite write, Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->write = std::move(write);
    entry->handler = std::move(handler);
    entry->promise.start();
    last_ = entry->promise.future();
    queue_.push_back(entry);
    if (!running_) startNext();
    return last_;
}

void DocumentWriteChain::dropQueued() {
    for (auto& entry : queue_) entry->promise.finish();
    queue_.clear();
}

void DocumentWriteChain::release() {
    released_ = true;
    onDrained_ = nullptr;
    if (!busy()) deleteLater();
}

int DocumentWriteChain::busyChains() {
    return busyChainCount;
}

void DocumentWriteChain::startNext() {
    if (queue_.empty()) {
        if (running_) --busyChainCount;
        running_ = false;
        if (released_)
            deleteLater();
        else if (onDrained_)
            onDrained_();
        return;
    }
    if (!running_) ++busyChainCount;
    running_ = true;
    current_ = queue_.front();
    queue_.pop_front();
    DocumentWrite write = current_->write;
    QThreadPool::globalInstance()->start([this, write] {
        DocumentWriteOutcome outcome =
            performDocumentWrite(write, [this](const std::optional<QString>& writer) {
                QMetaObject::invokeMethod(
                    this,
                    [this, writer] {
                        if (onBusy_) onBusy_(writer);
                    },
                    Qt::QueuedConnection);
            });
        // The chain outlives its running request (it deletes itself only when idle).
        QMetaObject::invokeMethod(
            this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
}

void DocumentWriteChain::finish(DocumentWriteOutcome outcome) {
    std::shared_ptr<Entry> entry = std::move(current_);
    // A failed write left the file as it was: the next request, which expected the failed
    // text, expects what is really there, so one failure does not turn into false conflicts.
    if (outcome.kind == DocumentWriteOutcome::failed && !queue_.empty() &&
        queue_.front()->write.expected == entry->write.text)
        queue_.front()->write.expected = entry->write.expected;
    if (entry->handler) entry->handler(entry->write, outcome);
    entry->promise.finish();
    startNext();
}

} // namespace tarlo
