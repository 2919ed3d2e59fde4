#include "app/comments/CommentElement.h"

#include "app/comments/CommentContext.h"
#include "engine/Tarlo.h"

#include <algorithm>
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

// The siblings of an element in their order: what each shows, and where it stands.
struct Sibling {
    std::vector<std::string> texts;
    SourceTarget target;
    std::optional<Rect> frame{};
};

template <class Target> Sibling sibling(std::vector<std::string> texts, Target target) {
    Sibling s;
    s.texts = std::move(texts);
    s.target.value = std::move(target);
    return s;
}

// Walks the items whose title equals the wanted one, numbering them from 0 as the targets do.
template <class Items, class Title, class Make>
std::vector<Sibling> titled(const Items& items, const std::string& wanted, Title title, Make make) {
    std::vector<Sibling> out;
    for (const auto& item : items)
        if (title(item) == wanted) out.push_back(make(item, int64_t(out.size())));
    return out;
}

// The elements drawn with the same title as a task, step, period, note, frame or band, itself
// included, each with what else tells it apart (its section, where a note stands, a frame's
// branches) and where it is drawn; nothing for other kinds.
std::optional<std::vector<Sibling>> lookAlikes(const SourceTarget& target, const LaidOutDiagram& d) {
    using T = SourceTarget;
    return std::visit(
        Overloaded{
            [&](const T::GanttTask& t) -> std::optional<std::vector<Sibling>> {
                return titled(
                    d.bars, t.title, [](const GanttBar& b) -> const std::string& { return b.task.title; },
                    [](const GanttBar& b, int64_t rank) {
                        Sibling s = sibling({b.task.section}, T::GanttTask{b.task.title, rank});
                        s.frame = unite(b.barFrame, b.labelFrame);
                        return s;
                    });
            },
            [&](const T::JourneyStep& t) -> std::optional<std::vector<Sibling>> {
                if (!d.journeyLaid) return std::vector<Sibling>{};
                using Step = LaidOutJourney::Step;
                return titled(
                    d.journeyLaid->steps, t.label,
                    [](const Step& s) -> const std::string& { return s.step.label; },
                    [](const Step& step, int64_t rank) {
                        Sibling s = sibling({step.step.section}, T::JourneyStep{step.step.label, rank});
                        s.frame = unite(step.labelFrame, around(step.markerPoint));
                        return s;
                    });
            },
            [&](const T::TimelinePeriod& t) -> std::optional<std::vector<Sibling>> {
                if (!d.timelineLaid) return std::vector<Sibling>{};
                using Period = LaidOutTimeline::Period;
                return titled(
                    d.timelineLaid->periods, t.label,
                    [](const Period& p) -> const std::string& { return p.period.label; },
                    [](const Period& p, int64_t rank) {
                        Sibling s = sibling({p.period.section}, T::TimelinePeriod{p.period.label, rank});
                        s.frame = unite(p.labelFrame, around(p.axisPoint));
                        return s;
                    });
            },
            [&](const T::Note& t) -> std::optional<std::vector<Sibling>> {
                return titled(
                    d.notes, t.text, [](const LaidOutNote& n) -> const std::string& { return n.note.text; },
                    [](const LaidOutNote& n, int64_t rank) {
                        std::vector<std::string> texts{std::string(rawValue(n.note.placement))};
                        texts.insert(texts.end(), n.note.nodeIDs.begin(), n.note.nodeIDs.end());
                        Sibling s = sibling(std::move(texts), T::Note{n.note.text, rank});
                        s.frame = n.frame;
                        return s;
                    });
            },
            [&](const T::SequenceFrame& t) -> std::optional<std::vector<Sibling>> {
                std::vector<Sibling> out;
                for (const LaidOutFrame& f : d.frames) {
                    if (rawValue(f.kind) != t.keyword || f.label != t.label) continue;
                    std::vector<std::string> branches;
                    for (const LaidOutFrame::Divider& divider : f.dividers)
                        branches.push_back(divider.label.value_or(""));
                    out.push_back(sibling(std::move(branches),
                                          T::SequenceFrame{t.keyword, t.label, int64_t(out.size())}));
                    out.back().frame = f.rect;
                }
                return out;
            },
            [&](const T::PhaseBand& t) -> std::optional<std::vector<Sibling>> {
                return titled(
                    d.seqBands, t.label, [](const LaidOutBand& b) -> const std::string& { return b.label; },
                    [&](const LaidOutBand& b, int64_t rank) {
                        Sibling s = sibling({b.caption.value_or("")}, T::PhaseBand{b.label, rank});
                        s.frame = Rect{{0, b.minY}, {d.bounds.size.width, b.maxY - b.minY}};
                        return s;
                    });
            },
            [](const auto&) -> std::optional<std::vector<Sibling>> { return std::nullopt; },
        },
        target.value);
}

} // namespace

