#include "app/comments/CommentStore.h"

#include "app/comments/BlockMapping.h"
#include "app/comments/CommentSidecar.h"
#include "app/workspace/FileWriteQueue.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace tarlo {

namespace {

constexpr double kProsePinGap = 24;
constexpr double kProsePinSpacing = 30;

// Minimum edges inside, maximum edges outside.
bool contains(const QRectF& r, QPointF p) {
    return r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
}

double distance(const QRectF& r, QPointF p) {
    double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

// The smallest frame containing p; else, when asked, the nearest one.
const std::pair<const int64_t, QRectF>* chooseCard(const FrameMap& frames, QPointF p,
                                                   bool fallBackToNearest) {
    const std::pair<const int64_t, QRectF>* best = nullptr;
    for (const auto& entry : frames) {
        if (!contains(entry.second, p)) continue;
        double area = entry.second.width() * entry.second.height();
        if (!best || area < best->second.width() * best->second.height()) best = &entry;
    }
    if (best || !fallBackToNearest) return best;
    double bestDistance = 0;
    for (const auto& entry : frames) {
        double d = distance(entry.second, p);
        if (!best || d < bestDistance) best = &entry, bestDistance = d;
    }
    return best;
}

// The stores of every shown view, by file: views of one file share one list.
std::multimap<std::string, CommentStore*>& openStores() {
    static std::multimap<std::string, CommentStore*> stores;
    return stores;
}

// One key for every path of a file: its folder resolved, its own name kept.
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

template <class Map> bool sameRects(const Map& a, const Map& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && sameRect(x.second, y.second);
           });
}

} // namespace

CommentStore::CommentStore(QObject* parent) : QObject(parent) {}

CommentStore::~CommentStore() {
    if (!fileKey_.empty()) forget(fileKey_, this);
}

std::string CommentStore::sidecarPath(const std::string& documentPath) {
    return commentSidecarPath(documentPath);
}

void CommentStore::load(const std::string& documentPath) {
    waitForSaved(); // another store's save of this file may still be on its way
    if (!fileKey_.empty()) forget(fileKey_, this);
    documentPath_ = documentPath;
    fileKey_ = fileKey(documentPath);
    openStores().emplace(fileKey_, this);
    std::string path = sidecarPath(documentPath);
    SidecarContents contents = readCommentSidecar(path);
    unreadableBytes_ = std::move(contents.unreadableBytes);
    oversizedSidecar_ = contents.oversized;
    readOnlyReason_.reset();
    if (contents.openFailure)
        readOnlyReason_ = "Comments on this document can\u2019t be saved: " + *contents.openFailure + ".";
    // A file that does not decode is kept aside at once, so the reader can be told where it is.
    notice_.reset();
    if (unreadableBytes_)
        if (std::optional<std::string> kept = keepSidecarAside(path, unreadableBytes_)) {
            unreadableBytes_.reset();
            notice_ = "The comments file \u201C" + std::filesystem::path(path).filename().string() +
                      "\u201D could not be read, so its comments are not shown. It was kept as \u201C" +
                      std::filesystem::path(*kept).filename().string() + "\u201D.";
            emit noticeRaised();
        }
    setComments(std::move(contents.comments));
    resolutions_.clear();
    emit resolutionsChanged();
    highlightRects_.clear();
    emit highlightRectsChanged();
    lastDocument_.reset();
    lostBlocks_.clear();
    setFocusedID(std::nullopt);
}

std::optional<std::string> CommentStore::takeNotice() {
    return std::exchange(notice_, std::nullopt);
}

void CommentStore::save() {
    // A sidecar that could not be opened may hold comments: nothing replaces it.
    if (!documentPath_ || readOnlyReason_) return;
    std::string path = sidecarPath(*documentPath_);
    std::string bytes;
    if (!comments_.empty()) {
        try {
            bytes = encodeComments(comments_);
        } catch (const JsonError&) {
            return; // a non-finite coordinate: the previous file stays as it was
        }
    }
    if (unreadableBytes_ || oversizedSidecar_) {
        // Keep what the user may still want before the file is replaced or removed.
        if (!keepSidecarAside(path, unreadableBytes_)) return;
        unreadableBytes_.reset();
        oversizedSidecar_ = false;
    }
    // Off the main thread, still flushed to disk before it replaces the file: a keystroke
    // costs the encoding only. Failures are silent; the next save writes the whole list.
    if (comments_.empty())
        FileWriteQueue::shared().remove(path);
    else
        FileWriteQueue::shared().write(path, std::move(bytes));
    shareWithSiblings();
}

void CommentStore::shareWithSiblings() {
    if (fileKey_.empty()) return;
    std::vector<CommentStore*> siblings;
    auto [begin, end] = openStores().equal_range(fileKey_);
    for (auto it = begin; it != end; ++it)
        if (it->second != this) siblings.push_back(it->second);
    for (CommentStore* s : siblings) s->adoptSiblingList(*this);
}

