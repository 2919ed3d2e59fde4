#pragma once
// The steps of a drawn journey: a step's marker dragged sideways moves the step among the others,
// with the reordered diagram previewed in place of the host's drawing; dragged mostly up or down
// it changes the step's score, a live marker following the pointer; a double click on a step's
// label renames it in place. Each gesture is offered only with its callback.

#include "app/drag/DragLayer.h"
#include "app/drag/LabelOccurrence.h"
#include "app/drag/LivePreview.h"

class QVariantAnimation;

namespace tarlo {

class JourneyDragLayer : public DragLayer {
    Q_OBJECT
  public:
    static constexpr double handleDiameter = 28, threshold = 5;

    using StepIdentity = LabelOccurrence;

    std::function<void(const std::string& label, int64_t occurrence, int64_t score)> onScoreChanged;
    std::function<void(int64_t from, int64_t to)> onStepMoved;
    std::function<void(int64_t index, const std::string& label)> onStepRenamed;

    explicit JourneyDragLayer(QGraphicsItem* parent = nullptr);
    ~JourneyDragLayer() override;

    void setLaid(const LaidOutDiagram& laid) override;

    // The x of every step's marker, in step order.
    std::vector<double> stepCenters() const;
    // The number of earlier steps with exactly the label of step index.
    int64_t occurrence(int64_t index) const;
    std::optional<StepIdentity> identity(int64_t index) const;
    std::optional<int64_t> stepIndex(const StepIdentity& identity) const;
    // The score under a marker moved ty from its place: 0 at the baseline, 7 at the top line.
    int64_t dragScore(int64_t index, double translationY) const;
    // The y at which a score sits.
    double scoreHeight(int64_t score) const;
    // The journey laid out afresh after moving a step's line.
    static std::optional<LaidOutDiagram> previewLayout(const std::vector<std::string>& lines, int64_t from,
                                                       int64_t to);

    std::optional<HandleHit> handleAt(QPointF p) const override;
    void press(const HandleHit& hit, QPointF p) override;
    void moveTo(QPointF p) override;
    void release(QPointF p) override;
    void abandon() override;
    void doubleClick(const HandleHit& hit) override;
    void hover(std::optional<QPointF> p) override;
    bool hidesDrawing() const override { return reordering_ || activeStep_.has_value(); }

    bool reordering() const { return reordering_; }
    const std::optional<int64_t>& activeStep() const { return activeStep_; }
    const std::optional<int64_t>& hoveredStep() const { return hoveredStep_; }
    const std::optional<int64_t>& liveScore() const { return liveScore_; }
    const std::optional<QPointF>& livePoint() const { return livePoint_; }
    const std::optional<StepIdentity>& editingStep() const { return editingStep_; }
    const LivePreview<int64_t>& preview() const { return preview_; }

  protected:
    void draw(QPainter& p) override;
    bool drawsNothing() const override;
    bool hasBackdrop() const override { return reordering_ || activeStep_.has_value(); }
    void drawBackdrop(QPainter& p) override;

  private:
    const std::vector<LaidOutJourney::Step>& steps() const;
    std::optional<int64_t> destination(int64_t index, double translationX) const;
    void dragChanged();
    void setScoring(std::optional<int64_t> step, std::optional<int64_t> score, std::optional<QPointF> point);
    void drawLiveScore(QPainter& p);
    void drawHighlight(QPainter& p);

    std::optional<int64_t> pressed_;
    LivePreview<int64_t> preview_;
    bool reordering_ = false;
    std::optional<int64_t> activeStep_, hoveredStep_, liveScore_;
    std::optional<QPointF> livePoint_;
    std::optional<StepIdentity> editingStep_;
    // The marker drawn grown: the hovered one, or the one shrinking back after the pointer left.
    std::optional<int64_t> highlighted_;
    double highlightScale_ = 1;
    QVariantAnimation* grow_;
};

} // namespace tarlo
