// Binding a comment store to its document: reading the sidecar, taking changes the file lacks
// from another store of the file or from a recovery copy, and sharing a saved list with the other
// views of the file.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/CommentSidecar.h"
#include "app/comments/SidecarSplit.h"
#include "engine/io/FileIO.h"

#include <filesystem>
#include <map>
#include <utility>

namespace tarlo {

namespace comment_stores {

std::multimap<std::string, CommentStore*>& openStores() {
    static std::multimap<std::string, CommentStore*> stores;
    return stores;
}

std::string fileKey(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ec);
    return ec ? p.lexically_normal().string() : (folder / p.filename()).string();
}

void forget(const std::string& key, const CommentStore* store) {
    auto [begin, end] = openStores().equal_range(key);
    for (auto it = begin; it != end; ++it)
        if (it->second == store) {
            openStores().erase(it);
            return;
        }
}

std::vector<CommentStore*>& releasedStores() {
    static std::vector<CommentStore*> stores;
    return stores;
}

} // namespace comment_stores

void CommentStore::release(CommentStore* store) {
    if (!store) return;
    store->setParent(nullptr);
    if (!store->holdsUnsaved()) {
        delete store;
        return;
    }
    store->released_ = true;
    store->cardFrames_ = nullptr;
    store->focusedID_.reset();
    store->awaitingText_.reset();
    comment_stores::releasedStores().push_back(store);
}

std::vector<CommentStore*> CommentStore::released() {
    return comment_stores::releasedStores();
}

void CommentStore::dropReleased() {
    for (CommentStore* store : std::exchange(comment_stores::releasedStores(), {})) delete store;
}

// The document it was last shown with comes along: records made for it are followed into the
// document's text as it is now.
void CommentStore::takeOver(CommentStore& from) {
    bool failed = from.unsavedBytes().has_value();
    unsavedRecords_ = from.unsavedRecords_;
    recoveredFrom_ = from.recoveredFrom_;
    nextNumber_ = std::max(nextNumber_, from.nextNumber_);
    setComments(from.comments_);
    lastDocument_ = from.lastDocument_;
    elementsSought_ = from.elementsSought_;
    from.stopSaving();
    if (failed) save();
}

bool CommentStore::takeRecoveryCopy(const std::string& sidecar, const RecoveryCopies& copiesOf) {
    std::vector<std::string> copies = copiesOf ? copiesOf(sidecar) : std::vector<std::string>{};
    if (copies.empty()) return false;
    std::string bytes;
    try {
        bytes = readFile(copies.front());
    } catch (const FileError&) {
        return false;
    }
    // An empty copy is a list emptied in the window.
    std::optional<std::vector<Comment>> list =
        bytes.empty() ? std::optional<std::vector<Comment>>(std::vector<Comment>{}) : decodeComments(bytes);
    if (!list) return false;
    sortByNumber(*list);
    recoveredFrom_ = copies.front();
    setComments(std::move(*list));
    save();
    return true;
}

std::string CommentStore::sidecarPath(const std::string& documentPath) {
    return commentSidecarPath(documentPath);
}

