/*
 * Turns the points of an edge into a stroked line with its end marks and labels. drawEdge has
 * edgeStrokePath build the line, trimmed at its ends, together with the untrimmed tips and the
 * points from which they are approached. It strokes the line with a hole left for the label, then
 * draws either cardinality marks or arrowheads at the tips, each oriented by its approach point.
 * edgeStroke supplies the pen beforehand, and the label functions paint separately from the line.
 */
#include "app/diagram/EdgeRendering.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"
#include "app/diagram/QtGeometry.h"
#include "engine/text/Text.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

// The lower bound avoids dividing by zero. Two coinciding points give a zero vector, so a marker
// built from it collapses onto its tip instead of getting invalid coordinates.
QPointF unit(QPointF v) {
    return v / std::max(length(v), 0.001);
}

// A quarter turn. With y growing downwards, a vector pointing right becomes one pointing down,
// which halfArrowheadPath relies on to choose its side.
QPointF perpendicular(QPointF u) {
    return {-u.y(), u.x()};
}

void strokeMarker(QPainter& p, const QPainterPath& path, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// from only sets the direction, since the marks have fixed sizes. atTail matters to the half and
// stick kinds alone, because the others are symmetric about the line.
void drawArrow(QPainter& p, ArrowKind kind, QPointF tip, QPointF from, const QColor& color, bool atTail) {
    switch (kind) {
    case ArrowKind::none: return;
    case ArrowKind::halfTop:
    case ArrowKind::halfBottom: p.fillPath(halfArrowheadPath(kind, tip, from, atTail), color); return;
    case ArrowKind::stickTop:
    case ArrowKind::stickBottom:
        strokeMarker(p, halfArrowheadPath(kind, tip, from, atTail),
                     linePen(color, 1.6, Qt::RoundCap, Qt::RoundJoin));
        return;
    case ArrowKind::open:
        strokeMarker(p, triangleArrowheadPath(tip, from), linePen(color, 1.6, Qt::FlatCap, Qt::RoundJoin));
        return;
    case ArrowKind::filled: {
        QPainterPath path = triangleArrowheadPath(tip, from);
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, color);
        return;
    }
    case ArrowKind::async:
        strokeMarker(p, openArrowheadPath(tip, from), linePen(color, 1.4, Qt::RoundCap, Qt::RoundJoin));
        return;
    case ArrowKind::cross:
        strokeMarker(p, crossMarkPath(tip, from), linePen(color, 1.6, Qt::RoundCap, Qt::MiterJoin));
        return;
    case ArrowKind::circle: {
        // The centre lies one radius behind the tip, so the circle touches the tip instead of
        // covering it.
        QPointF c = tip - unit(tip - from) * 4;
        QPainterPath path;
        path.addEllipse(c, 4, 4);
        strokeMarker(p, path, linePen(color, 1.6, Qt::FlatCap, Qt::MiterJoin));
        return;
    }
    case ArrowKind::filledDiamond:
    case ArrowKind::hollowDiamond: {
        // The diamond is 14 long and 10 wide: its side corners are 7 behind the tip and 5 to
        // either side.
        const QPointF u = unit(tip - from), side = perpendicular(u) * 5;
        QPainterPath path(tip);
        path.lineTo(tip - u * 7 + side);
        path.lineTo(tip - u * 14);
        path.lineTo(tip - u * 7 - side);
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        // The hollow diamond hides the line's end under the background it is filled with.
        if (kind == ArrowKind::filledDiamond) {
            p.fillPath(path, color);
        } else {
            p.setPen(linePen(color, 1.6, Qt::FlatCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        return;
    }
    }
}

// d points into the node.
void drawCardinalityMark(QPainter& p, ERCardinality mark, QPointF at, QPointF d, const QColor& color) {
    QPointF perp = perpendicular(d);
    QPainterPath path;
    auto bar = [&](double k) {
        path.moveTo(at - k * d + 5 * perp);
        path.lineTo(at - k * d - 5 * perp);
    };
    auto circle = [&](double k) { path.addEllipse(at - k * d, 3.5, 3.5); };
    // Three toes spread from a root 11 away from the node to the border, ending at the tip itself
    // and 6 to either side of it.
    auto crowsFoot = [&] {
        QPointF root = at - 11 * d;
        for (QPointF end : {at, at + 6 * perp, at - 6 * perp}) {
            path.moveTo(root);
            path.lineTo(end);
        }
    };
    switch (mark) {
    case ERCardinality::exactlyOne:
        bar(6);
        bar(11);
        break;
    case ERCardinality::zeroOrOne:
        bar(12);
        circle(6);
        break;
    case ERCardinality::oneOrMany:
        crowsFoot();
        // The bar stands 4 beyond the root of the crow's foot, so the two stay apart.
        bar(15);
        break;
    case ERCardinality::zeroOrMany:
        crowsFoot();
        // With a radius of 3.5 the circle covers 13.5 to 20.5, which leaves it clear of the root
        // at 11.
        circle(17);
        break;
    }
    strokeMarker(p, path, linePen(color, 1.6, Qt::RoundCap, Qt::RoundJoin));
}

} // namespace

// Moves p toward guide by trim, or away from it when trim is negative, but by no more than their
// distance. From (100, 0) toward (80, 0), a trim of 5 gives (95, 0), 30 stops at (80, 0) and -5
// gives (105, 0). Points that practically coincide have no direction, so p is returned as it is.
QPointF trimmedEndpoint(QPointF p, QPointF guide, std::optional<double> trim) {
    double d = length(guide - p);
    if (!trim || *trim == 0 || d <= 1e-4) return p;
    return p + (guide - p) * std::clamp(*trim / d, -1.0, 1.0);
}

// Bezier control points for the segment from pts[i] to pts[i + 1] of a Catmull-Rom spline: each
// tangent follows the chord between the neighbours, one sixth of it long. At the ends the missing
// neighbour is replaced by the end point itself. The caller must keep i + 1 below the number of
// points. For (0, 0), (30, 0), (60, 30) and i = 0 this gives (5, 0) and (20, -5).
std::pair<QPointF, QPointF> smoothingControlPoints(size_t i, const std::vector<QPointF>& pts) {
    size_t n = pts.size();
    QPointF c1 = pts[i] + (pts[i + 1] - pts[i > 0 ? i - 1 : 0]) / 6;
    QPointF c2 = pts[i + 1] - (pts[std::min(i + 2, n - 1)] - pts[i]) / 6;
    return {c1, c2};
}

// Builds one of three forms: a smooth spline through five or more curved points, a single cubic
// for exactly four, or straight segments. A curved edge of two or three points is therefore drawn
// straight. With fewer than two points the result stays marked as empty and the tips must not be
// used.
EdgeStrokePath edgeStrokePath(const std::vector<QPointF>& pts, bool curved, std::optional<double> headTrim,
                              std::optional<double> tailTrim) {
    EdgeStrokePath out;
    size_t n = pts.size();
    if (n < 2) return out;
    out.empty = false;
    // The tips stay at the untrimmed ends, so markers reach the node even when the line stops
    // short of it.
    out.headTip = pts[n - 1];
    out.tailTip = pts[0];
    // This suits all three forms: for a cubic it is the first control point, and for a spline the
    // first control point lies on the line toward it.
    out.tailApproach = pts[1];
    if (curved && n >= 5) {
        auto [first, unused] = smoothingControlPoints(0, pts);
        out.line.moveTo(trimmedEndpoint(pts[0], first, tailTrim));
        for (size_t i = 0; i + 1 < n; ++i) {
            auto [c1, c2] = smoothingControlPoints(i, pts);
            // Only the last segment is trimmed, along its own final tangent; inner points stay
            // where they are so that the segments join.
            QPointF end = i + 2 == n ? trimmedEndpoint(pts[n - 1], c2, headTrim) : pts[i + 1];
            out.line.cubicTo(c1, c2, end);
            // Overwritten on each pass, so after the loop it holds the control point of the last
            // segment, which gives the direction of the head.
            out.headApproach = c2;
        }
    } else if (curved && n == 4) {
        out.line.moveTo(trimmedEndpoint(pts[0], pts[1], tailTrim));
        out.line.cubicTo(pts[1], pts[2], trimmedEndpoint(pts[3], pts[2], headTrim));
        out.headApproach = pts[2];
    } else {
        out.line.moveTo(trimmedEndpoint(pts[0], pts[1], tailTrim));
        for (size_t i = 1; i + 1 < n; ++i) out.line.lineTo(pts[i]);
        out.line.lineTo(trimmedEndpoint(pts[n - 1], pts[n - 2], headTrim));
        out.headApproach = pts[n - 2];
    }
    return out;
}

// A closed triangle 10 long and 10 wide. With the tip at (100, 0) and the line coming from the
// left, the back corners are (90, 5) and (90, -5).
QPainterPath triangleArrowheadPath(QPointF tip, QPointF from) {
    QPointF u = unit(tip - from), perp = perpendicular(u);
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip - 10 * u + 5 * perp);
    path.lineTo(tip - 10 * u - 5 * perp);
    path.closeSubpath();
    return path;
}

QPainterPath openArrowheadPath(QPointF tip, QPointF from) {
    QPointF u = unit(tip - from), perp = perpendicular(u);
    QPainterPath path;
    // The tip is the middle point of one continuous stroke, so the pen's join rounds it; the back
    // stays open.
    path.moveTo(tip - 11 * u + 4.5 * perp);
    path.lineTo(tip);
    path.lineTo(tip - 11 * u - 4.5 * perp);
    return path;
}

QPainterPath halfArrowheadPath(ArrowKind kind, QPointF tip, QPointF from, bool atTail) {
    QPointF u = unit(tip - from);
    // Left of the message's direction is above a message drawn left to right; at the tail the
    // message runs against u.
    bool top = kind == ArrowKind::halfTop || kind == ArrowKind::stickTop;
    // At the head of a line drawn left to right the perpendicular points down, so a top mark needs
    // -1 to go up. At the tail u is reversed and the perpendicular points up, so a top mark needs
    // +1. Comparing top with atTail covers both cases, and the bottom kinds get the opposite sign.
    QPointF side = perpendicular(u) * (top == atTail ? 1.0 : -1.0);
    QPainterPath path;
    // The stick kinds are a single barb to be stroked, while the half kinds close back along the
    // line into a triangle to be filled.
    if (kind == ArrowKind::stickTop || kind == ArrowKind::stickBottom) {
        path.moveTo(tip);
        path.lineTo(tip - 10 * u + 6 * side);
        return path;
    }
    path.moveTo(tip);
    path.lineTo(tip - 10 * u + 6 * side);
    path.lineTo(tip - 10 * u);
    path.closeSubpath();
    return path;
}

QPainterPath crossMarkPath(QPointF tip, QPointF from) {
    QPointF u = unit(tip - from), perp = perpendicular(u);
    // The centre is 5 behind the tip and the arms reach 5 along and 5 across, so the cross spans
    // from the tip to 10 behind it. With the tip at (100, 0), one stroke runs from (100, 5) to
    // (90, -5).
    QPointF c = tip - 5 * u;
    QPainterPath path;
    path.moveTo(c + 5 * (u + perp));
    path.lineTo(c - 5 * (u + perp));
    path.moveTo(c + 5 * (u - perp));
    path.lineTo(c - 5 * (u - perp));
    return path;
}

std::vector<double> dashLengths(const std::optional<std::string>& text) {
    std::vector<double> out;
    if (!text) return out;
    std::string s = *text;
    // Lengths may be separated by commas, spaces or both, so commas become spaces before
    // splitting. Pieces that do not parse as a number are skipped.
    std::replace(s.begin(), s.end(), ',', ' ');
    for (std::string_view piece : split(s, ' ')) {
        if (std::optional<double> v = parseDecimal(piece)) out.push_back(*v);
    }
    return out;
}

QColor defaultEdgeColor(const Appearance& appearance) {
    return inkColor(drawing::Ink::edge, appearance);
}

EdgeStroke edgeStroke(const Edge& edge, const TarloTheme& theme, const Appearance& appearance,
                      const QColor& defaultColor) {
    // The edge's own stroke colour wins if the theme can resolve it, and its own width wins over
    // the one chosen by line kind.
    QColor color = theme.color(edge.style.stroke, appearance.scheme).value_or(defaultColor);
    double width = edge.style.strokeWidth.value_or(edge.line == EdgeLine::thick ? drawing::thickEdgeWidth
                                                                                : drawing::edgeWidth);
    std::vector<double> dashes = dashLengths(edge.style.strokeDashArray);
    // A non-empty dash text replaces the default dashes of a dashed line even when no number can
    // be read from it; the list is then empty and linePen draws a solid line.
    bool hasDashText = edge.style.strokeDashArray && !edge.style.strokeDashArray->empty();
    // The namespace is spelled out because the local vector hides the function of the same name.
    if (!hasDashText && edge.line == EdgeLine::dashed) dashes = tarlo::dashes(drawing::edgeDash);
    return {color, linePen(color, width, Qt::RoundCap, Qt::RoundJoin, std::move(dashes))};
}

void drawEdge(QPainter& p, const Edge& edge, const std::vector<QPointF>& points, bool curved,
              std::optional<double> headTrim, std::optional<double> tailTrim, const EdgeStroke& stroke,
              const QColor& markColor, std::optional<QPointF> labelPoint, std::optional<QSizeF> labelSize) {
    EdgeStrokePath path = edgeStrokePath(points, curved, headTrim, tailTrim);
    // Leaves before the first save, so saves and restores stay paired. An invisible edge gets no
    // end marks either.
    if (path.empty || edge.line == EdgeLine::invisible) return;
    const QColor& color = stroke.color;
    p.save();
    if (labelPoint && labelSize && labelSize->width() > 0 && labelSize->height() > 0) {
        // The line stops short of its label: clip to the line's own reach less the label, and only
        // when the two meet. A clip the size of the device per edge costs time by the edge.
        QRectF label(*labelPoint - QPointF(labelSize->width() / 2, labelSize->height() / 2), *labelSize);
        // The control points enclose the curve itself but not its thickness, so the margin makes
        // room for the stroke, its round caps and antialiasing.
        double margin = stroke.pen.widthF() + 2;
        QRectF reach = path.line.controlPointRect().adjusted(-margin, -margin, margin, margin);
        if (reach.intersects(label)) {
            QPainterPath mask;
            // Under the odd-even rule the label lies inside two outlines and becomes a hole. The
            // outer rectangle has to contain the whole label for this: where the label stuck out,
            // it would count once and let the line show through.
            mask.addRect(reach.united(label).adjusted(-1, -1, 1, 1));
            mask.addPath(roundedRectPath(label, 4));
            mask.setFillRule(Qt::OddEvenFill);
            p.setClipPath(mask, Qt::IntersectClip);
        }
    }
    p.setPen(stroke.pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path.line);
    // Drops the label clip before the end marks are drawn, so a label close to a node does not cut
    // into them.
    p.restore();

    p.save();
    // One cardinality at either end is enough to suppress the arrowheads at both ends. Cardinality
    // marks take markColor, while arrowheads follow the colour of the line.
    if (edge.headCardinality || edge.tailCardinality) {
        if (edge.headCardinality)
            drawCardinalityMark(p, *edge.headCardinality, path.headTip,
                                unit(path.headTip - path.headApproach), markColor);
        if (edge.tailCardinality)
            drawCardinalityMark(p, *edge.tailCardinality, path.tailTip,
                                unit(path.tailTip - path.tailApproach), markColor);
    } else {
        drawArrow(p, edge.arrow, path.headTip, path.headApproach, color, false);
        drawArrow(p, edge.tailArrow, path.tailTip, path.tailApproach, color, true);
    }
    p.restore();
}

MeasuredFont edgeLabelFont(bool isPayload) {
    return isPayload ? MeasuredFont::edgeLabel : MeasuredFont::edgeLabelPlain;
}

void drawEdgeLabelChip(QPainter& p, const LabelLines& label, bool isPayload, const Appearance& appearance) {
    // The chip hugs the text as the painter sets it.
    QPointF centre = qrect(label.box).center();
    QSizeF textBox = drawnSize(label);
    // Leaves 5 on the left and right and 2 above and below: a text of 60 by 14 gets a chip of 70
    // by 18. The chip is centred on the laid-out box but takes its size from the drawn text.
    QSizeF chip(textBox.width() + 10, textBox.height() + 4);
    QRectF rect(centre - QPointF(chip.width() / 2, chip.height() / 2), chip);
    QPainterPath shape = roundedRectPath(rect, drawing::chipRadius);
    p.save();
    if (isPayload) {
        QColor tint = appearance.accent;
        tint.setAlphaF(0.06f);
        p.fillPath(shape, tint);
    }
    QColor background = appearance.textBackground;
    background.setAlphaF(0.9f);
    p.fillPath(shape, background);
    QColor outline = appearance.secondary;
    outline.setAlphaF(static_cast<float>(drawing::chipStrokeAlpha));
    QPen pen = linePen(outline, 0.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
    // Starts below the upper padding of 2 and is exactly as tall as the text, which leaves the
    // same 2 underneath.
    QRectF textRect(rect.left(), rect.top() + 2, rect.width(), textBox.height());
    drawLines(p, textRect, qlines(label), measuredFont(label.style),
              inkColor(drawing::chipTextInk, appearance), Qt::AlignHCenter | Qt::AlignTop);
}

// Unlike the label in the middle of an edge, these get no chip behind them, only centred text in
// the secondary colour.
void drawEdgeEndLabels(QPainter& p, const LabelLines& tail, const LabelLines& head,
                       const Appearance& appearance) {
    drawLabel(p, tail, appearance.secondary, Qt::AlignCenter);
    drawLabel(p, head, appearance.secondary, Qt::AlignCenter);
}

} // namespace tarlo
