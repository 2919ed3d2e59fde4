/*
 * Turns mouse and hover events into a card's live drag and its pill's fades. A press inside the
 * handle records the start, moves shift the card once past the threshold, and release, ungrab or
 * loss of the drag action leave through endDrag, which puts the card back and reports the
 * translation only after a release. Hovering picks the cursor and sets goals for two animations,
 * created on first use, whose values the opacity getters read.
 */
#include "app/canvas/CanvasCard.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>

namespace tarlo {

// The inset is held between 0 and half the shorter side, and the side strips fill just the height
// left between top and bottom, so no area is covered twice. A 100 x 30 card with inset 20 gets d =
// 15 and side = 0: top and bottom cover it all.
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
    // Taking the action away in mid-drag puts the card back at its start and reports nothing.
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
    // Measured in the parent's coordinates, as pos() is; the card's own would move along with it
    // during the drag.
    pressAt_ = parentItem() ? parentItem()->mapFromScene(event->scenePos()) : event->scenePos();
    basePos_ = pos();
    translation_ = QPointF();
}

void CanvasCard::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_) return event->ignore();
    QPointF at = parentItem() ? parentItem()->mapFromScene(event->scenePos()) : event->scenePos();
    translation_ = at - pressAt_;
    // The threshold decides only the start: once dragging, the card also follows the pointer back
    // to within 2 units of the press.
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
    // After an ordinary release both flags are already clear, so the ungrab that follows it does
    // nothing here.
    if (event->type() == QEvent::UngrabMouse && (pressed_ || dragging_)) endDrag(false);
    return QGraphicsObject::sceneEvent(event);
}

void CanvasCard::endDrag(bool report) {
    bool wasDragging = dragging_;
    // Cleared before setPos and the callback, so code they run sees no drag under way.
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
    bool band = over && handle_.kind == CardDragHandle::Kind::pill;
    if (!hovering_) {
        // Set before followPill, which reads it to choose the pill's goal.
        hovering_ = true;
        followPill(band);
        update();
    } else if (band != bandHovered_) {
        followPill(band);
    }
}

void CanvasCard::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    unsetCursor();
    hovering_ = false;
    followPill(false);
    update();
}

namespace {

// One ease-out over the pill's fade time from the current value toward the goal.
void easeToward(QVariantAnimation*& animation, QObject* owner, double from, double goal) {
    if (!animation) {
        animation = new QVariantAnimation(owner);
        animation->setDuration(CanvasCard::pillFadeMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                         [owner] { static_cast<CanvasCard*>(owner)->update(); });
    }
    // A run toward the same goal goes on undisturbed; a new goal starts at the value passed in, so
    // a fade turned round at 0.6 leaves from 0.6 without a jump.
    if (animation->state() == QAbstractAnimation::Running && animation->endValue().toDouble() == goal) return;
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(goal);
    animation->start();
}

double animated(const QVariantAnimation* animation, double rest) {
    return animation ? animation->currentValue().toDouble() : rest;
}

} // namespace

double CanvasCard::pillOpacity() const {
    return animated(pillFade_, 0);
}

double CanvasCard::pillGripOpacity() const {
    return animated(gripFade_, pillGripRest);
}

void CanvasCard::followPill(bool bandHovered) {
    bool pill = handle_.kind == CardDragHandle::Kind::pill && onDragEnded_;
    setToolTip(pill && bandHovered ? QStringLiteral("Drag to move this block") : QString());
    // A card that lost its pill still goes on when a fade exists, so that the pill can fade out.
    if (!pill && !pillFade_) return;
    double reveal = pill && (hovering_ || bandHovered) ? 1 : 0;
    if (reveal != (pillFade_ ? pillFade_->endValue().toDouble() : 0))
        easeToward(pillFade_, this, pillOpacity(), reveal);
    if (bandHovered != bandHovered_) {
        bandHovered_ = bandHovered;
        easeToward(gripFade_, this, pillGripOpacity(), bandHovered ? pillGripHot : pillGripRest);
    }
}

bool CanvasCard::nearView() const {
    QGraphicsScene* shown = scene();
    if (!shown || shown->views().isEmpty()) return true;
    QRectF frame = sceneBoundingRect();
    QSize screen;
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
    for (QGraphicsView* view : shown->views()) {
        // A view not shown yet stands where it will open; one hidden keeps nothing near.
        QRect port = view->viewport()->rect();
        // Each side reaches out by the larger of viewport and screen: an 800 x 600 viewport on a
        // 1920 x 1080 screen covers 4640 x 2760 view pixels, fewer scene units the further the
        // view is zoomed in.
        int mx = std::max(port.width(), screen.width()), my = std::max(port.height(), screen.height());
        if (view->mapToScene(port.adjusted(-mx, -my, mx, my)).boundingRect().intersects(frame)) return true;
    }
    return false;
}

} // namespace tarlo
