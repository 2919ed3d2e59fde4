/*
 * Turns a node's shape and frame into geometry: corner lists, drawable parts made of move, line
 * and cubic steps, row offsets for class members, and the point where a line from the centre
 * toward a target leaves the shape. That last job, boundaryPoint, first finds the hit on the plain
 * frame, then refines it with the solver for the shape's family: rounded box, circle, cylinder,
 * polygon or parts. A solver without a result leaves the frame hit in place. The hit code and the
 * drawing code share their measures, such as the cap height and the part lists, so a change to one
 * of these moves both. No state is kept between calls.
 */
#include "engine/layout/geometry/NodeOutline.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/measure/TextMeasuring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace tarlo {

namespace {

// Smallest ray parameter that counts as a hit, and also the slack at segment ends and at the
// cylinder's cap limits. It is a share of the ray's direction vector, not a length, except at the
// cap limits, where it is added to a y coordinate.
constexpr double kRayEps = 1e-6;
// Below this a segment counts as parallel to the ray, or a mapped direction as too short to solve.
// Both guard a division.
constexpr double kParallelEps = 1e-9;

// The direction is not normalised: boundaryPoint sets it to target minus centre, so t = 0 is the
// centre and t = 1 the target. Compare t values only along the same ray.
struct Ray {
    Point o, d;
    Point at(double t) const { return {o.x + t * d.x, o.y + t * d.y}; }
};

bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Roots of the ray against the unit circle after mapping (p - q) / (rx, ry); largest or
// smallest counting root.
std::optional<double> ellipseRoot(const Ray& ray, Point q, double rx, double ry, bool largest,
                                  std::optional<double> minY = {}, std::optional<double> maxY = {}) {
    // Quadratic a*t*t + b*t + e = 0 in the mapped space. Both radii must be non-zero, which the
    // callers check first. Example: a ray from the centre of a circle of radius 5 with direction
    // (10, 0) gives a = 4, b = 0, e = -1, so the roots are -0.5 and 0.5, and 0.5 lands 5 to the
    // right.
    double a = (ray.d.x / rx) * (ray.d.x / rx) + (ray.d.y / ry) * (ray.d.y / ry);
    if (a <= kParallelEps) return std::nullopt;
    Point p{(ray.o.x - q.x) / rx, (ray.o.y - q.y) / ry};
    double b = 2 * (p.x * ray.d.x / rx + p.y * ray.d.y / ry);
    double e = p.x * p.x + p.y * p.y - 1;
    double disc = b * b - 4 * a * e;
    if (disc < 0) return std::nullopt;
    double s = std::sqrt(disc);
    std::optional<double> best;
    for (double t : {(-b - s) / (2 * a), (-b + s) / (2 * a)}) {
        // Roots behind the start or on it are dropped, so a ray that starts inside keeps just its
        // exit.
        if (!std::isfinite(t) || t <= kRayEps) continue;
        // The limits are tested in real coordinates, not mapped ones; they let the cylinder use
        // one half of each cap ellipse.
        double y = ray.at(t).y;
        if ((minY && y < *minY) || (maxY && y > *maxY)) continue;
        if (!best || (largest ? t > *best : t < *best)) best = t;
    }
    return best;
}

std::optional<double> circleRoot(const Ray& ray, Point q, double r, bool largest) {
    // A radius this small would blow up the division by it, so it counts as no circle.
    if (r <= 0.0001) return std::nullopt;
    return ellipseRoot(ray, q, r, r, largest);
}

// Ray parameter of the hit on segment a-b, if any.
std::optional<double> segmentHit(const Ray& ray, Point a, Point b) {
    // Solves o + t*d = a + u*e with cross products: t is the place along the ray, u the place
    // along the segment, from 0 at a to 1 at b.
    Point e = b - a;
    double den = ray.d.x * e.y - ray.d.y * e.x;
    if (std::abs(den) <= kParallelEps) return std::nullopt;
    double t = ((a.x - ray.o.x) * e.y - (a.y - ray.o.y) * e.x) / den;
    double u = ((a.x - ray.o.x) * ray.d.y - (a.y - ray.o.y) * ray.d.x) / den;
    // The slack on u lets a ray aimed exactly at a shared corner hit despite rounding; without it
    // both neighbouring edges could miss.
    if (t > kRayEps && u >= -kRayEps && u <= 1 + kRayEps) return t;
    return std::nullopt;
}

// Takes the nearest crossing, so for a concave outline the result is the first edge met from the
// ray's start. The modulo joins the last corner to the first; callers need not repeat the first
// corner. An empty list gives no hit.
std::optional<Point> polygonHit(const Ray& ray, std::span<const Point> v) {
    std::optional<double> best;
    for (size_t i = 0; i < v.size(); ++i)
        if (auto t = segmentHit(ray, v[i], v[(i + 1) % v.size()]); t && (!best || *t < *best)) best = t;
    if (!best) return std::nullopt;
    return ray.at(*best);
}

// Here box is the hit on the sharp-cornered frame. It stands if it lies on the straight part of a
// side; otherwise the hit moves onto the circle that rounds that corner. The ray must start at the
// frame's centre, since the corner positions are measured from its origin.
Point roundedRectHit(const Ray& ray, const Rect& f, double nominal, Point box) {
    double hw = f.size.width / 2, hh = f.size.height / 2;
    // The radius cannot exceed half a side, or the corner circles would overlap and ax or ay turn
    // negative.
    double r = std::min({nominal, hw, hh});
    if (r <= 0.01) return box;
    double ax = hw - r, ay = hh - r;
    Point c = ray.o, d = ray.d;
    // Tells whether the ray reaches the top or bottom before the left or right side, by the same
    // comparison that gave box. It decides which coordinate is checked against the straight part.
    bool horizontalSide = d.x == 0 ? true : d.y == 0 ? false : hh / std::abs(d.y) < hw / std::abs(d.x);
    if (horizontalSide ? std::abs(box.x - c.x) <= ax : std::abs(box.y - c.y) <= ay) return box;
    // Centre of the corner circle in the ray's quadrant. Example: frame 100 by 40, radius 10,
    // direction (50, 18): the frame hit is (50, 18) from the centre, 18 is past ay = 10, so the
    // circle sits at (40, 10) and the hit becomes about (47.2, 17.0).
    Point corner{c.x + (d.x >= 0 ? ax : -ax), c.y + (d.y >= 0 ? ay : -ay)};
    // The ray can cross the corner circle twice. The first crossing is inside the shape, so the
    // largest root is the one on the outline.
    auto t = circleRoot(ray, corner, r, true);
    if (!t) return box;
    Point hit = ray.at(*t);
    return finite(hit) ? hit : box;
}

// Tests the two straight sides and the outer half of each cap, and keeps the nearest hit. The
// sides stop one cap height short of the frame's top and bottom, where the ellipses are centred.
std::optional<Point> cylinderHit(const Ray& ray, const Rect& f) {
    double k = cylinderCapHeight(f.size.height), hw = f.size.width / 2;
    std::optional<double> best;
    auto take = [&](std::optional<double> t) {
        if (t && (!best || *t < *best)) best = t;
    };
    take(segmentHit(ray, {minX(f), minY(f) + k}, {minX(f), maxY(f) - k}));
    take(segmentHit(ray, {maxX(f), maxY(f) - k}, {maxX(f), minY(f) + k}));
    if (k > 0.0001 && hw > 0.0001) {
        double bottom = maxY(f) - k, top = minY(f) + k;
        // The y limits keep the lower half of the bottom ellipse and the upper half of the top
        // one. Without them the ray would stop at the inner halves, which lie inside the body. The
        // small slack closes the joint with the sides.
        take(ellipseRoot(ray, {midX(f), bottom}, hw, k, false, bottom - kRayEps, std::nullopt));
        take(ellipseRoot(ray, {midX(f), top}, hw, k, false, std::nullopt, top + kRayEps));
    }
    if (!best) return std::nullopt;
    return ray.at(*best);
}

} // namespace

