/*
 * Lays out a timeline as equal columns, one per period, with section bands on top, then period
 * names, the axis and each period's stack of events. The vertical positions follow from one
 * another: wrapped section names set the top of the labels, the tallest label sets the axis, and
 * the events hang below it. Notes are placed last, around the finished frames, and may push the
 * whole drawing right and down. The bounds are taken after that shift so that they cover the moved
 * frames and the notes.
 */
#include "engine/layout/kinds/TimelineLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace tarlo::DiagramLayout {

namespace {

// The least height of a period's label; wrapped names can make it taller.
constexpr double kTimelineLabelHeight = 24;
constexpr double kAxisGap = 16;
constexpr double kTimelineInset = 8;

} // namespace

// Merges neighboring columns of the same section into one band. With left 10 and width 100, the
// sections A, A, empty, B give A from 10 to 210 and B from 310 to 410. An empty name draws no band
// but still takes up its column, and a name that comes back after another section starts a new
// band.
std::vector<SectionColumnBand> sectionColumnBands(const std::vector<const std::string*>& sections,
                                                  double left, double width) {
    std::vector<SectionColumnBand> bands;
    for (size_t i = 0; i < sections.size();) {
        size_t j = i;
        while (j < sections.size() && *sections[j] == *sections[i]) ++j;
        if (!sections[i]->empty())
            bands.push_back(
                {*sections[i], left + static_cast<double>(i) * width, left + static_cast<double>(j) * width});
        // The run holds at least column i itself, so j is past i and the loop moves on.
        i = j;
    }
    return bands;
}

double belowSectionNames(const std::vector<SectionColumnBand>& bands, const TextMeasuring& measurer,
                         double least) {
    size_t lines = 0;
    // The band with the most wrapped lines decides for all of them. The floor of 1 keeps the wrap
    // width positive when a band is narrower than its insets.
    for (const SectionColumnBand& band : bands)
        lines = std::max(lines, measurer
                                    .lines(band.label, MeasuredFont::bandLabel,
                                           std::max(1.0, band.maxX - band.minX - 2 * kSectionNameInset))
                                    .size());
    if (lines == 0) return least;
    return std::max(least, kSectionNameTop + static_cast<double>(lines) * kSectionNameLine + 10);
}

// The area a note attaches to: the period's label joined with all its events. When labels repeat
// the first period is taken, and an unknown label gives no anchor.
std::optional<Rect> timelineNoteAnchor(const std::string& label,
                                       const std::vector<LaidOutTimeline::Period>& periods) {
    for (const auto& p : periods) {
        if (p.period.label != label) continue;
        Rect r = p.labelFrame;
        for (const Rect& e : p.eventFrames) r = unionRect(r, e);
        return r;
    }
    return std::nullopt;
}