void CommentStore::load(const std::string& documentPath, const RecoveryCopies& copies) {
    parts_.listChanged(); // the list changes other than through one comment
    waitForSaved();       // another store's save of this file may still be on its way
    if (!fileKey_.empty()) comment_stores::forget(fileKey_, this);
    documentPath_ = documentPath;
    documentName_ = std::filesystem::path(documentPath).filename().string();
    fileKey_ = comment_stores::fileKey(documentPath);
    std::string path = sidecarPath(documentPath);
    // Another store of this file whose changes the file lacks (its window showed another
    // document, or is closing) hands them on: they are this document's, not that window's.
    CommentStore* holder = nullptr;
    auto [begin, end] = comment_stores::openStores().equal_range(fileKey_);
    for (auto it = begin; it != end && !holder; ++it)
        if (it->second->holdsUnsaved()) holder = it->second;
    comment_stores::openStores().emplace(fileKey_, this);
    unsavedRecords_ = false;
    recoveredFrom_.reset();
    takeOwnCommentsFromSharedSidecar(documentPath);
    // Stamped before it is read: a change while it is read is seen as one.
    knownStamp_ = fileStamp(path);
    SidecarContents contents = readCommentSidecar(path);
    if (holdsOtherDocuments(contents.comments, documentName_)) {
        handOutOtherDocuments(documentPath);
        knownStamp_ = fileStamp(path);
        contents = readCommentSidecar(path);
    }
    // What the file holds is the base against which another program's change is merged.
    setBaseline(parts_.partsOf(
        contents.comments, [](const Comment&) { return false; }, 0));
    parts_.listChanged();
    checkAfterSave_ = false;
    unreadableTries_ = 0;
    watchSidecar(path);
    unreadableBytes_ = std::move(contents.unreadableBytes);
    oversizedSidecar_ = contents.oversized;
    readOnlyReason_.reset();
    if (contents.openFailure)
        readOnlyReason_ = "Comments on this document can\u2019t be saved: " + *contents.openFailure + ".";
    // A file that does not decode, or is too large to read, is kept aside at once, so the reader
    // can be told where it is.
    notice_.reset();
    if (unreadableBytes_ || oversizedSidecar_)
        if (std::optional<std::string> kept = keepSidecarAside(path, unreadableBytes_)) {
            unreadableBytes_.reset();
            oversizedSidecar_ = false;
            notice_ = "The comments file \u201C" + std::filesystem::path(path).filename().string() +
                      "\u201D could not be read, so its comments are not shown. It was kept as \u201C" +
                      std::filesystem::path(*kept).filename().string() + "\u201D.";
            emit noticeRaised();
        }
    resolutions_.clear();
    emit resolutionsChanged();
    highlightRects_.clear();
    emit highlightRectsChanged();
    lastDocument_.reset();
    keepShownFacts();
    elementsSought_.clear();
    awaitingText_.reset();
    setFocusedID(std::nullopt);
    nextNumber_ = std::max<int64_t>(contents.nextNumber, 1);
    if (holder)
        takeOver(*holder);
    else if (readOnlyReason_ || !takeRecoveryCopy(path, copies))
        setComments(std::move(contents.comments));
    giveNumbers();
}

std::optional<std::string> CommentStore::takeNotice() {
    return std::exchange(notice_, std::nullopt);
}

void CommentStore::shareWithSiblings() {
    if (fileKey_.empty()) return;
    std::vector<CommentStore*> siblings;
    auto [begin, end] = comment_stores::openStores().equal_range(fileKey_);
    for (auto it = begin; it != end; ++it)
        if (it->second != this) siblings.push_back(it->second);
    for (CommentStore* s : siblings) s->adoptSiblingList(*this);
}

// Focus, frames and highlights stay this view's own; what no longer exists is let go. The list's
// block offsets refer to the sibling's document, so that document comes along.
void CommentStore::adoptSiblingList(const CommentStore& sibling) {
    // The sibling's save holds this list too: an older one must not be tried again over it.
    if (unsaved_ || unsavedRecords_) stopSaving();
    if (released_) return;
    setComments(sibling.comments_);
    auto gone = [&](const std::string& id) { return !find(id); };
    if (focusedID_ && gone(*focusedID_)) setFocusedID(std::nullopt);
    std::map<std::string, QRectF> rects = highlightRects_;
    std::erase_if(rects, [&](const auto& e) { return gone(e.first); });
    setHighlightRects(std::move(rects));
    if (sibling.lastDocument_) lastDocument_ = sibling.lastDocument_;
    if (lastDocument_) resolveProse({});
    std::map<std::string, ProseAnchorResolution> resolutions = resolutions_;
    std::erase_if(resolutions, [&](const auto& e) { return gone(e.first); });
    setResolutions(std::move(resolutions));
}

} // namespace tarlo