double MemberBox::widestMember(const Node& node, const TextMeasuring& measurer) {
    double widest = 0;
    for (const std::string& member : node.members)
        widest = std::max(widest, measurer.size(member, MeasuredFont::classMember).width);
    return widest;
}

// Notes are paired with members by index; a note beyond the last member does not count, and a
// member without an entry has none.
bool MemberBox::hasNote(const Node& node) {
    for (size_t i = 0; i < std::min(node.members.size(), node.memberNotes.size()); ++i)
        if (!node.memberNotes[i].empty()) return true;
    return false;
}

// An opening parenthesis anywhere makes a method: "area()" is one, "width: int" is not.
bool MemberBox::isMethod(std::string_view member) {
    return member.find('(') != std::string_view::npos;
}

// The other row functions ask this first, so a class box without members gets neither a divider
// nor a gap.
bool MemberBox::hasCompartments(const Node& node) {
    return node.shape == NodeShape::classBox && !node.members.empty();
}

// Without compartments every member counts here, even one with a parenthesis, as there is no
// second group.
size_t MemberBox::attributeCount(const Node& node) {
    if (!hasCompartments(node)) return node.members.size();
    return static_cast<size_t>(std::count_if(node.members.begin(), node.members.end(),
                                             [](const std::string& m) { return !isMethod(m); }));
}

// Rows show attributes first and then methods, each group in its input order, whatever the mix in
// the list. Example with pitch 10 and members "a()", "x", "b()": x is at 0, a() at 10 plus the
// gap, b() at 20 plus the gap. An index past the end, or a node without compartments, falls back
// to plain pitch times index.
double MemberBox::rowOffset(const Node& node, size_t i, double pitch) {
    if (!hasCompartments(node) || i >= node.members.size()) return pitch * static_cast<double>(i);
    const bool method = isMethod(node.members[i]);
    // Counts the earlier members of the same kind, which is the row within the member's own group.
    size_t before = 0;
    for (size_t k = 0; k < i; ++k)
        if (isMethod(node.members[k]) == method) ++before;
    if (!method) return pitch * static_cast<double>(before);
    return pitch * static_cast<double>(attributeCount(node) + before) + kCompartmentGap;
}

