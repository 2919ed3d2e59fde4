#pragma once
// Moves the named points of a drawn quadrant chart. While a point is dragged the layer draws it
// and its label under the pointer (the host leaves them out of its drawing); the drop reports the
// point's new coordinates, clamped to the plot, and holds it there until the chart's points
// change. A drop that changes nothing in the document (refused, unchanged) lets go at once.

#include "app/drag/DragLayer.h"

#include <map>

namespace tarlo {

class QuadrantDragLayer : public DragLayer {
    Q_OBJECT
  public:
    // How far a pointer travels on a point before it drags, and the handle's diameter.
    static constexpr double threshold = 3, handleDiameter = 24;

    std::function<void(const std::string& label, double x, double y)> onPointMoved;

    explicit QuadrantDragLayer(QGraphicsItem* parent = nullptr);

    // Plot coordinates of normalised values, and the normalised values a point at base reaches
    // when dragged by translation (plot points), each clamped to 0...1.
    static Point plotPosition(Point value);
    static Point droppedValue(Point base, Point translation);

    // A point's value as shown: where it was dropped, else where it was laid out.
    Point baseValue(const QuadrantPoint& point) const;
    // Dropped points by label, held until the chart's points change.
    const std::map<std::string, Point>& dropped() const { return dropped_; }
    // laid with every held point at its dropped value.
    LaidOutDiagram withDropped(LaidOutDiagram laid) const;

    void setLaid(const LaidOutDiagram& laid) override;
    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    std::set<std::string> hiddenIDs() const override;

    // The label of the point being dragged, if any.
    std::optional<std::string> activeLabel() const {
        return active_ ? std::optional(active_->id) : std::nullopt;
    }

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override { return !active_; }

  private:
    const std::vector<QuadrantPoint>& points() const;

    std::optional<std::string> pressed_;
    std::optional<ActiveDrag> active_;
    std::map<std::string, Point> dropped_;
    uint64_t layouts_ = 0;
};

} // namespace tarlo
