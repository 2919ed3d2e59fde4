#pragma once
// Whether another program's write to a document is finished: who holds the file open for writing,
// when it was last written, and the wait of a save until that program is done (see DocumentQuiet).

#include "app/document/DocumentWriteChain.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace tarlo::document_write {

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
std::optional<Stamp> stampOf(const std::string& path);
// Remembers what the file looks like right after this process wrote it.
void rememberOwnWrite(const std::string& path, const struct stat& st);

// The processes that have the file open for writing (their descriptors under /proc; only this
// user's processes can be seen, which is where such a writer runs).
struct Holders {
    bool any = false;
    bool allAppend = true; // every one writes at the end (opened for appending)
    std::optional<QString> name;
    std::vector<std::string> descriptors; // each holder's, as /proc/<pid>/fd/<n>
    dev_t dev = 0;                        // the file they hold
    ino_t ino = 0;
};
Holders writersOf(const Stamp& file);
// Some descriptor writersOf found still leads to the file: a look at these few costs far less than
// one at every process's.
bool stillHeld(const Holders& holders);
// While a program holds the file open for writing in a way a save must wait out, how often to look
// again whether it has closed it.
inline constexpr int64_t holderRecheckMs = 250;
bool writesAtItsOwnPosition(const Holders& holders);
// The app is quitting (see DocumentQuiet::setQuitting).
bool appQuitting();

// How long until the file's outside write counts as finished (0: now), and who holds it.
int64_t msUntilSettled(const std::string& path, bool ownWriteToo, Holders* seenHolders = nullptr,
                       QElapsedTimer* unchanged = nullptr, std::optional<Stamp>* last = nullptr);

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

// Waits (on the worker) until another program's write is finished; false when the app quits
// meanwhile.
bool waitUntilSettled(const std::string& path, const std::string& expected, BusyReport& report);

} // namespace tarlo::document_write
