#pragma once
// Moves, resets and renames the nodes of a drawn graph diagram. While a node is dragged the
// layer draws it and every edge touching it at their new places (the host leaves them out of
// its own drawing); the drop reports the node's new centre.

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/EdgeGeometry.h"
#include "app/drag/DragLayer.h"
#include "app/drag/LivePreview.h"
#include "engine/model/Node.h"

#include <map>

namespace tarlo {

class NodeDragLayer : public DragLayer {
    Q_OBJECT
  public:
    // One edge re-routed for the current drag.
    struct EdgePreview {
        size_t index = 0; // into laid.edges
        EdgePathGeometry geometry;
        std::optional<Point> labelPoint;
    };

    std::function<void(const std::string& id, Point center)> onNodeDragEnded;
    std::function<void(const std::string& id)> onNodeReset;
    std::function<void(const std::string& id, const std::string& label, NodeShape shape)> onNodeLabelEdited;
    std::function<void(const std::string& id, const std::string& label)> onArchitectureLabelEdited;
    std::function<void(const std::optional<std::string>& id)> onActiveDragChanged;
    // Reparent reports: new body, node id, drop point, position to store (flowchart); node id,
    // label, group, drop point, position (architecture). They arrive once the position is solved,
    // off the main thread; onReparentHold holds the node at its drop point meanwhile.
    std::function<void(const std::vector<std::string>& body, const std::string& id, Point drop, Point center)>
        onFlowchartReparent;
    std::function<void(const std::string& id, const std::string& label,
                       const std::optional<std::string>& group, Point drop, Point center)>
        onArchitectureReparent;
    std::function<void(const std::string& id, Point drop)> onReparentHold;

    struct ReparentKey {
        std::string node;
        std::optional<std::string> group;
        bool operator==(const ReparentKey&) const = default;
    };

    explicit NodeDragLayer(QGraphicsItem* parent = nullptr);

    // The kinds the layer serves.
    static bool serves(DiagramKind kind);

    void setLaid(const LaidOutDiagram& laid) override;
    void setOverrides(std::map<std::string, Point> overrides) { overrides_ = std::move(overrides); }
    void setEdgeLabelOffsets(std::map<std::string, Point> offsets) { labelOffsets_ = std::move(offsets); }

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    void doubleClick(const HandleHit& hit) override;
    std::vector<HandleCommand> commands(const HandleHit& hit) const override;
    std::set<std::string> hiddenIDs() const override;

    const std::optional<ActiveDrag>& activeDrag() const { return drag_; }
    // Where an element is shown: centred on its override, moved by the drag when it is dragged.
    Point displayOffset(const std::string& id, const std::map<std::string, Rect>& frames) const;
    // The edges touching the dragged node, re-routed.
    std::vector<EdgePreview> edgePreviews();
    const std::optional<std::string>& editingNodeID() const { return editingNodeID_; }

    bool reparentOffered() const;
    // The first group whose frame holds p (min edges in, max edges out).
    std::optional<std::string> groupID(Point p) const;
    // The group outlined as the drop target, if any.
    std::optional<std::string> dropTarget() const;
    const LivePreview<ReparentKey>& reparentPreview() const { return preview_; }
    bool hidesDrawing() const override { return reparentPreviewing_; }
    // Reparent drops whose position is still being solved.
    int solvesInFlight() const { return solving_; }

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override { return !drag_; }
    bool hasBackdrop() const override { return preview_.laid().has_value(); }
    void drawBackdrop(QPainter& p) override;

  private:
    void beginLabelEdit(size_t node);
    bool renames() const;
    void setDrag(std::optional<ActiveDrag> drag);
    Point dropPoint(const LaidOutNode& node, Point translation) const;
    void dragChanged();
    void reparentDrop(const LaidOutNode& node, const std::optional<std::string>& target, Point drop);
    const LaidOutNode* nodeNamed(const std::string& id) const;

    std::map<std::string, Rect> frames_;
    std::map<std::string, Point> overrides_;
    std::map<std::string, Point> labelOffsets_;
    std::optional<ActiveDrag> drag_;
    size_t pressed_ = 0;
    std::optional<std::string> editingNodeID_;
    LabelTrackingCache labels_;
    LivePreview<ReparentKey> preview_;
    std::optional<ResolvedDiagram> previewResolved_; // the preview on screen, resolved once
    uint64_t previewLook_ = 0;
    bool reparentPreviewing_ = false;
    int solving_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  public:
    ~NodeDragLayer() override { *alive_ = false; }
};

} // namespace tarlo
