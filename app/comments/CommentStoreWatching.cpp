// The sidecar as a shared file: another program (an agent adding, editing or deleting a comment)
// may change it while the document is shown. Its change is merged with the list in memory, comment
// by comment against what the file held before, so that nothing either side wrote is lost.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/CommentSidecar.h"
#include "app/comments/SidecarCopies.h"
#include "app/workspace/FileWatcher.h"

#include <QTimer>
#include <filesystem>
#include <set>
#include <unordered_map>

namespace tarlo {

namespace {

// A notice is acted on this long after the last of a burst: a writer is usually done by then.
constexpr int kSettleMs = 60;
// A file that does not decode is read again this often, this many times, before it is called
// unreadable: its writer may not be done.
constexpr int kUnreadableRetryMs = 250;
constexpr int kUnreadableTries = 8;

// Both changed one comment: each field takes the side that changed it; two texts are both kept,
// and the replies of both are kept once each.
Comment mergeBoth(const Comment& base, const Comment& mine, const Comment& theirs) {
    Comment out = mine;
    if (mine.text == base.text)
        out.text = theirs.text;
    else if (theirs.text != base.text && theirs.text != mine.text)
        out.text = mine.text + "\n\n" + theirs.text;
    if (mine.resolved == base.resolved) out.resolved = theirs.resolved;
    if (samePoint(mine.point, base.point) && mine.block == base.block && mine.placedOn == base.placedOn &&
        mine.anchor == base.anchor) {
        out.point = theirs.point;
        out.block = theirs.block;
        out.placedOn = theirs.placedOn;
        out.anchor = theirs.anchor;
    }
    for (const CommentReply& r : theirs.replies)
        if (std::find(out.replies.begin(), out.replies.end(), r) == out.replies.end())
            out.replies.push_back(r);
    return out;
}

} // namespace

// Kept as the parts written: a save costs no copy of the list.
void CommentStore::setBaseline(std::shared_ptr<const SidecarParts> parts) {
    baseline_ = std::move(parts);
}

void CommentStore::watchSidecar(const std::string& path) {
    if (!outsideCheck_) {
        outsideCheck_ = new QTimer(this);
        outsideCheck_->setSingleShot(true);
        connect(outsideCheck_, &QTimer::timeout, this, &CommentStore::outsideChanged);
    }
    delete std::exchange(watcher_, nullptr);
    watcher_ = new FileWatcher(
        path, [this] { outsideCheck_->start(kSettleMs); }, this);
}

void CommentStore::outsideChanged() {
    if (!documentPath_ || released_) return;
    takeSaveOutcome(); // one on its way to the main thread tells what the file is now
    // This store's own save is on its way (or tried again): its outcome says what the file is,
    // then look again.
    if (unsaved_) {
        checkAfterSave_ = true;
        return;
    }
    std::string path = sidecarPath(*documentPath_);
    std::optional<FileStamp> stamp = fileStamp(path);
    if (stamp == knownStamp_) return;
    // Gone, or no plain file (a folder, a link): nothing another program wrote to take in. The
    // comments shown are not taken as deleted; the next save writes them, or says why it cannot.
    if (!stamp || !stamp->regular) {
        knownStamp_ = stamp;
        return;
    }
    SidecarContents contents = readCommentSidecar(path);
    if (contents.openFailure) {
        notice_ = "The comments file was changed by another program but " + *contents.openFailure +
                  "; the comments shown are kept and saved once it can be read.";
        readOnlyReason_ = "Comments on this document can\u2019t be saved: " + *contents.openFailure + ".";
        emit noticeRaised();
        return;
    }
    if (contents.unreadableBytes && ++unreadableTries_ < kUnreadableTries) {
        outsideCheck_->start(kUnreadableRetryMs);
        return;
    }
    unreadableTries_ = 0;
    knownStamp_ = stamp;
    bool couldNotOpen = readOnlyReason_.has_value();
    readOnlyReason_.reset();
    if (contents.unreadableBytes || contents.oversized) {
        // Another program left a file that does not read: it is kept aside, named, and the list
        // shown is written in its place.
        std::optional<std::string> kept = keepSidecarAside(path, contents.unreadableBytes);
        notice_ = "The comments file \u201C" + std::filesystem::path(path).filename().string() +
                  "\u201D was changed by another program and could not be read" +
                  (kept ? ". It was kept as \u201C" + std::filesystem::path(*kept).filename().string() +
                              "\u201D, and the comments shown were saved in its place."
                        : "; the comments shown are kept.");
        emit noticeRaised();
        if (kept) save();
        return;
    }
    mergeOutside(std::move(contents));
    if (couldNotOpen) save();
}

void CommentStore::mergeOutside(SidecarContents contents) {
    std::unordered_map<std::string, const Comment*> theirs;
    for (const Comment& c : contents.comments) theirs.emplace(c.id, &c);
    std::unordered_map<std::string, const Comment*> known;
    if (baseline_)
        for (const auto& part : *baseline_)
            if (part->comment()) known.insert_or_assign(part->comment()->id, &*part->comment());
    auto base = [&](const std::string& id) -> const Comment* {
        auto it = known.find(id);
        return it == known.end() ? nullptr : it->second;
    };
    std::vector<Comment> merged;
    merged.reserve(std::max(comments_.size(), contents.comments.size()));
    std::set<std::string> seen;
    bool lacking = false; // the file lacks something of the merged list
    for (const Comment& mine : comments_) {
        seen.insert(mine.id);
        const Comment* was = base(mine.id);
        auto other = theirs.find(mine.id);
        if (other == theirs.end()) {
            // Not in the file: new here (kept), or deleted there (gone, unless changed here since).
            if (!was || mine != *was) {
                merged.push_back(mine);
                lacking = lacking || !(mine.id == awaitingText_ && isBlankText(mine.text));
            }
            continue;
        }
        const Comment& their = *other->second;
        if (!was || mine == *was)
            merged.push_back(was ? their : mergeBoth(their, mine, their));
        else if (their == *was)
            merged.push_back(mine);
        else
            merged.push_back(mergeBoth(*was, mine, their));
        lacking = lacking || merged.back() != their;
    }
    for (const Comment& their : contents.comments) {
        if (seen.contains(their.id)) continue;
        const Comment* was = base(their.id);
        // Deleted here; kept when changed there since.
        if (was && their == *was) continue;
        merged.push_back(their);
    }
    sortByNumber(merged);
    nextNumber_ = std::max(nextNumber_, contents.nextNumber);
    // What the file holds now is the base of the next merge.
    parts_.listChanged();
    setBaseline(parts_.partsOf(
        contents.comments, [](const Comment&) { return false; }, 0));
    lacking = lacking || merged.size() != contents.comments.size();
    setComments(std::move(merged));
    giveNumbers();
    if (focusedID_ && !find(*focusedID_)) setFocusedID(std::nullopt);
    if (lastDocument_) resolveProse({});
    if ((lacking || unsavedRecords_) && !merging_) save();
}

bool CommentStore::mergeUnseenChange() {
    if (merging_ || !documentPath_ || released_ || readOnlyReason_) return false;
    takeSaveOutcome();
    if (unsaved_) return false; // the stamp is not known yet
    if (fileStamp(sidecarPath(*documentPath_)) == knownStamp_) return false;
    merging_ = true;
    outsideChanged();
    merging_ = false;
    return true;
}

} // namespace tarlo
