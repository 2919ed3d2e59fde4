/*
 * Turns pointer events over a laid-out journey into reorder, score and rename reports, and paints
 * the feedback while a gesture lasts. A press stores the step, and each tracked move runs
 * dragChanged, which picks reordering or scoring from the larger axis of the total travel and
 * clears the other. A release works out its result, returns the layer to idle through abandon, and
 * then reports. Step indices refer to the current layout, so a new layout drops hover indices
 * beyond its end, while a rename is held by label and occurrence and looked up again on commit.
 */
#include "app/drag/JourneyDragLayer.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/drag/TimelineDragLayer.h"
#include "app/kinds/JourneyView.h"
#include "engine/edit/JourneyEditor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

constexpr double kHighlightScale = 1.15;
constexpr int kHighlightMilliseconds = 120;

const std::string& stepLabel(const LaidOutJourney::Step& s) {
    return s.step.label;
}

} // namespace

JourneyDragLayer::JourneyDragLayer(QGraphicsItem* parent)
    : DragLayer(parent), grow_(new QVariantAnimation(this)) {
    followPreview(preview_, reordering_);
    grow_->setDuration(kHighlightMilliseconds);
    grow_->setEasingCurve(QEasingCurve::OutQuad);
    connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        highlightScale_ = v.toDouble();
        update();
    });
    // When a shrink ends with no step hovered, the marker leaves the highlight; after a grow the
    // step is still hovered, so the highlight stays at full size.
    connect(grow_, &QVariantAnimation::finished, this, [this] {
        if (!hoveredStep_) highlighted_.reset();
        update();
    });
}

JourneyDragLayer::~JourneyDragLayer() = default;

// The base class takes the layout first, because steps() and stepIndex() below read it.
void JourneyDragLayer::setLaid(const LaidOutDiagram& laid) {
    DragLayer::setLaid(laid);
    auto n = static_cast<int64_t>(steps().size());
    if (hoveredStep_ && *hoveredStep_ >= n) hoveredStep_.reset();
    if (highlighted_ && *highlighted_ >= n) highlighted_.reset();
    // A rename whose step is gone (the source changed under it) has nothing to show.
    if (editingStep_ && !stepIndex(*editingStep_)) {
        editingStep_.reset();
        closeEditor();
    }
}

// The static empty list gives callers a valid reference when the layout holds no journey. A step
// that exists therefore implies that journeyLaid is set, which the scoring code relies on when it
// dereferences it.
const std::vector<LaidOutJourney::Step>& JourneyDragLayer::steps() const {
    static const std::vector<LaidOutJourney::Step> none;
    return laid_.journeyLaid ? laid_.journeyLaid->steps : none;
}

std::vector<double> JourneyDragLayer::stepCenters() const {
    std::vector<double> centers;
    for (const auto& s : steps()) centers.push_back(s.markerPoint.x);
    return centers;
}

// Steps can share a label, so a label alone does not name one. With labels A, B, A, index 2 has
// occurrence 1.
int64_t JourneyDragLayer::occurrence(int64_t index) const {
    return earlierWithLabel(steps(), index, stepLabel);
}

std::optional<JourneyDragLayer::StepIdentity> JourneyDragLayer::identity(int64_t index) const {
    return labelOccurrence(steps(), index, stepLabel);
}

std::optional<int64_t> JourneyDragLayer::stepIndex(const StepIdentity& identity) const {
    return occurrenceIndex(steps(), identity, stepLabel);
}

// The index must be valid. With the baseline at 200, the top at 60 and a marker at 100, moving it
// by -25 gives (200 - 75) * 7 / 140 = 6.25, which rounds to 6. A layout without height, or a
// result that is not finite, keeps the step's present score.
int64_t JourneyDragLayer::dragScore(int64_t index, double translationY) const {
    const LaidOutJourney::Step& s = steps()[static_cast<size_t>(index)];
    double span = laid_.journeyLaid->baselineY - laid_.journeyLaid->topY;
    if (!(span > 0)) return s.step.score;
    double raw = (laid_.journeyLaid->baselineY - (s.markerPoint.y + translationY)) * 7 / span;
    if (!std::isfinite(raw)) return s.step.score;
    return static_cast<int64_t>(std::clamp(std::round(raw), 0.0, 7.0));
}

