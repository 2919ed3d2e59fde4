#include "app/comments/CommentStore.h"

#include "app/comments/BlockMapping.h"
#include "app/comments/CommentAuthor.h"
#include "app/comments/CommentElement.h"
#include "app/comments/CommentSidecar.h"
#include "app/workspace/FileWriteQueue.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/records/LayoutConfig.h"
#include "engine/text/Json.h"
#include "engine/text/Text.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>
#include <utility>

namespace tarlo {

namespace {

constexpr double kProsePinGap = 24;
constexpr double kProsePinSpacing = 30;
// A save that did not reach the file is tried again this often (its bytes are kept, so a try
// costs no encoding).
constexpr int kSaveRetryMs = 1000;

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

// Whether an element record names a title and was written before look-alikes were told apart:
// it names the first element with that title, whichever the comment was placed on.
bool namesATitleOnly(const CommentElement& e) {
    return !e.siblings && std::visit(
                              [](const auto& v) {
                                  return requires {
                                      v.rank;
                                  };
                              },
                              e.target.value);
}

// The same kind and title, whatever the order among look-alikes.
bool sameTitle(SourceTarget a, SourceTarget b) {
    auto unranked = [](SourceTarget& t) {
        std::visit(
            [](auto& v) {
                if constexpr (requires { v.rank; }) v.rank = 0;
            },
            t.value);
    };
    unranked(a);
    unranked(b);
    return a == b;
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

struct CommentStore::SaveOutcome {
    std::mutex mutex;
    uint64_t generation = 0;            // of the latest save whose outcome came
    std::optional<std::string> failure; // that save's
    QPointer<CommentStore> store;       // main thread only
};

CommentStore::CommentStore(QObject* parent) : QObject(parent), saveOutcome_(std::make_shared<SaveOutcome>()) {
    saveOutcome_->store = this;
}

CommentStore::~CommentStore() {
    if (!fileKey_.empty()) forget(fileKey_, this);
}

namespace {

std::vector<CommentStore*>& releasedStores() {
    static std::vector<CommentStore*> stores;
    return stores;
}

} // namespace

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
    releasedStores().push_back(store);
}

std::vector<CommentStore*> CommentStore::released() {
    return releasedStores();
}

void CommentStore::dropReleased() {
    for (CommentStore* store : std::exchange(releasedStores(), {})) delete store;
}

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
        std::erase(releasedStores(), this);
        if (!fileKey_.empty()) forget(fileKey_, this);
        fileKey_.clear();
        deleteLater();
    }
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

bool CommentStore::placedHere(const Comment& c) const {
    return !c.placedOn || c.placedOn->document.empty() || !documentPath_ ||
           c.placedOn->document == documentName_;
}

CommentStore::DiagramFacts& CommentStore::factsOf(const Diagram& diagram) const {
    return diagrams_[diagram.rawSource];
}

CommentStore::DiagramFacts* CommentStore::factsOf(int64_t offset) const {
    if (!lastDocument_ || offset < 0 || size_t(offset) >= lastDocument_->blocks.size()) return nullptr;
    if (blockFacts_.size() != lastDocument_->blocks.size())
        blockFacts_.assign(lastDocument_->blocks.size(), nullptr);
    DiagramFacts*& facts = blockFacts_[size_t(offset)];
    if (!facts)
        if (const Diagram* diagram = lastDocument_->blocks[size_t(offset)].diagram())
            facts = &factsOf(*diagram);
    return facts;
}

void CommentStore::keepShownFacts() {
    blockFacts_.clear();
    std::set<std::string> shown;
    if (lastDocument_)
        for (const DocBlock& b : lastDocument_->blocks)
            if (const Diagram* d = b.diagram()) shown.insert(d->rawSource);
    std::erase_if(diagrams_, [&](const auto& e) { return !shown.count(e.first); });
}

const LaidOutDiagram& CommentStore::laidOutIn(DiagramFacts& facts, const Diagram& diagram) const {
    // The built-in constants, as the context text lays diagrams out: every view names alike.
    if (!facts.laidOut) facts.laidOut = DiagramLayout::layout(diagram, LayoutConfig::defaults(), measurer_);
    return *facts.laidOut;
}

const LaidOutDiagram& CommentStore::layoutOfDiagram(const Diagram& diagram) const {
    return laidOutIn(factsOf(diagram), diagram);
}

const LaidOutDiagram& CommentStore::layoutOf(const Diagram& diagram) const {
    return layoutOfDiagram(diagram);
}

const LaidOutDiagram* CommentStore::layoutOf(int64_t offset) const {
    DiagramFacts* facts = factsOf(offset);
    return facts ? &laidOutIn(*facts, *lastDocument_->blocks[size_t(offset)].diagram()) : nullptr;
}

std::optional<int64_t> CommentStore::sourceLineOf(const SourceTarget& target, const Diagram& diagram) const {
    if (std::holds_alternative<SourceTarget::PhaseBand>(target.value) || diagram.bodyStartLine < 1)
        return Tarlo::sourceLines(target, diagram);
    DiagramFacts& facts = factsOf(diagram);
    if (!facts.lines) facts.lines = SourceTarget::bodyLines(diagram);
    auto it = facts.lineIndex.find(target);
    if (it == facts.lineIndex.end())
        it = facts.lineIndex.emplace(target, target.lineIndex(*facts.lines)).first;
    return SourceTarget::documentLine(diagram, it->second);
}

ElementMatch CommentStore::findElementIn(const CommentElement& element, DiagramFacts& facts,
                                         const Diagram& diagram) const {
    auto it = facts.found.find(std::tie(element.target, element.rowCell, element.taskId, element.siblings));
    if (it == facts.found.end())
        it = facts.found
                 .emplace(std::tuple(element.target, element.rowCell, element.taskId, element.siblings),
                          findElement(element, laidOutIn(facts, diagram), diagram))
                 .first;
    return it->second;
}

std::optional<Rect> CommentStore::frameIn(const SourceTarget& target, DiagramFacts& facts) const {
    auto it = facts.frames.find(target);
    if (it == facts.frames.end())
        it = facts.frames.emplace(target, elementFrame(target, *facts.laidOut)).first;
    return it->second;
}

double CommentStore::cardScale(int64_t offset) const {
    return cardFrames_ ? cardFrames_->scale(offset) : 1.0;
}

std::optional<PlacedElement> CommentStore::placedElement(const Comment& c) const {
    if (c.anchor || !c.block || c.isLost() || !c.placedOn || !c.placedOn->element || !placedHere(c))
        return std::nullopt;
    int64_t offset = c.block->blockOffset;
    DiagramFacts* facts = factsOf(offset);
    if (!facts) return std::nullopt;
    const Diagram& diagram = *lastDocument_->blocks[size_t(offset)].diagram();
    const LaidOutDiagram* laid = &laidOutIn(*facts, diagram);
    std::optional<SourceTarget> target = findElementIn(*c.placedOn->element, *facts, diagram).target;
    if (!target) return std::nullopt;
    PlacedElement placed{*target, &diagram, laid, c.point};
    auto inner = frames().find(offset);
    if (inner != frames().end())
        if (std::optional<Rect> r = frameIn(*target, *facts)) {
            double s = cardScale(offset);
            QPointF local(r->origin.x + r->size.width / 2 + c.placedOn->element->offset.x(),
                          r->origin.y + r->size.height / 2 + c.placedOn->element->offset.y());
            placed.pin = inner->second.topLeft() + local * s;
        }
    return placed;
}

std::optional<QRectF> CommentStore::placedRect(const Comment& c) const {
    // A quote: its card, whose pin stands beside it.
    if (c.anchor) {
        auto r = resolutions_.find(c.id);
        const auto* resolved = r == resolutions_.end() ? nullptr : r->second.resolved();
        auto frame = resolved ? outerFrames().find(resolved->blockOffset) : outerFrames().end();
        return frame == outerFrames().end() ? std::nullopt : std::optional<QRectF>(frame->second);
    }
    std::optional<PlacedElement> placed = placedElement(c);
    if (!placed) return std::nullopt;
    int64_t offset = c.block->blockOffset;
    auto inner = frames().find(offset);
    std::optional<Rect> r =
        inner == frames().end() ? std::nullopt : frameIn(placed->target, *factsOf(offset));
    if (!r) return std::nullopt;
    double s = cardScale(offset);
    return QRectF(inner->second.topLeft() + QPointF(r->origin.x, r->origin.y) * s,
                  QSizeF(r->size.width * s, r->size.height * s));
}

// The block a point on it was placed on, and the element under it.
std::optional<CommentPlacement> CommentStore::placementAt(QPointF point, const CommentBlockAnchor& block,
                                                          const std::vector<BlockFingerprint>* prints) const {
    if (!lastDocument_ || block.blockOffset < 0 || size_t(block.blockOffset) >= lastDocument_->blocks.size())
        return std::nullopt;
    CommentPlacement p;
    p.document = documentName_;
    p.block = prints ? (*prints)[size_t(block.blockOffset)]
                     : fingerprints(lastDocument_->blocks)[size_t(block.blockOffset)];
    auto inner = frames().find(block.blockOffset);
    if (const LaidOutDiagram* laid = layoutOf(block.blockOffset); laid && inner != frames().end()) {
        QPointF local = (point - inner->second.topLeft()) / cardScale(block.blockOffset);
        if (std::optional<SourceTarget> hit = commentHit(*laid, {local.x(), local.y()})) {
            DiagramFacts& facts = *factsOf(block.blockOffset);
            auto it = facts.placed.find(*hit);
            if (it == facts.placed.end())
                it = facts.placed
                         .emplace(*hit,
                                  placedTarget(*hit, *laid,
                                               *lastDocument_->blocks[size_t(block.blockOffset)].diagram()))
                         .first;
            if (it->second) p.element = it->second->at({local.x(), local.y()});
        }
    }
    return p;
}

std::string CommentStore::sidecarPath(const std::string& documentPath) {
    return commentSidecarPath(documentPath);
}

void CommentStore::load(const std::string& documentPath, const RecoveryCopies& copies) {
    inSync_ = false; // the list changes other than through one comment
    waitForSaved();  // another store's save of this file may still be on its way
    if (!fileKey_.empty()) forget(fileKey_, this);
    documentPath_ = documentPath;
    documentName_ = std::filesystem::path(documentPath).filename().string();
    fileKey_ = fileKey(documentPath);
    std::string path = sidecarPath(documentPath);
    // Another store of this file whose changes the file lacks (its window showed another
    // document, or is closing) hands them on: they are this document's, not that window's.
    CommentStore* holder = nullptr;
    auto [begin, end] = openStores().equal_range(fileKey_);
    for (auto it = begin; it != end && !holder; ++it)
        if (it->second->holdsUnsaved()) holder = it->second;
    openStores().emplace(fileKey_, this);
    unsavedRecords_ = false;
    recoveredFrom_.reset();
    SidecarContents contents = readCommentSidecar(path);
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
    inSync_ = false;
    unsavedRecords_ = true; // written with the next save, so the numbers given stay
    emit commentsChanged();
}

std::optional<std::string> CommentStore::takeNotice() {
    return std::exchange(notice_, std::nullopt);
}

namespace {

std::string joinParts(const SidecarParts& parts) {
    if (parts.empty()) return {};
    size_t size = 2;
    for (const auto& part : parts) size += part->size() + 1;
    std::string bytes = "[";
    bytes.reserve(size);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) bytes += ',';
        bytes += *parts[i];
    }
    bytes += ']'; // in place: a copy of a large sidecar costs as much as the join
    return bytes;
}

} // namespace

