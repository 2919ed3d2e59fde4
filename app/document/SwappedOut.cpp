#include "app/document/SwappedOut.h"

#include "app/document/FileSettling.h"
#include "app/document/InPlaceWrite.h"
#include "app/document/WriteIO.h"

#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo::document_write {

namespace {

struct Kept {
    std::string target;
    std::shared_ptr<Fd> fd;
    size_t size = 0;       // what the file held when it was swapped out (or last carried)
    std::string swappedIn; // the document's text right after the swap, with what was carried since
    QElapsedTimer since;   // since the last line landed in it, or the swap
};

std::mutex keptMutex;
std::map<std::string, Kept>& keptFiles() {
    static std::map<std::string, Kept> kept;
    return kept;
}
std::atomic<int> keepMs{defaultSwappedOutKeepMs};

// What a program appended to the kept file goes into the document where the swap left off: after
// the text swapped in, before any line appended to the new file since. Its own process wrote the
// lines in that order. A document rewritten since gets them at its end. False when the document
// could not be written this time.
bool carry(Kept& kept, const std::string& path, const std::string& landed) {
    Fd doc(::open(kept.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (doc.get() < 0) return false;
    std::optional<std::string> current = readAllOf(doc.get());
    if (!current) return false;
    const size_t at = current->starts_with(kept.swappedIn) ? kept.swappedIn.size() : current->size();
    DocumentWrite write{path, current->substr(0, at) + landed + current->substr(at), *current, {}};
    try {
        std::optional<DocumentWriteOutcome> done = writeInPlace(kept.target, write, {});
        if (!done || done->kind != DocumentWriteOutcome::wrote) return false;
    } catch (const SaveError&) {
        return false;
    }
    kept.swappedIn = write.text.substr(0, at + landed.size());
    return true;
}

} // namespace

void keepSwappedOut(const std::string& path, const std::string& target, int fd, size_t size,
                    std::string swappedIn) {
    auto kept = std::make_shared<Fd>(fd);
    std::lock_guard lock(keptMutex);
    Kept& entry = keptFiles()[path];
    entry = Kept{target, std::move(kept), size, std::move(swappedIn), {}};
    entry.since.start();
}

bool carrySwappedOut(const std::string& path) {
    std::lock_guard lock(keptMutex);
    auto it = keptFiles().find(path);
    if (it == keptFiles().end()) return false;
    Kept& kept = it->second;
    struct stat st {};
    // Only a file no name leads to any more: one still linked elsewhere is another file now.
    if (::fstat(kept.fd->get(), &st) == 0 && st.st_nlink == 0 && size_t(st.st_size) > kept.size) {
        // A program still writing it at a position of its own is not done: looked at again later.
        if (writesAtItsOwnPosition(writersOf(Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim})))
            return true;
        std::string landed(size_t(st.st_size) - kept.size, '\0');
        if (::pread(kept.fd->get(), landed.data(), landed.size(), off_t(kept.size)) !=
                ssize_t(landed.size()) ||
            !carry(kept, path, landed))
            return true;
        kept.size = size_t(st.st_size);
        kept.since.restart();
    }
    if (kept.since.elapsed() < keepMs.load()) return true;
    keptFiles().erase(it);
    return false;
}

bool keepsSwappedOut(const std::string& path) {
    std::lock_guard lock(keptMutex);
    return keptFiles().contains(path);
}

void setSwappedOutKeepMs(int ms) {
    keepMs = ms;
}

} // namespace tarlo::document_write
