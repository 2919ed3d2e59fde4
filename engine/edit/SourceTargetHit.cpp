// Hit testing: the source element under a point of a laid-out diagram.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/edit/SourceTarget.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/JsonCoding.h"

namespace tarlo {

namespace {

// Beyond this a nearest element only wins when no fragment or band holds the point.
constexpr double nearLimit = 12;

double pointDistance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Projects p onto the line through a and b and clamps t, so that the nearest point stays on the
// segment. For a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3, clamped to 1, and the distance
// to (10, 0) is 5.
double segmentDistance(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    // Equal ends would make the division below 0 / 0.
    if (length2 == 0) return pointDistance(p, a);
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    return pointDistance(p, {a.x + t * dx, a.y + t * dy});
}

// All four borders count as inside, so a point on a shared border is in both rectangles.
bool contains(const Rect& r, Point p) {
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}

// The index of the item whose distance is least; ties keep the earlier.
template <class Items, class Distance> std::optional<size_t> nearest(const Items& items, Distance distance) {
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        double d = distance(items[i]);
        // The first item is taken whatever its distance, so the starting 0 is never compared.
        if (!best || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// How many items before the i-th have the same title: which of the look-alikes it is.
template <class Items, class Title> int64_t rankOf(const Items& items, size_t i, Title title) {
    int64_t rank = 0;
    // Each equal title adds 1: for titles A, B, A and i = 2 the rank is 1. Items must be in
    // drawing order, since that is how the target's rank is defined.
    for (size_t k = 0; k < i; ++k) rank += title(items[k]) == title(items[i]);
    return rank;
}

std::optional<SourceTarget> hitTable(Point p, const std::optional<LaidOutTable>& table) {
    // Written as a negation so that a NaN height is refused too. The check for rows keeps size() -
    // 1 below from wrapping round.
    if (!table || table->data->rows.empty() || !(table->rowHeight > 0)) return std::nullopt;
    // Only the height of the point matters. With a header of 30 and rows of 20, y = 75 gives 2.25
    // and so row 2; a point in the header is clamped to row 0 and one below the table to the last
    // row.
    double row = std::trunc((p.y - table->headerHeight) / table->rowHeight);
    double last = static_cast<double>(table->data->rows.size() - 1);
    // Clamped while still a double, because converting a value outside the range of int64_t is
    // undefined.
    return SourceTarget{SourceTarget::TableRow{static_cast<int64_t>(std::clamp(row, 0.0, last))}};
}

std::optional<SourceTarget> hitGraph(Point p, const LaidOutDiagram& d) {
    // Containment first: a node wins over anything drawn on top of it.
    const LaidOutNode* holder = nullptr;
    // The smallest area wins, so a node lying inside a larger one can still be picked; of equal
    // areas the earlier stays.
    for (const LaidOutNode& node : d.nodes)
        if (contains(node.frame, p) && (!holder || node.frame.size.width * node.frame.size.height <
                                                       holder->frame.size.width * holder->frame.size.height))
            holder = &node;
    if (holder) return SourceTarget{SourceTarget::Node{holder->id}};

    std::optional<SourceTarget> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    auto consider = [&](double distance, auto&& target) {
        // Only a strictly smaller distance replaces the best, so on a tie the order of the loops
        // below decides: notes, nodes, edges, then groups. A point inside both a note and a group
        // is 0 from each and gives the note.
        if (distance < bestDistance) bestDistance = distance, best = SourceTarget{target};
    };
    auto noteText = [](const LaidOutNote& n) -> const std::string& { return n.note.text; };
    for (size_t i = 0; i < d.notes.size(); ++i)
        consider(SourceTarget::distance(p, d.notes[i].frame),
                 SourceTarget::Note{d.notes[i].note.text, rankOf(d.notes, i, noteText)});
    for (const LaidOutNode& node : d.nodes)
        consider(SourceTarget::distance(p, node.frame), SourceTarget::Node{node.id});
    for (const LaidOutEdge& edge : d.edges)
        consider(SourceTarget::distance(p, edge.path),
                 SourceTarget::Edge{edge.edge.from, edge.edge.to, edge.edge.order});
    for (const LaidOutGroup& group : d.groups)
        consider(SourceTarget::distance(p, group.frame), SourceTarget::Group{group.id});
    // A point inside a group has distance 0 and returns here, before frames and bands are looked
    // at.
    if (best && bestDistance <= nearLimit) return best;

    std::optional<size_t> inner;
    // Greater depth means further in, so the deepest frame holding the point is chosen.
    for (size_t i = 0; i < d.frames.size(); ++i)
        if (contains(d.frames[i].rect, p) && (!inner || d.frames[i].depth > d.frames[*inner].depth))
            inner = i;
    if (inner) {
        const LaidOutFrame& frame = d.frames[*inner];
        // Frames are look-alikes only when kind and label both agree, the same pair that the
        // target stores as its identity.
        auto heading = [](const LaidOutFrame& f) { return std::make_pair(f.kind, f.label); };
        return SourceTarget{SourceTarget::SequenceFrame{std::string(rawValue(frame.kind)), frame.label,
                                                        rankOf(d.frames, *inner, heading)}};
    }
    auto bandLabel = [](const LaidOutBand& b) -> const std::string& { return b.label; };
    // Bands are tested by height alone, so a point far to the side still hits one.
    for (size_t i = 0; i < d.seqBands.size(); ++i)
        if (d.seqBands[i].minY <= p.y && p.y <= d.seqBands[i].maxY)
            return SourceTarget{
                SourceTarget::PhaseBand{d.seqBands[i].label, rankOf(d.seqBands, i, bandLabel)}};
    // The nearest element beyond the limit, or nothing when no note, node, edge or group was there
    // to consider.
    return best;
}

} // namespace

double SourceTarget::distance(Point p, const Rect& r) {
    // At most one of the two differences is positive, and inside the rectangle the 0 wins. For x
    // from 0 to 10, a point at 13 gives max(-13, 3, 0) = 3.
    double dx = std::max({r.origin.x - p.x, p.x - (r.origin.x + r.size.width), 0.0});
    double dy = std::max({r.origin.y - p.y, p.y - (r.origin.y + r.size.height), 0.0});
    return std::hypot(dx, dy);
}

double SourceTarget::distance(Point p, const std::vector<Point>& polyline) {
    // Still less than the infinity hitGraph starts from, so an edge without points can be chosen
    // when nothing nearer exists.
    if (polyline.empty()) return std::numeric_limits<double>::max();
    // A single point forms no segment, and the loop below would leave the result at infinity.
    if (polyline.size() == 1) return pointDistance(p, polyline[0]);
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < polyline.size(); ++i)
        best = std::min(best, segmentDistance(p, polyline[i - 1], polyline[i]));
    return best;
}

// The nearer of bar and label counts for each task. There is no distance limit, so any bar at all
// gives a result.
std::optional<SourceTarget> SourceTarget::hitGanttTask(Point p, const std::vector<GanttBar>& bars) {
    auto index = nearest(bars, [&](const GanttBar& bar) {
        return std::min(distance(p, bar.barFrame), distance(p, bar.labelFrame));
    });
    if (!index) return std::nullopt;
    auto title = [](const GanttBar& bar) -> const std::string& { return bar.task.title; };
    return SourceTarget{GanttTask{bars[*index].task.title, rankOf(bars, *index, title)}};
}

std::optional<SourceTarget> SourceTarget::hitTimelinePeriod(Point p, const LaidOutTimeline& timeline) {
    auto index = nearest(timeline.periods, [&](const LaidOutTimeline::Period& period) {
        double d = std::min(pointDistance(p, period.axisPoint), distance(p, period.labelFrame));
        // Events stand for their period, so a point on an event picks the period it hangs from.
        for (const Rect& event : period.eventFrames) d = std::min(d, distance(p, event));
        return d;
    });
    if (!index) return std::nullopt;
    auto label = [](const LaidOutTimeline::Period& period) -> const std::string& {
        return period.period.label;
    };
    return SourceTarget{
        TimelinePeriod{timeline.periods[*index].period.label, rankOf(timeline.periods, *index, label)}};
}

// A step is as near as the closest of its marker, label and actor frame, and the closest step wins
// however far it is.
std::optional<SourceTarget> SourceTarget::hitJourneyStep(Point p, const LaidOutJourney& journey) {
    auto index = nearest(journey.steps, [&](const LaidOutJourney::Step& step) {
        return std::min(
            {pointDistance(p, step.markerPoint), distance(p, step.labelFrame), distance(p, step.actorFrame)});
    });
    if (!index) return std::nullopt;
    auto label = [](const LaidOutJourney::Step& step) -> const std::string& { return step.step.label; };
    return SourceTarget{JourneyStep{journey.steps[*index].step.label, rankOf(journey.steps, *index, label)}};
}

std::optional<SourceTarget> SourceTarget::hitTest(Point p, const LaidOutDiagram& d) {
    // Turned away before any helper runs: a NaN would pass through the clamp in hitTable and make
    // its integer conversion undefined.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    switch (d.kind) {
    case DiagramKind::gantt: return hitGanttTask(p, d.bars);
    case DiagramKind::table: return hitTable(p, d.table);
    // A kind whose layout was not filled in gives nothing and does not fall back to hitGraph.
    case DiagramKind::timeline: return d.timelineLaid ? hitTimelinePeriod(p, *d.timelineLaid) : std::nullopt;
    case DiagramKind::journey: return d.journeyLaid ? hitJourneyStep(p, *d.journeyLaid) : std::nullopt;
    default: return hitGraph(p, d);
    }
}

} // namespace tarlo
