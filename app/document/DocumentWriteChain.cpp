#include "app/document/DocumentWriteChain.h"

#include "engine/io/FileIO.h"

#include <QPromise>
#include <QThreadPool>

#include <mutex>

namespace tarlo {

namespace {

std::mutex seamMutex;
DocumentFileWriter fileWriter;
DocumentWriteLog writeLog;

} // namespace

void setDocumentFileWriter(DocumentFileWriter writer) {
    std::lock_guard lock(seamMutex);
    fileWriter = std::move(writer);
}

void setDocumentWriteLog(DocumentWriteLog log) {
    std::lock_guard lock(seamMutex);
    writeLog = std::move(log);
}

DocumentWriteOutcome performDocumentWrite(const DocumentWrite& write) {
    DocumentFileWriter writer;
    DocumentWriteLog log;
    {
        std::lock_guard lock(seamMutex);
        writer = fileWriter;
        log = writeLog;
    }
    if (log)
        log(write);
    // Bytes, not decoded text: a file the buffer did not read (missing, unreadable, not
    // UTF-8, changed) is never replaced.
    try {
        if (readRegularFile(write.path, kMaxDocumentBytes) != write.expected)
            return {DocumentWriteOutcome::conflict, {}};
    } catch (const FileError&) {
        return {DocumentWriteOutcome::conflict, {}};
    }
    try {
        if (writer)
            writer(write.path, write.text);
        else
            writeFileAtomically(write.path, write.text, /*followLink=*/true);
    } catch (const FileError& e) {
        return {DocumentWriteOutcome::failed, QString::fromStdString(e.reason.empty() ? e.what() : e.reason)};
    } catch (const std::exception& e) {
        return {DocumentWriteOutcome::failed, QString::fromUtf8(e.what())};
    }
    return {DocumentWriteOutcome::wrote, {}};
}

struct DocumentWriteChain::Entry {
    DocumentWrite write;
    Handler handler;
    QPromise<void> promise;
};

DocumentWriteChain::~DocumentWriteChain() {
    // Only reached idle (release() waits for the queue); finish anything left so no waiter hangs.
    for (auto& entry : queue_)
        entry->promise.finish();
}

QFuture<void> DocumentWriteChain::enqueue(DocumentWrite write, Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->write = std::move(write);
    entry->handler = std::move(handler);
    entry->promise.start();
    last_ = entry->promise.future();
    queue_.push_back(entry);
    if (!running_)
        startNext();
    return last_;
}

void DocumentWriteChain::release() {
    released_ = true;
    onDrained_ = nullptr;
    if (!busy())
        deleteLater();
}

void DocumentWriteChain::startNext() {
    if (queue_.empty()) {
        running_ = false;
        if (released_)
            deleteLater();
        else if (onDrained_)
            onDrained_();
        return;
    }
    running_ = true;
    current_ = queue_.front();
    queue_.pop_front();
    DocumentWrite write = current_->write;
    QThreadPool::globalInstance()->start([this, write] {
        DocumentWriteOutcome outcome = performDocumentWrite(write);
        // The chain outlives its running request (it deletes itself only when idle).
        QMetaObject::invokeMethod(this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
}

void DocumentWriteChain::finish(DocumentWriteOutcome outcome) {
    std::shared_ptr<Entry> entry = std::move(current_);
    if (entry->handler)
        entry->handler(entry->write, outcome);
    entry->promise.finish();
    startNext();
}

} // namespace tarlo
