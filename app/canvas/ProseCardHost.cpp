#include "app/canvas/ProseCardHost.h"

#include "app/canvas/ProseCard.h"
#include "app/comments/CommentStore.h"
#include "app/theme/Appearance.h"

#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

namespace tarlo {

namespace {

constexpr double kProsePinGap = 24; // a prose comment's pin stands this far right of its card
constexpr const char* kStoreFollower = "storeFollower";

} // namespace

std::vector<ProseHighlightAnchor> proseHighlights(const CommentStore& store, int64_t blockOffset) {
    std::vector<ProseHighlightAnchor> highlights;
    for (const Comment& c : store.comments()) {
        auto r = store.resolutions().find(c.id);
        if (!c.anchor || r == store.resolutions().end() || !store.shown(c)) continue; // resolved: hidden
        const auto* resolved = r->second.resolved();
        if (!resolved || resolved->blockOffset != blockOffset) continue;
        // No colour: the card paints its scheme's yellow.
        highlights.push_back({int(c.number), QString::fromStdString(c.anchor->quote),
                              QString::fromStdString(c.anchor->prefix),
                              QString::fromStdString(c.anchor->suffix), QColor(),
                              resolved->occurrence ? int(*resolved->occurrence) : -1});
    }
    return highlights;
}

std::set<int64_t> commentedBlocks(const CommentStore* store) {
    std::set<int64_t> commented;
    if (!store) return commented;
    for (const Comment& c : store->comments()) {
        if (c.block) commented.insert(c.block->blockOffset);
        auto r = store->resolutions().find(c.id);
        if (r != store->resolutions().end())
            if (const auto* resolved = r->second.resolved()) commented.insert(resolved->blockOffset);
    }
    return commented;
}

QPointF proseCommentPoint(const CommentStore& store, int64_t blockOffset, const QRectF& selectionRect) {
    auto it = store.frames().find(blockOffset);
    QRectF frame = it == store.frames().end() ? QRectF() : it->second;
    return {frame.right() + kProsePinGap, frame.top() + ProseCard::padding + selectionRect.center().y()};
}

void wireProseCard(ProseCard* card, const ProseCardHost& host) {
    card->setEditing(host.channel, host.capabilities);
    card->setCommentMode(host.commentMode);
    card->onNotice = host.notice;
    card->onLink = host.link;
    QPointer<CommentStore> store = host.store;
    QPointer<ProseCard> self = card;
    card->onAddComment = [store, self](const ProseSelection& s) {
        if (!store || !self) return;
        ProseAnchor anchor{s.quote.toStdString(), s.prefix.toStdString(), s.suffix.toStdString()};
        store->addComment(anchor, proseCommentPoint(*store, self->blockOffset(), s.rect),
                          self->blockOffset());
    };
    // Rectangles reach the store a turn later, never while the card is being filled; a static
    // render has no later turn and takes them at once.
    bool deferred = !card->staticRender();
    card->onHighlightGeometry = [store, deferred](int id, std::optional<QRectF> rect) {
        auto apply = [store, id, rect] {
            if (!store) return;
            for (const Comment& c : store->comments())
                if (c.number == id) return store->setHighlightRect(rect, c.id);
        };
        if (deferred)
            QTimer::singleShot(0, store, apply);
        else
            apply();
    };
    // The card's links to the store hang on a child of the card, so that wiring it again drops
    // only its own: a disconnect by receiver walks every link the store has, and with one card
    // per paragraph that made opening a long document grow with the square of its paragraphs.
    delete card->findChild<QObject*>(QString::fromLatin1(kStoreFollower), Qt::FindDirectChildrenOnly);
    if (!store) return card->setHighlights({});
    auto* follower = new QObject(card);
    follower->setObjectName(QString::fromLatin1(kStoreFollower));
    // Every change of the list or of the quotes' places repaints the highlights at once.
    auto follow = [store, self] {
        if (store && self) self->setHighlights(proseHighlights(*store, self->blockOffset()));
    };
    QObject::connect(store.data(), &CommentStore::commentsChanged, follower, follow);
    QObject::connect(store.data(), &CommentStore::resolutionsChanged, follower, follow);
    QObject::connect(store.data(), &CommentStore::showsResolvedChanged, follower, follow);
    follow();
}

} // namespace tarlo

namespace tarlo {

void retireCard(CanvasCard* card, QObject* host, CanvasEditChannel* channel) {
    if (!card) return;
    if (auto* prose = dynamic_cast<ProseCard*>(card))
        if (std::optional<canvas_edit::ProseEdited> edit = prose->takeEdit(); edit && channel)
            QTimer::singleShot(0, host, [channel, edit = *edit] {
                if (channel->send) channel->send(edit);
            });
    // The card may be the one whose edit brought the new document: it goes once its event is done.
    card->hide();
    card->deleteLater();
}

} // namespace tarlo
