#pragma once
// Reschedules the tasks of a drawn gantt chart in whole days: a bar dragged sideways moves its
// task, either end of a bar (not of a milestone) moves that end. While a bar is dragged the layer
// draws its ghost at the snapped place with the new date or length above it, and the host leaves
// the bar out of its drawing (its title stays). Tasks are reported by title and occurrence.

#include "app/drag/DragLayer.h"
#include "engine/edit/GanttEditor.h"
#include "engine/model/Date.h"

namespace tarlo {

class GanttDragLayer : public DragLayer {
    Q_OBJECT
  public:
    // How far a pointer travels on a bar before it drags.
    static constexpr double threshold = 3;

    std::function<void(const std::string& title, int64_t occurrence, int64_t days)> onTaskMoved;
    std::function<void(const std::string& title, int64_t occurrence, GanttEditor::ResizeEdge edge,
                       int64_t days)>
        onTaskResized;

    explicit GanttDragLayer(QGraphicsItem* parent = nullptr);

    // Points per day, read off the bars (they carry no day width): 28 when they tell nothing.
    static double dayWidth(const std::vector<GanttBar>& bars);
    // The chart's day 0, from its own source.
    static std::optional<Date> epochOf(const std::string& rawSource);
    // A translation in whole days, halves away from zero; a translation beyond a million days
    // counts as a million.
    static int64_t wholeDays(double translation, double dayWidth);
    // "MMM d" of day days after epoch (English, UTC); "day N" without an epoch or off the calendar.
    static std::string dateLabel(const std::optional<Date>& epoch, int64_t day);
    // Whole weeks as "Nw", anything else as "Nd".
    static std::string durationLabel(int64_t days);

    // Where the dragged bar lands and what its readout says, for a drag of days whole days.
    struct Ghost {
        QRectF rect;
        std::string readout;
    };
    // edge none: a move.
    static Ghost ghost(const GanttBar& bar, std::optional<GanttEditor::ResizeEdge> edge, int64_t days,
                       double dayWidth, const std::optional<Date>& epoch);

    // How many bars before bar index have its title.
    int64_t taskOccurrence(size_t index) const;
    const std::optional<Date>& epoch() const { return epoch_; }

    void setLaid(const LaidOutDiagram& laid) override;
    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    void hover(std::optional<QPointF> p) override;
    Qt::CursorShape cursor(const HandleHit& hit) const override;
    std::set<std::string> hiddenIDs() const override;

    // The bar being dragged (its laid-out id), if any.
    std::optional<std::string> activeBar() const {
        return active_ ? std::optional(active_->id) : std::nullopt;
    }

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override { return !active_ && !hovered_; }

  private:
    // A handle's bar and part.
    struct Part {
        size_t bar = 0;
        std::optional<GanttEditor::ResizeEdge> edge;
    };
    static Part partOf(int handle);
    std::optional<Part> pressedPart() const;

    std::optional<int> pressed_, hovered_;
    std::optional<ActiveDrag> active_;
    std::optional<Date> epoch_;
    std::string epochSource_;
    bool epochRead_ = false;
};

} // namespace tarlo
