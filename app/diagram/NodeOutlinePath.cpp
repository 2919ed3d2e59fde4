/*
 * Turns a node shape and a rectangle into painter paths, either as one outline or as a list of
 * pieces to be painted in order. Shapes the engine describes as parts are replayed step by step;
 * the rest go through a chain of cases that ends in a circle. The two forms meet: a shape without
 * parts has its outline as its single piece, and the outline of a shape with parts is gathered
 * from the filled ones. No state is kept between calls.
 */
#include "app/diagram/NodeOutlinePath.h"

#include <QPolygonF>

#include <algorithm>

namespace tarlo {

namespace {

QRectF centredSquare(const QRectF& r, double side) {
    return QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
}

QPainterPath cylinder(const QRectF& r) {
    const double c = cylinderCapHeight(r.height());
    const double a = 0.5 * r.width();
    // Share of the radius at which the control points sit so that one cubic closely follows a
    // quarter of an ellipse. Each end of the body is two such quarters.
    const double k = 0.5522847498;
    const double top = r.top() + c, bottom = r.bottom() - c, midX = r.center().x();
    // The lid turns the way the body does, so that under non-zero winding it is filled, not a hole.
    QPainterPath lid;
    lid.addEllipse(QRectF(r.left(), r.top(), r.width(), 2 * c));
    QPainterPath path = lid.toReversed();
    path.moveTo(r.left(), top);
    path.lineTo(r.left(), bottom);
    path.cubicTo(r.left(), bottom + k * c, midX - k * a, r.bottom(), midX, r.bottom());
    path.cubicTo(midX + k * a, r.bottom(), r.right(), bottom + k * c, r.right(), bottom);
    path.lineTo(r.right(), top);
    // The body closes along the upper half of the lid's ellipse, so the lid's lower half is what
    // shows as a separate line.
    path.cubicTo(r.right(), top - k * c, midX + k * a, r.top(), midX, r.top());
    path.cubicTo(midX - k * a, r.top(), r.left(), top - k * c, r.left(), top);
    path.closeSubpath();
    return path;
}

QPainterPath piecePath(const OutlinePart& part) {
    QPainterPath path;
    for (const OutlineStep& s : part.steps) {
        switch (s.kind) {
        case OutlineStep::Kind::move: path.moveTo(s.to.x, s.to.y); break;
        case OutlineStep::Kind::line: path.lineTo(s.to.x, s.to.y); break;
        case OutlineStep::Kind::cubic: path.cubicTo(s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.to.x, s.to.y); break;
        case OutlineStep::Kind::close: path.closeSubpath(); break;
        }
    }
    return path;
}

Rect frameOf(const QRectF& r) {
    return {{r.x(), r.y()}, {r.width(), r.height()}};
}

// A box with a second one stacked behind it, up and to the right; only the back box's visible
// edges are drawn.
QPainterPath collections(const QRectF& r) {
    const double d = 4;
    QPainterPath path;
    path.addRect(r.adjusted(0, d, -d, 0));
    // For a frame of 100 by 40 at the origin the front box is 96 by 36 at (0, 4), and this open
    // line runs (4, 4), (4, 0), (100, 0), (100, 36), (96, 36). It stays open so that no stroke
    // crosses the front box.
    path.moveTo(r.left() + d, r.top() + d);
    path.lineTo(r.left() + d, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom() - d);
    path.lineTo(r.right() - d, r.bottom() - d);
    return path;
}

// A cylinder lying on its side, its open end facing right.
QPainterPath queue(const QRectF& r) {
    const double c = std::min(10.0, r.width() / 6);
    QPainterPath path;
    path.moveTo(r.right() - c, r.top());
    path.lineTo(r.left() + c, r.top());
    // Angles count counter-clockwise from three o'clock: 90 with a sweep of 180 goes from the top
    // through the left to the bottom, and the 270 below from the bottom through the right to the
    // top, back to the start.
    path.arcTo(QRectF(r.left(), r.top(), 2 * c, r.height()), 90, 180);
    path.lineTo(r.right() - c, r.bottom());
    path.arcTo(QRectF(r.right() - 2 * c, r.top(), 2 * c, r.height()), 270, 180);
    path.addEllipse(QRectF(r.right() - 2 * c, r.top(), 2 * c, r.height()));
    return path;
}

} // namespace

std::vector<OutlinePiece> nodeOutlinePieces(NodeShape shape, const QRectF& r) {
    if (!isPartOutline(shape)) return {{nodeOutlinePath(shape, r), true}};
    std::vector<OutlinePiece> pieces;
    for (const OutlinePart& part : outlineParts(shape, frameOf(r))) {
        QPainterPath path = piecePath(part);
        path.setFillRule(Qt::WindingFill);
        pieces.push_back({std::move(path), part.filled});
    }
    return pieces;
}

QPainterPath roundedRectPath(const QRectF& rect, double radius) {
    QPainterPath path;
    // A radius of 15 in a 40 by 20 box becomes 10, a negative one 0. The sides must not be
    // negative, or the clamp's bounds would cross.
    double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath nodeOutlinePath(NodeShape shape, const QRectF& r) {
    const Rect frame = frameOf(r);
    QPainterPath path;
    if (isPartOutline(shape)) {
        // The area the filled parts cover; a shape of open marks only covers its frame.
        for (const OutlinePart& part : outlineParts(shape, frame))
            if (part.filled) path.addPath(piecePath(part));
        if (path.isEmpty()) path.addRect(r);
    } else if (shape == NodeShape::participant) {
        path.addRect(r);
    } else if (shape == NodeShape::collections) {
        path = collections(r);
    } else if (shape == NodeShape::queue) {
        path = queue(r);
    } else if (std::optional<double> radius = outlineCornerRadius(shape, frame.size)) {
        path = roundedRectPath(r, *radius);
    } else if (std::vector<Point> corners = outlinePolygon(shape, frame); !corners.empty()) {
        QPolygonF polygon;
        for (Point p : corners) polygon << QPointF(p.x, p.y);
        path.addPolygon(polygon);
        // A polygon is added open; without this the edge from the last corner to the first would
        // not be stroked.
        path.closeSubpath();
    } else if (shape == NodeShape::cylinder) {
        path = cylinder(r);
    } else {
        // A shape that no case above claimed becomes a circle as wide as the shorter side: 40
        // across in a 60 by 40 frame.
        QRectF outer = centredSquare(r, std::min(r.width(), r.height()));
        path.addEllipse(outer);
        if (shape == NodeShape::doubleCircle)
            path.addEllipse(
                outer.adjusted(kDoubleCircleGap, kDoubleCircleGap, -kDoubleCircleGap, -kDoubleCircleGap));
    }
    // Non-zero winding: the double circle fills as one disc, the cylinder's lid stays filled.
    path.setFillRule(Qt::WindingFill);
    return path;
}

} // namespace tarlo