// Placed just after the attribute rows, inside the gap that rowOffset leaves before the methods.
// With methods alone the count is 0 and the divider stays at the top.
std::optional<double> MemberBox::dividerOffset(const Node& node, double pitch) {
    if (!hasCompartments(node)) return std::nullopt;
    return pitch * static_cast<double>(attributeCount(node)) + kCompartmentDivider;
}

// The gap is added even when one of the two groups is empty, in step with rowOffset and
// dividerOffset.
double MemberBox::rowsHeight(const Node& node, double pitch) {
    return pitch * static_cast<double>(node.members.size()) + (hasCompartments(node) ? kCompartmentGap : 0);
}

std::string MemberBox::stereotypeLine(const Node& node) {
    if (!node.stereotype || node.stereotype->empty()) return {};
    return "\u00ab" + *node.stereotype + "\u00bb";
}

// An empty result means the outline is not a rounded box. boundaryPoint relies on that to choose
// its solver, so giving a shape a radius here also changes where edges attach to it.
std::optional<double> outlineCornerRadius(NodeShape shape, Size frame) {
    switch (shape) {
    case NodeShape::rectangle:
    case NodeShape::subroutine:
    case NodeShape::entity:
    case NodeShape::classBox: return drawing::radiusRectangle;
    case NodeShape::rounded:
    case NodeShape::person:
    case NodeShape::actor: return drawing::radiusRounded;
    case NodeShape::stateNode: return drawing::radiusStateNode;
    // Half the smaller side makes the short ends full half circles: a 200 by 40 frame gets 20.
    case NodeShape::stadium: return std::min(frame.width, frame.height) / 2;
    case NodeShape::participant: return drawing::radiusParticipant;
    case NodeShape::bar: return drawing::radiusBar;
    default: return std::nullopt;
    }
}

namespace {

// A wide arrow along the frame (down it when vertical), its head at the far end (ahead), the near
// end (behind) or both, its shaft narrower than the heads.
std::vector<Point> blockArrowPolygon(const Rect& f, bool vertical, bool ahead, bool behind) {
    const double length = vertical ? f.size.height : f.size.width,
                 across = vertical ? f.size.width : f.size.height;
    // The limit of a third of the length leaves at least a third for the shaft when both ends have
    // heads. A 30 by 40 arrow gets heads of 10, not 20.
    const double head = std::min(across / 2, length / 3), inset = across * drawing::blockArrowShaftInset;
    std::vector<Point> along; // (distance along, distance across)
    // The blocks below append one ring in order: near end, upper edge, far end, lower edge.
    // Reordering them would make the outline cross itself.
    if (behind)
        along.insert(along.end(), {{0, across / 2}, {head, 0}, {head, inset}});
    else
        along.push_back({0, inset});
    if (ahead)
        along.insert(along.end(), {{length - head, inset},
                                   {length - head, 0},
                                   {length, across / 2},
                                   {length - head, across},
                                   {length - head, across - inset}});
    else
        along.insert(along.end(), {{length, inset}, {length, across - inset}});
    if (behind)
        along.insert(along.end(), {{head, across - inset}, {head, across}});
    else
        along.push_back({0, across - inset});
    // Vertical arrows swap the two axes, which also reverses the winding; polygonHit does not
    // depend on it.
    for (Point& p : along)
        p = vertical ? Point{minX(f) + p.y, minY(f) + p.x} : Point{minX(f) + p.x, minY(f) + p.y};
    return along;
}

} // namespace

