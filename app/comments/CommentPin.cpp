/*
 * Draws one comment's badge and turns left-button gestures on it into store calls. A press notes
 * where it began, moves past the threshold make it a drag, and the release either focuses the
 * comment or asks the store to move it. The pin works on its own copy of the comment and position,
 * which update() replaces.
 */
#include "app/comments/CommentPin.h"

#include "app/comments/CommentBadge.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentStore.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

namespace tarlo {

CommentPin::CommentPin(CommentLayer* layer, const Comment& comment, QPointF position)
    : layer_(layer), comment_(comment), position_(position) {
    setPos(position);
    // Set before the pin joins the scene: in it, each new cursor asks the window system where
    // the pointer is, and a document can show thousands of pins.
    setCursor(Qt::ArrowCursor);
    setAcceptedMouseButtons(Qt::LeftButton);
    setData(kCommentPinItemKey, true);
    setParentItem(layer);
}

void CommentPin::update(const Comment& comment, QPointF position) {
    comment_ = comment;
    position_ = position;
    // During a drag the pin stays where the pointer put it; the next move adds its translation to
    // the new position_.
    if (!dragging_) setPos(position);
    QGraphicsItem::update();
}

QRectF CommentPin::boundingRect() const {
    return {-kCommentPinExtent, -kCommentPinExtent, 2 * kCommentPinExtent, 2 * kCommentPinExtent};
}

QPainterPath CommentPin::shape() const {
    QPainterPath path;
    path.addEllipse(QPointF(), kCommentBadgeSide / 2, kCommentBadgeSide / 2);
    return path;
}

void CommentPin::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    paintCommentBadge(*painter, QPointF(), comment_.number, comment_.isLost());
    CommentStore* store = layer_->store();
    if (store && store->focusedID() == comment_.id) paintCommentOpenRing(*painter, QPointF());
}

void CommentPin::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressed_ = true;
    dragging_ = false;
    // Measured in the layer's space, since the pin's own space shifts as it is dragged.
    pressAt_ = layer_->mapFromScene(event->scenePos());
    event->accept();
}

void CommentPin::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // dragging_ stays false for prose, so its release focuses the comment however far the pointer
    // went.
    if (!pressed_ || comment_.isProse()) return; // a prose pin follows its quote
    QPointF translation = layer_->mapFromScene(event->scenePos()) - pressAt_;
    // A move of (2, 2) is about 2.83 units and still a click; (3, 0) starts a drag. Once started,
    // coming back near the start doesn't end it.
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < CommentLayer::dragThreshold) return;
    dragging_ = true;
    setPos(position_ + translation);
}

void CommentPin::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) return;
    pressed_ = false;
    CommentStore* store = layer_->store();
    if (!store) return;
    if (!dragging_) {
        store->setFocusedID(comment_.id);
        return;
    }
    dragging_ = false;
    QPointF translation = layer_->mapFromScene(event->scenePos()) - pressAt_;
    QPointF drop = position_ + translation;
    setPos(position_); // the store's answer places the pin
    if (std::isfinite(drop.x()) && std::isfinite(drop.y()))
        store->move(comment_.id, drop, layer_->dropPolicy());
}

} // namespace tarlo
