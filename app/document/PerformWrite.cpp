// The file work of one write request, run off the main thread: the checks, the merge with an
// outside change, and the rounds until the text is in or refused.
#include "app/document/DocumentWriteChain.h"

#include "app/document/FileSettling.h"
#include "app/document/LeasedReplace.h"
#include "app/document/SwappedOut.h"
#include "app/document/TextMerge.h"
#include "app/document/WriteIO.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

namespace tarlo {

using namespace document_write;

namespace {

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

DocumentWriteOutcome performDocumentWrite(const DocumentWrite& write, const DocumentWriteBusy& busy,
                                          DocumentWriteControl* control) {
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
    // Lines that landed in a file an earlier save swapped out come in first, as an outside change.
    carrySwappedOut(write.path);
    DocumentWrite attempt = write;
    // An outside write may land again between the merge and the swap (an appender adds a line
    // every few milliseconds): each round merges what is there now.
    constexpr int rounds = 1000;
    // How long a file that is open elsewhere at every look (a reader following it) holds the
    // save back before it is written without a lease.
    constexpr int64_t leaseWaitMs = 2000;
    QElapsedTimer leaseWait;
    NotYet notYet;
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
                           notYet)) {
                outcome = std::move(*replaced);
            } else if (notYet.shorterBesideAppender) {
                // Waited out however long the appender holds the file, unless a newer text takes
                // its place, or the window goes or the app quits: then it is kept as a failed
                // write's text is. Only the descriptors found are watched meanwhile; the next
                // round looks at every process again.
                do {
                    if (control && control->superseded.load() && !appQuitting()) {
                        control->gaveWay = true;
                        return outcomeOf(DocumentWriteOutcome::failed);
                    }
                    if (appQuitting() || (control && control->ownerGone.load()))
                        return outcomeOf(
                            DocumentWriteOutcome::failed,
                            QStringLiteral("%1 held it open to add to it, and Tarlo cuts nothing "
                                           "from a file while a program adds to it")
                                .arg(notYet.holders.name.value_or(QStringLiteral("another program"))));
                    report.say(notYet.holders.name);
                    QThread::msleep(unsigned(holderRecheckMs));
                } while (stillHeld(notYet.holders));
                leaseWait.invalidate();
                continue;
            } else {
                // A program opens or holds the file: look again in a moment.
                // Only a file open at every look counts; a lease taken and broken is no reader.
                if (!notYet.leaseBusy)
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

} // namespace tarlo
