// Writing a comment store's sidecar: one part per comment, put together and written off the main
// thread, or the sidecar removed when no comment is left.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/CommentSidecar.h"
#include "app/workspace/FileWriteQueue.h"

#include <QCoreApplication>
#include <QTimer>
#include <mutex>
#include <utility>

namespace tarlo {

// The latest save asked for failed, or a record made in memory has not been asked to be saved.
bool CommentStore::holdsUnsaved() {
    return unsavedRecords_ || unsavedBytes().has_value();
}

void CommentStore::stopSaving() {
    if (retry_) retry_->stop();
    unsaved_.reset();
    unsavedRecords_ = false;
    ++saveGeneration_; // an outcome still on its way is no longer this store's
    if (saveFailure_) {
        saveFailure_.reset();
        emit saveFailureChanged();
    }
    if (released_) {
        std::erase(comment_stores::releasedStores(), this);
        if (!fileKey_.empty()) comment_stores::forget(fileKey_, this);
        fileKey_.clear();
        deleteLater();
    }
}

void CommentStore::save() {
    mergeUnseenChange();
    parts_.listChanged();
    // A sidecar that could not be opened may hold comments: nothing replaces it.
    if (!documentPath_ || readOnlyReason_) return;
    std::string path = sidecarPath(*documentPath_);
    // Each comment is encoded once per change of it, on the write queue's thread as the text is put
    // together: a keystroke in one of 10^5 comments encodes that one, and a document edit that
    // moves them all costs the main thread a copy of each.
    std::shared_ptr<const SidecarParts> parts = parts_.partsOf(
        comments_, [this](const Comment& c) { return c.id == awaitingText_ && isBlankText(c.text); },
        nextNumber());
    if (!parts) return; // a non-finite coordinate: the previous file stays as it was
    if (unreadableBytes_ || oversizedSidecar_) {
        // Keep what the user may still want before the file is replaced or removed.
        if (!keepSidecarAside(path, unreadableBytes_)) {
            parts_.listChanged();
            return;
        }
        unreadableBytes_.reset();
        oversizedSidecar_ = false;
    }
    unsavedRecords_ = false; // the bytes hold them
    write(parts, parts->empty());
    shareWithSiblings();
}

// One comment changed (its text, its place) and nothing else since the last save: its part is
// encoded again, the others are shared.
void CommentStore::saveChanged(size_t index) {
    if (mergeUnseenChange()) return save(); // the list changed round the comment
    const Comment& c = comments_[index];
    std::shared_ptr<const SidecarParts> parts;
    if (!unreadableBytes_ && !oversizedSidecar_ && !(c.id == awaitingText_ && isBlankText(c.text)))
        parts = parts_.withChanged(comments_, index);
    if (!parts) return save();
    write(std::move(parts), false);
    shareWithSiblings();
}

// Off the main thread, still flushed to disk before it replaces the file: a keystroke costs the
// encoding only. A failure is told back, shown, and the same bytes tried again.
void CommentStore::write(std::shared_ptr<const SidecarParts> parts, bool remove) {
    std::string path = sidecarPath(*documentPath_);
    uint64_t generation = ++saveGeneration_;
    std::shared_ptr<SaveOutcome> outcome = saveOutcome_;
    unsaved_ = parts;
    removeUnsaved_ = remove;
    auto done = [outcome, generation, path](const std::optional<std::string>& failure) {
        // The file as this save left it, so that its own change is not taken for another program's.
        std::optional<FileStamp> stamp = failure ? std::nullopt : fileStamp(path);
        {
            std::lock_guard lock(outcome->mutex);
            if (generation < outcome->generation) return;
            outcome->generation = generation;
            outcome->failure = failure;
            outcome->stamp = stamp;
        }
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [outcome] {
                    if (outcome->store) outcome->store->takeSaveOutcome();
                },
                Qt::QueuedConnection);
    };
    if (remove)
        FileWriteQueue::shared().remove(path, done);
    else
        FileWriteQueue::shared().write(path, FileWriteQueue::Bytes([parts] { return joinParts(*parts); }),
                                       done);
}

void CommentStore::waitForSaved() {
    FileWriteQueue::shared().flush();
}

} // namespace tarlo