// The inverse of dragScore for whole scores: with a baseline of 200 and a top of 60, score 5 sits
// at 200 - 5/7 * 140 = 100. Scores outside 0 to 7 are held at the ends.
double JourneyDragLayer::scoreHeight(int64_t score) const {
    if (!laid_.journeyLaid) return 0;
    double f = score > 0 ? static_cast<double>(std::min<int64_t>(score, 7)) / 7 : 0;
    return laid_.journeyLaid->baselineY - f * (laid_.journeyLaid->baselineY - laid_.journeyLaid->topY);
}

std::optional<LaidOutDiagram> JourneyDragLayer::previewLayout(const std::vector<std::string>& lines,
                                                              int64_t from, int64_t to) {
    auto moved = JourneyEditor::moveStep(from, to, lines);
    return moved ? layoutPreview(*moved) : std::nullopt;
}

// Handles 0 to n - 1 are markers and n to 2n - 1 are labels, so with 5 steps handle 7 is the label
// of step 2. doubleClick, press and hover depend on this numbering.
std::optional<HandleHit> JourneyDragLayer::handleAt(QPointF p) const {
    const auto& all = steps();
    auto n = static_cast<int>(all.size());
    // The rename targets lie above the markers' handles.
    if (onStepRenamed)
        for (int i = n; i-- > 0;) {
            const Rect& f = all[static_cast<size_t>(i)].labelFrame;
            if (QRectF(f.origin.x, f.origin.y, f.size.width, f.size.height).contains(p))
                return HandleHit{n + i, false, true};
        }
    // A marker drags only when one of its drags reports.
    if (!onStepMoved && !onScoreChanged) return std::nullopt;
    // Runs from the last step back, so where the circles of two markers overlap the later step
    // wins.
    for (int i = n; i-- > 0;) {
        Point c = all[static_cast<size_t>(i)].markerPoint;
        if (std::hypot(p.x() - c.x, p.y() - c.y) <= handleDiameter / 2) return HandleHit{i, true, false};
    }
    return std::nullopt;
}

// Label handles start at the step count and are turned away here, so a press on a label begins no
// drag.
void JourneyDragLayer::press(const HandleHit& hit, QPointF p) {
    if (hit.handle < 0 || hit.handle >= static_cast<int>(steps().size())) return;
    pressed_ = hit.handle;
    tracker_.press({p.x(), p.y()}, threshold);
}

// Looks up the place for the marker's shifted x: with centres 100, 200 and 300, step 0 dragged by
// 120 is looked up at 220.
std::optional<int64_t> JourneyDragLayer::destination(int64_t index, double translationX) const {
    std::vector<double> centers = stepCenters();
    if (index < 0 || index >= static_cast<int64_t>(centers.size())) return std::nullopt;
    return reorderDestination(centers, index, centers[static_cast<size_t>(index)] + translationX);
}

void JourneyDragLayer::setScoring(std::optional<int64_t> step, std::optional<int64_t> score,
                                  std::optional<QPointF> point) {
    // The backdrop depends on which step is scored, not on its score or position, so moves within
    // one scoring drag repaint this layer alone.
    bool changed = step != activeStep_;
    activeStep_ = step;
    liveScore_ = score;
    livePoint_ = point;
    if (changed) {
        backdropChanged();
        emit drawingChanged();
    }
    update();
}

// Brings preview and scoring state in line with the tracker. It also serves abandon: with no
// pressed step, the first branch clears both.
void JourneyDragLayer::dragChanged() {
    if (!pressed_ || !tracker_.dragging() || *pressed_ >= static_cast<int64_t>(steps().size())) {
        preview_.cancel();
        return setScoring(std::nullopt, std::nullopt, std::nullopt);
    }
    int64_t i = *pressed_;
    Point t = tracker_.translation();
    // The axis is judged afresh from the whole translation on every move, so one drag can switch
    // between reordering and scoring. A tie counts as sideways; release must use the same test, or
    // the drop would differ from what was shown.
    if (std::abs(t.x) >= std::abs(t.y)) {
        setScoring(std::nullopt, std::nullopt, std::nullopt);
        // A move that the drop would not report shows no preview.
        std::optional<int64_t> to = onStepMoved ? destination(i, t.x) : std::nullopt;
        if (!to) return preview_.cancel();
        // The job holds copies of the lines and both indices and calls a static function, so it
        // does not read the layer when it runs.
        preview_.schedule(
            *to, [body = bodyLines(laid_.rawSource), i, to = *to] { return previewLayout(body, i, to); });
        return;
    }
    preview_.cancel();
    if (!onScoreChanged) return setScoring(std::nullopt, std::nullopt, std::nullopt);
    const LaidOutJourney& j = *laid_.journeyLaid;
    Point m = steps()[static_cast<size_t>(i)].markerPoint;
    // The marker follows the pointer vertically but stops at the top line and the baseline; its x
    // stays that of the step.
    double y = std::min(j.baselineY, std::max(j.topY, m.y + t.y));
    setScoring(i, dragScore(i, t.y), QPointF(m.x, y));
}