void CommentStore::save() {
    inSync_ = false;
    // A sidecar that could not be opened may hold comments: nothing replaces it.
    if (!documentPath_ || readOnlyReason_) return;
    std::string path = sidecarPath(*documentPath_);
    // Each comment is encoded once per change of it, and the text is put together on the write
    // queue's thread: a keystroke in one of 10^5 comments encodes that one.
    if (encoded_.size() > 2 * comments_.size() + 64) encoded_.clear(); // deleted ones pile up
    auto parts = std::make_shared<SidecarParts>();
    parts->reserve(comments_.size());
    std::vector<const Comment*> changed;
    std::vector<size_t> places;
    const Comment* first = nullptr;
    int64_t highest = 0;
    for (const Comment& c : comments_) {
        if (c.id == awaitingText_ && isBlankText(c.text)) continue;
        if (!first) first = &c;
        highest = std::max(highest, c.number);
        auto it = encoded_.find(c.id);
        if (it != encoded_.end() && it->second.first == c) {
            parts->push_back(it->second.second);
            continue;
        }
        places.push_back(parts->size());
        parts->push_back(nullptr);
        changed.push_back(&c);
    }
    std::vector<std::string> fresh;
    // The first comment carries the next number while no comment shows it: numbers of deleted
    // comments are never given again. That part is not kept for later saves.
    std::optional<std::string> carrier;
    try {
        fresh = encodeEach(changed);
        if (first && nextNumber() > highest + 1) carrier = encodeComment(*first, nextNumber());
    } catch (const JsonError&) {
        return; // a non-finite coordinate: the previous file stays as it was
    }
    for (size_t k = 0; k < changed.size(); ++k) {
        auto part = std::make_shared<const std::string>(std::move(fresh[k]));
        (*parts)[places[k]] = part;
        // A repeated id (a hand-merged file) keeps its own part; the cache holds the last.
        encoded_.insert_or_assign(changed[k]->id, std::pair(*changed[k], std::move(part)));
    }
    savedCarrier_ = carrier.has_value();
    if (carrier) (*parts)[0] = std::make_shared<const std::string>(std::move(*carrier));
    if (unreadableBytes_ || oversizedSidecar_) {
        // Keep what the user may still want before the file is replaced or removed.
        if (!keepSidecarAside(path, unreadableBytes_)) return;
        unreadableBytes_.reset();
        oversizedSidecar_ = false;
    }
    unsavedRecords_ = false; // the bytes hold them
    inSync_ = parts->size() == comments_.size();
    saved_ = parts;
    write(std::move(parts), saved_->empty());
    shareWithSiblings();
}

