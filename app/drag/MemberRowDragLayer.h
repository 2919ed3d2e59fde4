#pragma once
// Drags a member row of a class or entity box up or down within its box; the diagram with the
// member moved shows in place of the host's drawing, and the drop reports the new body.

#include "app/drag/DragLayer.h"
#include "app/drag/LivePreview.h"

namespace tarlo {

// One drawn member row: its node, its position among the node's members, its bounds.
struct MemberRowFrame {
    std::string nodeID;
    int64_t index = 0;
    Rect frame;
    bool operator==(const MemberRowFrame&) const = default;
};

// The rows of every member box of laid, by the box's own metrics.
std::vector<MemberRowFrame> memberRowFrames(const LaidOutDiagram& laid);

class MemberRowDragLayer : public DragLayer {
    Q_OBJECT
  public:
    struct RowMoveKey {
        std::string nodeID;
        int64_t from = 0, to = 0;
        bool operator==(const RowMoveKey&) const = default;
    };
    using Lines = std::vector<std::string>;

    std::function<void(const Lines&)> onReorder;

    explicit MemberRowDragLayer(QGraphicsItem* parent = nullptr);
    static bool serves(DiagramKind kind) {
        return kind == DiagramKind::classDiagram || kind == DiagramKind::er;
    }

    void setLaid(const LaidOutDiagram& laid) override;
    void setRowFrames(std::vector<MemberRowFrame> rows) { rows_ = std::move(rows); }
    const std::vector<MemberRowFrame>& rowFrames() const { return rows_; }
    // The index of the node's row whose middle is nearest y (0 when it has none).
    int64_t nearestRowIndex(const std::string& nodeID, double y) const;
    // The move a drag of row by dy would make; none when it lands on its own row.
    std::optional<RowMoveKey> moveFor(size_t row, double dy) const;

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    bool hidesDrawing() const override { return reordering_; }
    const LivePreview<RowMoveKey>& preview() const { return preview_; }

  protected:
    bool drawsNothing() const override { return true; }
    bool hasBackdrop() const override { return preview_.laid().has_value(); }
    void drawBackdrop(QPainter& p) override;

  private:
    void dragChanged();

    std::vector<MemberRowFrame> rows_;
    std::optional<size_t> pressed_;
    LivePreview<RowMoveKey> preview_;
    bool reordering_ = false;
};

} // namespace tarlo