LaidOutDiagram layoutTimeline(const Diagram& diagram, const LayoutContext& context) {
    const LayoutConfig& config = context.config;
    const TextMeasuring& measurer = context.measurer;
    LaidOutDiagram out;
    out.kind = DiagramKind::timeline;
    out.title = diagram.title;
    if (!diagram.timeline || diagram.timeline->periods.empty()) {
        out.bounds = {{0, 0}, {240, 80}};
        return out;
    }
    const auto& periods = diagram.timeline->periods;
    const double column = config.timelineColumnWidth;
    const double pad = config.canvasPad;
    const double boxWidth = column - 2 * kTimelineInset;
    // Points into the diagram's own periods, which outlive this call, so no names are copied here.
    std::vector<const std::string*> sections;
    for (const TimelinePeriod& period : periods) sections.push_back(&period.section);
    LaidOutTimeline laid;
    laid.bands = sectionColumnBands(sections, pad, column);
    // Section and period names wrap whole within their columns; the axis moves down for them.
    const double top = belowSectionNames(laid.bands, measurer, config.timelineTopMargin);
    // All labels share the tallest one's height, which keeps the axis straight. Two lines of 18
    // plus 6 make 42, above the minimum of 24.
    double labelHeight = kTimelineLabelHeight;
    for (const TimelinePeriod& period : periods)
        labelHeight = std::max(
            labelHeight,
            static_cast<double>(
                measurer.lines(period.label, MeasuredFont::actor, boxWidth - 2 * kPeriodNameInset).size()) *
                    measurer.lineHeight(MeasuredFont::actor) +
                6);
    labelHeight = std::ceil(labelHeight);
    const double axisY = top + labelHeight + kAxisGap;

    laid.periods.reserve(periods.size());
    // Starts at the top of the event area, so a timeline without any events still reaches below
    // its axis.
    double bottom = axisY + kAxisGap;
    for (size_t i = 0; i < periods.size(); ++i) {
        const TimelinePeriod& period = periods[i];
        double x0 = pad + static_cast<double>(i) * column;
        LaidOutTimeline::Period p;
        p.id = period.id;
        p.period = period;
        p.axisPoint = {x0 + column / 2, axisY};
        p.labelFrame = {{x0 + kTimelineInset, top}, {boxWidth, labelHeight}};
        // Each period stacks its events from the same start, independent of its neighbors.
        double y = axisY + kAxisGap;
        for (const std::string& event : period.events) {
            double measured =
                measurer.size(event, MeasuredFont::nodeCaption, column - 2 * kTimelineInset - 20).height;
            // A text 31.2 high is rounded up to 32 and padded to 40, unless the configured event
            // height is larger.
            double h = std::max(config.timelineEventHeight, std::ceil(measured) + kTimelineInset);
            p.eventFrames.push_back({{x0 + kTimelineInset, y}, {boxWidth, h}});
            // The gap is added after the last event too, so bottom includes it.
            y += h + config.timelineEventGap;
        }
        bottom = std::max(bottom, y);
        laid.periods.push_back(std::move(p));
    }
    laid.axisY = axisY;
    laid.axisMinX = pad;
    laid.axisMaxX = pad + static_cast<double>(periods.size()) * column;

    std::vector<Rect> obstacles;
    for (const auto& p : laid.periods) {
        obstacles.push_back(p.labelFrame);
        obstacles.insert(obstacles.end(), p.eventFrames.begin(), p.eventFrames.end());
    }
    // Anchors and obstacles both use the unshifted frames, so notes must be placed before anything
    // is moved.
    out.notes = LayoutMetrics::placeNotes(
        diagram.notes, [&](const std::string& ref) { return timelineNoteAnchor(ref, laid.periods); },
        obstacles, {}, config, measurer);
    // A note past the top or left edge (a tall one beside a period, one left of the first) moves
    // the whole drawing right and down, so it stays inside the image.
    const Point d = LayoutMetrics::notesOverflow(out.notes, pad);
    // Every stored coordinate has to move by the same d as the notes; a position added to the laid
    // timeline needs its shift here as well.
    if (d.x > 0 || d.y > 0) {
        LayoutMetrics::moveNotes(out.notes, d);
        for (auto& p : laid.periods) {
            p.axisPoint = {p.axisPoint.x + d.x, p.axisPoint.y + d.y};
            p.labelFrame.origin = {p.labelFrame.origin.x + d.x, p.labelFrame.origin.y + d.y};
            for (Rect& e : p.eventFrames) e.origin = {e.origin.x + d.x, e.origin.y + d.y};
        }
        // Bands store only horizontal edges, so d.y has nothing to move in them.
        for (SectionColumnBand& b : laid.bands) {
            b.minX += d.x;
            b.maxX += d.x;
        }
        laid.axisY += d.y;
        laid.axisMinX += d.x;
        laid.axisMaxX += d.x;
    }

    // Three periods 150 wide with a pad of 24 give 450 + 48 = 498 before any shift. Notes that
    // reach further right or down then widen or deepen the bounds, with a pad beyond their edge.
    double width = static_cast<double>(periods.size()) * column + 2 * pad + d.x;
    double height = bottom + d.y;
    for (const LaidOutNote& n : out.notes) {
        width = std::max(width, maxX(n.frame) + pad);
        height = std::max(height, maxY(n.frame) + pad);
    }
    out.bounds = {{0, 0}, {width, height}};
    out.timelineLaid = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