std::optional<Rect> elementFrame(const SourceTarget& target, const LaidOutDiagram& d) {
    if (std::optional<std::vector<Sibling>> alike = lookAlikes(target, d)) {
        for (const Sibling& s : *alike)
            if (s.target == target) return s.frame;
        return std::nullopt;
    }
    return std::visit(Overloaded{
                          [&](const SourceTarget::Node& n) -> std::optional<Rect> {
                              for (const LaidOutNode& node : d.nodes)
                                  if (node.id == n.id) return node.frame;
                              return std::nullopt;
                          },
                          [&](const SourceTarget::Edge& e) -> std::optional<Rect> {
                              for (const LaidOutEdge& edge : d.edges)
                                  if (edge.edge.from == e.from && edge.edge.to == e.to &&
                                      edge.edge.order == e.order)
                                      return pathFrame(edge.path);
                              return std::nullopt;
                          },
                          [&](const SourceTarget::Group& g) -> std::optional<Rect> {
                              for (const LaidOutGroup& group : d.groups)
                                  if (group.id == g.id) return group.frame;
                              return std::nullopt;
                          },
                          [&](const SourceTarget::TableRow& r) -> std::optional<Rect> {
                              if (!d.table || r.index < 0 || size_t(r.index) >= d.table->data.rows.size())
                                  return std::nullopt;
                              return Rect{{0, d.table->headerHeight + double(r.index) * d.table->rowHeight},
                                          {d.bounds.size.width, d.table->rowHeight}};
                          },
                          // Titled kinds are found among their look-alikes above.
                          [](const auto&) -> std::optional<Rect> { return std::nullopt; },
                      },
                      target.value);
}

namespace {

// The distance between two orders, whatever integers a sidecar holds.
uint64_t gap(int64_t a, int64_t b) {
    return a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
}

std::vector<Sibling> edgesBetween(const std::string& from, const std::string& to, const LaidOutDiagram& d) {
    std::vector<Sibling> out;
    for (const LaidOutEdge& edge : d.edges)
        if (edge.edge.from == from && edge.edge.to == to)
            out.push_back(
                sibling({edge.edge.label.value_or("")}, SourceTarget::Edge{from, to, edge.edge.order}));
    std::stable_sort(out.begin(), out.end(), [](const Sibling& a, const Sibling& b) {
        return std::get<SourceTarget::Edge>(a.target.value).order <
               std::get<SourceTarget::Edge>(b.target.value).order;
    });
    return out;
}

std::vector<Sibling> rowsStartingWith(const std::string& cell, const LaidOutDiagram& d) {
    std::vector<Sibling> out;
    const auto* rows = tableRows(d);
    for (int64_t i = 0; rows && i < int64_t(rows->size()); ++i)
        if (firstCell(d, i) == cell) out.push_back(sibling((*rows)[size_t(i)], SourceTarget::TableRow{i}));
    return out;
}

// The siblings an element is told apart from, itself included; nothing for nodes, groups and the
// whole diagram, whose ids are their own.
std::optional<std::vector<Sibling>> siblingsAround(const SourceTarget& target, const LaidOutDiagram& d) {
    if (const auto* e = std::get_if<SourceTarget::Edge>(&target.value))
        return edgesBetween(e->from, e->to, d);
    if (const auto* r = std::get_if<SourceTarget::TableRow>(&target.value))
        return rowsStartingWith(firstCell(d, r->index), d);
    return lookAlikes(target, d);
}

// Finds the element among its siblings as they are now by what it showed and its order among
// the ones that showed the same.
ElementMatch findAmong(const ElementSiblings& was, const std::vector<Sibling>& now) {
    std::vector<const Sibling*> alike;
    for (const Sibling& s : now)
        if (s.texts == was.texts) alike.push_back(&s);
    if (!alike.empty() && int64_t(alike.size()) == was.copies)
        return {alike[size_t(std::clamp<int64_t>(was.rank, 0, int64_t(alike.size()) - 1))]->target};
    if (!alike.empty()) return {std::nullopt, true}; // one came or went: which is it?
    // Its label or cells were edited: certain only when it was, and is, the only sibling.
    if (was.count == 1 && now.size() == 1) return {now[0].target};
    // One cell of a row edited: the one sibling that still shows all its other cells, when no
    // sibling came or went.
    if (was.texts.size() < 2 || int64_t(now.size()) != was.count) return {};
    const Sibling* edited = nullptr;
    for (const Sibling& s : now) {
        if (s.texts.size() != was.texts.size()) continue;
        size_t differ = 0;
        for (size_t i = 0; i < s.texts.size(); ++i) differ += s.texts[i] != was.texts[i];
        if (differ != 1) continue;
        if (edited) return {};
        edited = &s;
    }
    return {edited ? std::optional<SourceTarget>(edited->target) : std::nullopt};
}

} // namespace

