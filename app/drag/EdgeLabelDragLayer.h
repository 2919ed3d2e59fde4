#pragma once
// Slides an edge's label along its edge and renames it in place. At rest the layer lays an
// invisible hit box over each label; while a label is dragged it shows the label where it will
// land, snapped beside the path.

#include "app/diagram/DiagramPasses.h"
#include "app/drag/DragLayer.h"
#include "engine/model/Edge.h"

#include <map>

namespace tarlo {

class EdgeLabelDragLayer : public DragLayer {
    Q_OBJECT
  public:
    struct Placement {
        Point center;
        Point offset; // from the laid-out label point
        double t = 0; // arc-length fraction along the path
    };

    std::function<void(const Edge& edge, const std::string& id, Point offset, double t)> onLabelDropped;
    std::function<void(const std::string& from, const std::string& to, int64_t order,
                       const std::string& text)>
        onLabelTextEdited;
    std::function<void(const std::optional<std::string>& id)> onActiveLabelChanged;

    explicit EdgeLabelDragLayer(QGraphicsItem* parent = nullptr);

    static bool serves(DiagramKind kind);
    void setLaid(const LaidOutDiagram& laid) override;
    // The offsets of labels dropped and not yet laid out again, by edge id.
    void setDroppedOffsets(std::map<std::string, Point> offsets);

    // Indices into laid.edges of the labels offered, in order.
    std::vector<size_t> draggableLabels() const;
    static Size labelBoxSize(const LaidOutEdge& edge);
    static Point labelNormal(const std::vector<Point>& path, double s);
    // Where the label lands when dragged by translation from where it is shown.
    static Placement dropPlacement(const LaidOutEdge& edge, Point shownCenter, Point translation);

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    void doubleClick(const HandleHit& hit) override;

    const std::optional<std::string>& editingEdgeID() const { return editingEdgeID_; }
    bool dragging() const { return active_.has_value(); }

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override { return !active_; }

  private:
    Point shownCenter(const LaidOutEdge& edge) const;
    void setActive(std::optional<std::string> id);

    std::map<std::string, Point> dropped_;
    size_t pressed_ = 0;
    std::optional<std::string> active_;
    std::optional<std::string> editingEdgeID_;
};

} // namespace tarlo
