#pragma once
// The one way the app ends: Quit, the last window closing, SIGTERM, SIGINT, SIGHUP and the session
// manager's commit request all run it. It starts every pending document write and ends the
// event loop only once the last of them has finished.

#include <QObject>

#include <functional>
#include <vector>

namespace tarlo {

class QuitRoutine : public QObject {
    Q_OBJECT
  public:
    static QuitRoutine& shared();

    // Connects the last window, the signals and the session manager to requestQuit.
    void install();

    // Queues every document's waiting text and calls done once all queued writes finished.
    // Several flushers may be registered (the document buffers register theirs).
    using Flusher = std::function<void(std::function<void()> done)>;
    void addFlusher(Flusher flusher);

    // Runs the quit once; later calls while it waits do nothing.
    void requestQuit();
    bool isQuitting() const { return quitting_; }
    // After the event loop: whether this routine ended it with every write done while a worker
    // (a huge layout, a paragraph being styled) still runs after graceMs. Such work is for no one,
    // and the teardown would wait for it, for minutes on a large document.
    bool workersOutlastQuit(int graceMs) const;
    // Tests only: back to a routine never installed nor run (no flusher, connection or signal
    // handler), so the next test in the process may quit again.
    void reset();

  signals:
    // Emitted first, before anything is flushed: editors still open commit their text.
    void aboutToFlush();
    // Emitted when the writes are done, just before the event loop ends.
    void aboutToEnd();

  private:
    QuitRoutine() = default;
    void finishOne();
    void endOnceWritesAreDone(int waitedMs);

    std::vector<Flusher> flushers_;
    bool quitting_ = false;
    int waiting_ = 0;
};

} // namespace tarlo
