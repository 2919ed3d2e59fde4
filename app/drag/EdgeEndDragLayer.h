#pragma once
// Takes either end of an edge of a class, ER or state diagram and drops it on another node:
// a dashed band follows the pointer (snapping to the nearest side of a node), the diagram with
// the edge moved shows in place of the host's drawing, and the drop reports the new body.

#include "app/drag/DragLayer.h"
#include "app/drag/LivePreview.h"
#include "engine/edit/GraphEdgeEditor.h"

namespace tarlo {

class EdgeEndDragLayer : public DragLayer {
    Q_OBJECT
  public:
    static constexpr double hitTestMargin = 6;
    static constexpr double handleSize = 16, dotSize = 8;

    struct RetargetKey {
        std::string edgeID;
        GraphEdgeEditor::Endpoint endpoint = GraphEdgeEditor::Endpoint::to;
        std::string targetID;
        bool operator==(const RetargetKey&) const = default;
    };
    using Lines = std::vector<std::string>;

    std::function<void(const Lines&)> onRetarget;

    explicit EdgeEndDragLayer(QGraphicsItem* parent = nullptr);
    static bool serves(DiagramKind kind);

    // The first node whose outline, or a band 6 wide around it, holds p.
    std::optional<size_t> targetNode(Point p) const;
    // Where the band ends: the nearest side middle of a node within its snap radius, else p.
    Point rubberBandEnd(Point p) const;
    static double snapRadius(const Rect& frame);

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    bool hidesDrawing() const override { return retargeting_; }
    bool hasBackdrop() const override { return preview_.laid().has_value(); }
    void drawBackdrop(QPainter& p) override;

    const LivePreview<RetargetKey>& preview() const { return preview_; }

  protected:
    void draw(QPainter& p) override;

  private:
    struct Grab {
        size_t edge = 0;
        GraphEdgeEditor::Endpoint endpoint = GraphEdgeEditor::Endpoint::to;
        Point anchor;
    };
    std::optional<Lines> retargeted(const Grab& grab, const std::string& target) const;
    void dragChanged();
    void drawRubberBand(QPainter& p, const QColor& color);

    std::optional<Grab> grab_;
    LivePreview<RetargetKey> preview_;
    bool retargeting_ = false;
};

} // namespace tarlo
