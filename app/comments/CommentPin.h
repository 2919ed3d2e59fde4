#pragma once
// One comment's pin over the cards: its numbered badge, the ring while its editor is open, a click
// that focuses its comment, and the drag (3 units or more) that moves a point comment elsewhere.

#include "app/comments/Comment.h"

#include <QGraphicsItem>

namespace tarlo {

// Item data that marks a pin, so a canvas in comment mode lets clicks on it through.
inline constexpr int kCommentPinItemKey = 0x5049;
// Item data that marks an item making its own comments in comment mode (prose, on the words under
// a click or drag): a canvas in comment mode lets clicks on it through too.
inline constexpr int kCommentTargetItemKey = 0x504A;
// Whether a click on the item (or on what holds it) is its own in comment mode.
inline bool takesCommentClicks(const QGraphicsItem* item) {
    for (; item; item = item->parentItem())
        if (item->data(kCommentPinItemKey).toBool() || item->data(kCommentTargetItemKey).toBool())
            return true;
    return false;
}

class CommentLayer;

class CommentPin : public QGraphicsItem {
  public:
    CommentPin(CommentLayer* layer, const Comment& comment, QPointF position);

    const Comment& comment() const { return comment_; }
    QPointF position() const { return position_; }
    void update(const Comment& comment, QPointF position);
    bool dragging() const { return dragging_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    CommentLayer* layer_;
    Comment comment_;
    QPointF position_;
    QPointF pressAt_;
    bool pressed_ = false, dragging_ = false;
};

} // namespace tarlo