// Corners run around the shape without repeating the first. An empty list means the shape is not a
// plain polygon, and boundaryPoint then uses the frame hit.
std::vector<Point> outlinePolygon(NodeShape shape, const Rect& f) {
    const double w = f.size.width;
    // The slant of parallelograms and trapezoids.
    const double s = std::min(drawing::slantShare * w, kMaxOutlineSlant);
    switch (shape) {
    case NodeShape::diamond:
        return {{midX(f), minY(f)}, {maxX(f), midY(f)}, {midX(f), maxY(f)}, {minX(f), midY(f)}};
    case NodeShape::hexagon: {
        double i = std::min(drawing::hexagonInsetShare * w, kMaxOutlineSlant);
        return {{minX(f) + i, minY(f)}, {maxX(f) - i, minY(f)}, {maxX(f), midY(f)},
                {maxX(f) - i, maxY(f)}, {minX(f) + i, maxY(f)}, {minX(f), midY(f)}};
    }
    // The last corner is pushed inward, so the outline is concave and a ray going left ends in the
    // notch, not on the frame's left edge.
    case NodeShape::asymmetric: {
        double n = std::min(drawing::asymmetricNotchShare * w, drawing::asymmetricNotchMax);
        return {{minX(f), minY(f)},
                {maxX(f), minY(f)},
                {maxX(f), maxY(f)},
                {minX(f), maxY(f)},
                {minX(f) + n, midY(f)}};
    }
    case NodeShape::parallelogram:
        return {{minX(f) + s, minY(f)}, {maxX(f), minY(f)}, {maxX(f) - s, maxY(f)}, {minX(f), maxY(f)}};
    case NodeShape::parallelogramAlt:
        return {{minX(f), minY(f)}, {maxX(f) - s, minY(f)}, {maxX(f), maxY(f)}, {minX(f) + s, maxY(f)}};
    case NodeShape::trapezoid:
        return {{minX(f) + s, minY(f)}, {maxX(f) - s, minY(f)}, {maxX(f), maxY(f)}, {minX(f), maxY(f)}};
    case NodeShape::trapezoidAlt:
        return {{minX(f), minY(f)}, {maxX(f), minY(f)}, {maxX(f) - s, maxY(f)}, {minX(f) + s, maxY(f)}};
    case NodeShape::blockArrowRight: return blockArrowPolygon(f, false, true, false);
    case NodeShape::blockArrowLeft: return blockArrowPolygon(f, false, false, true);
    case NodeShape::blockArrowHorizontal: return blockArrowPolygon(f, false, true, true);
    case NodeShape::blockArrowDown: return blockArrowPolygon(f, true, true, false);
    case NodeShape::blockArrowUp: return blockArrowPolygon(f, true, false, true);
    case NodeShape::blockArrowVertical: return blockArrowPolygon(f, true, true, true);
    default: return {};
    }
}

// Half the height of the lid ellipse. cylinderHit and the drawn body both take it from here, so
// edges end on the drawn curve.
double cylinderCapHeight(double height) {
    return std::min(kCylinderCapShare * height, kCylinderCapMax);
}

