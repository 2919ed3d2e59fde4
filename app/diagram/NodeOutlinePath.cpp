#include "app/diagram/NodeOutlinePath.h"

#include <QPolygonF>

#include <algorithm>

namespace tarlo {

namespace {

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QRectF centredSquare(const QRectF& r, double side) {
    return QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
}

QPainterPath cylinder(const QRectF& r) {
    const double c = cylinderCapHeight(r.height());
    const double a = 0.5 * r.width();
    const double k = 0.5522847498;
    const double top = r.top() + c, bottom = r.bottom() - c, midX = r.center().x();
    QPainterPath path;
    path.addEllipse(QRectF(r.left(), r.top(), r.width(), 2 * c));
    path.moveTo(r.left(), top);
    path.lineTo(r.left(), bottom);
    path.cubicTo(r.left(), bottom + k * c, midX - k * a, r.bottom(), midX, r.bottom());
    path.cubicTo(midX + k * a, r.bottom(), r.right(), bottom + k * c, r.right(), bottom);
    path.lineTo(r.right(), top);
    path.cubicTo(r.right(), top - k * c, midX + k * a, r.top(), midX, r.top());
    path.cubicTo(midX - k * a, r.top(), r.left(), top - k * c, r.left(), top);
    path.closeSubpath();
    return path;
}

} // namespace

double cylinderCapHeight(double height) {
    return std::min(12.0, 0.16 * height);
}

QPainterPath roundedRectPath(const QRectF& rect, double radius) {
    QPainterPath path;
    double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath nodeOutlinePath(NodeShape shape, const QRectF& r) {
    const double w = r.width();
    QPainterPath path;
    switch (shape) {
    case NodeShape::rectangle:
    case NodeShape::subroutine:
    case NodeShape::entity:
    case NodeShape::classBox: path = roundedRectPath(r, 4); break;
    case NodeShape::rounded:
    case NodeShape::actor: path = roundedRectPath(r, 9); break;
    case NodeShape::stateNode: path = roundedRectPath(r, 16); break;
    case NodeShape::stadium: path = roundedRectPath(r, std::min(r.width(), r.height()) / 2); break;
    case NodeShape::cylinder: path = cylinder(r); break;
    case NodeShape::circle:
    case NodeShape::start:
    case NodeShape::end: path.addEllipse(centredSquare(r, std::min(r.width(), r.height()))); break;
    case NodeShape::diamond:
        path = polygon({{r.center().x(), r.top()},
                        {r.right(), r.center().y()},
                        {r.center().x(), r.bottom()},
                        {r.left(), r.center().y()}});
        break;
    case NodeShape::hexagon: {
        double i = 0.18 * w;
        path = polygon({{r.left() + i, r.top()},
                        {r.right() - i, r.top()},
                        {r.right(), r.center().y()},
                        {r.right() - i, r.bottom()},
                        {r.left() + i, r.bottom()},
                        {r.left(), r.center().y()}});
        break;
    }
    case NodeShape::asymmetric: {
        double n = std::min(14.0, 0.12 * w);
        path = polygon(
            {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), {r.left() + n, r.center().y()}});
        break;
    }
    case NodeShape::parallelogram: {
        double s = std::min(20.0, 0.16 * w);
        path = polygon({{r.left() + s, r.top()}, r.topRight(), {r.right() - s, r.bottom()}, r.bottomLeft()});
        break;
    }
    case NodeShape::parallelogramAlt: {
        double s = std::min(20.0, 0.16 * w);
        path = polygon({r.topLeft(), {r.right() - s, r.top()}, r.bottomRight(), {r.left() + s, r.bottom()}});
        break;
    }
    case NodeShape::trapezoid: {
        double s = std::min(20.0, 0.16 * w);
        path = polygon({{r.left() + s, r.top()}, {r.right() - s, r.top()}, r.bottomRight(), r.bottomLeft()});
        break;
    }
    case NodeShape::trapezoidAlt: {
        double s = std::min(20.0, 0.16 * w);
        path = polygon({r.topLeft(), r.topRight(), {r.right() - s, r.bottom()}, {r.left() + s, r.bottom()}});
        break;
    }
    case NodeShape::doubleCircle: {
        QRectF outer = centredSquare(r, std::min(r.width(), r.height()));
        path.addEllipse(outer);
        path.addEllipse(outer.adjusted(4, 4, -4, -4));
        break;
    }
    case NodeShape::participant: path.addRect(r); break;
    }
    // Non-zero winding: the double circle fills as one disc, the cylinder's lid stays filled.
    path.setFillRule(Qt::WindingFill);
    return path;
}

} // namespace tarlo