// Focus, frames and highlights stay this view's own; what no longer exists is let go. The list's
// block offsets refer to the sibling's document, so that document comes along.
void CommentStore::adoptSiblingList(const CommentStore& sibling) {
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

void CommentStore::waitForSaved() {
    FileWriteQueue::shared().flush();
}

int64_t CommentStore::nextNumber() const {
    int64_t highest = 0;
    for (const Comment& c : comments_) highest = std::max(highest, c.number);
    return comments_.empty() ? 1 : highest + 1;
}

Comment CommentStore::addComment(QPointF point, PointAnchorPolicy policy) {
    Comment c{makeUUID(), nextNumber(), point, {}, std::nullopt, blockAnchor(point, policy)};
    comments_.push_back(c);
    emit commentsChanged();
    setFocusedID(c.id);
    save();
    return c;
}

Comment CommentStore::addComment(const ProseAnchor& anchor, QPointF point) {
    Comment c{makeUUID(), nextNumber(), point, {}, anchor, std::nullopt};
    comments_.push_back(c);
    emit commentsChanged();
    if (lastDocument_) {
        resolutions_.insert_or_assign(c.id, ProseAnchorResolver::resolveAll(
                                                {{anchor, std::nullopt}}, *lastDocument_, &anchorIndex_)[0]);
        emit resolutionsChanged();
    }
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
    if (!c->anchor) c->block = blockAnchor(point, policy);
    lostBlocks_.erase(id);
    emit commentsChanged();
    save();
}

void CommentStore::setText(const std::string& text, const std::string& id) {
    Comment* c = find(id);
    if (!c || c->text == text) return;
    c->text = text;
    emit commentsChanged();
    save();
}

void CommentStore::remove(const std::string& id) {
    auto removed =
        std::remove_if(comments_.begin(), comments_.end(), [&](const Comment& c) { return c.id == id; });
    if (removed != comments_.end()) {
        comments_.erase(removed, comments_.end());
        emit commentsChanged();
    }
    if (focusedID_ == id) setFocusedID(std::nullopt);
    lostBlocks_.erase(id);
    if (resolutions_.erase(id)) emit resolutionsChanged();
    if (highlightRects_.erase(id)) emit highlightRectsChanged();
    renumber();
    save();
}

void CommentStore::renumber() {
    bool changed = false;
    for (size_t i = 0; i < comments_.size(); ++i) {
        changed = changed || comments_[i].number != int64_t(i + 1);
        comments_[i].number = int64_t(i + 1);
    }
    if (changed) emit commentsChanged();
}

void CommentStore::removeAll() {
    lostBlocks_.clear();
    setComments({});
    setFocusedID(std::nullopt);
    setResolutions({});
    setHighlightRects({});
    save();
}

void CommentStore::attachBlockAnchors() {
    bool attached = false;
    for (Comment& c : comments_) {
        if (c.anchor || c.block) continue;
        if (auto block = blockAnchor(c.point, PointAnchorPolicy::containingCard)) {
            c.block = block;
            attached = true;
        }
    }
    if (!attached) return;
    emit commentsChanged();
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

void CommentStore::resolveAnchors(const TarloDocument& document) {
    std::vector<std::optional<size_t>> moves;
    if (lastDocument_) moves = mapBlocks(lastDocument_->blocks, document.blocks);
    // The offsets below refer to this document from here on; a sibling that takes the list
    // takes the document with it.
    std::optional<TarloDocument> before = std::move(lastDocument_);
    lastDocument_ = document;
    bool followed = before && followBlocks(moves, *before);
    resolveProse(moves);
    if (followed) save();
}

// Card comments move with their blocks; a comment whose block is gone keeps its pin where it
// stood and is marked detached, never handed to the block that took its index.
bool CommentStore::followBlocks(const std::vector<std::optional<size_t>>& moves,
                                const TarloDocument& before) {
    bool changed = false;
    for (Comment& c : comments_) {
        if (c.anchor || !c.block) continue;
        int64_t offset = c.block->blockOffset;
        if (offset < 0) {
            changed = reattach(c) || changed;
            continue;
        }
        if (offset >= int64_t(moves.size())) continue; // not a block of the document we knew
        if (const std::optional<size_t>& to = moves[size_t(offset)]) {
            if (int64_t(*to) == offset) continue;
            c.block->blockOffset = int64_t(*to);
        } else {
            if (auto shown = anchoredPoint(offset, c.block->unitPoint)) c.point = *shown;
            c.block->blockOffset = kDetachedBlockOffset;
            lostBlocks_.insert_or_assign(c.id, before.blocks[size_t(offset)]);
        }
        changed = true;
    }
    if (changed) emit commentsChanged();
    return changed;
}

// A block that comes back as it was (an undone deletion, a file written in two steps) takes its
// comment back; no other block does.
bool CommentStore::reattach(Comment& c) {
    auto lost = lostBlocks_.find(c.id);
    if (lost == lostBlocks_.end() || !lastDocument_) return false;
    const std::vector<DocBlock>& blocks = lastDocument_->blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!sameContent(blocks[i], lost->second)) continue;
        c.block->blockOffset = int64_t(i);
        lostBlocks_.erase(lost);
        return true;
    }
    return false;
}

