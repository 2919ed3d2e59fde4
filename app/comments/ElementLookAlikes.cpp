/*
 * Works out which elements of a laid-out diagram look like a given one, and where that one is
 * drawn. lookAlikes gathers the elements that share a title and gives each a full target with a
 * rank counted from 0; edgesBetween and rowsStartingWith do the same for edges and table rows,
 * whose targets carry an order or an index instead. siblingsOf and elementFrame then pick the
 * wanted element by comparing whole targets, so the numbering here must agree with that of the
 * targets passed in. Nothing is stored between calls.
 */
#include "app/comments/ElementLookAlikes.h"

#include "app/comments/CommentElement.h"
#include "app/comments/Overloaded.h"

#include <algorithm>
#include <map>

namespace tarlo {

namespace {

// The smallest rectangle holding both (an empty one holds nothing).
Rect unite(std::optional<Rect> a, const Rect& b) {
    // An absent a adds nothing, while a zero-sized rectangle still counts as a point, which is
    // what around relies on.
    if (!a) return b;
    double left = std::min(a->origin.x, b.origin.x), top = std::min(a->origin.y, b.origin.y);
    // Far edges are compared, not sizes: x 0 with width 10 and x 5 with width 20 give right 25, so
    // a width of 25.
    double right = std::max(a->origin.x + a->size.width, b.origin.x + b.size.width);
    double bottom = std::max(a->origin.y + a->size.height, b.origin.y + b.size.height);
    return Rect{{left, top}, {right - left, bottom - top}};
}

// A rectangle of no size, so that a single point can be passed to unite.
Rect around(Point p) {
    return Rect{p, {0, 0}};
}

// An empty path gives no frame; the points (0,0), (10,0), (10,5) give a frame at (0,0) of 10 by 5.
std::optional<Rect> pathFrame(const std::vector<Point>& path) {
    std::optional<Rect> r;
    for (Point p : path) r = unite(r, around(p));
    return r;
}

// Leaves frame, section and id at their defaults; the caller fills in those its kind has.
template <class Target> LookAlike lookAlike(std::vector<std::string> texts, Target target) {
    LookAlike s;
    s.texts = std::move(texts);
    s.target.value = std::move(target);
    return s;
}

// Walks the items whose title equals the wanted one, numbering them from 0 as the targets do.
template <class Items, class Title, class Make>
std::vector<LookAlike> titled(const Items& items, const std::string& wanted, Title title, Make make) {
    // The size of out is read before the push, so it is the number of matches so far: for titles
    // A, B, A and the wanted A, the first A gets rank 0 and the last rank 1.
    std::vector<LookAlike> out;
    for (const auto& item : items)
        if (title(item) == wanted) out.push_back(make(item, int64_t(out.size())));
    return out;
}

// The siblings an element is told apart from, itself included; nothing for nodes, groups and the
// whole diagram, whose ids are their own.
std::optional<std::vector<LookAlike>> siblingsAround(const SourceTarget& target, const LaidOutDiagram& d) {
    // Edges and rows are handled first because lookAlikes gives nullopt for them, which siblingsOf
    // would take as having no siblings.
    if (const auto* e = std::get_if<SourceTarget::Edge>(&target.value))
        return edgesBetween(e->from, e->to, d);
    if (const auto* r = std::get_if<SourceTarget::TableRow>(&target.value))
        return rowsStartingWith(firstCell(d, r->index), d);
    return lookAlikes(target, d);
}

} // namespace

// The pointer leads into the table's data and copies nothing, so it must not be kept beyond that
// data.
const std::vector<std::vector<std::string>>* tableRows(const LaidOutDiagram& laidOut) {
    return laidOut.table ? &laidOut.table->data->rows : nullptr;
}

std::string firstCell(const LaidOutDiagram& laidOut, int64_t index) {
    const auto* rows = tableRows(laidOut);
    // No table, an index outside the rows and a row without cells all give the same result as a
    // cell that is empty.
    if (!rows || index < 0 || size_t(index) >= rows->size() || (*rows)[size_t(index)].empty()) return {};
    return (*rows)[size_t(index)][0];
}

std::optional<std::vector<std::string>> sectionsOf(const SourceTarget& target, const LaidOutDiagram& d) {
    // Each section is listed once, at its first appearance: A, B, A gives A, B. lookAlikes uses
    // positions in this list as section numbers, so the order matters.
    std::vector<std::string> out;
    auto add = [&](const std::string& section) {
        if (std::find(out.begin(), out.end(), section) == out.end()) out.push_back(section);
    };
    if (std::holds_alternative<SourceTarget::GanttTask>(target.value)) {
        for (const GanttBar& b : d.bars) add(b.task.section);
    } else if (std::holds_alternative<SourceTarget::JourneyStep>(target.value)) {
        // Without a journey layout the list stays empty, which is not the same as the nullopt for
        // kinds that have no sections.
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

std::optional<std::vector<LookAlike>> lookAlikes(const SourceTarget& target, const LaidOutDiagram& d) {
    using T = SourceTarget;
    // Holds a value for tasks, steps and periods, the same kinds whose branches below call placed,
    // so placed can dereference it.
    std::optional<std::vector<std::string>> sections = sectionsOf(target, d);
    auto placed = [&](LookAlike s, const std::string& section) {
        // The section comes from one of the items sectionsOf walked, so the search finds it; with
        // sections A, B an item in B gets 1.
        s.section = int64_t(std::find(sections->begin(), sections->end(), section) - sections->begin());
        return s;
    };
    return std::visit(
        Overloaded{
            [&](const T::GanttTask& t) -> std::optional<std::vector<LookAlike>> {
                // The rank in the asked-for target is not used, so the list holds all tasks of
                // that title. The title lambda spells out a reference as its return type, as it
                // would otherwise return a copy of the string.
                return titled(
                    d.bars, t.title, [](const GanttBar& b) -> const std::string& { return b.task.title; },
                    [&](const GanttBar& b, int64_t rank) {
                        LookAlike s = lookAlike({b.task.section}, T::GanttTask{b.task.title, rank});
                        // The frame takes in the label too, so it also covers a label that lies
                        // outside its bar.
                        s.frame = unite(b.barFrame, b.labelFrame);
                        s.id = b.task.id;
                        return placed(std::move(s), b.task.section);
                    });
            },
            [&](const T::JourneyStep& t) -> std::optional<std::vector<LookAlike>> {
                // An empty list, not nullopt: elementFrame then stops at the list instead of going
                // on to its own visit.
                if (!d.journeyLaid) return std::vector<LookAlike>{};
                using Step = LaidOutJourney::Step;
                return titled(
                    d.journeyLaid->steps, t.label,
                    [](const Step& s) -> const std::string& { return s.step.label; },
                    [&](const Step& step, int64_t rank) {
                        LookAlike s = lookAlike({step.step.section}, T::JourneyStep{step.step.label, rank});
                        // The marker is known only as a point, so the frame is stretched from the
                        // label just far enough to reach it.
                        s.frame = unite(step.labelFrame, around(step.markerPoint));
                        return placed(std::move(s), step.step.section);
                    });
            },
            [&](const T::TimelinePeriod& t) -> std::optional<std::vector<LookAlike>> {
                if (!d.timelineLaid) return std::vector<LookAlike>{};
                using Period = LaidOutTimeline::Period;
                return titled(
                    d.timelineLaid->periods, t.label,
                    [](const Period& p) -> const std::string& { return p.period.label; },
                    [&](const Period& p, int64_t rank) {
                        LookAlike s = lookAlike({p.period.section}, T::TimelinePeriod{p.period.label, rank});
                        s.frame = unite(p.labelFrame, around(p.axisPoint));
                        return placed(std::move(s), p.period.section);
                    });
            },
            [&](const T::Note& t) -> std::optional<std::vector<LookAlike>> {
                return titled(
                    d.notes, t.text, [](const LaidOutNote& n) -> const std::string& { return n.note.text; },
                    [](const LaidOutNote& n, int64_t rank) {
                        // The placement comes first and the node ids follow in their stored order,
                        // so notes with equal text and nodes still differ when their placements
                        // do.
                        std::vector<std::string> texts{std::string(rawValue(n.note.placement))};
                        texts.insert(texts.end(), n.note.nodeIDs.begin(), n.note.nodeIDs.end());
                        LookAlike s = lookAlike(std::move(texts), T::Note{n.note.text, rank});
                        s.frame = n.frame;
                        return s;
                    });
            },
            [&](const T::SequenceFrame& t) -> std::optional<std::vector<LookAlike>> {
                std::vector<LookAlike> out;
                for (const LaidOutFrame& f : d.frames) {
                    // Keyword and label must both match, so the rank counts only frames that share
                    // the two.
                    if (rawValue(f.kind) != t.keyword || f.label != t.label) continue;
                    std::vector<std::string> branches;
                    // A divider without a label keeps its place as an empty string, so there are
                    // as many texts as dividers.
                    for (const LaidOutFrame::Divider& divider : f.dividers)
                        branches.push_back(divider.label.value_or(""));
                    out.push_back(lookAlike(std::move(branches),
                                            T::SequenceFrame{t.keyword, t.label, int64_t(out.size())}));
                    out.back().frame = f.rect;
                }
                return out;
            },
            [&](const T::PhaseBand& t) -> std::optional<std::vector<LookAlike>> {
                return titled(
                    d.seqBands, t.label, [](const LaidOutBand& b) -> const std::string& { return b.label; },
                    [&](const LaidOutBand& b, int64_t rank) {
                        LookAlike s = lookAlike({b.caption.value_or("")}, T::PhaseBand{b.label, rank});
                        // A band has only a vertical extent, so its frame runs from x 0 across the
                        // width of the bounds; minY 40 and maxY 100 give a height of 60.
                        s.frame = Rect{{0, b.minY}, {d.bounds.size.width, b.maxY - b.minY}};
                        return s;
                    });
            },
            [](const auto&) -> std::optional<std::vector<LookAlike>> { return std::nullopt; },
        },
        target.value);
}

std::vector<LookAlike> edgesBetween(const std::string& from, const std::string& to, const LaidOutDiagram& d) {
    std::vector<LookAlike> out;
    for (const LaidOutEdge& edge : d.edges)
        if (edge.edge.from == from && edge.edge.to == to)
            out.push_back(
                lookAlike({edge.edge.label.value_or("")}, SourceTarget::Edge{from, to, edge.edge.order}));
    // The targets carry the edge's own order instead of a rank counted here, so edges met with
    // orders 3 and 1 must be sorted to 1, 3. std::get cannot throw, as the targets above were all
    // made as edges.
    std::stable_sort(out.begin(), out.end(), [](const LookAlike& a, const LookAlike& b) {
        return std::get<SourceTarget::Edge>(a.target.value).order <
               std::get<SourceTarget::Edge>(b.target.value).order;
    });
    return out;
}

std::vector<LookAlike> rowsStartingWith(const std::string& cell, const LaidOutDiagram& d) {
    std::vector<LookAlike> out;
    const auto* rows = tableRows(d);
    // A missing table ends the loop at once. The index is the row's place in the whole table, not
    // among the matches: matches in rows 1 and 4 keep 1 and 4.
    for (int64_t i = 0; rows && i < int64_t(rows->size()); ++i)
        if (firstCell(d, i) == cell) out.push_back(lookAlike((*rows)[size_t(i)], SourceTarget::TableRow{i}));
    return out;
}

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
        // An unseen title starts at 0 and is raised after the read, so A, B, A becomes A 0, B 0, A
        // 1, the same ranks that titled hands out.
        int64_t rank = seen[t]++;
        out.push_back(steps ? SourceTarget{SourceTarget::JourneyStep{t, rank}}
                            : SourceTarget{SourceTarget::TimelinePeriod{t, rank}});
    }
    return out;
}

std::optional<Rect> elementFrame(const SourceTarget& target, const LaidOutDiagram& d) {
    // Titled kinds are settled here even when the target is not in the list; only nullopt, as for
    // nodes, edges, groups and rows, leads on to the visit below.
    if (std::optional<std::vector<LookAlike>> alike = lookAlikes(target, d)) {
        for (const LookAlike& s : *alike)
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
                              // Edges between the same ends differ by order, so all three must
                              // match; an edge with an empty path has no frame.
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
                              if (!d.table || r.index < 0 || size_t(r.index) >= d.table->data->rows.size())
                                  return std::nullopt;
                              // Rows of equal height are stacked under the header: with a header
                              // of 30 and rows of 24, index 2 starts at y 78.
                              return Rect{{0, d.table->headerHeight + double(r.index) * d.table->rowHeight},
                                          {d.bounds.size.width, d.table->rowHeight}};
                          },
                          // Titled kinds are found among their look-alikes above.
                          [](const auto&) -> std::optional<Rect> { return std::nullopt; },
                      },
                      target.value);
}

std::optional<ElementSiblings> siblingsOf(const SourceTarget& target, const LaidOutDiagram& laidOut) {
    std::optional<std::vector<LookAlike>> all = siblingsAround(target, laidOut);
    if (!all) return std::nullopt;
    auto self =
        std::find_if(all->begin(), all->end(), [&](const LookAlike& s) { return s.target == target; });
    // A target whose rank, order or index does not occur in this diagram has no entry to compare
    // with.
    if (self == all->end()) return std::nullopt;
    ElementSiblings out{self->texts, 0, 0, int64_t(all->size()), self->section};
    for (auto it = all->begin(); it != all->end(); ++it)
        if (it->texts == self->texts) {
            // The comparison adds 1 for each twin that stands before self, while copies counts
            // self as well. With texts X, Y, X and self the last, rank is 1 and copies is 2.
            out.rank += it < self;
            ++out.copies;
        }
    // Empty for kinds other than steps and periods, so the search fails and place and places are
    // left alone.
    std::vector<SourceTarget> row = stepsOrPeriods(target, laidOut);
    if (auto at = std::find(row.begin(), row.end(), target); at != row.end()) {
        out.place = int64_t(at - row.begin());
        out.places = int64_t(row.size());
    }
    return out;
}

} // namespace tarlo
