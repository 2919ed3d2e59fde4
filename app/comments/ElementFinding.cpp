#include "app/comments/CommentElement.h"

#include "app/comments/ElementLookAlikes.h"

#include <algorithm>

// Finding the element a card comment was placed on again in a changed diagram.

namespace tarlo {

namespace {

// The distance between two orders, whatever integers a sidecar holds.
uint64_t gap(int64_t a, int64_t b) {
    return a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
}

// Of elements recorded before look-alikes were told apart: the one nearest in order to the
// recorded one (the first of equally near ones); nothing among none.
template <class Order>
std::optional<SourceTarget> nearestInOrder(const std::vector<LookAlike>& alike, int64_t recorded,
                                           Order order) {
    const LookAlike* best = nullptr;
    for (const LookAlike& s : alike)
        if (!best || gap(order(s.target), recorded) < gap(order(best->target), recorded)) best = &s;
    return best ? std::optional<SourceTarget>(best->target) : std::nullopt;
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
ElementMatch findAmong(const ElementSiblings& was, const std::vector<LookAlike>& now,
                       const std::optional<std::vector<std::string>>& sections = std::nullopt,
                       bool cells = false) {
    // The ones that fit it: one for each that fitted before names it by its order; more or fewer
    // cannot tell which.
    auto among = [&](auto fits) -> std::optional<ElementMatch> {
        std::vector<const LookAlike*> alike;
        for (const LookAlike& s : now)
            if (fits(s)) alike.push_back(&s);
        if (alike.empty()) return std::nullopt;
        if (int64_t(alike.size()) != was.copies) return ElementMatch{std::nullopt, true};
        return ElementMatch{
            alike[size_t(std::clamp<int64_t>(was.rank, 0, int64_t(alike.size()) - 1))]->target};
    };
    if (auto m = among([&](const LookAlike& s) { return s.texts == was.texts; })) return *m;
    // Its section was renamed: no section bears the old name, and the one in its place holds it.
    if (sections && was.section && was.texts.size() == 1 && int64_t(now.size()) == was.count &&
        std::find(sections->begin(), sections->end(), was.texts[0]) == sections->end())
        if (auto m = among([&](const LookAlike& s) { return s.section == was.section; })) return *m;
    // A column was added or removed: the cells it showed stand in the row in their order still.
    if (cells)
        if (auto m = among([&](const LookAlike& s) {
                return s.texts.size() != was.texts.size() && cellsWithin(s.texts, was.texts);
            }))
            return *m;
    // Its label or cells were edited: certain only when it was, and is, the only sibling.
    if (was.count == 1 && now.size() == 1) return {now[0].target};
    // One cell of a row edited: the one sibling that still shows all its other cells, when no
    // sibling came or went.
    if (was.texts.size() < 2 || int64_t(now.size()) != was.count) return {};
    const LookAlike* edited = nullptr;
    for (const LookAlike& s : now) {
        if (s.texts.size() != was.texts.size()) continue;
        size_t differ = 0;
        for (size_t i = 0; i < s.texts.size(); ++i) differ += s.texts[i] != was.texts[i];
        if (differ != 1) continue;
        if (edited) return {};
        edited = &s;
    }
    return {edited ? std::optional<SourceTarget>(edited->target) : std::nullopt};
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

ElementMatch findElement(const CommentElement& element, const LaidOutDiagram& laidOut, const Diagram&) {
    const SourceTarget& t = element.target;
    if (const auto* e = std::get_if<SourceTarget::Edge>(&t.value)) {
        std::vector<LookAlike> between = edgesBetween(e->from, e->to, laidOut);
        if (element.siblings) return findAmong(*element.siblings, between);
        // Recorded before siblings were told apart: the same ends, nearest in order.
        return {nearestInOrder(between, e->order, [](const SourceTarget& s) {
            return std::get<SourceTarget::Edge>(s.value).order;
        })};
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
        return {
            nearestInOrder(rowsStartingWith(element.rowCell, laidOut), r->index, [](const SourceTarget& s) {
                return std::get<SourceTarget::TableRow>(s.value).index;
            })};
    }
    // A task keeps its own id whatever its title or section became.
    if (!element.taskId.empty())
        if (std::optional<SourceTarget> task = taskWithID(element.taskId, laidOut)) return {task};
    if (element.siblings)
        if (std::optional<std::vector<LookAlike>> alike = lookAlikes(t, laidOut)) {
            ElementMatch match = findAmong(*element.siblings, *alike, sectionsOf(t, laidOut));
            if (!match.target && !match.ambiguous)
                match.target = renamedInPlace(*element.siblings, t, laidOut);
            return match;
        }
    // Recorded before look-alikes were told apart: the one it names, the first with its title.
    return {elementFrame(t, laidOut) ? std::optional<SourceTarget>(t) : std::nullopt};
}

} // namespace tarlo