namespace {

// Builds the steps of one outline part.
struct PathBuilder {
    OutlinePart part;
    PathBuilder& move(Point p) {
        part.steps.push_back({OutlineStep::Kind::move, p});
        return *this;
    }
    PathBuilder& line(Point p) {
        part.steps.push_back({OutlineStep::Kind::line, p});
        return *this;
    }
    PathBuilder& cubic(Point c1, Point c2, Point p) {
        // The end point comes before the two control points in the step, unlike in the parameter
        // list.
        part.steps.push_back({OutlineStep::Kind::cubic, p, c1, c2});
        return *this;
    }
    PathBuilder& polygon(std::initializer_list<Point> points) {
        bool first = true;
        for (Point p : points) {
            first ? move(p) : line(p);
            first = false;
        }
        return close();
    }
    PathBuilder& close() {
        // Carries no point; flattened skips it, since polygonHit joins the ends itself.
        part.steps.push_back({OutlineStep::Kind::close});
        return *this;
    }
    // Moves the part out, so a builder is finished after this call. The flag also matters for
    // hits: partsHit ignores parts that are not filled.
    OutlinePart done(bool filled = true) {
        part.filled = filled;
        return std::move(part);
    }
};

// The control-point share of a quarter circle drawn as one cubic.
constexpr double kArc = 0.5522847498;

// The height of a document's wavy bottom.
double waveHeight(const Rect& f) {
    // 12 percent of the height, at most 7: a height of 50 gives 6.
    return std::min(f.size.height * 0.12, 7.0);
}

// A document: a box whose bottom edge is one wave, from the right end to the left one.
OutlinePart documentPart(const Rect& f) {
    // The wave swings around base, one wave height above the frame's bottom. With controls 2.6 a
    // away the curve itself strays only about 0.75 a, so it stays inside the frame.
    const double a = waveHeight(f), w = f.size.width, base = maxY(f) - a;
    return PathBuilder()
        .move({minX(f), minY(f)})
        .line({maxX(f), minY(f)})
        .line({maxX(f), base})
        .cubic({maxX(f) - w / 3, base - 2.6 * a}, {minX(f) + w / 3, base + 2.6 * a}, {minX(f), base})
        .close()
        .done();
}

OutlinePart rectPart(const Rect& f) {
    return PathBuilder()
        .polygon({{minX(f), minY(f)}, {maxX(f), minY(f)}, {maxX(f), maxY(f)}, {minX(f), maxY(f)}})
        .done();
}

// An open line with no fill: it is drawn but never stops an edge.
OutlinePart linePart(std::initializer_list<Point> points) {
    PathBuilder b;
    bool first = true;
    for (Point p : points) {
        first ? b.move(p) : b.line(p);
        first = false;
    }
    return b.done(false);
}

// A stack of three: copies of one part drawn back to front, each a step down and to the left.
std::vector<OutlinePart> stacked(const Rect& f, OutlinePart (*part)(const Rect&)) {
    // Each layer is smaller than the frame by two steps, so the three together fill it exactly. A
    // 100 by 40 frame gives d = 5 and 90 by 30 layers at offsets (10, 0), (5, 5) and (0, 10).
    const double d = std::min(5.0, std::min(f.size.width, f.size.height) / 8);
    std::vector<OutlinePart> parts;
    // Counts down so that the front layer comes last and is drawn over the others.
    for (int i = 2; i >= 0; --i) {
        const Rect layer{{f.origin.x + i * d, f.origin.y + (2 - i) * d},
                         {f.size.width - 2 * d, f.size.height - 2 * d}};
        parts.push_back(part(layer));
    }
    return parts;
}

// A curly brace standing at x, opening toward the right when dir is 1 and the left when -1.
OutlinePart bracePart(const Rect& f, double x, double dir) {
    // The sign of dir is carried by b, so one path serves both braces. The tip is at x at
    // mid-height and the arms end 12 away from it; q is at most a quarter of the height, so the
    // four bends do not overlap.
    const double b = 6 * dir, q = std::min(8.0, f.size.height / 4), y = minY(f), bottom = maxY(f),
                 c = midY(f);
    return PathBuilder()
        .move({x + 2 * b, y})
        .cubic({x + b, y}, {x + b, y}, {x + b, y + q})
        .line({x + b, c - q})
        .cubic({x + b, c}, {x + b, c}, {x, c})
        .cubic({x + b, c}, {x + b, c}, {x + b, c + q})
        .line({x + b, bottom - q})
        .cubic({x + b, bottom}, {x + b, bottom}, {x + 2 * b, bottom})
        .done(false);
}

// The right end of a delay or a lying cylinder: a half ellipse r wide from (x, top) to (x, bottom).
PathBuilder& halfEllipseRight(PathBuilder& b, double x, double top, double bottom, double r) {
    // The pen must already stand at (x, top), because the first cubic starts wherever the last
    // step ended. The vertical radius is half of bottom minus top and may differ from r.
    const double mid = (top + bottom) / 2, k = kArc * (bottom - top) / 2;
    return b.cubic({x + kArc * r, top}, {x + r, mid - k}, {x + r, mid})
        .cubic({x + r, mid + k}, {x + kArc * r, bottom}, {x, bottom});
}

PathBuilder& halfEllipseLeft(PathBuilder& b, double x, double top, double bottom, double r) {
    // Runs upward, from the bottom to (x, top), so that it can close an outline whose bottom edge
    // was drawn from right to left.
    const double mid = (top + bottom) / 2, k = kArc * (bottom - top) / 2;
    return b.cubic({x - kArc * r, bottom}, {x - r, mid + k}, {x - r, mid})
        .cubic({x - r, mid - k}, {x - kArc * r, top}, {x, top});
}

// The lower half of the ellipse of half-width hw and half-height k centred at (cx, cy), left to right.
OutlinePart lowerArc(double cx, double cy, double hw, double k) {
    return PathBuilder()
        .move({cx - hw, cy})
        .cubic({cx - hw, cy + kArc * k}, {cx - kArc * hw, cy + k}, {cx, cy + k})
        .cubic({cx + kArc * hw, cy + k}, {cx + hw, cy + kArc * k}, {cx + hw, cy})
        .done(false);
}

// A standing cylinder's body: its sides, the front of its base and the back of its lid.
OutlinePart cylinderBody(const Rect& f) {
    // The ellipse centres lie one cap height inside the frame, so the curves just touch its top
    // and bottom. These are the same positions that cylinderHit uses.
    const double c = cylinderCapHeight(f.size.height), hw = f.size.width / 2, cx = midX(f);
    const double top = minY(f) + c, bottom = maxY(f) - c;
    return PathBuilder()
        .move({minX(f), top})
        .line({minX(f), bottom})
        .cubic({minX(f), bottom + kArc * c}, {cx - kArc * hw, maxY(f)}, {cx, maxY(f)})
        .cubic({cx + kArc * hw, maxY(f)}, {maxX(f), bottom + kArc * c}, {maxX(f), bottom})
        .line({maxX(f), top})
        .cubic({maxX(f), top - kArc * c}, {cx + kArc * hw, minY(f)}, {cx, minY(f)})
        .cubic({cx - kArc * hw, minY(f)}, {minX(f), top - kArc * c}, {minX(f), top})
        .close()
        .done();
}

} // namespace

// The process symbols stand together in the enumeration, from textBlock to smallCircle.
bool isPartOutline(NodeShape shape) {
    // Depends on the order of the enumeration. A new symbol must be placed inside this range and
    // given a case in outlineParts, or boundaryPoint will not use its parts.
    return shape >= NodeShape::textBlock && shape <= NodeShape::smallCircle;
}

// A shape not listed shows its label, so a new one without room for text has to be added here.
bool outlineShowsLabel(NodeShape shape) {
    switch (shape) {
    case NodeShape::start:
    case NodeShape::end:
    case NodeShape::bar:
    case NodeShape::smallCircle: return false;
    default: return true;
    }
}

