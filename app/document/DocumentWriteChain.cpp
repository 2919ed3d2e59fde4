#include "app/document/DocumentWriteChain.h"

#include "app/document/SwappedOut.h"

#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace tarlo {

using namespace document_write;

namespace {

int busyChainCount = 0; // main thread only

} // namespace

struct DocumentWriteChain::Entry {
    DocumentWrite write;
    Handler handler;
    QPromise<void> promise;
    // Requests folded into this one: finished with it, their handlers never run. Kept whole, since
    // a promise moved from cannot be destroyed safely.
    std::vector<std::shared_ptr<Entry>> superseded;
    void finish() {
        for (const std::shared_ptr<Entry>& folded : superseded) folded->promise.finish();
        promise.finish();
    }
};

DocumentWriteChain::~DocumentWriteChain() {
    if (running_) --busyChainCount;
    // Only reached idle (release() waits for the queue); finish anything left so no waiter hangs.
    for (auto& entry : queue_) entry->finish();
}

QFuture<void> DocumentWriteChain::enqueue(DocumentWrite write, Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->write = std::move(write);
    entry->handler = std::move(handler);
    entry->promise.start();
    last_ = entry->promise.future();
    // A request still waiting whose text this one builds on is folded into it: steady typing
    // beside a slow save queues one write, not one per pause, so it never falls behind.
    if (!queue_.empty() && supersedes(*entry, *queue_.back())) {
        std::shared_ptr<Entry> waiting = std::move(queue_.back());
        queue_.pop_back();
        entry->write.expected = std::move(waiting->write.expected);
        entry->superseded = std::move(waiting->superseded);
        entry->superseded.push_back(std::move(waiting));
    }
    queue_.push_back(entry);
    if (!running_)
        startNext();
    else
        supersedeRunning();
    return last_;
}

// A running request that waits for an appender to close the file gives way to a newer one built
// on its text: that one may grow the file, which needs no wait, or waits in its place.
void DocumentWriteChain::supersedeRunning() {
    if (!control_ || !current_ || queue_.empty()) return;
    const DocumentWrite& running = current_->write;
    const DocumentWrite& next = queue_.front()->write;
    if (next.expected == running.text && next.path == running.path && next.linkedTo == running.linkedTo)
        control_->superseded = true;
}

bool DocumentWriteChain::supersedes(const Entry& newer, const Entry& waiting) {
    const DocumentWrite& a = newer.write;
    const DocumentWrite& b = waiting.write;
    return a.expected == b.text && a.path == b.path && a.reason == b.reason && a.linkedTo == b.linkedTo;
}

void DocumentWriteChain::dropQueued() {
    for (auto& entry : queue_) entry->finish();
    queue_.clear();
}

void DocumentWriteChain::release() {
    released_ = true;
    if (control_) control_->ownerGone = true;
    onDrained_ = nullptr;
    // A file a save swapped out is still swept until it is let go.
    if (!busy() && !sweeping_ && (sweepPath_.empty() || !keepsSwappedOut(sweepPath_))) goAway();
}

int DocumentWriteChain::busyChains() {
    return busyChainCount;
}

void DocumentWriteChain::startNext() {
    if (sweeping_) return; // the sweep starts the next request when it ends
    if (queue_.empty()) {
        if (running_) --busyChainCount;
        running_ = false;
        if (!sweepPath_.empty() && keepsSwappedOut(sweepPath_))
            QTimer::singleShot(sweepIntervalMs, this, &DocumentWriteChain::sweep);
        else if (released_)
            goAway();
        if (!released_ && onDrained_) onDrained_();
        return;
    }
    if (!running_) ++busyChainCount;
    running_ = true;
    current_ = queue_.front();
    queue_.pop_front();
    DocumentWrite write = current_->write;
    sweepPath_ = write.path;
    control_ = std::make_shared<DocumentWriteControl>();
    control_->ownerGone = released_;
    QThreadPool::globalInstance()->start([this, write, control = control_] {
        DocumentWriteOutcome outcome = performDocumentWrite(
            write,
            [this](const std::optional<QString>& writer) {
                QMetaObject::invokeMethod(
                    this,
                    [this, writer] {
                        if (onBusy_) onBusy_(writer);
                    },
                    Qt::QueuedConnection);
            },
            control.get());
        // The chain outlives its running request (it deletes itself only when idle).
        QMetaObject::invokeMethod(
            this, [this, outcome, gaveWay = control->gaveWay.load()] { finish(outcome, gaveWay); },
            Qt::QueuedConnection);
    });
}

void DocumentWriteChain::finish(DocumentWriteOutcome outcome, bool gaveWay) {
    std::shared_ptr<Entry> entry = std::move(current_);
    control_.reset();
    if (gaveWay && !queue_.empty()) {
        // The file still holds what this request expected; the next one carries its text on and
        // finishes its waiters with its own.
        Entry& next = *queue_.front();
        next.write.expected = std::move(entry->write.expected);
        for (std::shared_ptr<Entry>& folded : entry->superseded) next.superseded.push_back(std::move(folded));
        entry->superseded.clear();
        next.superseded.push_back(std::move(entry));
        return startNext();
    }
    // A failed write left the file as it was: the next request, which expected the failed
    // text, expects what is really there, so one failure does not turn into false conflicts.
    if (outcome.kind == DocumentWriteOutcome::failed && !queue_.empty() &&
        queue_.front()->write.expected == entry->write.text)
        queue_.front()->write.expected = entry->write.expected;
    if (entry->handler) entry->handler(entry->write, outcome);
    entry->finish();
    startNext();
}

// While the chain is idle, lines that land in a file a save swapped out are carried into the
// document now and then, until the file is let go.
void DocumentWriteChain::sweep() {
    // A chain on its way out starts no job that would report back to it.
    if (running_ || sweeping_ || gone_) return;
    sweeping_ = true;
    QThreadPool::globalInstance()->start([this, path = sweepPath_] {
        const bool kept = carrySwappedOut(path);
        QMetaObject::invokeMethod(
            this,
            [this, kept] {
                sweeping_ = false;
                if (!queue_.empty()) return startNext();
                if (kept)
                    QTimer::singleShot(sweepIntervalMs, this, &DocumentWriteChain::sweep);
                else if (released_)
                    goAway();
                // A read put off while lines were carried in is made now.
                if (!released_ && onDrained_) onDrained_();
            },
            Qt::QueuedConnection);
    });
}

void DocumentWriteChain::goAway() {
    gone_ = true;
    deleteLater();
}

} // namespace tarlo
