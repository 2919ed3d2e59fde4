#pragma once
// The element of a laid-out diagram that a card comment was placed on: found under a point, found
// again in a changed diagram by its identity in the source, and where it is drawn now.

#include "app/comments/Comment.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <optional>

namespace tarlo {

// The name of the column whose header cell lies under a point of a laid-out table (its own
// units); none off the header. The header is no row, so a comment there names its column.
std::optional<std::string> tableHeaderAt(const LaidOutDiagram& laidOut, Point point);
// The element a comment at a point of the drawing is on, as the hit test finds it; nothing on a
// table's header, which is no row.
std::optional<SourceTarget> commentHit(const LaidOutDiagram& laidOut, Point point);
// The element under a point of the drawing (its own units), with the point kept from its centre;
// nothing where the whole diagram is all there is to name.
std::optional<CommentElement> elementAt(Point point, const LaidOutDiagram& laidOut, const Diagram& diagram);
// What elementAt records of a target, whatever the point: its record with no offset yet, and the
// centre the offset is taken from. Nothing for a target that is not drawn.
struct PlacedTarget {
    CommentElement element;
    Point centre;
    CommentElement at(Point point) const {
        CommentElement e = element;
        e.offset = QPointF(point.x - centre.x, point.y - centre.y);
        return e;
    }
};
std::optional<PlacedTarget> placedTarget(const SourceTarget& target, const LaidOutDiagram& laidOut,
                                         const Diagram& diagram);
// The element as it is now: the same node or group; the edge between the same ends with the same
// label, the row with the same cells, the task, step or period with the same title in the same
// section, the note with the same text in the same place, told from siblings that look the same by
// their order.
// Ambiguous when the siblings that look the same grew or shrank in number: which is the one cannot
// be told. Nothing when gone.
struct ElementMatch {
    std::optional<SourceTarget> target{};
    bool ambiguous = false;
};
ElementMatch findElement(const CommentElement& element, const LaidOutDiagram& laidOut,
                         const Diagram& diagram);
// What tells the element apart from its siblings now (nothing for nodes, groups and the diagram).
std::optional<ElementSiblings> siblingsOf(const SourceTarget& target, const LaidOutDiagram& laidOut);
// Where an element is drawn, in the drawing's own units.
std::optional<Rect> elementFrame(const SourceTarget& target, const LaidOutDiagram& laidOut);

} // namespace tarlo
