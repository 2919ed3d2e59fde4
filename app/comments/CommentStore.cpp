// The comment store's list: each comment's record, its id given once and never again, and what
// the reader sees of it (focus, resolved ones shown or not). Every change is saved at once.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/BlockMapping.h"
#include "app/comments/CommentAuthor.h"
#include "app/comments/CommentSidecar.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tarlo {

namespace {

template <class Map> bool sameRects(const Map& a, const Map& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && sameRect(x.second, y.second);
           });
}

} // namespace

CommentStore::CommentStore(QObject* parent) : QObject(parent), saveOutcome_(std::make_shared<SaveOutcome>()) {
    saveOutcome_->store = this;
}

CommentStore::~CommentStore() {
    if (!fileKey_.empty()) comment_stores::forget(fileKey_, this);
}

void CommentStore::giveNumbers() {
    std::set<int64_t> taken;
    std::vector<Comment*> unnumbered;
    for (Comment& c : comments_)
        if (c.number < 1 || !taken.insert(c.number).second) unnumbered.push_back(&c);
    if (unnumbered.empty()) return;
    for (Comment* c : unnumbered) {
        c->number = nextNumber();
        nextNumber_ = c->number + 1;
    }
    sortByNumber(comments_);
    parts_.listChanged();
    unsavedRecords_ = true; // written with the next save, so the numbers given stay
    emit commentsChanged();
}

int64_t CommentStore::nextNumber() const {
    int64_t highest = 0;
    for (const Comment& c : comments_) highest = std::max(highest, c.number);
    return std::max(nextNumber_, highest + 1);
}

Comment CommentStore::addComment(QPointF point, PointAnchorPolicy policy) {
    parts_.listChanged(); // the list changes other than through one comment
    Comment c{makeUUID(), nextNumber(), point, {}, std::nullopt, blockAnchor(point, policy)};
    nextNumber_ = c.number + 1;
    c.author = commentAuthor(documentPath_.value_or(""));
    c.time = commentTimeNow();
    if (c.block) c.placedOn = placementAt(point, *c.block);
    comments_.push_back(c);
    awaitingText_ = c.id; // one made before and still awaiting is written with this save
    emit commentsChanged();
    setFocusedID(c.id);
    save();
    return c;
}

Comment CommentStore::addComment(const ProseAnchor& anchor, QPointF point,
                                 std::optional<int64_t> blockOffset) {
    parts_.listChanged(); // the list changes other than through one comment
    Comment c{makeUUID(), nextNumber(), point, {}, anchor, std::nullopt};
    nextNumber_ = c.number + 1;
    c.author = commentAuthor(documentPath_.value_or(""));
    c.time = commentTimeNow();
    // Documents may share a sidecar: the quote belongs to this one's text only; its block is told
    // from identical copies by its neighbours and order.
    if (documentPath_) c.placedOn = CommentPlacement{documentName_};
    if (c.placedOn && lastDocument_ && blockOffset && *blockOffset >= 0 &&
        size_t(*blockOffset) < lastDocument_->blocks.size())
        c.placedOn->block = fingerprints(lastDocument_->blocks)[size_t(*blockOffset)];
    comments_.push_back(c);
    emit commentsChanged();
    if (lastDocument_) {
        ProseAnchorResolution r =
            ProseAnchorResolver::resolveAll({{anchor, blockOffset}}, *lastDocument_, &anchorIndex_)[0];
        // The paragraph it stands in tells it from an identical one pasted beside it later.
        if (const auto* found = r.resolved(); found && c.placedOn) {
            c.placedOn->paragraph = found->paragraph;
            c.placedOn->quote = quoteOccurrence(*found);
            comments_.back().placedOn = c.placedOn;
        }
        resolutions_.insert_or_assign(c.id, std::move(r));
        emit resolutionsChanged();
    }
    awaitingText_ = c.id;
    setFocusedID(c.id);
    save();
    return c;
}

Comment* CommentStore::find(const std::string& id) {
    auto it = std::find_if(comments_.begin(), comments_.end(), [&](const Comment& c) { return c.id == id; });
    return it == comments_.end() ? nullptr : &*it;
}

void CommentStore::move(const std::string& id, QPointF point, PointAnchorPolicy policy) {
    Comment* c = find(id);
    if (!c) return;
    c->point = point;
    if (!c->anchor) {
        c->block = blockAnchor(point, policy);
        c->placedOn = c->block ? placementAt(point, *c->block) : std::nullopt;
    }
    emit commentChanged(id);
    saveChanged(size_t(c - comments_.data()));
}

void CommentStore::setText(const std::string& text, const std::string& id) {
    Comment* c = find(id);
    if (!c || c->text == text) return;
    c->text = text;
    emit commentChanged(id);
    saveChanged(size_t(c - comments_.data()));
}

