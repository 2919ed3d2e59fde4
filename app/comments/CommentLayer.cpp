#include "app/comments/CommentLayer.h"

#include "app/comments/CardFrames.h"
#include "app/comments/CommentBadge.h"
#include "app/comments/CommentStore.h"

#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

// Showing the comments: one pin per comment where the store places it, following every change,
// and the editor beside the focused one.

namespace tarlo {

namespace {

// With this many comments or more, a burst of changes costs one pass over the pins, and one
// comment's change moves its own pin only.
constexpr size_t kManyComments = 2000;

} // namespace

CommentLayer::CommentLayer(CommentStore* store, bool showsBackgroundPins, QGraphicsItem* parent)
    : QGraphicsObject(parent), store_(store), showsBackgroundPins_(showsBackgroundPins) {
    setFlag(ItemHasNoContents);
    setZValue(1000); // over every card
    makeGhost();
    if (store_) {
        connect(store_, &CommentStore::commentsChanged, this, &CommentLayer::scheduleSync);
        connect(store_, &CommentStore::showsResolvedChanged, this, &CommentLayer::scheduleSync);
        connect(store_, &CommentStore::commentChanged, this, &CommentLayer::followPin);
        connect(store_, &CommentStore::resolutionsChanged, this, &CommentLayer::scheduleSync);
        connect(store_, &CommentStore::highlightRectsChanged, this, &CommentLayer::scheduleSync);
        // A pin covered by later ones gets its item when its comment is focused.
        connect(store_, &CommentStore::focusedIDChanged, this, [this] {
            if (store_->focusedID() && !pin(*store_->focusedID()))
                sync();
            else
                syncEditor();
        });
    }
    sync();
}

CommentLayer::~CommentLayer() {
    if (editor_) {
        editor_->closeQuietly();
        editor_->deleteLater();
    }
    // The viewport may already be gone; a destroyed filter drops out of its list by itself.
}

void CommentLayer::setCardFrames(const CardFrames* frames) {
    if (frames_) disconnect(frames_, nullptr, this, nullptr);
    frames_ = frames;
    if (frames_) {
        connect(frames_, &CardFrames::innerChanged, this, &CommentLayer::scheduleSync);
        connect(frames_, &CardFrames::outerChanged, this, &CommentLayer::scheduleSync);
    }
    sync();
}

void CommentLayer::setHintsVisible(bool visible) {
    if (visible == hintsVisible_) return;
    hintsVisible_ = visible;
    sync();
}

CommentStore* CommentLayer::store() const {
    return store_;
}

PointAnchorPolicy CommentLayer::dropPolicy() const {
    return showsBackgroundPins_ ? PointAnchorPolicy::containingCard : PointAnchorPolicy::nearestCard;
}

CommentPin* CommentLayer::pin(const std::string& id) const {
    auto it = pins_.find(id);
    return it == pins_.end() ? nullptr : it->second;
}

// Pins follow the store: one per comment with a position, later ones drawn over earlier ones;
// a pin that later ones cover gets no item.
std::vector<ShownPin> shownPins(const CommentStore& store, bool showsBackgroundPins,
                                const std::optional<std::string>& keep) {
    std::vector<std::optional<QPointF>> positions = store.pinPoints(showsBackgroundPins);
    std::vector<ShownPin> placed;
    std::vector<QPointF> centers;
    std::optional<size_t> kept;
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] && store.shown(store.comments()[i])) {
            const Comment& c = store.comments()[i];
            if (c.id == keep) kept = placed.size();
            placed.push_back({&c, *positions[i]});
            centers.push_back(*positions[i]);
        }
    std::vector<ShownPin> shown;
    for (size_t i : visiblePins(centers, kept)) shown.push_back(placed[i]);
    return shown;
}

