#include "app/document/LeasedReplace.h"

#include "app/document/FileLease.h"
#include "app/document/FileSettling.h"
#include "app/document/InPlaceWrite.h"
#include "app/document/SwappedOut.h"
#include "app/document/TextMerge.h"
#include "app/document/WriteIO.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo::document_write {

namespace {

// The save cannot go on this instant (a program opens the file, or holds it at a position of its
// own): the chain looks again.
std::optional<DocumentWriteOutcome> retrySoon() {
    return std::nullopt;
}

void syncFolder(const std::string& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) failWith(errno);
}

} // namespace

std::optional<DocumentWriteOutcome> replaceDocument(const DocumentWrite& request, DocumentWrite& write,
                                                    const DocumentWriteBeforeReplace& hook,
                                                    bool mayWriteUnleased, NotYet& notYet) {
    notYet = {};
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
    if (holders.any) {
        std::optional<DocumentWriteOutcome> done = writeInPlace(target.string(), write, hook);
        notYet.shorterBesideAppender = !done;
        notYet.holders = std::move(holders);
        return done;
    }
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
            notYet.leaseBusy = true; // another program's lease
            return retrySoon();
        }
        if (errno == ENOENT || errno == ELOOP) return outcomeOf(DocumentWriteOutcome::conflict);
        failWith(errno);
    }
    struct stat now {};
    if (::fstat(doc.get(), &now) != 0) failWith(errno);
    FileLease lease = FileLease::take(doc.get());
    // Open elsewhere this instant; one that stays open (a reader that follows the file) is
    // written beside unleased in the end.
    notYet.leaseBusy = lease.busy();
    if (lease.busy() && !mayWriteUnleased) return retrySoon();
    // The staged file is leased too: who opens the document after the swap waits as well.
    FileLease staging = lease.held() ? FileLease::take(fd.get()) : FileLease{};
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
    // The swap stands: openers waiting on either file go on now, not after the folder's sync, which
    // can take seconds on a busy disk.
    staging.release();
    lease.release();
    syncFolder(folder);
    rememberOwnWrite(write.path, written);
    // An opener that looked the document up just before the swap but reaches its lease check only
    // now appends to the file swapped out: it is kept open, and what lands in it is carried over.
    if (int out = ::fcntl(doc.get(), F_DUPFD_CLOEXEC, 0); out >= 0)
        keepSwappedOut(write.path, target.string(), out, write.expected.size(), write.text);
    return outcomeOf(DocumentWriteOutcome::wrote);
}

} // namespace tarlo::document_write