void CommentStore::remove(const std::string& id) {
    parts_.listChanged();       // the list changes other than through one comment
    nextNumber_ = nextNumber(); // a deleted number is never given again
    auto removed =
        std::remove_if(comments_.begin(), comments_.end(), [&](const Comment& c) { return c.id == id; });
    if (removed != comments_.end()) {
        comments_.erase(removed, comments_.end());
        emit commentsChanged();
    }
    if (focusedID_ == id) setFocusedID(std::nullopt);
    if (resolutions_.erase(id)) emit resolutionsChanged();
    if (highlightRects_.erase(id)) emit highlightRectsChanged();
    save();
}

bool CommentStore::removeNumbered(int64_t number) {
    parts_.listChanged(); // the list changes other than through one comment
    nextNumber_ = nextNumber();
    auto it = std::find_if(comments_.begin(), comments_.end(),
                           [&](const Comment& c) { return c.number == number; });
    if (it == comments_.end()) return false;
    std::string id = it->id;
    comments_.erase(it);
    emit commentsChanged();
    // A comment that shares the id (a hand-merged file) keeps what the store holds for it.
    if (!find(id)) {
        if (focusedID_ == id) setFocusedID(std::nullopt);
        if (resolutions_.erase(id)) emit resolutionsChanged();
        if (highlightRects_.erase(id)) emit highlightRectsChanged();
    }
    save();
    return true;
}

const Comment* CommentStore::numbered(int64_t number) const {
    auto it = std::find_if(comments_.begin(), comments_.end(),
                           [&](const Comment& c) { return c.number == number; });
    return it == comments_.end() ? nullptr : &*it;
}

void CommentStore::setResolved(const std::string& id, bool resolved) {
    Comment* c = find(id);
    if (!c || c->resolved == resolved) return;
    c->resolved = resolved;
    // A resolved comment's editor closes with its pin.
    if (resolved && !showsResolved_ && focusedID_ == id) setFocusedID(std::nullopt);
    emit commentsChanged();
    saveChanged(size_t(c - comments_.data()));
}

bool CommentStore::reply(const std::string& id, const std::string& text, const std::string& author) {
    Comment* c = find(id);
    if (!c) return false;
    c->replies.push_back(
        {author.empty() ? commentAuthor(documentPath_.value_or("")) : author, commentTimeNow(), text});
    emit commentChanged(id);
    saveChanged(size_t(c - comments_.data()));
    return true;
}

void CommentStore::setShowsResolved(bool shows) {
    if (shows == showsResolved_) return;
    showsResolved_ = shows;
    if (!shows && focusedID_)
        if (const Comment* c = find(*focusedID_); c && c->resolved) setFocusedID(std::nullopt);
    emit showsResolvedChanged();
}

void CommentStore::removeAll() {
    nextNumber_ = nextNumber();
    setComments({});
    setFocusedID(std::nullopt);
    setResolutions({});
    setHighlightRects({});
    save();
}

void CommentStore::setHighlightRect(const std::optional<QRectF>& rect, const std::string& id) {
    auto it = highlightRects_.find(id);
    if (!rect) {
        if (it == highlightRects_.end()) return;
        highlightRects_.erase(it);
    } else {
        if (it != highlightRects_.end() && sameRect(it->second, *rect)) return;
        highlightRects_.insert_or_assign(id, *rect);
    }
    emit highlightRectsChanged();
}

void CommentStore::setComments(std::vector<Comment> comments) {
    parts_.listChanged(); // the list changes other than through one comment
    if (comments == comments_) {
        comments_ = std::move(comments);
        return;
    }
    comments_ = std::move(comments);
    emit commentsChanged();
}

void CommentStore::setFocusedID(std::optional<std::string> id) {
    bool same = id == focusedID_;
    focusedID_ = std::move(id);
    if (!same) emit focusedIDChanged();
    // Its editor closed and kept it (Done), text or none: now it is written.
    if (awaitingText_ && focusedID_ != awaitingText_) {
        bool kept = find(*awaitingText_);
        awaitingText_.reset();
        if (kept) save();
    }
}

void CommentStore::setResolutions(std::map<std::string, ProseAnchorResolution> resolutions) {
    bool same = resolutions == resolutions_;
    resolutions_ = std::move(resolutions);
    if (!same) emit resolutionsChanged();
}

void CommentStore::setHighlightRects(std::map<std::string, QRectF> rects) {
    bool same = sameRects(rects, highlightRects_);
    highlightRects_ = std::move(rects);
    if (!same) emit highlightRectsChanged();
}

} // namespace tarlo
