#pragma once
// The serial write chain of one document: each request is checked and written off the main
// thread, one at a time, and its outcome is handled on the main thread before the next starts.

#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarlo {

// One request to write a document.
struct DocumentWrite {
    std::string path;
    std::string text;     // what to write
    std::string expected; // what the file must still hold
    QString reason;       // "Autosave" or the undo name of the change
    // The file a link at path led to when the document was read; none when path was no link.
    // A link another program puts in the document's place is never written through.
    std::optional<std::string> linkedTo{};
};

// The file the link at path leads to (links resolved); none when path is no link.
std::optional<std::string> linkTargetOf(const std::string& path);

struct DocumentWriteOutcome {
    // missing: the file was not there (moved away for a moment, or deleted); nothing was written.
    enum Kind { failed, wrote, conflict, missing } kind = wrote;
    QString error;       // for failed: the error's description; for conflict: why, when not a change
    std::string written; // for wrote: the bytes now in the file (the request's text, or merged)
    std::string outside; // for wrote after a merge and for conflict: what the file held instead
    bool merged = false; // wrote: an outside change was merged with the request's text
};

// Writes bytes to a document path; tests put a failing one in its place.
using DocumentFileWriter = std::function<void(const std::string& path, std::string_view bytes)>;
// Sees every request as its check starts (worker thread); for tests.
using DocumentWriteLog = std::function<void(const DocumentWrite&)>;
// Runs after the new text is staged and synced, just before it replaces the document (worker
// thread); tests land an outside write there.
using DocumentWriteBeforeReplace = std::function<void(const DocumentWrite&)>;
// All process-wide; an empty function restores the default (document writer, no log, no hook).
void setDocumentFileWriter(DocumentFileWriter writer);
void setDocumentWriteLog(DocumentWriteLog log);
void setDocumentWriteBeforeReplace(DocumentWriteBeforeReplace hook);

// Another program's write counts as finished only once the file has stayed unchanged for the
// quiet interval: a file written in place in pieces is never read half-written for a merge, and
// never written over while its writer is still writing. There is no deadline: however long a
// program goes on writing, its text is waited for. A program that holds the file open for writing
// at a position of its own is waited for until it closes it, however long it pauses: its next
// write lands at its own offset, so the app never writes into the file meanwhile. One that only
// appends holds nothing back: its writes land at the end, after whatever the app writes. While
// any other process holds the file open for writing the app writes it in place, never by rename:
// the holder's later writes must reach the file the user sees; and a text shorter than the file's
// waits until no program holds it so, since cutting the file could cut a line appended that instant.
struct DocumentQuiet {
    static constexpr int defaultIntervalMs = 1000;
    // Milliseconds until the file at path has been quiet for the interval; 0 when it is now, or
    // when this process wrote it last.
    static int msUntilQuiet(const std::string& path);
    // Another program wrote the file last and some process still has it open for writing: a
    // writer that pauses is not done yet.
    static bool openForWriting(const std::string& path);
    // Milliseconds until another program's write to the file can be taken as finished (see
    // above); 0 when it can now, or when this process wrote it last.
    static int msUntilSettled(const std::string& path);
    // The name of a program that holds the file open for writing, when the system tells.
    static std::optional<QString> writerName(const std::string& path);
    // Tests scale the intervals down (and put the defaults back).
    static void setIntervalMs(int ms);
    static int intervalMs();
    // Quitting: a write waiting for another program stops waiting and fails (its text is kept
    // in a copy), so the app can end.
    static void setQuitting(bool quitting);
};

// Reports, from the worker, that a write waits for another program to finish with the file
// (its name, or empty when unknown), and none once it waits no more.
using DocumentWriteBusy = std::function<void(const std::optional<QString>& writer)>;

// The file work of one request: check that the file's bytes still equal the expected text, refuse
// a read-only file, then stage the new text beside it and swap it in; the bytes swapped out are
// compared once more, and a write that landed meanwhile is put back. A file changed outside has
// the request's change merged into its new text when the outside change left the request's
// lines alone; otherwise the request is a conflict and the file keeps its text. A missing file is
// reported as such and never created. A text shorter than the file waits while another program
// holds the file open to append (see DocumentQuiet), as control allows.
struct DocumentWriteControl {
    // The window went: a waiting shorter text fails, and is kept as a failed write's text is.
    std::atomic<bool> ownerGone{false};
    // A newer request builds on this one: a waiting shorter text gives way to it (gaveWay).
    std::atomic<bool> superseded{false};
    std::atomic<bool> gaveWay{false};
};
DocumentWriteOutcome performDocumentWrite(const DocumentWrite& write, const DocumentWriteBusy& busy = {},
                                          DocumentWriteControl* control = nullptr);

class DocumentWriteChain : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const DocumentWrite&, const DocumentWriteOutcome&)>;

    DocumentWriteChain() = default;
    ~DocumentWriteChain() override;

    // Queues a write; handler runs on the main thread with the outcome. The future finishes
    // once the handler has run. A request still waiting whose text the new one expects, for the
    // same reason, is superseded by it: its handler never runs, its future finishes with the new
    // one's.
    QFuture<void> enqueue(DocumentWrite write, Handler handler);
    // A request is waiting or running.
    bool busy() const { return running_ || !queue_.empty(); }
    // Lines a program appended to a file a save swapped out are being carried into the document:
    // the file may be half-written this moment.
    bool carrying() const { return sweeping_; }
    // The newest request's future (finished or not; invalid before the first).
    QFuture<void> last() const { return last_; }
    // Called on the main thread whenever the chain runs dry.
    void setOnDrained(std::function<void()> onDrained) { onDrained_ = std::move(onDrained); }
    // Called on the main thread when the running write starts or stops waiting for another
    // program that writes the file.
    void setOnBusy(std::function<void(const std::optional<QString>&)> onBusy) { onBusy_ = std::move(onBusy); }
    // Drops the requests still queued (their futures finish, their handlers do not run).
    void dropQueued();
    // The owner goes away: queued writes still run, then the chain deletes itself.
    void release();
    // Chains with a request waiting or running, released ones included (main thread).
    static int busyChains();

  private:
    struct Entry;
    static bool supersedes(const Entry& newer, const Entry& waiting);
    void startNext();
    void finish(DocumentWriteOutcome outcome, bool gaveWay);
    void supersedeRunning();
    void sweep();
    void goAway();
    static constexpr int sweepIntervalMs = 100;

    std::deque<std::shared_ptr<Entry>> queue_;
    std::shared_ptr<Entry> current_;
    bool running_ = false;
    bool released_ = false;
    bool sweeping_ = false;
    bool gone_ = false;                             // deletion is under way
    std::shared_ptr<DocumentWriteControl> control_; // of the running request
    std::string sweepPath_;                         // the document the last request wrote
    QFuture<void> last_;
    std::function<void()> onDrained_;
    std::function<void(const std::optional<QString>&)> onBusy_;
};

} // namespace tarlo
