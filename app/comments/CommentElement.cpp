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
    std::optional<int64_t> section{}; // its section's place among the diagram's sections
    std::string id{};                 // a task's own id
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

// The sections of the diagram a task, step or period belongs to, in order; nothing for other
// kinds.
std::optional<std::vector<std::string>> sectionsOf(const SourceTarget& target, const LaidOutDiagram& d) {
    std::vector<std::string> out;
    auto add = [&](const std::string& section) {
        if (std::find(out.begin(), out.end(), section) == out.end()) out.push_back(section);
    };
    if (std::holds_alternative<SourceTarget::GanttTask>(target.value)) {
        for (const GanttBar& b : d.bars) add(b.task.section);
    } else if (std::holds_alternative<SourceTarget::JourneyStep>(target.value)) {
        if (d.journeyLaid)
            for (const auto& s : d.journeyLaid->steps) add(s.step.section);
    } else if (std::holds_alternative<SourceTarget::TimelinePeriod>(target.value)) {
        if (d.timelineLaid)
            for (const auto& p : d.timelineLaid->periods) add(p.period.section);
    } else {
        return std::nullopt;
    }
    return out;
}

// The elements drawn with the same title as a task, step, period, note, frame or band, itself
// included, each with what else tells it apart (its section, where a note stands, a frame's
// branches) and where it is drawn; nothing for other kinds.
std::optional<std::vector<Sibling>> lookAlikes(const SourceTarget& target, const LaidOutDiagram& d) {
    using T = SourceTarget;
    std::optional<std::vector<std::string>> sections = sectionsOf(target, d);
    auto placed = [&](Sibling s, const std::string& section) {
        s.section = int64_t(std::find(sections->begin(), sections->end(), section) - sections->begin());
        return s;
    };
    return std::visit(
        Overloaded{
            [&](const T::GanttTask& t) -> std::optional<std::vector<Sibling>> {
                return titled(
                    d.bars, t.title, [](const GanttBar& b) -> const std::string& { return b.task.title; },
                    [&](const GanttBar& b, int64_t rank) {
                        Sibling s = sibling({b.task.section}, T::GanttTask{b.task.title, rank});
                        s.frame = unite(b.barFrame, b.labelFrame);
                        s.id = b.task.id;
                        return placed(std::move(s), b.task.section);
                    });
            },
            [&](const T::JourneyStep& t) -> std::optional<std::vector<Sibling>> {
                if (!d.journeyLaid) return std::vector<Sibling>{};
                using Step = LaidOutJourney::Step;
                return titled(
                    d.journeyLaid->steps, t.label,
                    [](const Step& s) -> const std::string& { return s.step.label; },
                    [&](const Step& step, int64_t rank) {
                        Sibling s = sibling({step.step.section}, T::JourneyStep{step.step.label, rank});
                        s.frame = unite(step.labelFrame, around(step.markerPoint));
                        return placed(std::move(s), step.step.section);
                    });
            },
            [&](const T::TimelinePeriod& t) -> std::optional<std::vector<Sibling>> {
                if (!d.timelineLaid) return std::vector<Sibling>{};
                using Period = LaidOutTimeline::Period;
                return titled(
                    d.timelineLaid->periods, t.label,
                    [](const Period& p) -> const std::string& { return p.period.label; },
                    [&](const Period& p, int64_t rank) {
                        Sibling s = sibling({p.period.section}, T::TimelinePeriod{p.period.label, rank});
                        s.frame = unite(p.labelFrame, around(p.axisPoint));
                        return placed(std::move(s), p.period.section);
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

// Whether the shorter list of cells stands in order within the longer: a row seen before and after
// a column was added or removed.
bool cellsWithin(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const auto& shorter = a.size() < b.size() ? a : b;
    const auto& longer = a.size() < b.size() ? b : a;
    size_t k = 0;
    for (const std::string& cell : longer)
        if (k < shorter.size() && cell == shorter[k]) ++k;
    return k == shorter.size();
}

// Finds the element among its siblings as they are now by what it showed and its order among
// the ones that showed the same. sections: the diagram's sections now, for kinds that have them.
ElementMatch findAmong(const ElementSiblings& was, const std::vector<Sibling>& now,
                       const std::optional<std::vector<std::string>>& sections = std::nullopt,
                       bool cells = false) {
    // The ones that fit it: one for each that fitted before names it by its order; more or fewer
    // cannot tell which.
    auto among = [&](auto fits) -> std::optional<ElementMatch> {
        std::vector<const Sibling*> alike;
        for (const Sibling& s : now)
            if (fits(s)) alike.push_back(&s);
        if (alike.empty()) return std::nullopt;
        if (int64_t(alike.size()) != was.copies) return ElementMatch{std::nullopt, true};
        return ElementMatch{
            alike[size_t(std::clamp<int64_t>(was.rank, 0, int64_t(alike.size()) - 1))]->target};
    };
    if (auto m = among([&](const Sibling& s) { return s.texts == was.texts; })) return *m;
    // Its section was renamed: no section bears the old name, and the one in its place holds it.
    if (sections && was.section && was.texts.size() == 1 && int64_t(now.size()) == was.count &&
        std::find(sections->begin(), sections->end(), was.texts[0]) == sections->end())
        if (auto m = among([&](const Sibling& s) { return s.section == was.section; })) return *m;
    // A column was added or removed: the cells it showed stand in the row in their order still.
    if (cells)
        if (auto m = among([&](const Sibling& s) {
                return s.texts.size() != was.texts.size() && cellsWithin(s.texts, was.texts);
            }))
            return *m;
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

// Every step of a journey or period of a timeline, in order, as targets; nothing for other kinds.
std::vector<SourceTarget> stepsOrPeriods(const SourceTarget& target, const LaidOutDiagram& d) {
    const bool steps = std::holds_alternative<SourceTarget::JourneyStep>(target.value);
    std::vector<std::string> titles;
    if (steps && d.journeyLaid)
        for (const auto& s : d.journeyLaid->steps) titles.push_back(s.step.label);
    if (std::holds_alternative<SourceTarget::TimelinePeriod>(target.value) && d.timelineLaid)
        for (const auto& p : d.timelineLaid->periods) titles.push_back(p.period.label);
    std::vector<SourceTarget> out;
    std::map<std::string, int64_t> seen; // how many of each title so far: the rank
    for (const std::string& t : titles) {
        int64_t rank = seen[t]++;
        out.push_back(steps ? SourceTarget{SourceTarget::JourneyStep{t, rank}}
                            : SourceTarget{SourceTarget::TimelinePeriod{t, rank}});
    }
    return out;
}

// A step or period renamed (found by its title no more): as many as before stand in the diagram,
// and the one in its place, in the same section, is it.
std::optional<SourceTarget> renamedInPlace(const ElementSiblings& was, const SourceTarget& target,
                                           const LaidOutDiagram& d) {
    if (!was.place) return std::nullopt;
    std::vector<SourceTarget> row = stepsOrPeriods(target, d);
    if (int64_t(row.size()) != was.places) return std::nullopt;
    const SourceTarget& there = row[size_t(*was.place)];
    std::optional<ElementSiblings> now = siblingsOf(there, d);
    if (!now || now->section != was.section) return std::nullopt;
    return there;
}

// Ids the parser makes up for tasks written without one follow their place, not the task.
bool ownTaskID(const std::string& id) {
    return !id.empty() &&
           !(id.size() > 4 && id.compare(0, 4, "task") == 0 &&
             std::all_of(id.begin() + 4, id.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// The task that carries this id, whatever its title and section became.
std::optional<SourceTarget> taskWithID(const std::string& id, const LaidOutDiagram& d) {
    const GanttBar* found = nullptr;
    for (const GanttBar& b : d.bars)
        if (b.task.id == id) {
            if (found) return std::nullopt; // written twice: the id tells nothing
            found = &b;
        }
    if (!found) return std::nullopt;
    int64_t rank = 0;
    for (const GanttBar& b : d.bars) {
        if (&b == found) break;
        rank += b.task.title == found->task.title;
    }
    return SourceTarget{SourceTarget::GanttTask{found->task.title, rank}};
}

} // namespace

std::optional<ElementSiblings> siblingsOf(const SourceTarget& target, const LaidOutDiagram& laidOut) {
    std::optional<std::vector<Sibling>> all = siblingsAround(target, laidOut);
    if (!all) return std::nullopt;
    auto self = std::find_if(all->begin(), all->end(), [&](const Sibling& s) { return s.target == target; });
    if (self == all->end()) return std::nullopt;
    ElementSiblings out{self->texts, 0, 0, int64_t(all->size()), self->section};
    for (auto it = all->begin(); it != all->end(); ++it)
        if (it->texts == self->texts) {
            out.rank += it < self;
            ++out.copies;
        }
    std::vector<SourceTarget> row = stepsOrPeriods(target, laidOut);
    if (auto at = std::find(row.begin(), row.end(), target); at != row.end()) {
        out.place = int64_t(at - row.begin());
        out.places = int64_t(row.size());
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
    if (std::holds_alternative<SourceTarget::GanttTask>(target.value))
        if (std::optional<std::vector<Sibling>> alike = lookAlikes(target, laidOut))
            for (const Sibling& s : *alike)
                if (s.target == target && ownTaskID(s.id)) e.taskId = s.id;
    return PlacedTarget{std::move(e), centre(*frame)};
}

std::optional<std::string> tableHeaderAt(const LaidOutDiagram& laidOut, Point point) {
    const std::optional<LaidOutTable>& table = laidOut.table;
    if (!table || point.y < 0 || point.y >= table->headerHeight) return std::nullopt;
    const std::vector<double>& edges = table->columnEdges;
    const std::vector<TableColumn>& columns = table->data.columns;
    // Left of the first edge or right of the last: the nearest column.
    size_t column = 0;
    while (column + 1 < columns.size() && column + 1 < edges.size() && point.x >= edges[column + 1]) ++column;
    return column < columns.size() ? columns[column].name : std::string();
}

std::optional<SourceTarget> commentHit(const LaidOutDiagram& laidOut, Point point) {
    if (tableHeaderAt(laidOut, point)) return std::nullopt;
    return Tarlo::hitTest(laidOut, point);
}

std::optional<CommentElement> elementAt(Point point, const LaidOutDiagram& laidOut, const Diagram& diagram) {
    std::optional<SourceTarget> hit = commentHit(laidOut, point);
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
        if (element.siblings)
            return findAmong(*element.siblings, rowsStartingWith(element.rowCell, laidOut), std::nullopt,
                             true);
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
    // A task keeps its own id whatever its title or section became.
    if (!element.taskId.empty())
        if (std::optional<SourceTarget> task = taskWithID(element.taskId, laidOut)) return {task};
    if (element.siblings)
        if (std::optional<std::vector<Sibling>> alike = lookAlikes(t, laidOut)) {
            ElementMatch match = findAmong(*element.siblings, *alike, sectionsOf(t, laidOut));
            if (!match.target && !match.ambiguous)
                match.target = renamedInPlace(*element.siblings, t, laidOut);
            return match;
        }
    // Recorded before look-alikes were told apart: the one it names, the first with its title.
    return {elementFrame(t, laidOut) ? std::optional<SourceTarget>(t) : std::nullopt};
}

} // namespace tarlo
