#pragma once
// Moves a mind-map node with its subtree to another place in the outline and renames nodes in
// place. While a node is dragged its neighbours make room where it would land, a ghost follows
// the pointer with a dashed link from the would-be parent, and the drop reports the rewritten
// outline with the branch sides to pin.

#include "app/drag/DragLayer.h"
#include "engine/edit/MindMapDrag.h"

namespace tarlo {

class MindMapDragLayer : public DragLayer {
    Q_OBJECT
  public:
    struct Preview {
        std::string node;
        MindMapEditor::DropTarget target;
        MindMapEditor::MakeRoom room;
    };
    using Lines = std::vector<std::string>;

    std::function<void(const Lines& body, const MindMapEditor::SidePins& pins)> onReparent;
    std::function<void(const std::string& id, const std::string& label, NodeShape shape)> onLabelEdited;

    explicit MindMapDragLayer(QGraphicsItem* parent = nullptr);

    // Where a drag of node by translation would drop it; none for no target or a no-op.
    std::optional<MindMapEditor::DropTarget> dropEvaluation(const std::string& node, Point translation) const;

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    void doubleClick(const HandleHit& hit) override;
    bool hidesDrawing() const override { return preview_.has_value(); }
    const std::optional<Preview>& preview() const { return preview_; }

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override { return !tracker_.dragging(); }
    bool hasBackdrop() const override { return preview_.has_value(); }
    void drawBackdrop(QPainter& p) override;

  private:
    void dragChanged();
    void setPreview(std::optional<Preview> preview);

    std::optional<std::string> root_;
    std::optional<size_t> pressed_;
    std::optional<Preview> preview_;
    std::optional<std::string> editingNodeID_;
};

} // namespace tarlo
