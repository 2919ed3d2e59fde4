#include "app/canvas/CanvasCard.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>

namespace tarlo {

std::array<QRectF, 4> chromeStrips(QSizeF size, double inset) {
    double w = size.width(), h = size.height();
    double d = std::max(0.0, std::min({w * 0.5, h * 0.5, inset}));
    double side = std::max(0.0, h - 2 * d);
    return {QRectF(0, 0, w, d), QRectF(0, h - d, w, d), QRectF(0, d, d, side), QRectF(w - d, d, d, side)};
}

CanvasCard::CanvasCard(int blockOffset, QGraphicsItem* parent)
    : QGraphicsObject(parent), blockOffset_(blockOffset) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void CanvasCard::setDrag(CardDragHandle handle, std::function<void(QPointF)> onDragEnded) {
    handle_ = handle;
    onDragEnded_ = std::move(onDragEnded);
    setAcceptHoverEvents(onDragEnded_ != nullptr || wantsHover());
    if (!onDragEnded_ && (pressed_ || dragging_)) endDrag(false);
    update();
}

bool CanvasCard::startsDrag(QPointF local) const {
    if (!onDragEnded_) return false;
    switch (handle_.kind) {
    case CardDragHandle::Kind::wholeCard: return boundingRect().contains(local);
    case CardDragHandle::Kind::pill:
        return local.y() >= 0 && local.y() < pillHeight && local.x() >= 0 && local.x() < size().width();
    case CardDragHandle::Kind::chrome:
        for (const QRectF& strip : chromeStrips(size(), handle_.inset))
            if (strip.contains(local)) return true;
        return false;
    }
    return false;
}

void CanvasCard::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (!startsDrag(event->pos())) return; // a card takes its own clicks, so they never pan
    pressed_ = true;
    pressAt_ = parentItem() ? parentItem()->mapFromScene(event->scenePos()) : event->scenePos();
    basePos_ = pos();
    translation_ = QPointF();
}

void CanvasCard::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) return event->ignore();
    QPointF at = parentItem() ? parentItem()->mapFromScene(event->scenePos()) : event->scenePos();
    translation_ = at - pressAt_;
    if (!dragging_ && QLineF(QPointF(), translation_).length() >= dragThreshold) {
        dragging_ = true;
        cursors_.push(Qt::ClosedHandCursor);
    }
    if (dragging_) setPos(basePos_ + translation_);
}

void CanvasCard::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) return event->ignore();
    endDrag(true);
}

bool CanvasCard::sceneEvent(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse && (pressed_ || dragging_)) endDrag(false);
    return QGraphicsObject::sceneEvent(event);
}

void CanvasCard::endDrag(bool report) {
    bool wasDragging = dragging_;
    pressed_ = dragging_ = false;
    cursors_.popTo(0);
    if (!wasDragging) return;
    setPos(basePos_); // the owner moves the card to where it was dropped
    if (report && onDragEnded_) {
        auto done = onDragEnded_; // the owner may replace the action while it runs
        done(translation_);
    }
}

void CanvasCard::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    bool over = startsDrag(event->pos());
    setCursor(QCursor(over ? Qt::OpenHandCursor : Qt::ArrowCursor));
    if (!hovering_) {
        hovering_ = true;
        update();
    }
}

void CanvasCard::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    unsetCursor();
    hovering_ = false;
    update();
}

} // namespace tarlo
