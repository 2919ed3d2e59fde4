#pragma once
// The base of every card item (diagram, prose, image) on the canvas, in the column and in
// render mode. It owns the drag: a drag starts after 2 points in its parent's ("doc") units,
// moves the card live and reports the final translation once; release, ungrab and destruction
// all pop the drag's cursor.

#include "app/canvas/CardEnvironment.h"
#include "app/canvas/OverrideCursors.h"

#include <QGraphicsObject>

#include <array>

#include <functional>

class QVariantAnimation;

namespace tarlo {

// What part of a card starts a drag.
struct CardDragHandle {
    enum class Kind { wholeCard, pill, chrome };
    Kind kind = Kind::wholeCard;
    double inset = 0; // chrome only
    bool operator==(const CardDragHandle&) const = default;
};

// The four chrome strips of a w x h card (top, bottom, left, right).
std::array<QRectF, 4> chromeStrips(QSizeF size, double inset);

class CanvasCard : public QGraphicsObject {
    Q_OBJECT
  public:
    static constexpr double dragThreshold = 2;
    static constexpr double pillHeight = 16;
    static constexpr double pillGripRest = 0.3, pillGripHot = 0.55;
    static constexpr int pillFadeMs = 120;

    explicit CanvasCard(int blockOffset, QGraphicsItem* parent = nullptr);

    int blockOffset() const { return blockOffset_; }
    void setBlockOffset(int offset) { blockOffset_ = offset; }
    // The card's size in its own units.
    virtual QSizeF size() const = 0;
    // The drawing inside the card (the prose text, the diagram), in card coordinates.
    virtual QRectF innerRect() const { return QRectF(QPointF(), size()); }
    virtual void setEnvironment(const CardEnvironment& env) = 0;
    // Lays the card out for a width it may use (the canvas's measuring width, the column's).
    virtual void setAvailableWidth(double width) = 0;

    // Dragging is offered while onDragEnded is set.
    void setDrag(CardDragHandle handle, std::function<void(QPointF translation)> onDragEnded);
    bool dragging() const { return dragging_; }
    // The pill's opacity (0 hidden, 1 shown) and its grip's, each easing toward its goal.
    double pillOpacity() const;
    double pillGripOpacity() const;

    QRectF boundingRect() const override { return QRectF(QPointF(), size()); }

  signals:
    // The size changed (an image arrived, the text was re-laid): the host lays out again.
    void resized();

  protected:
    // Whether the card lies within a view's reach (a screen or a view beyond what it shows);
    // true when no view can tell.
    bool nearView() const;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    bool sceneEvent(QEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    bool startsDrag(QPointF local) const;
    // Whether the card follows the pointer even when it cannot be dragged.
    virtual bool wantsHover() const { return false; }

  private:
    void endDrag(bool report);
    // The pill fades in while the card is hovered; its grip darkens while the band itself is.
    void followPill(bool bandHovered);

    int blockOffset_;
    CardDragHandle handle_;
    std::function<void(QPointF)> onDragEnded_;
    bool pressed_ = false, dragging_ = false, hovering_ = false, bandHovered_ = false;
    QVariantAnimation* pillFade_ = nullptr;
    QVariantAnimation* gripFade_ = nullptr;
    QPointF pressAt_, basePos_, translation_;
    OverrideCursors cursors_;
};

} // namespace tarlo
