#pragma once
// Moves a group of a flowchart or architecture diagram with its members: a band along the
// group's top edge takes the drag, a ghost of the group, its members and the edges touching
// them follow the pointer (the host leaves them out of its drawing), and the drop reports the
// group's new centre.

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/EdgeGeometry.h"
#include "app/drag/DragLayer.h"

#include <map>
#include <unordered_map>

namespace tarlo {

class GroupDragLayer : public DragLayer {
    Q_OBJECT
  public:
    struct EdgePreview {
        size_t index = 0;
        EdgePathGeometry geometry;
        std::optional<Point> labelPoint;
    };

    std::function<void(const std::string& id, Point center)> onGroupDragEnded;
    std::function<void(const std::string& id)> onGroupReset;
    std::function<void(const std::optional<std::string>& id)> onActiveGroupChanged;

    explicit GroupDragLayer(QGraphicsItem* parent = nullptr);
    static bool serves(const LaidOutDiagram& laid);

    void setLaid(const LaidOutDiagram& laid) override;
    void setOverrides(std::map<std::string, Point> overrides) { overrides_ = std::move(overrides); }
    void setEdgeLabelOffsets(std::map<std::string, Point> offsets) { labelOffsets_ = std::move(offsets); }

    // The band a group is grabbed by, shown where the group is shown.
    Rect grabBand(size_t group) const;
    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    std::vector<HandleCommand> commands(const HandleHit& hit) const override;
    std::set<std::string> hiddenIDs() const override;

    const std::optional<ActiveDrag>& activeDrag() const { return drag_; }
    std::vector<EdgePreview> edgePreviews();

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override { return !drag_; }

  private:
    Point displayOffset(const std::string& id) const;
    const LaidOutGroup* dragged() const;
    void setDrag(std::optional<ActiveDrag> drag);

    std::unordered_map<std::string, Rect> nodeFrames_;
    std::map<std::string, Rect> groupFrames_;
    std::map<std::string, Point> overrides_, labelOffsets_;
    std::optional<ActiveDrag> drag_;
    size_t pressed_ = 0;
    LabelTrackingCache labels_;
};

} // namespace tarlo