// Pairs a symbol with a plainer shape and, for many, further numbers. A shape without an entry
// gives an empty result, which the caller has to handle.
std::optional<OutlineRoom> outlineRoom(NodeShape shape) {
    using S = NodeShape;
    switch (shape) {
    case S::textBlock:
    case S::datastore: return OutlineRoom{S::rectangle};
    case S::notchedRectangle:
    case S::taggedRectangle: return OutlineRoom{S::subroutine};
    case S::linedRectangle: return OutlineRoom{S::subroutine, 1, 8, 0};
    case S::dividedRectangle: return OutlineRoom{S::rectangle, 1, 0, 14};
    case S::windowPane: return OutlineRoom{S::subroutine, 1, 8, 12};
    case S::stackedRectangle: return OutlineRoom{S::subroutine, 1, 10, 10};
    case S::document: return OutlineRoom{S::rectangle, 1, 0, 14};
    case S::linedDocument:
    case S::taggedDocument: return OutlineRoom{S::subroutine, 1, 8, 14};
    case S::stackedDocument: return OutlineRoom{S::subroutine, 1, 10, 24};
    case S::flag: return OutlineRoom{S::rectangle, 1, 0, 20};
    case S::slopedRectangle: return OutlineRoom{S::rectangle, 1, 0, 14};
    case S::delay:
    case S::bowTieRectangle: return OutlineRoom{S::stadium, 1, 8, 0};
    case S::horizontalCylinder: return OutlineRoom{S::stadium, 1, 16, 0};
    case S::linedCylinder: return OutlineRoom{S::cylinder, 1, 0, 10};
    case S::curvedTrapezoid:
    case S::notchedPentagon: return OutlineRoom{S::hexagon};
    case S::triangle:
    case S::flippedTriangle: return OutlineRoom{S::diamond, 2, 0, 0};
    case S::crossedCircle:
    case S::hourglass: return OutlineRoom{S::circle};
    case S::braceLeft:
    case S::braceRight: return OutlineRoom{S::rectangle, 1, 16, 0};
    case S::braces: return OutlineRoom{S::rectangle, 1, 32, 0};
    case S::smallCircle: return OutlineRoom{S::start, 1, -6, -6};
    case S::person: return OutlineRoom{S::rounded, 1, 0, drawing::personGlyphRoom};
    default: return std::nullopt;
    }
}

