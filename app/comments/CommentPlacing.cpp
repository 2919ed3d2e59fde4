#include "app/comments/CommentLayer.h"

#include "app/comments/CommentBadge.h"
#include "app/comments/CommentStore.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

// Placing new comments: the ghost of the next number under the pointer while comment mode is on,
// and the click that makes a comment where no pin or prose takes it.

namespace tarlo {

namespace {

constexpr double kClickTolerance = 4; // view pixels, as the canvas counts a click

// The ghost of the next comment's number; never hit, so clicks go to what lies under it.
class GhostItem : public QGraphicsItem {
  public:
    explicit GhostItem(CommentLayer* layer) : QGraphicsItem(layer), layer_(layer) {
        setAcceptedMouseButtons(Qt::NoButton);
        setZValue(1);
    }
    QRectF boundingRect() const override {
        return {-kCommentPinExtent, -kCommentPinExtent, 2 * kCommentPinExtent, 2 * kCommentPinExtent};
    }
    QPainterPath shape() const override { return {}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        if (CommentStore* store = layer_->store())
            paintCommentGhost(*painter, QPointF(), store->nextNumber());
    }

  private:
    CommentLayer* layer_;
};

} // namespace

void CommentLayer::makeGhost() {
    ghost_ = new GhostItem(this);
    ghost_->hide();
}

void CommentLayer::attachToView(QGraphicsView* view, bool placesComments) {
    if (view_) view_->viewport()->removeEventFilter(this);
    view_ = view;
    placesComments_ = placesComments;
    if (!view_) return;
    view_->viewport()->installEventFilter(this);
    // The ghost follows the pointer with no button down, whatever items the view shows.
    view_->viewport()->setMouseTracking(true);
}

void CommentLayer::setCommentMode(bool on) {
    commentMode_ = on;
    if (!on) ghost_->hide();
}

bool CommentLayer::ghostVisible() const {
    return ghost_->isVisible();
}

QPointF CommentLayer::ghostPosition() const {
    return ghost_->pos();
}

void CommentLayer::placeGhost() {
    if (!view_ || !pointerAt_ || !ghost_->isVisible()) return;
    QPointF at = mapFromScene(view_->mapToScene(*pointerAt_));
    if (ghost_->pos() == at) return;
    // A scroll copies the ghost's pixels along with the content: where that copy now stands is
    // painted again, whatever the scene remembers of where it last painted the ghost.
    QRect shown = view_->mapFromScene(ghost_->sceneBoundingRect()).boundingRect();
    view_->viewport()->update(shown.adjusted(-2, -2, 2, 2));
    ghost_->setPos(at);
}

bool CommentLayer::overPin(QPoint viewportPoint) const {
    if (!view_) return false;
    for (QGraphicsItem* item : view_->items(viewportPoint))
        if (dynamic_cast<CommentPin*>(item) && item->parentItem() == this) return true;
    // Prose makes its own comments, on the words under the pointer.
    QGraphicsItem* top = view_->itemAt(viewportPoint);
    return top && top != ghost_ && takesCommentClicks(top);
}

// The ghost follows the pointer in comment mode; in a view where the layer places comments, a
// click there (not on a pin) makes one at the nearest card.
bool CommentLayer::eventFilter(QObject* watched, QEvent* event) {
    // A view being destroyed is no longer one (its viewport goes last): nothing to do then.
    auto* view = qobject_cast<QGraphicsView*>(watched->parent());
    if (!view || view != view_ || watched != view->viewport()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pointerAt_ = mouse->position().toPoint();
        if (commentMode_ && hintsVisible_) {
            ghost_->show();
            placeGhost();
        }
        break;
    }
    // Scrolling moves the content under a still pointer: the ghost stays with the pointer.
    case QEvent::Wheel: QTimer::singleShot(0, this, &CommentLayer::placeGhost); break;
    // Not while the view paints: what moves then is not painted again where it stood.
    case QEvent::Paint:
        QMetaObject::invokeMethod(this, &CommentLayer::placeGhost, Qt::QueuedConnection);
        break;
    case QEvent::Leave:
        pointerAt_.reset();
        ghost_->hide();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!placesComments_ || !commentMode_ || mouse->button() != Qt::LeftButton) break;
        if (overPin(mouse->position().toPoint())) break;
        pressAt_ = mouse->position().toPoint();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!pressAt_) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        QPoint down = *pressAt_;
        pressAt_.reset();
        QPointF delta = mouse->position() - QPointF(down);
        if (store_ && commentMode_ && std::hypot(delta.x(), delta.y()) < kClickTolerance)
            store_->addComment(mapFromScene(view_->mapToScene(down)), dropPolicy());
        return true;
    }
    default: break;
    }
    return false;
}

} // namespace tarlo