// One comment changed (its text, its place) and nothing else since the last save: its part is
// encoded again, the others are shared.
void CommentStore::saveChanged(size_t index) {
    const Comment& c = comments_[index];
    if (!inSync_ || !saved_ || saved_->size() != comments_.size() || unreadableBytes_ || oversizedSidecar_ ||
        (c.id == awaitingText_ && isBlankText(c.text)) || (index == 0 && savedCarrier_))
        return save(); // the first part carries the next number
    std::string fresh;
    try {
        fresh = encodeEach({&c})[0];
    } catch (const JsonError&) {
        inSync_ = false;
        return;
    }
    auto part = std::make_shared<const std::string>(std::move(fresh));
    encoded_.insert_or_assign(c.id, std::pair(c, part));
    auto parts = std::make_shared<SidecarParts>(*saved_);
    (*parts)[index] = std::move(part);
    saved_ = parts;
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

namespace {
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

void CommentStore::waitForSaved() {
    FileWriteQueue::shared().flush();
}

int64_t CommentStore::nextNumber() const {
    int64_t highest = 0;
    for (const Comment& c : comments_) highest = std::max(highest, c.number);
    return std::max(nextNumber_, highest + 1);
}

Comment CommentStore::addComment(QPointF point, PointAnchorPolicy policy) {
    inSync_ = false; // the list changes other than through one comment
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
    inSync_ = false; // the list changes other than through one comment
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
    inSync_ = false;            // the list changes other than through one comment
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
    inSync_ = false; // the list changes other than through one comment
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

bool CommentStore::reply(const std::string& id, const std::string& text) {
    Comment* c = find(id);
    if (!c) return false;
    c->replies.push_back({commentAuthor(documentPath_.value_or("")), commentTimeNow(), text});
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

// Frames change often: a call that attaches and records nothing leaves the saved list as it is.
void CommentStore::attachBlockAnchors() {
    bool attached = false;
    for (Comment& c : comments_) {
        if (c.anchor || c.block) continue;
        if (auto block = blockAnchor(c.point, PointAnchorPolicy::containingCard)) {
            c.block = block;
            c.placedOn = placementAt(c.point, *block);
            attached = true;
        }
    }
    recordElements();
    if (attached) emit commentsChanged();
    if (attached || unsavedRecords_) save();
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

void CommentStore::resolveAnchors(std::shared_ptr<const TarloDocument> shared) {
    if (!shared) return;
    const TarloDocument& document = *shared;
    inSync_ = false; // the list changes other than through one comment
    std::optional<BlockAlignment> alignment;
    std::map<std::string, QPointF> shownBefore;
    std::map<std::string, int64_t> cardsBefore;
    for (const Comment& c : comments_)
        if (!c.anchor && c.block) cardsBefore[c.id] = c.block->blockOffset;
    if (lastDocument_) {
        alignment = alignBlocks(lastDocument_->blocks, document.blocks);
        // Where the pins stand now: a comment that loses what it was on keeps its place.
        shownBefore = pinPositions(true);
    }
    // The offsets below refer to this document from here on; a sibling that takes the list
    // takes the document with it.
    std::shared_ptr<const TarloDocument> before = std::exchange(lastDocument_, std::move(shared));
    // What was worked out for diagrams the document no longer shows goes.
    keepShownFacts();
    bool followed = followBlocks(alignment ? &*alignment : nullptr, before.get(), shownBefore);
    followed = checkElements(shownBefore, cardsBefore) || followed;
    // The frames are this document's only while no other was shown before it.
    if (!before) recordElements();
    // A block that may have become either of two copies gives no hint: the quote's context decides.
    std::vector<std::optional<size_t>> moves;
    if (alignment)
        for (size_t i = 0; i < alignment->to.size(); ++i)
            moves.push_back(alignment->uncertain[i] ? std::nullopt : alignment->to[i]);
    resolveProse(moves);
    // Records made for an older file are written at once: a quit must not lose them.
    if (followed || unsavedRecords_) save();
}

// Card comments move with their blocks. A block whose move is certain is followed; any other is
// looked for by what it showed and what stood beside it (the file may have changed while nobody
// watched, or next to identical copies). A comment whose block is gone or cannot be told from a
// copy keeps its pin where it stood and says so, never handed to the block that took its place.
// Only the document a comment was placed on moves it.
bool CommentStore::followBlocks(const BlockAlignment* alignment, const TarloDocument* before,
                                const std::map<std::string, QPointF>& shownBefore) {
    const std::vector<DocBlock>& blocks = lastDocument_->blocks;
    std::vector<BlockFingerprint> prints = fingerprints(blocks), printsBefore;
    if (before) printsBefore = fingerprints(before->blocks);
    std::vector<bool> certain(blocks.size(), false); // a block that is an old block moved
    std::map<uint64_t, size_t> placed;               // where such a block's old content stands now
    if (alignment)
        for (size_t i = 0; i < alignment->to.size(); ++i)
            if (alignment->to[i] && !alignment->uncertain[i]) {
                certain[*alignment->to[i]] = true;
                if (i < printsBefore.size()) placed.emplace(printsBefore[i].digest, *alignment->to[i]);
            }

    bool changed = false;
    std::vector<Comment*> sought;
    std::vector<BlockFingerprint> wanted;
    for (Comment& c : comments_) {
        if (c.anchor || !c.block || !placedHere(c)) continue;
        int64_t offset = c.block->blockOffset;
        std::optional<BlockFingerprint> print = c.placedOn ? c.placedOn->block : std::nullopt;
        if (offset >= 0 && alignment) {
            if (size_t(offset) >= alignment->to.size()) continue; // not a block of the document we knew
            if (alignment->to[size_t(offset)] && !alignment->uncertain[size_t(offset)]) {
                int64_t to = int64_t(*alignment->to[size_t(offset)]);
                changed = changed || to != offset;
                c.block->blockOffset = to;
                continue;
            }
            print = printsBefore[size_t(offset)];
        }
        if (!print) continue; // written before blocks were described: its offset stands
        if (!c.placedOn) c.placedOn = CommentPlacement{documentName_};
        c.placedOn->block = print;
        sought.push_back(&c);
        wanted.push_back(*print);
    }
    auto holds = [&](size_t k, size_t j) {
        const Comment& c = *sought[k];
        if (!c.placedOn->element) return 0;
        const Diagram* d = blocks[j].diagram();
        if (!d) return -1;
        ElementMatch match = findElementIn(*c.placedOn->element, factsOf(*d), *d);
        return match.target ? 1 : match.ambiguous ? 0 : -1;
    };
    std::vector<BlockLocation> found = locateBlocks(wanted, blocks, holds, placed);
    for (size_t k = 0; k < sought.size(); ++k) {
        Comment& c = *sought[k];
        const BlockLocation& at = found[k];
        // A block that is an old block moved is not one this comment's block became.
        bool there = at.status == BlockLocation::Status::found && !certain[at.offset];
        if (there) {
            changed = changed || c.block->blockOffset != int64_t(at.offset) || c.placedOn->ambiguous;
            c.block->blockOffset = int64_t(at.offset);
            c.placedOn->ambiguous = false;
            continue;
        }
        bool ambiguous = at.status == BlockLocation::Status::ambiguous;
        if (!c.isDetached()) {
            if (auto shown = shownBefore.find(c.id); shown != shownBefore.end()) c.point = shown->second;
            c.block->blockOffset = kDetachedBlockOffset;
            changed = true;
        }
        changed = changed || c.placedOn->ambiguous != ambiguous;
        c.placedOn->ambiguous = ambiguous;
    }

    // What each attached comment's block looks like now, so the next change is followed too.
    // A description only made now (an older file) waits for the next save.
    for (Comment& c : comments_) {
        if (c.anchor || !c.block || c.isDetached() || !placedHere(c) ||
            size_t(c.block->blockOffset) >= blocks.size())
            continue;
        const BlockFingerprint& now = prints[size_t(c.block->blockOffset)];
        if (!c.placedOn) c.placedOn = CommentPlacement{documentName_};
        if (c.placedOn->block == now) continue;
        changed = changed || c.placedOn->block.has_value();
        unsavedRecords_ = unsavedRecords_ || !c.placedOn->block;
        c.placedOn->block = now;
    }
    if (changed) emit commentsChanged();
    return changed;
}

// A comment placed on an element that the diagram no longer has, or that cannot be told from a
// sibling any more, says so and keeps its pin where it stood on the card; one whose element comes
// back points at it again. A found element's record follows it, so the next edit is told from this
// one (it reaches the file with the next save).
bool CommentStore::checkElements(const std::map<std::string, QPointF>& shownBefore,
                                 const std::map<std::string, int64_t>& cardsBefore) {
    bool changed = false;
    for (Comment& c : comments_) {
        if (c.anchor || !c.block || c.isDetached() || !c.placedOn || !c.placedOn->element || !placedHere(c))
            continue;
        const LaidOutDiagram* laid = layoutOf(c.block->blockOffset);
        ElementMatch match;
        if (laid) {
            DiagramFacts& facts = *factsOf(c.block->blockOffset);
            match = findElementIn(*c.placedOn->element, facts,
                                  *lastDocument_->blocks[size_t(c.block->blockOffset)].diagram());
            // A title-only record stays one until its pin can tell which element it is on.
            if (match.target && !namesATitleOnly(*c.placedOn->element)) {
                auto siblings = facts.siblings.find(*match.target);
                if (siblings == facts.siblings.end())
                    siblings = facts.siblings.emplace(*match.target, siblingsOf(*match.target, *laid)).first;
                c.placedOn->element->target = *match.target;
                c.placedOn->element->siblings = siblings->second;
            }
        }
        bool gone = !match.target && !match.ambiguous;
        if (gone == c.placedOn->elementRemoved && match.ambiguous == c.placedOn->elementAmbiguous) continue;
        bool wasLost = c.lostElement();
        c.placedOn->elementRemoved = gone;
        c.placedOn->elementAmbiguous = match.ambiguous;
        changed = true;
        if (!c.lostElement() || wasLost) continue;
        // The frames still stand where the previous document put its cards.
        auto shown = shownBefore.find(c.id);
        auto was = cardsBefore.find(c.id);
        std::optional<QRectF> card =
            cardFrames_ && was != cardsBefore.end() ? cardFrames_->outerFrame(was->second) : std::nullopt;
        if (shown != shownBefore.end() && card && card->width() > 0 && card->height() > 0) {
            c.point = shown->second;
            c.block->unitPoint = QPointF((shown->second.x() - card->left()) / card->width(),
                                         (shown->second.y() - card->top()) / card->height());
        }
    }
    if (changed) emit commentsChanged();
    return changed;
}

// A card comment from a file written before elements were recorded takes the element under its
// pin the first time its document is shown with it; the caller writes it.
void CommentStore::recordElements() {
    if (!lastDocument_) return;
    bool recorded = false;
    std::vector<BlockFingerprint> prints;
    for (Comment& c : comments_) {
        const CommentElement* had = c.placedOn && c.placedOn->element ? &*c.placedOn->element : nullptr;
        if (c.anchor || !c.block || c.isDetached() || !placedHere(c) || (had && !namesATitleOnly(*had)) ||
            elementsSought_.count(c.id))
            continue;
        int64_t offset = c.block->blockOffset;
        std::optional<QPointF> pin = anchoredPoint(offset, c.block->unitPoint);
        if (!pin || !frames().count(offset) || size_t(offset) >= lastDocument_->blocks.size())
            continue; // not shown yet
        elementsSought_.insert(c.id);
        if (prints.empty()) prints = fingerprints(lastDocument_->blocks); // once, not per comment
        // A title-only record is made again from its pin while its block is as it was placed: the
        // pin then stands on the very element.
        if (had && c.placedOn->block != prints[size_t(offset)]) continue;
        std::optional<CommentPlacement> at = placementAt(*pin, *c.block, &prints);
        if (!at || !at->element || (had && !sameTitle(had->target, at->element->target))) continue;
        if (!c.placedOn) c.placedOn = CommentPlacement{documentName_};
        c.placedOn->element = at->element;
        if (!c.placedOn->block) c.placedOn->block = at->block;
        recorded = true;
    }
    if (!recorded) return;
    unsavedRecords_ = true;
    emit commentsChanged();
}

// Each quote is looked for from the block it stood in: where that block went, else the block its
// record describes, told from identical copies. A quote found here records this document and its
// block, so the next change is followed too (the record reaches the file with the next save).
void CommentStore::resolveProse(const std::vector<std::optional<size_t>>& moves) {
    if (!lastDocument_) return;
    std::vector<ProseAnchorItem<std::string>> items;
    std::vector<Comment*> prose;
    std::vector<BlockFingerprint> prints;
    for (Comment& c : comments_) {
        if (!c.anchor || !placedHere(c)) continue; // another document's quote is not in this text
        if (prints.empty()) prints = fingerprints(lastDocument_->blocks);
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
        if (!hint && c.placedOn && c.placedOn->block)
            if (std::optional<size_t> at = placeAmongCopies(*c.placedOn->block, prints)) hint = int64_t(*at);
        items.push_back({c.id, *c.anchor, hint, c.placedOn ? c.placedOn->paragraph : std::nullopt});
        prose.push_back(&c);
    }
    if (items.empty()) return;
    setResolutions(ProseAnchorResolver::resolve(items, *lastDocument_, &anchorIndex_));
    for (Comment* c : prose) {
        const auto* found = resolutions_.at(c->id).resolved();
        if (!found || found->blockOffset < 0 || size_t(found->blockOffset) >= prints.size()) continue;
        if (!c->placedOn) {
            if (!documentPath_) continue;
            c->placedOn = CommentPlacement{documentName_}; // an older file's: this document's now
        }
        if (c->placedOn->block == prints[size_t(found->blockOffset)] &&
            c->placedOn->paragraph == found->paragraph)
            continue;
        c->placedOn->block = prints[size_t(found->blockOffset)];
        c->placedOn->paragraph = found->paragraph;
        unsavedRecords_ = true;
    }
}

std::optional<CommentBlockAnchor> CommentStore::blockAnchor(QPointF p, PointAnchorPolicy policy) const {
    const auto* card = chooseCard(outerFrames(), p, policy == PointAnchorPolicy::nearestCard);
    if (!card || card->second.width() <= 0 || card->second.height() <= 0) return std::nullopt;
    const QRectF& r = card->second;
    return CommentBlockAnchor{card->first,
                              QPointF((p.x() - r.left()) / r.width(), (p.y() - r.top()) / r.height())};
}

std::optional<int64_t> CommentStore::cardContaining(QPointF p) const {
    const auto* card = chooseCard(frames(), p, false);
    return card ? std::optional<int64_t>(card->first) : std::nullopt;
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
    std::vector<std::optional<QPointF>> points = pinPoints(showsBackgroundPins);
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i]) result.insert_or_assign(comments_[i].id, *points[i]);
    return result;
}

std::optional<QPointF> CommentStore::pinPoint(const Comment& c, bool showsBackgroundPins) const {
    if (!placedHere(c) || c.anchor) return std::nullopt;
    if (c.isDetached()) return c.point;
    if (c.block) {
        std::optional<PlacedElement> placed = placedElement(c);
        return placed && frames().count(c.block->blockOffset)
                   ? placed->pin
                   : anchoredPoint(c.block->blockOffset, c.block->unitPoint).value_or(c.point);
    }
    return showsBackgroundPins ? std::optional<QPointF>(c.point) : std::nullopt;
}

std::vector<std::optional<QPointF>> CommentStore::pinPoints(bool showsBackgroundPins) const {
    std::vector<std::optional<QPointF>> result(comments_.size());
    std::vector<size_t> prosePins;
    for (size_t i = 0; i < comments_.size(); ++i) {
        const Comment& c = comments_[i];
        // Placed on another document that shares the sidecar: its place is not on these cards.
        if (!placedHere(c)) continue;
        if (c.anchor) {
            auto resolution = resolutions_.find(c.id);
            auto highlight = highlightRects_.find(c.id);
            const auto* resolved = resolution == resolutions_.end() ? nullptr : resolution->second.resolved();
            const FrameMap& inner = frames();
            auto frame = resolved ? inner.find(resolved->blockOffset) : inner.end();
            if (resolved && highlight != highlightRects_.end() && frame != inner.end()) {
                result[i] = QPointF(frame->second.right() + kProsePinGap,
                                    frame->second.top() + highlight->second.center().y());
                prosePins.push_back(i);
            } else {
                result[i] = c.point;
            }
        } else {
            result[i] = pinPoint(c, showsBackgroundPins);
        }
    }
    // Pins beside one card share its x; keep them apart in the order of their heights.
    std::stable_sort(prosePins.begin(), prosePins.end(),
                     [&](size_t a, size_t b) { return result[a]->y() < result[b]->y(); });
    std::map<double, double> lastY;
    for (size_t i : prosePins) {
        QPointF& p = *result[i];
        double y = p.y();
        if (auto it = lastY.find(p.x()); it != lastY.end()) y = std::max(y, it->second + kProsePinSpacing);
        lastY[p.x()] = y;
        p.setY(y);
    }
    return result;
}

void CommentStore::setComments(std::vector<Comment> comments) {
    inSync_ = false; // the list changes other than through one comment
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