// Parts are listed in drawing order, with inner lines after the filled body they lie on. The
// filled ones also define where edges attach, through partsHit. A shape without a case gives an
// empty list.
std::vector<OutlinePart> outlineParts(NodeShape shape, const Rect& f) {
    using S = NodeShape;
    const double x = minX(f), y = minY(f), r = maxX(f), b = maxY(f), cx = midX(f), cy = midY(f);
    const double w = f.size.width, h = f.size.height;
    // The shares of the sides keep the cut small on small frames: 100 by 40 gives 12, while 24 by
    // 40 gives 6.
    const double n = std::min({12.0, h / 3, w / 4}); // a notch, a tag, a sloped top
    const double inset = std::min(8.0, w / 8);       // the inner lines of lined shapes
    switch (shape) {
    case S::textBlock: return {};
    case S::notchedRectangle:
        return {PathBuilder().polygon({{x + n, y}, {r, y}, {r, b}, {x, b}, {x, y + n}}).done()};
    case S::linedRectangle: return {rectPart(f), linePart({{x + inset, y}, {x + inset, b}})};
    case S::dividedRectangle: return {rectPart(f), linePart({{x, y + n}, {r, y + n}})};
    case S::windowPane:
        return {rectPart(f), linePart({{x + inset, y}, {x + inset, b}}),
                linePart({{x, y + inset}, {r, y + inset}})};
    case S::taggedRectangle: return {rectPart(f), linePart({{r - n, b}, {r, b - n}})};
    case S::stackedRectangle: return stacked(f, rectPart);
    // Neither line is filled, so partsHit finds nothing here and the frame hit serves instead,
    // also at the open left and right.
    case S::datastore: return {linePart({{x, y}, {r, y}}), linePart({{x, b}, {r, b}})};
    case S::document: return {documentPart(f)};
    case S::linedDocument:
        return {documentPart(f), linePart({{x + inset, y}, {x + inset, b - waveHeight(f)}})};
    case S::taggedDocument: {
        const double a = waveHeight(f);
        return {documentPart(f), linePart({{r - n, b - 1.6 * a}, {r, b - a - n}})};
    }
    case S::stackedDocument: return stacked(f, documentPart);
    // Top and bottom carry the same wave, centred a inside the frame, with controls 2.6 a to
    // either side. Both rise on the left and dip on the right, so the band keeps an even height.
    case S::flag: {
        const double a = waveHeight(f);
        return {PathBuilder()
                    .move({x, y + a})
                    .cubic({x + w / 3, y - 1.6 * a}, {r - w / 3, y + 3.6 * a}, {r, y + a})
                    .line({r, b - a})
                    .cubic({r - w / 3, b + 1.6 * a}, {x + w / 3, b - 3.6 * a}, {x, b - a})
                    .close()
                    .done()};
    }
    case S::delay: {
        // At most half the width, so the top edge never runs backward. A 100 by 40 frame gets a
        // half circle of 20; a 60 by 80 one gets a half ellipse 30 wide.
        const double e = std::min(h / 2, w / 2);
        PathBuilder p;
        p.move({x, y}).line({r - e, y});
        halfEllipseRight(p, r - e, y, b, e);
        return {p.line({x, b}).close().done()};
    }
    case S::horizontalCylinder: {
        // The quarter of the width leaves at least half of it between the two rounded ends.
        const double e = std::min({kCylinderCapMax, h / 4, w / 4});
        PathBuilder p;
        p.move({x + e, y}).line({r - e, y});
        halfEllipseRight(p, r - e, y, b, e);
        p.line({x + e, b});
        halfEllipseLeft(p, x + e, y, b, e).close();
        PathBuilder face;
        face.move({r - e, y});
        halfEllipseLeft(face, r - e, y, b, e);
        return {p.done(), face.done(false)};
    }
    case S::linedCylinder: {
        const double c = cylinderCapHeight(h);
        // The first arc is the front rim of the lid; the second repeats it two cap heights lower.
        // Just the body is filled.
        return {cylinderBody(f), lowerArc(cx, y + c, w / 2, c), lowerArc(cx, y + 3 * c, w / 2, c)};
    }
    case S::curvedTrapezoid: {
        // A pointed nose on the left, a round end on the right.
        const double e = std::min(h / 2, w / 4), d = std::min(w / 5, 0.7 * h);
        PathBuilder p;
        p.move({x + d, y}).line({r - e, y});
        halfEllipseRight(p, r - e, y, b, e);
        return {p.line({x + d, b})
                    .cubic({x + 0.55 * d, b - 0.05 * h}, {x + 0.1 * d, cy + 0.2 * h}, {x, cy})
                    .cubic({x + 0.1 * d, cy - 0.2 * h}, {x + 0.55 * d, y + 0.05 * h}, {x + d, y})
                    .close()
                    .done()};
    }
    case S::triangle: return {PathBuilder().polygon({{cx, y}, {r, b}, {x, b}}).done()};
    case S::flippedTriangle: return {PathBuilder().polygon({{x, y}, {r, y}, {cx, b}}).done()};
    case S::notchedPentagon:
        return {
            PathBuilder().polygon({{x + n, y}, {r - n, y}, {r, y + n}, {r, b}, {x, b}, {x, y + n}}).done()};
    case S::slopedRectangle: return {PathBuilder().polygon({{x, y + n}, {r, y}, {r, b}, {x, b}}).done()};
    case S::bowTieRectangle: {
        // A cubic with both controls at the same x reaches three quarters of the way to them.
        // Controls 1.33 e away therefore bend each side by about e: the right one inward to r - e,
        // the left one outward to the frame's edge.
        const double e = std::min(h / 4, 10.0);
        return {PathBuilder()
                    .move({x + e, y})
                    .line({r, y})
                    .cubic({r - 1.33 * e, y}, {r - 1.33 * e, b}, {r, b})
                    .line({x + e, b})
                    .cubic({x - 0.33 * e, b}, {x - 0.33 * e, y}, {x + e, y})
                    .close()
                    .done()};
    }
    case S::crossedCircle:
    case S::smallCircle: {
        // The circle fits the smaller side and is centred, so a wide frame keeps free space at its
        // left and right.
        const double rad = std::min(w, h) / 2, k = kArc * rad;
        std::vector<OutlinePart> parts{PathBuilder()
                                           .move({cx + rad, cy})
                                           .cubic({cx + rad, cy + k}, {cx + k, cy + rad}, {cx, cy + rad})
                                           .cubic({cx - k, cy + rad}, {cx - rad, cy + k}, {cx - rad, cy})
                                           .cubic({cx - rad, cy - k}, {cx - k, cy - rad}, {cx, cy - rad})
                                           .cubic({cx + k, cy - rad}, {cx + rad, cy - k}, {cx + rad, cy})
                                           .close()
                                           .done()};
        if (shape == S::crossedCircle) {
            // The strokes end on the circle at 45 degrees: radius 20 gives 14.14 along each axis.
            const double d = rad * std::sqrt(0.5);
            parts.push_back(linePart({{cx - d, cy - d}, {cx + d, cy + d}}));
            parts.push_back(linePart({{cx - d, cy + d}, {cx + d, cy - d}}));
        }
        return parts;
    }
    // The corner order makes two edges cross at the centre, where boundaryPoint's rays start.
    // Those crossings have t near 0 and are dropped, so a ray going up or down ends on a
    // horizontal edge, and one going sideways finds none and keeps the frame hit.
    case S::hourglass: return {PathBuilder().polygon({{x, y}, {r, y}, {x, b}, {r, b}}).done()};
    case S::bolt: {
        // In the square at the frame's left; the label stands beside it.
        const double s = std::min({kBoltSide, w, h}), top = cy - s / 2;
        return {PathBuilder()
                    .polygon({{x + 0.6 * s, top},
                              {x + 0.12 * s, top + 0.58 * s},
                              {x + 0.45 * s, top + 0.58 * s},
                              {x + 0.3 * s, top + s},
                              {x + 0.88 * s, top + 0.4 * s},
                              {x + 0.55 * s, top + 0.4 * s}})
                    .done()};
    }
    // Brace tips touch the frame's edges. These parts are open, so partsHit passes over them.
    case S::braceLeft: return {bracePart(f, x, 1)};
    case S::braceRight: return {bracePart(f, r, -1)};
    case S::braces: return {bracePart(f, x, 1), bracePart(f, r, -1)};
    default: return {};
    }
}

