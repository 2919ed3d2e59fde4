/*
 * Works out where the hint badges of a laid-out diagram sit and paints the visible ones as still
 * glyphs. hintSpots walks the diagram's parts kind by kind, from groups to timeline periods, and
 * turns each hint into a spot with its centre. drawHintGlyphs paints that list in order, so a
 * later badge covers an earlier one where they overlap. Coordinates are the layout's, with y
 * growing downwards.
 */
#include "app/diagram/HintPlacement.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/HintBadgeGlyph.h"
#include "engine/layout/LaidOutLabels.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/text/Text.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace tarlo {

namespace {

using Element = HintSpot::Element;

constexpr double kGroupPad = 6; // the group title's inset, kept by the badge row
constexpr double kTitleGap = 3; // between the title and the badge

HintSpot spot(Element element, std::string id, const Hint& hint, Point centre) {
    HintSpot s;
    s.element = element;
    s.id = std::move(id);
    s.hint = hint;
    s.centre = centre;
    return s;
}

// The badge follows the group title, 3 points after it, on the title row.
Point groupBadgeCentre(const LaidOutGroup& g) {
    // An infinite width keeps the title from wrapping while it is measured.
    static const double kUnwrapped = std::numeric_limits<double>::infinity();
    LabelLines title = labelLines(g.group.label, MeasuredFont::groupLabel, kUnwrapped, textMeasurer());
    double side = hintBadgeSide(false);
    // The taller of title and badge sets the row height, and the badge is centred in it: a title
    // 80 wide and 16 high puts the centre 101 right of and 18 below the frame's origin.
    double row = std::max(title.size.height, side);
    return {g.frame.origin.x + kGroupPad + title.size.width + kTitleGap + side / 2,
            g.frame.origin.y + kGroupPad + row / 2};
}

// A compact badge at the trailing end of each member row that has a note.
void memberRowSpots(const LaidOutNode& n, std::vector<HintSpot>& out) {
    const Node& node = n.node;
    // Row geometry recorded on the laid-out node wins over the MemberBox defaults.
    double first = n.memberHeaderHeight.value_or(MemberBox::kFirstRowTop + MemberBox::headerExtra(node));
    double pitch = n.memberRowPitch.value_or(MemberBox::kRowPitch);
    double side = hintBadgeSide(true);
    // Notes pair with members by index, and either list may be the shorter.
    for (size_t i = 0; i < node.members.size() && i < node.memberNotes.size(); ++i) {
        if (node.memberNotes[i].empty()) continue;
        Point c{n.frame.origin.x + n.frame.size.width - MemberBox::kRowInset - side / 2,
                n.frame.origin.y + first + MemberBox::rowOffset(node, i, pitch) + pitch / 2};
        HintSpot s = spot(Element::memberRow, n.id, Hint{std::nullopt, node.memberNotes[i], std::nullopt}, c);
        // The index among all members, counting those without a note.
        s.row = static_cast<int>(i);
        s.compact = true;
        out.push_back(std::move(s));
    }
}

} // namespace

// Gives the middle path point when there is no label point, the label point itself when the label
// has no text, and otherwise the chip's top right corner. Only the last case applies offset.
std::optional<Point> edgeHintAnchor(const LaidOutEdge& e, Size offset) {
    if (!e.labelPoint) {
        if (e.path.empty()) return std::nullopt;
        return e.path[e.path.size() / 2];
    }
    std::optional<std::string> text = LayoutMetrics::edgeLabelText(e.edge);
    if (!text) return *e.labelPoint;
    double w = 0, h = 0;
    if (e.labelSize) {
        w = e.labelSize->width;
        h = e.labelSize->height / 2;
    } else {
        // Without a laid-out size the width is estimated: 5 graphemes give 47, and a single one is
        // raised from 19 to the minimum of 24.
        double characters = static_cast<double>(graphemeCount(*text));
        w = std::max(24.0, 7 * characters + 12);
        h = 10;
    }
    // Here w is the full width but h already half the height, as labelPoint is the chip's centre:
    // the 47-wide estimate at (100, 50) with no offset gives (123.5, 40).
    return Point{e.labelPoint->x + offset.width + w / 2, e.labelPoint->y + offset.height - h};
}

std::vector<HintSpot> hintSpots(const LaidOutDiagram& laid, const EdgeLabelOffsets& offsets) {
    std::vector<HintSpot> out;
    for (const LaidOutGroup& g : laid.groups)
        if (g.group.hint) out.push_back(spot(Element::group, g.id, *g.group.hint, groupBadgeCentre(g)));
    for (const LaidOutNode& n : laid.nodes)
        if (n.node.hint) {
            const Rect& f = n.frame;
            out.push_back(spot(Element::node, n.id, *n.node.hint, {f.origin.x + f.size.width, f.origin.y}));
        }
    for (const LaidOutNode& n : laid.nodes)
        if (!n.node.memberNotes.empty()) memberRowSpots(n, out);
    for (const LaidOutEdge& e : laid.edges) {
        if (!e.edge.hint) continue;
        auto offset = offsets.find(e.id);
        // An edge with neither a label point nor a path has no anchor and gets no spot.
        if (auto anchor = edgeHintAnchor(e, offset == offsets.end() ? Size{} : offset->second))
            out.push_back(spot(Element::edge, e.id, *e.edge.hint, *anchor));
    }
    for (const LaidOutFrame& f : laid.frames)
        if (f.hint)
            out.push_back(spot(Element::fragment, f.id, *f.hint,
                               {f.rect.origin.x + f.rect.size.width, f.rect.origin.y}));
    if (laid.quadrant)
        for (const QuadrantPoint& p : laid.quadrant->points)
            if (p.hint) {
                // The spot is identified by the point's label; being hidden, it is listed here but
                // not painted by drawHintGlyphs.
                HintSpot s =
                    spot(Element::quadrantPoint, p.label, *p.hint, QuadrantGeometry::plotPoint(p.x, p.y));
                s.hidden = true;
                out.push_back(std::move(s));
            }
    if (laid.journeyLaid)
        for (const LaidOutJourney::Step& s : laid.journeyLaid->steps)
            if (s.step.hint)
                out.push_back(spot(Element::journeyStep, s.id, *s.step.hint,
                                   {s.markerPoint.x + 14, s.markerPoint.y - 12}));
    if (laid.timelineLaid)
        for (const LaidOutTimeline::Period& p : laid.timelineLaid->periods)
            if (p.period.hint) {
                const Rect& f = p.labelFrame;
                out.push_back(spot(Element::timelinePeriod, p.id, *p.period.hint,
                                   {f.origin.x + f.size.width, f.origin.y}));
            }
    return out;
}

void drawHintGlyphs(QPainter& painter, const LaidOutDiagram& laid, const Appearance& a) {
    for (const HintSpot& s : hintSpots(laid))
        if (!s.hidden) drawHintBadgeGlyph(painter, QPointF(s.centre.x, s.centre.y), s.hint, s.compact, a);
}

} // namespace tarlo
