/*
 * Turns a point on a laid-out diagram into a record of the element drawn there. elementAt drives
 * the steps: commentHit rules out a table's header and runs the hit test, placedTarget builds the
 * record and its centre, and PlacedTarget::at adds the point's offset. A step that finds nothing
 * ends the search with nothing. No state is kept between calls.
 */
#include "app/comments/CommentElement.h"

#include "app/comments/CommentContext.h"
#include "app/comments/ElementLookAlikes.h"
#include "engine/Tarlo.h"

#include <algorithm>

// Placing a card comment: the element under a point, recorded with what finds it again.

namespace tarlo {

namespace {

Point centre(const Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// Ids the parser makes up for tasks written without one follow their place, not the task.
bool ownTaskID(const std::string& id) {
    // "task12" is refused, while "task" alone and "task1a" pass as written ids.
    return !id.empty() &&
           !(id.size() > 4 && id.compare(0, 4, "task") == 0 &&
             std::all_of(id.begin() + 4, id.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

} // namespace

std::optional<PlacedTarget> placedTarget(const SourceTarget& target, const LaidOutDiagram& laidOut,
                                         const Diagram& diagram) {
    std::optional<Rect> frame = elementFrame(target, laidOut);
    if (!frame) return std::nullopt;
    CommentElement e{target, {}, {}, describeSourceTarget(target, laidOut, diagram)};
    if (const auto* row = std::get_if<SourceTarget::TableRow>(&target.value))
        e.rowCell = firstCell(laidOut, row->index);
    e.siblings = siblingsOf(target, laidOut);
    // The look-alikes are searched for the task itself, to get at its id; without an id of its own
    // taskId stays empty.
    if (std::holds_alternative<SourceTarget::GanttTask>(target.value))
        if (std::optional<std::vector<LookAlike>> alike = lookAlikes(target, laidOut))
            for (const LookAlike& s : *alike)
                if (s.target == target && ownTaskID(s.id)) e.taskId = s.id;
    return PlacedTarget{std::move(e), centre(*frame)};
}

std::optional<std::string> tableHeaderAt(const LaidOutDiagram& laidOut, Point point) {
    const std::optional<LaidOutTable>& table = laidOut.table;
    if (!table || point.y < 0 || point.y >= table->headerHeight) return std::nullopt;
    const std::vector<double>& edges = table->columnEdges;
    // With edges 0, 100, 250 and two columns, x = 100 gives the second column, and so does x =
    // 900.
    const std::vector<TableColumn>& columns = table->data->columns;
    // Left of the first edge or right of the last: the nearest column.
    size_t column = 0;
    while (column + 1 < columns.size() && column + 1 < edges.size() && point.x >= edges[column + 1]) ++column;
    // A header without columns gives an empty name, not nothing, so commentHit still knows the
    // point is on the header.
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
    // With the centre at (50, 20), a point at (60, 15) is kept as the offset (10, -5).
    return placed->at(point);
}

} // namespace tarlo
