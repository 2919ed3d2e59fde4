#pragma once
// Reorders the periods of a drawn timeline by dragging a period's label along the axis, with
// the reordered diagram previewed in place of the host's drawing, and renames a period in place.

#include "app/drag/DragLayer.h"
#include "app/drag/LabelOccurrence.h"
#include "app/drag/LivePreview.h"

namespace tarlo {

// Where an element dragged from index from to location lands among the others: the number of
// other centres strictly left of it, plus one when that reaches from; none with fewer than two.
std::optional<int64_t> reorderDestination(const std::vector<double>& centers, int64_t from, double location);

class TimelineDragLayer : public DragLayer {
    Q_OBJECT
  public:
    using PeriodIdentity = LabelOccurrence;

    std::function<void(int64_t from, int64_t to)> onMove;
    std::function<void(int64_t index, const std::string& label)> onPeriodRenamed;

    explicit TimelineDragLayer(QGraphicsItem* parent = nullptr);

    std::vector<double> periodCenters() const;
    std::optional<PeriodIdentity> periodIdentity(int64_t index) const;
    std::optional<int64_t> periodIndex(const PeriodIdentity& identity) const;

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    void doubleClick(const HandleHit& hit) override;
    Qt::CursorShape cursor(const HandleHit&) const override { return Qt::ArrowCursor; }
    bool hidesDrawing() const override { return reordering_; }
    const LivePreview<int64_t>& preview() const { return preview_; }

  protected:
    bool drawsNothing() const override { return true; }
    bool hasBackdrop() const override { return preview_.laid().has_value(); }
    void drawBackdrop(QPainter& p) override;

  private:
    const std::vector<LaidOutTimeline::Period>& periods() const;
    void dragChanged();

    std::optional<int64_t> pressed_;
    LivePreview<int64_t> preview_;
    bool reordering_ = false;
    std::optional<PeriodIdentity> editingPeriod_;
};

} // namespace tarlo