void CommentStore::resolveProse(const std::vector<std::optional<size_t>>& moves) {
    std::vector<ProseAnchorItem<std::string>> items;
    for (const Comment& c : comments_) {
        if (!c.anchor) continue;
        std::optional<int64_t> hint;
        if (auto it = resolutions_.find(c.id); it != resolutions_.end()) {
            if (auto* r = it->second.resolved())
                hint = r->blockOffset;
            else
                hint = it->second.orphaned()->lastKnownBlockOffset;
        }
        // The hint names a block of the previous document: look where that block went.
        if (hint && *hint >= 0 && *hint < int64_t(moves.size()))
            hint =
                moves[size_t(*hint)] ? std::optional<int64_t>(int64_t(*moves[size_t(*hint)])) : std::nullopt;
        items.push_back({c.id, *c.anchor, hint});
    }
    if (items.empty() || !lastDocument_) return;
    setResolutions(ProseAnchorResolver::resolve(items, *lastDocument_, &anchorIndex_));
}

std::optional<CommentBlockAnchor> CommentStore::blockAnchor(QPointF p, PointAnchorPolicy policy) const {
    const auto* card = chooseCard(outerFrames(), p, policy == PointAnchorPolicy::nearestCard);
    if (!card || card->second.width() <= 0 || card->second.height() <= 0) return std::nullopt;
    const QRectF& r = card->second;
    return CommentBlockAnchor{card->first,
                              QPointF((p.x() - r.left()) / r.width(), (p.y() - r.top()) / r.height())};
}

std::optional<int64_t> CommentStore::cardOffset(QPointF p) const {
    const auto* card = chooseCard(frames(), p, true);
    return card ? std::optional<int64_t>(card->first) : std::nullopt;
}

std::optional<QPointF> CommentStore::anchoredPoint(int64_t blockOffset, QPointF unit) const {
    const FrameMap& outer = outerFrames();
    auto it = outer.find(blockOffset);
    if (it == outer.end() || it->second.width() <= 0 || it->second.height() <= 0) return std::nullopt;
    const QRectF& o = it->second;
    return QPointF(o.left() + unit.x() * o.width(), o.top() + unit.y() * o.height());
}

std::map<std::string, QPointF> CommentStore::pinPositions(bool showsBackgroundPins) const {
    std::map<std::string, QPointF> result;
    std::vector<std::pair<std::string, QPointF>> prosePins;
    for (const Comment& c : comments_) {
        if (c.anchor) {
            auto resolution = resolutions_.find(c.id);
            auto highlight = highlightRects_.find(c.id);
            const auto* resolved = resolution == resolutions_.end() ? nullptr : resolution->second.resolved();
            const FrameMap& inner = frames();
            auto frame = resolved ? inner.find(resolved->blockOffset) : inner.end();
            if (resolved && highlight != highlightRects_.end() && frame != inner.end()) {
                prosePins.emplace_back(c.id, QPointF(frame->second.right() + kProsePinGap,
                                                     frame->second.top() + highlight->second.center().y()));
            } else {
                result.insert_or_assign(c.id, c.point);
            }
        } else if (c.block) {
            result.insert_or_assign(
                c.id, anchoredPoint(c.block->blockOffset, c.block->unitPoint).value_or(c.point));
        } else if (showsBackgroundPins) {
            result.insert_or_assign(c.id, c.point);
        }
    }
    // Pins beside one card share its x; keep them apart in the order of their heights.
    std::stable_sort(prosePins.begin(), prosePins.end(),
                     [](const auto& a, const auto& b) { return a.second.y() < b.second.y(); });
    std::map<double, double> lastY;
    for (auto& [id, p] : prosePins) {
        double y = p.y();
        if (auto it = lastY.find(p.x()); it != lastY.end()) y = std::max(y, it->second + kProsePinSpacing);
        lastY[p.x()] = y;
        result.insert_or_assign(id, QPointF(p.x(), y));
    }
    return result;
}

void CommentStore::setComments(std::vector<Comment> comments) {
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
}

void CommentStore::setCardFrames(const CardFrames* frames) {
    cardFrames_ = frames;
}

const FrameMap& CommentStore::frames() const {
    static const FrameMap none;
    return cardFrames_ ? cardFrames_->inner() : none;
}

const FrameMap& CommentStore::outerFrames() const {
    static const FrameMap none;
    return cardFrames_ ? cardFrames_->outer() : none;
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