void JourneyDragLayer::moveTo(QPointF p) {
    if (!pressed_ || !tracker_.move({p.x(), p.y()})) return;
    dragChanged();
}

void JourneyDragLayer::release(QPointF p) {
    // The release point counts as a last move, so the result comes from where the pointer was let
    // go. A press that never became a drag ends in abandon without a report.
    moveTo(p);
    if (!pressed_ || !tracker_.dragging() || *pressed_ >= static_cast<int64_t>(steps().size()))
        return abandon();
    int64_t i = *pressed_;
    Point t = tracker_.translation();
    // Reports go to copies taken before the layer returns to idle: a report can rebuild the layers.
    if (std::abs(t.x) >= std::abs(t.y)) {
        std::optional<int64_t> to = destination(i, t.x);
        auto report = onStepMoved;
        abandon();
        if (to && report) report(i, *to);
        return;
    }
    // Label, occurrence and score are worked out before abandon, which resets the pressed step and
    // the tracker they come from.
    std::string label = steps()[static_cast<size_t>(i)].step.label;
    int64_t nth = occurrence(i), score = dragScore(i, t.y);
    auto report = onScoreChanged;
    abandon();
    if (report) report(label, nth, score);
}

void JourneyDragLayer::abandon() {
    pressed_.reset();
    tracker_.reset();
    dragChanged();
}

void JourneyDragLayer::doubleClick(const HandleHit& hit) {
    auto n = static_cast<int>(steps().size());
    if (!onStepRenamed || hit.handle < n || hit.handle >= 2 * n) return;
    int64_t index = hit.handle - n;
    editingStep_ = identity(index);
    const LaidOutJourney::Step& s = steps()[static_cast<size_t>(index)];
    const Rect& f = s.labelFrame;
    // The callback keeps the identity instead of the index, since the steps may change while the
    // editor is open. If the step can no longer be found, the text is dropped without a report.
    StepIdentity id = *editingStep_;
    openEditor(QRectF(f.origin.x, f.origin.y, f.size.width, f.size.height),
               QString::fromStdString(s.step.label), diagramFont(11, FontWeight::medium),
               [this, id](const QString& text) {
                   std::optional<int64_t> at = stepIndex(id);
                   editingStep_.reset();
                   auto report = onStepRenamed;
                   if (at && report) report(*at, text.toStdString());
               });
}

void JourneyDragLayer::hover(std::optional<QPointF> p) {
    std::optional<int64_t> over;
    // Only movable hits count, so the handle is a marker's and can be used directly as a step
    // index.
    if (p)
        if (auto hit = handleAt(*p); hit && hit->movable) over = hit->handle;
    if (over == hoveredStep_) return;
    hoveredStep_ = over;
    grow_->stop();
    if (over) {
        // A different marker starts from its normal size, while returning to one that is still
        // shrinking continues from its current scale without a jump.
        if (highlighted_ != over) highlightScale_ = 1;
        highlighted_ = over;
    }
    grow_->setStartValue(highlightScale_);
    grow_->setEndValue(over ? kHighlightScale : 1.0);
    grow_->start();
    update();
}

bool JourneyDragLayer::drawsNothing() const {
    return !activeStep_ && !(highlighted_ && !hidesDrawing());
}

void JourneyDragLayer::draw(QPainter& p) {
    if (activeStep_ && liveScore_ && livePoint_ && *activeStep_ < static_cast<int64_t>(steps().size()))
        return drawLiveScore(p);
    // The index is checked against the current steps before drawHighlight uses it unchecked.
    if (highlighted_ && !hidesDrawing() && *highlighted_ < static_cast<int64_t>(steps().size()))
        drawHighlight(p);
}

