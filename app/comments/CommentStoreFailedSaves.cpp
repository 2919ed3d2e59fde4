// A comment save that did not reach the file: told to the reader, its bytes kept in a copy that
// outlives the app as soon as it fails, and tried again until one works.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/CommentSidecar.h"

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

CommentStore::UnsavedKeeper& unsavedKeeper() {
    static CommentStore::UnsavedKeeper keeper;
    return keeper;
}

} // namespace

void CommentStore::setUnsavedKeeper(UnsavedKeeper keeper) {
    unsavedKeeper() = std::move(keeper);
}

// The latest save's outcome, on the main thread.
void CommentStore::takeSaveOutcome() {
    std::optional<std::string> failure;
    std::optional<FileStamp> stamp;
    {
        std::lock_guard lock(saveOutcome_->mutex);
        if (saveOutcome_->generation != saveGeneration_) return; // a later save is on its way
        // Taken already (a merge takes it before the queued call comes), or no save made yet.
        if (saveOutcome_->generation == takenGeneration_) return;
        takenGeneration_ = saveOutcome_->generation;
        failure = saveOutcome_->failure;
        stamp = saveOutcome_->stamp;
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
        // The file holds this list now: the base of the next merge.
        if (unsaved_) setBaseline(unsaved_);
        knownStamp_ = stamp;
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
    if (released_ && !holdsUnsaved()) return stopSaving();
    // Another program's change seen while this save was on its way is merged now.
    if (std::exchange(checkAfterSave_, false)) outsideChanged();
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

} // namespace tarlo
