#include "app/comments/CommentElement.h"

#include "app/comments/CommentContext.h"
#include "engine/Tarlo.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tarlo {

namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// The smallest rectangle holding both (an empty one holds nothing).
Rect unite(std::optional<Rect> a, const Rect& b) {
    if (!a) return b;
    double left = std::min(a->origin.x, b.origin.x), top = std::min(a->origin.y, b.origin.y);
    double right = std::max(a->origin.x + a->size.width, b.origin.x + b.size.width);
    double bottom = std::max(a->origin.y + a->size.height, b.origin.y + b.size.height);
    return Rect{{left, top}, {right - left, bottom - top}};
}

Rect around(Point p) {
    return Rect{p, {0, 0}};
}

std::optional<Rect> pathFrame(const std::vector<Point>& path) {
    std::optional<Rect> r;
    for (Point p : path) r = unite(r, around(p));
    return r;
}

const std::vector<std::vector<std::string>>* tableRows(const LaidOutDiagram& laidOut) {
    return laidOut.table ? &laidOut.table->data.rows : nullptr;
}

std::string firstCell(const LaidOutDiagram& laidOut, int64_t index) {
    const auto* rows = tableRows(laidOut);
    if (!rows || index < 0 || size_t(index) >= rows->size() || (*rows)[size_t(index)].empty()) return {};
    return (*rows)[size_t(index)][0];
}

Point centre(const Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

} // namespace

std::optional<Rect> elementFrame(const SourceTarget& target, const LaidOutDiagram& d) {
    return std::visit(
        Overloaded{
            [&](const SourceTarget::Node& n) -> std::optional<Rect> {
                for (const LaidOutNode& node : d.nodes)
                    if (node.id == n.id) return node.frame;
                return std::nullopt;
            },
            [&](const SourceTarget::Edge& e) -> std::optional<Rect> {
                for (const LaidOutEdge& edge : d.edges)
                    if (edge.edge.from == e.from && edge.edge.to == e.to && edge.edge.order == e.order)
                        return pathFrame(edge.path);
                return std::nullopt;
            },
            [&](const SourceTarget::Group& g) -> std::optional<Rect> {
                for (const LaidOutGroup& group : d.groups)
                    if (group.id == g.id) return group.frame;
                return std::nullopt;
            },
            [&](const SourceTarget::Note& n) -> std::optional<Rect> {
                for (const LaidOutNote& note : d.notes)
                    if (note.note.text == n.text) return note.frame;
                return std::nullopt;
            },
            [&](const SourceTarget::GanttTask& t) -> std::optional<Rect> {
                for (const GanttBar& bar : d.bars)
                    if (bar.task.title == t.title) return unite(bar.barFrame, bar.labelFrame);
                return std::nullopt;
            },
            [&](const SourceTarget::TableRow& r) -> std::optional<Rect> {
                if (!d.table || r.index < 0 || size_t(r.index) >= d.table->data.rows.size())
                    return std::nullopt;
                return Rect{{0, d.table->headerHeight + double(r.index) * d.table->rowHeight},
                            {d.bounds.size.width, d.table->rowHeight}};
            },
            [&](const SourceTarget::TimelinePeriod& p) -> std::optional<Rect> {
                if (!d.timelineLaid) return std::nullopt;
                for (const auto& period : d.timelineLaid->periods)
                    if (period.period.label == p.label)
                        return unite(period.labelFrame, around(period.axisPoint));
                return std::nullopt;
            },
            [&](const SourceTarget::JourneyStep& s) -> std::optional<Rect> {
                if (!d.journeyLaid) return std::nullopt;
                for (const auto& step : d.journeyLaid->steps)
                    if (step.step.label == s.label) return unite(step.labelFrame, around(step.markerPoint));
                return std::nullopt;
            },
            [&](const SourceTarget::SequenceFrame& f) -> std::optional<Rect> {
                for (const LaidOutFrame& frame : d.frames)
                    if (rawValue(frame.kind) == f.keyword && frame.label == f.label) return frame.rect;
                return std::nullopt;
            },
            [&](const SourceTarget::PhaseBand& b) -> std::optional<Rect> {
                for (const LaidOutBand& band : d.seqBands)
                    if (band.label == b.label)
                        return Rect{{0, band.minY}, {d.bounds.size.width, band.maxY - band.minY}};
                return std::nullopt;
            },
            [](const SourceTarget::WholeDiagram&) -> std::optional<Rect> { return std::nullopt; },
        },
        target.value);
}

std::optional<CommentElement> elementAt(Point point, const LaidOutDiagram& laidOut, const Diagram& diagram) {
    std::optional<SourceTarget> hit = Tarlo::hitTest(laidOut, point);
    if (!hit) return std::nullopt;
    std::optional<Rect> frame = elementFrame(*hit, laidOut);
    if (!frame) return std::nullopt;
    Point c = centre(*frame);
    CommentElement e{
        *hit, {}, QPointF(point.x - c.x, point.y - c.y), describeSourceTarget(*hit, laidOut, diagram)};
    if (const auto* row = std::get_if<SourceTarget::TableRow>(&hit->value))
        e.rowCell = firstCell(laidOut, row->index);
    return e;
}

std::optional<SourceTarget> findElement(const CommentElement& element, const LaidOutDiagram& laidOut,
                                        const Diagram&) {
    const SourceTarget& t = element.target;
    if (const auto* e = std::get_if<SourceTarget::Edge>(&t.value)) {
        // Edges added before it renumber it: the same ends, nearest in order.
        std::optional<SourceTarget> best;
        int64_t distance = std::numeric_limits<int64_t>::max();
        for (const LaidOutEdge& edge : laidOut.edges)
            if (edge.edge.from == e->from && edge.edge.to == e->to &&
                std::llabs(edge.edge.order - e->order) < distance) {
                distance = std::llabs(edge.edge.order - e->order);
                best = SourceTarget{SourceTarget::Edge{e->from, e->to, edge.edge.order}};
            }
        return best;
    }
    if (const auto* r = std::get_if<SourceTarget::TableRow>(&t.value)) {
        // A row is its first cell; without one, its place.
        const auto* rows = tableRows(laidOut);
        if (!rows) return std::nullopt;
        if (element.rowCell.empty())
            return r->index >= 0 && size_t(r->index) < rows->size() && firstCell(laidOut, r->index).empty()
                       ? std::optional<SourceTarget>(t)
                       : std::nullopt;
        std::optional<int64_t> best;
        for (int64_t i = 0; i < int64_t(rows->size()); ++i)
            if (firstCell(laidOut, i) == element.rowCell &&
                (!best || std::llabs(i - r->index) < std::llabs(*best - r->index)))
                best = i;
        return best ? std::optional<SourceTarget>(SourceTarget{SourceTarget::TableRow{*best}}) : std::nullopt;
    }
    return elementFrame(t, laidOut) ? std::optional<SourceTarget>(t) : std::nullopt;
}

} // namespace tarlo