std::optional<ElementSiblings> siblingsOf(const SourceTarget& target, const LaidOutDiagram& laidOut) {
    std::optional<std::vector<Sibling>> all = siblingsAround(target, laidOut);
    if (!all) return std::nullopt;
    auto self = std::find_if(all->begin(), all->end(), [&](const Sibling& s) { return s.target == target; });
    if (self == all->end()) return std::nullopt;
    ElementSiblings out{self->texts, 0, 0, int64_t(all->size())};
    for (auto it = all->begin(); it != all->end(); ++it)
        if (it->texts == self->texts) {
            out.rank += it < self;
            ++out.copies;
        }
    return out;
}

std::optional<PlacedTarget> placedTarget(const SourceTarget& target, const LaidOutDiagram& laidOut,
                                         const Diagram& diagram) {
    std::optional<Rect> frame = elementFrame(target, laidOut);
    if (!frame) return std::nullopt;
    CommentElement e{target, {}, {}, describeSourceTarget(target, laidOut, diagram)};
    if (const auto* row = std::get_if<SourceTarget::TableRow>(&target.value))
        e.rowCell = firstCell(laidOut, row->index);
    e.siblings = siblingsOf(target, laidOut);
    return PlacedTarget{std::move(e), centre(*frame)};
}

std::optional<CommentElement> elementAt(Point point, const LaidOutDiagram& laidOut, const Diagram& diagram) {
    std::optional<SourceTarget> hit = Tarlo::hitTest(laidOut, point);
    if (!hit) return std::nullopt;
    std::optional<PlacedTarget> placed = placedTarget(*hit, laidOut, diagram);
    if (!placed) return std::nullopt;
    return placed->at(point);
}

ElementMatch findElement(const CommentElement& element, const LaidOutDiagram& laidOut, const Diagram&) {
    const SourceTarget& t = element.target;
    if (const auto* e = std::get_if<SourceTarget::Edge>(&t.value)) {
        std::vector<Sibling> between = edgesBetween(e->from, e->to, laidOut);
        if (element.siblings) return findAmong(*element.siblings, between);
        // Recorded before siblings were told apart: the same ends, nearest in order.
        const Sibling* best = nullptr;
        for (const Sibling& s : between)
            if (!best || gap(std::get<SourceTarget::Edge>(s.target.value).order, e->order) <
                             gap(std::get<SourceTarget::Edge>(best->target.value).order, e->order))
                best = &s;
        return {best ? std::optional<SourceTarget>(best->target) : std::nullopt};
    }
    if (const auto* r = std::get_if<SourceTarget::TableRow>(&t.value)) {
        const auto* rows = tableRows(laidOut);
        if (!rows) return {};
        if (element.siblings) return findAmong(*element.siblings, rowsStartingWith(element.rowCell, laidOut));
        // Recorded before: a row is its first cell; without one, its place.
        if (element.rowCell.empty())
            return {r->index >= 0 && size_t(r->index) < rows->size() && firstCell(laidOut, r->index).empty()
                        ? std::optional<SourceTarget>(t)
                        : std::nullopt};
        const Sibling* best = nullptr;
        std::vector<Sibling> alike = rowsStartingWith(element.rowCell, laidOut);
        for (const Sibling& s : alike)
            if (!best || gap(std::get<SourceTarget::TableRow>(s.target.value).index, r->index) <
                             gap(std::get<SourceTarget::TableRow>(best->target.value).index, r->index))
                best = &s;
        return {best ? std::optional<SourceTarget>(best->target) : std::nullopt};
    }
    if (element.siblings)
        if (std::optional<std::vector<Sibling>> alike = lookAlikes(t, laidOut))
            return findAmong(*element.siblings, *alike);
    // Recorded before look-alikes were told apart: the one it names, the first with its title.
    return {elementFrame(t, laidOut) ? std::optional<SourceTarget>(t) : std::nullopt};
}

} // namespace tarlo