void JourneyDragLayer::drawHighlight(QPainter& p) {
    const LaidOutJourney::Step& s = steps()[static_cast<size_t>(*highlighted_)];
    QColor c = journeyMarkerColor(s.step.score, s.step.style.fill, KindEnv{theme_, appearance(), {}});
    QPointF at(s.markerPoint.x, s.markerPoint.y);
    p.setPen(Qt::NoPen);
    // The halo shows only under the pointer, so a marker shrinking back after the pointer left has
    // none. Its radius grows from 16 to 18.4.
    if (hoveredStep_ == highlighted_) {
        p.setBrush(withAlpha(c, 0.25 * c.alphaF()));
        p.drawEllipse(at, 16 * highlightScale_, 16 * highlightScale_);
    }
    // The grown marker covers the drawing's own.
    drawJourneyMarker(p, at, s.step.score, c, appearance(), highlightScale_);
}

void JourneyDragLayer::drawLiveScore(QPainter& p) {
    const Appearance& a = appearance();
    const auto& all = steps();
    auto index = static_cast<size_t>(*activeStep_);
    const LaidOutJourney::Step& s = all[index];
    // The score is already rounded, so colour, number and dashed ring change in steps while the
    // disc moves smoothly with the pointer.
    int64_t score = *liveScore_;
    QPointF at = *livePoint_;
    QColor c = journeyMarkerColor(score, s.step.style.fill, KindEnv{theme_, a, {}});
    // The score line is redrawn through the dragged position, as the backdrop leaves it out; a
    // single step has no line.
    if (all.size() >= 2) {
        std::vector<QPointF> points;
        for (size_t k = 0; k < all.size(); ++k)
            points.push_back(k == index ? at : QPointF(all[k].markerPoint.x, all[k].markerPoint.y));
        p.strokePath(journeyScoreLine(points, journeyRasterView(p)),
                     linePen(withAlpha(a.accent, 0.6), 2, Qt::RoundCap, Qt::RoundJoin));
    }
    // The dashed ring marks the height at which the rounded score will sit after the drop.
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(withAlpha(c, 0.5), 1.5, Qt::FlatCap, Qt::MiterJoin, {3, 3}));
    p.drawEllipse(QPointF(s.markerPoint.x, scoreHeight(score)), 9, 9);
    // The dragged disc stands above the page on a soft shadow.
    p.setPen(Qt::NoPen);
    // Four faint discs with radii from 14.5 down to 11.5 overlap, so the shadow darkens towards
    // the marker's edge.
    for (int k = 4; k >= 1; --k) {
        p.setBrush(QColor(0, 0, 0, 16));
        p.drawEllipse(at + QPointF(0, 1), 10.5 + k, 10.5 + k);
    }
    p.setBrush(c);
    p.drawEllipse(at, 10.5, 10.5);
    p.setPen(linePen(withAlpha(Qt::white, 0.9), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 10.5, 10.5);
    drawTextLine(p, QRectF(at.x() - 10.5, at.y() - 8, 21, 16), std::to_string(score),
                 diagramFont(10, FontWeight::bold), journeyScoreInk(c, a), Qt::AlignHCenter);
    // The tooltip above it.
    std::string text = "Score " + std::to_string(score);
    QFont font = diagramFont(10, FontWeight::semibold);
    // The extra 12 in width is the 6 of padding on each side that the text rectangle takes off
    // again below.
    double w = std::ceil(lineWidth(text, font)) + 12, h = std::ceil(QFontMetricsF(font).height()) + 6;
    QRectF tip(at.x() - w / 2, at.y() - 24 - h / 2, w, h);
    paintCapsule(p, tip, withAlpha(a.windowBackground, 0.92), withAlpha(a.secondary, 0.25));
    drawTextLine(p, tip.adjusted(6, 0, -6, 0), text, font, a.primary, Qt::AlignHCenter);
}

void JourneyDragLayer::drawBackdrop(QPainter& p) {
    // While a reorder is on, the host's drawing is hidden, so the previewed layout stands in for
    // it once there is one.
    if (reordering_) {
        if (preview_.laid()) drawVisible(p, *preview_.laid());
        return;
    }
    if (!activeStep_) return;
    // The drawing as the host shows it, less the scored step's marker and the score line.
    JourneyViewState state{static_cast<size_t>(*activeStep_)};
    KindSettings settings;
    settings.hintsVisible = false;
    KindEnv env{theme_, appearance(), settings};
    env.journey = &state;
    drawJourneyView(p, laid_, env);
}

} // namespace tarlo