void CommentLayer::sync() {
    syncPending_ = false;
    std::vector<ShownPin> shown;
    if (store_ && hintsVisible_) shown = shownPins(*store_, showsBackgroundPins_, store_->focusedID());
    std::map<std::string, CommentPin*> kept;
    qreal z = 0;
    for (const auto& [comment, center] : shown) {
        const Comment& c = *comment;
        CommentPin* pin = nullptr;
        if (auto it = pins_.find(c.id); it != pins_.end()) {
            pin = it->second;
            pins_.erase(it);
            pin->update(c, center);
        } else {
            pin = new CommentPin(this, c, center);
        }
        pin->setZValue(z++);
        kept.emplace(c.id, pin);
    }
    for (auto& [id, pin] : pins_) delete pin;
    pins_ = std::move(kept);
    ghost_->update();
    syncEditor();
}

// Pins follow each change at once while there are few; with many, a burst of changes (a new
// document: frames, resolutions, records, highlights) costs one pass, once the burst is over.
void CommentLayer::scheduleSync() {
    if (!store_ || store_->comments().size() < kManyComments) return sync();
    if (syncPending_) return;
    syncPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (syncPending_) sync();
        },
        Qt::QueuedConnection);
}

// One comment's text or place changed: among many, only its pin follows (a pin it covered or
// uncovered shows so with the next change of the list).
void CommentLayer::followPin(const std::string& id) {
    if (!store_ || store_->comments().size() < kManyComments || syncPending_) return scheduleSync();
    CommentPin* p = pin(id);
    if (!p) return; // not drawn: nothing drawn changes
    for (const Comment& c : store_->comments()) {
        if (c.id != id) continue;
        std::optional<QPointF> at =
            c.anchor ? std::optional<QPointF>(p->position()) : store_->pinPoint(c, showsBackgroundPins_);
        if (!at) return sync(); // no longer drawn here
        p->update(c, *at);
        return;
    }
}

// The editor shows while the store focuses a comment whose pin this layer draws.
void CommentLayer::syncEditor() {
    for (auto& [id, pin] : pins_) pin->update(pin->comment(), pin->position()); // the ring
    std::optional<std::string> focused = store_ ? store_->focusedID() : std::nullopt;
    bool wanted = focused && pins_.count(*focused) && view_ && view_->isVisible();
    if (editor_ && (!wanted || editor_->commentID() != *focused)) {
        CommentEditor* old = editor_;
        editor_ = nullptr;
        old->closeQuietly();
        old->deleteLater();
    }
    if (wanted && !editor_) openEditor(*focused);
}

void CommentLayer::openEditor(const std::string& id) {
    CommentPin* p = pin(id);
    if (!p || !view_) return;
    bool orphaned = false;
    if (p->comment().anchor) {
        auto it = store_->resolutions().find(id);
        orphaned = it == store_->resolutions().end() || !it->second.resolved();
    }
    editor_ = new CommentEditor(store_, p->comment(), orphaned, view_->window());
    editor_->adjustSize();
    // Beside the pin and what it was placed on, on their trailing side, vertically centred on the
    // pin: never over the element it comments on.
    QRectF pinRect = p->mapRectToScene(p->shape().boundingRect());
    QRectF around = pinRect;
    if (std::optional<QRectF> element = store_->placedRect(p->comment()))
        around = around.united(mapRectToScene(*element));
    auto global = [&](QPointF scene) { return view_->viewport()->mapToGlobal(view_->mapFromScene(scene)); };
    QPoint right = global(around.topRight()), left = global(around.topLeft());
    int middle = global(pinRect.center()).y();
    QPoint at(right.x() + 6, middle - editor_->height() / 2);
    if (QScreen* screen = view_->screen()) {
        QRect room = screen->availableGeometry();
        if (at.x() + editor_->width() > room.right()) at.setX(left.x() - 6 - editor_->width());
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - editor_->height())));
    }
    editor_->move(at);
    editor_->show();
    editor_->field()->setFocus(Qt::PopupFocusReason);
}

} // namespace tarlo
