// Writing a comment store's sidecar: one part per comment, put together and written off the main
// thread; a failed save is told, kept in a copy that outlives the app, and tried again.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/CommentSidecar.h"
#include "app/workspace/FileWriteQueue.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace tarlo {

namespace {

// A save that did not reach the file is tried again this often (its bytes are kept, so a try
// costs no encoding).
constexpr int kSaveRetryMs = 1000;

std::string joinParts(const SidecarParts& parts) {
    if (parts.empty()) return {};
    size_t size = 2;
    for (const auto& part : parts) size += part->text().size() + 1;
    std::string bytes = "[";
    bytes.reserve(size);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) bytes += ',';
        bytes += parts[i]->text();
    }
    bytes += ']'; // in place: a copy of a large sidecar costs as much as the join
    return bytes;
}

CommentStore::UnsavedKeeper& unsavedKeeper() {
    static CommentStore::UnsavedKeeper keeper;
    return keeper;
}

} // namespace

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
    auto done = [outcome, generation](const std::optional<std::string>& failure) {
        {
            std::lock_guard lock(outcome->mutex);
            if (generation < outcome->generation) return;
            outcome->generation = generation;
            outcome->failure = failure;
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

void CommentStore::setUnsavedKeeper(UnsavedKeeper keeper) {
    unsavedKeeper() = std::move(keeper);
}

// The latest save's outcome, on the main thread.
void CommentStore::takeSaveOutcome() {
    std::optional<std::string> failure;
    {
        std::lock_guard lock(saveOutcome_->mutex);
        if (saveOutcome_->generation != saveGeneration_) return; // a later save is on its way
        failure = saveOutcome_->failure;
    }
    if (failure) {
        failure = saveFailureText(*failure);
        if (!retry_) {
            retry_ = new QTimer(this);
            retry_->setSingleShot(true);
            connect(retry_, &QTimer::timeout, this, [this] {
                if (saveFailure_ && unsaved_ && documentPath_) write(unsaved_, removeUnsaved_);
            });
        }
        retry_->start(kSaveRetryMs);
    } else {
        unsaved_.reset();
        if (retry_) retry_->stop();
        // The copy the list came from has served: it is in the file now.
        if (recoveredFrom_) ::unlink(std::exchange(recoveredFrom_, std::nullopt)->c_str());
    }
    // A failed save's bytes are kept aside at once, so a crash meanwhile loses none of them.
    if (unsavedKeeper() && documentPath_ && (failure || unsavedCopy_))
        unsavedCopy_ = unsavedKeeper()(
            sidecarPath(*documentPath_),
            failure && unsaved_ ? std::optional(joinParts(*unsaved_)) : std::nullopt, unsavedCopy_);
    bool changed = failure != saveFailure_;
    saveFailure_ = std::move(failure);
    if (changed) emit saveFailureChanged();
    if (released_ && !holdsUnsaved()) stopSaving();
}

std::string CommentStore::saveFailureText(const std::string& why) const {
    return "Comments on this document couldn\u2019t be saved: \u201C" +
           std::filesystem::path(sidecarPath(documentPath_.value_or(""))).filename().string() +
           "\u201D could not be written (" + why + "). They are kept" +
           (recoveredFrom_ ? " (from \u201C" + *recoveredFrom_ + "\u201D)" : std::string()) +
           " and saved again when it works.";
}

std::optional<std::string> CommentStore::unsavedReason() {
    if (readOnlyReason_) return readOnlyReason_;
    waitForSaved();
    std::lock_guard lock(saveOutcome_->mutex);
    if (saveOutcome_->generation != saveGeneration_ || !saveOutcome_->failure) return std::nullopt;
    return saveFailureText(*saveOutcome_->failure);
}

std::optional<std::string> CommentStore::unsavedBytes() {
    waitForSaved();
    std::lock_guard lock(saveOutcome_->mutex);
    if (saveOutcome_->generation != saveGeneration_ || !saveOutcome_->failure || !unsaved_)
        return std::nullopt;
    return joinParts(*unsaved_);
}

void CommentStore::waitForSaved() {
    FileWriteQueue::shared().flush();
}

} // namespace tarlo