namespace {

// The corners of a filled part, its curves sampled.
std::vector<Point> flattened(const OutlinePart& part) {
    std::vector<Point> points;
    // The current pen position, needed as the start of the next cubic, which stores just its
    // controls and end.
    Point at{};
    for (const OutlineStep& s : part.steps) {
        if (s.kind == OutlineStep::Kind::cubic) {
            // Starts at 1 because the start point was already added by the step before; i = 8
            // gives exactly the end point. More samples bring hits closer to the drawn curve at
            // the cost of more edges to test.
            for (int i = 1; i <= 8; ++i) {
                const double t = i / 8.0, u = 1 - t;
                points.push_back(
                    {u * u * u * at.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.to.x,
                     u * u * u * at.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y +
                         t * t * t * s.to.y});
            }
        } else if (s.kind != OutlineStep::Kind::close) {
            points.push_back(s.to);
        }
        if (s.kind != OutlineStep::Kind::close) at = s.to;
    }
    return points;
}

// Where the ray leaves the filled parts: the farthest exit over all of them (a stack's back
// layers reach further than its front one).
std::optional<Point> partsHit(const Ray& ray, const std::vector<OutlinePart>& parts) {
    // Within one part the nearest crossing counts, across parts the farthest. For the 100 by 40
    // stack, a ray to the right leaves the layers at x = 100, 95 and 90, and 100 wins; straight
    // down they end at 30, 35 and 40, and the front layer wins.
    std::optional<Point> best;
    // Starts below zero so that the first hit is taken whatever its distance.
    double bestDistance = -1;
    for (const OutlinePart& part : parts) {
        if (!part.filled) continue;
        const auto hit = polygonHit(ray, flattened(part));
        if (!hit) continue;
        const double d = std::hypot(hit->x - ray.o.x, hit->y - ray.o.y);
        if (d > bestDistance) {
            bestDistance = d;
            best = hit;
        }
    }
    return best;
}

} // namespace

// Only the direction of target matters: a target inside the shape still gives the point on the
// outline beyond it. The tests below run from special to general, and their order matters where a
// shape would satisfy more than one.
Point boundaryPoint(NodeShape shape, const Rect& f, Point target) {
    Point c = center(f);
    double w = f.size.width, h = f.size.height;
    // A frame without a finite, positive size has no outline to meet; the centre is returned, not
    // a NaN that would spread into the edge paths.
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0 || !finite(f.origin)) return c;
    if (!finite(target)) return c;
    Point d = target - c;
    // A target on the centre gives no direction to follow.
    if (std::abs(d.x) < 1e-6 && std::abs(d.y) < 1e-6) return c;
    double inf = std::numeric_limits<double>::infinity();
    double hw = w / 2, hh = h / 2;
    // Scales the direction until it first meets a side; a zero component never reaches its pair of
    // sides, hence infinity. For a 100 by 40 frame and direction (100, 20) the factors are 0.5 and
    // 1, so the hit is (50, 10) from the centre.
    double t = std::min(d.x == 0 ? inf : hw / std::abs(d.x), d.y == 0 ? inf : hh / std::abs(d.y));
    Ray ray{c, d};
    Point box = ray.at(t);

    // Must come before the radius test: outlineCornerRadius has a value for this shape, yet its
    // edges attach to the straight frame.
    if (shape == NodeShape::participant) return box;
    if (isPartOutline(shape)) return partsHit(ray, outlineParts(shape, f)).value_or(box);
    if (std::optional<double> radius = outlineCornerRadius(shape, f.size))
        return roundedRectHit(ray, f, *radius, box);
    switch (shape) {
    case NodeShape::circle:
    case NodeShape::doubleCircle:
    case NodeShape::start:
    case NodeShape::end: {
        // The ray starts at the circle's centre, so one root is negative and dropped; the flag for
        // largest or smallest makes no difference. In a 60 by 40 frame the radius is 20, so edges
        // can end short of the frame.
        auto root = circleRoot(ray, c, std::min(w, h) / 2, false);
        return root ? ray.at(*root) : box;
    }
    case NodeShape::cylinder: return cylinderHit(ray, f).value_or(box);
    default: break;
    }
    // What remains is a polygon or a shape with no outline of its own; the latter gives no corners
    // and keeps the frame hit.
    std::vector<Point> corners = outlinePolygon(shape, f);
    if (corners.empty()) return box;
    return polygonHit(ray, corners).value_or(box);
}

} // namespace tarlo
