#pragma once
// The outline of each node shape in its frame (y down), where edges end and what the drawing
// traces, and the rows of class and entity boxes: the one source of these measures.

#include "engine/model/DrawingTable.h"
#include "engine/model/Node.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

class TextMeasuring;

// The corner radius of the shapes outlined as rounded rectangles (0 for a participant's square
// box, half the shorter side for a stadium); absent for the other shapes.
std::optional<double> outlineCornerRadius(NodeShape shape, Size frame);

// The widest slant of a hexagon's points and of the parallelograms' and trapezoids' sides, so a
// wide shape keeps room for its text.
inline constexpr double kMaxOutlineSlant = drawing::slantMax;

// The corners of the shapes outlined as polygons (diamond, hexagon, asymmetric, parallelograms,
// trapezoids) in drawing order; empty for the other shapes.
std::vector<Point> outlinePolygon(NodeShape shape, const Rect& frame);

// The half-height of a cylinder's lid, a share of its height up to a most; its label sits
// below the lid.
inline constexpr double kCylinderCapShare = drawing::cylinderCapShare;
inline constexpr double kCylinderCapMax = drawing::cylinderCapMax;
double cylinderCapHeight(double height);

// A lightning bolt stands in a square this wide at its frame's left, its label beside it, this
// far to its right.
inline constexpr double kBoltSide = 40;
inline constexpr double kBoltGap = 6;

// How far inside the outer ring a double circle's inner ring lies.
inline constexpr double kDoubleCircleGap = drawing::doubleCircleGap;

// A class or entity box with members: a header band holding the name, a divider, then one row
// per member, and a margin below the last row.
namespace MemberBox {
inline constexpr double kCornerRadius = drawing::radiusRectangle;
inline constexpr double kHeaderHeight = 32;
inline constexpr double kFirstRowTop = 38;
inline constexpr double kRowPitch = 16;
inline constexpr double kBottomMargin = 6;
inline constexpr double kRowInset = 8; // left and right of a member row
// A stereotype line above the name deepens the header by this much.
inline constexpr double kStereotypeHeight = 14;

// What a box with member notes adds to its width: the notes are badges, never measured.
inline constexpr double kNoteBadgeRoom = 18;
// The widest member row (0 when none), measured in the member font.
double widestMember(const Node& node, const TextMeasuring& measurer);
// Whether a member row carries a non-empty note.
bool hasNote(const Node& node);

// The stereotype line shown above a class's name («interface»); empty when it has none.
std::string stereotypeLine(const Node& node);
// How much deeper the header is than kHeaderHeight.
inline double headerExtra(const Node& node) {
    return node.stereotype && !node.stereotype->empty() ? kStereotypeHeight : 0;
}

// A state's descriptions stand under its name in a compartment of their own: the name and the
// descriptions this far apart, a divider halfway.
inline constexpr double kStateDescriptionGap = 8;

// A class box keeps its attributes and its methods (members written with "(") in compartments
// of their own, each in source order; the band between them is this deep, its divider this far
// below the last attribute, so an empty compartment still shows as a thin band.
inline constexpr double kCompartmentGap = 10;
inline constexpr double kCompartmentDivider = 2;
bool isMethod(std::string_view member);
bool hasCompartments(const Node& node);
// The number of attribute rows of a class box (all rows of any other box).
size_t attributeCount(const Node& node);
// How far below the first row's top member i's row starts.
double rowOffset(const Node& node, size_t i, double pitch);
// How far below the first row's top the divider between attributes and methods lies; absent
// for a box without compartments.
std::optional<double> dividerOffset(const Node& node, double pitch);
// The rows' height below the first row's top, without the bottom margin.
double rowsHeight(const Node& node, double pitch);
} // namespace MemberBox

// One step of an outline drawn as a path (y down).
struct OutlineStep {
    enum class Kind { move, line, cubic, close };
    Kind kind = Kind::move;
    Point to{};
    Point c1{}, c2{}; // the control points of a cubic
};

// One piece of a drawn outline: a closed body that is filled and stroked, or an open mark that
// is only stroked.
struct OutlinePart {
    std::vector<OutlineStep> steps;
    bool filled = true;
};

// The pieces of the flowchart's process symbols (document, delay, stacked shapes and the like)
// in drawing order, back to front; empty for every shape outlined otherwise. A text block has
// none at all and is drawn as its text.
std::vector<OutlinePart> outlineParts(NodeShape shape, const Rect& frame);

// Whether shape is drawn from outlineParts.
bool isPartOutline(NodeShape shape);

// Whether a shape's drawing shows its label; small points and fork bars show none.
bool outlineShowsLabel(NodeShape shape);

// How a process symbol is sized: as the shape its text sits in like, widened by a factor and
// then by extra room; absent for the shapes sized on their own.
struct OutlineRoom {
    NodeShape sizedLike = NodeShape::rectangle;
    double widthFactor = 1;
    double extraWidth = 0;
    double extraHeight = 0;
};
std::optional<OutlineRoom> outlineRoom(NodeShape shape);

// Where the ray from the frame's centre toward target leaves the outline of shape. Degenerate
// input (empty or non-finite frame, non-finite target, target at the centre) gives the centre;
// a shape whose own outline is missed gives the frame's exit point.
Point boundaryPoint(NodeShape shape, const Rect& frame, Point target);

} // namespace tarlo
