/*
 * Turns a horizontal drag of a period's label into a move from one index to another, and a
 * double-click into a rename. A press records the period and starts the tracker; each move the
 * tracker accepts recomputes the destination and schedules a preview for it. The release computes
 * the destination the same way, clears the drag and then reports the move. Nothing here edits the
 * host's source: the preview works on a copy of the body lines, and changes leave through the two
 * callbacks.
 */
#include "app/drag/TimelineDragLayer.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "engine/edit/TimelineEditor.h"

#include <algorithm>

namespace tarlo {

namespace {

const std::string& periodLabel(const LaidOutTimeline::Period& p) {
    return p.period.label;
}

} // namespace

// The result is a gap in the original list, counted with the dragged element still in place. With
// centres 10, 20, 30, 40 and from 1, location 35 has 10 and 30 on its left, so left is 2 and the
// result is 3, the gap before the last element. Location 5 gives 0. An unmoved element gives from
// + 1, the gap just after itself, so from itself is never returned.
std::optional<int64_t> reorderDestination(const std::vector<double>& centers, int64_t from, double location) {
    if (from < 0 || from >= static_cast<int64_t>(centers.size()) || centers.size() < 2) return std::nullopt;
    int64_t left = 0;
    for (size_t i = 0; i < centers.size(); ++i)
        if (static_cast<int64_t>(i) != from && centers[i] < location) ++left;
    return left >= from ? left + 1 : left;
}

TimelineDragLayer::TimelineDragLayer(QGraphicsItem* parent) : DragLayer(parent) {
    // The base class gets both the preview and the flag that hidesDrawing() returns; no method
    // here sets reordering_ directly.
    followPreview(preview_, reordering_);
}

const std::vector<LaidOutTimeline::Period>& TimelineDragLayer::periods() const {
    // The shared empty list lets a reference be returned even when the diagram has no timeline.
    static const std::vector<LaidOutTimeline::Period> none;
    return laid_.timelineLaid ? laid_.timelineLaid->periods : none;
}

std::vector<double> TimelineDragLayer::periodCenters() const {
    std::vector<double> centers;
    for (const auto& p : periods()) centers.push_back(p.axisPoint.x);
    return centers;
}

// An index goes stale when the diagram is laid out again, so an open rename holds this label-based
// identity and periodIndex() looks it up in the current layout.
std::optional<TimelineDragLayer::PeriodIdentity> TimelineDragLayer::periodIdentity(int64_t index) const {
    return labelOccurrence(periods(), index, periodLabel);
}

std::optional<int64_t> TimelineDragLayer::periodIndex(const PeriodIdentity& identity) const {
    return occurrenceIndex(periods(), identity, periodLabel);
}

std::optional<HandleHit> TimelineDragLayer::handleAt(QPointF p) const {
    const auto& all = periods();
    // Walks backwards so that where hit areas overlap the later period wins.
    for (size_t i = all.size(); i-- > 0;) {
        const Rect& f = all[i].labelFrame;
        // Small labels get a hit area of at least 24 by 24 around the same centre: a label 10 wide
        // gains 7 on each side.
        double w = std::max(24.0, f.size.width), h = std::max(24.0, f.size.height);
        QPointF c(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
        if (!QRectF(c.x() - w / 2, c.y() - h / 2, w, h).contains(p)) continue;
        if (!onMove && !onPeriodRenamed) return std::nullopt;
        return HandleHit{static_cast<int>(i), bool(onMove), bool(onPeriodRenamed)};
    }
    return std::nullopt;
}

void TimelineDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = hit.handle;
    // No drag begins yet; dragging() has to become true before a preview or a move can result.
    tracker_.press({p.x(), p.y()}, DragTracker::timelineThreshold);
}

void TimelineDragLayer::dragChanged() {
    // The index is checked again because the periods may have changed since the press.
    if (!pressed_ || !tracker_.dragging() || *pressed_ >= static_cast<int64_t>(periods().size()))
        return preview_.cancel();
    std::vector<double> centers = periodCenters();
    // The location is the period's own centre plus the distance dragged, so it does not matter
    // where on the label the press fell. Vertical movement is ignored.
    std::optional<int64_t> to = reorderDestination(
        centers, *pressed_, centers[static_cast<size_t>(*pressed_)] + tracker_.translation().x);
    if (!to) return preview_.cancel();
    // The destination is the preview's key. The task captures its inputs by value, so it does not
    // read the layer when it runs.
    preview_.schedule(*to, [body = bodyLines(laid_.rawSource), from = *pressed_, to = *to] {
        auto lines = TimelineEditor::movePeriod(from, to, body);
        return lines ? layoutPreview(*lines) : std::optional<LaidOutDiagram>();
    });
}

void TimelineDragLayer::moveTo(QPointF p) {
    if (!pressed_ || !tracker_.move({p.x(), p.y()})) return;
    dragChanged();
}

void TimelineDragLayer::release(QPointF p) {
    // Takes in the final pointer position, so the destination below matches where the drop
    // happened.
    moveTo(p);
    if (pressed_ && tracker_.dragging() && *pressed_ < static_cast<int64_t>(periods().size())) {
        std::vector<double> centers = periodCenters();
        int64_t from = *pressed_;
        std::optional<int64_t> to =
            reorderDestination(centers, from, centers[static_cast<size_t>(from)] + tracker_.translation().x);
        // The origin, destination and callback are copied before abandon(), which clears the press
        // and the tracker. The layer is therefore already at rest when the host reacts to the
        // report.
        auto report = onMove;
        abandon();
        if (to && report) report(from, *to);
        return;
    }
    abandon();
}

// With the press cleared first, dragChanged() takes its cancel branch and drops the preview.
void TimelineDragLayer::abandon() {
    pressed_.reset();
    tracker_.reset();
    dragChanged();
}

void TimelineDragLayer::doubleClick(const HandleHit& hit) {
    if (!onPeriodRenamed) return;
    editingPeriod_ = periodIdentity(hit.handle);
    if (!editingPeriod_) return;
    const auto& period = periods()[static_cast<size_t>(hit.handle)];
    const Rect& f = period.labelFrame;
    PeriodIdentity identity = *editingPeriod_;
    openEditor(QRectF(f.origin.x, f.origin.y, f.size.width, f.size.height),
               QString::fromStdString(period.period.label), diagramFont(12, FontWeight::semibold),
               [this, identity](const QString& text) {
                   // The period is found again when the text is committed; if its identity no
                   // longer matches one, the rename is dropped.
                   std::optional<int64_t> index = periodIndex(identity);
                   editingPeriod_.reset();
                   auto report = onPeriodRenamed;
                   if (index && report) report(*index, text.toStdString());
               });
}

void TimelineDragLayer::drawBackdrop(QPainter& p) {
    if (preview_.laid()) drawVisible(p, *preview_.laid());
}

} // namespace tarlo
