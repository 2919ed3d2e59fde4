/*
 * Paints a laid-out radar chart back to front: rings, spokes, then each curve with its legend row,
 * and axis names last so the curves' washes do not cover them. Positions come from the layout
 * record; the helpers here only turn point lists into closed shapes. Without a layout or axes a
 * placeholder takes the chart's place.
 */
#include "app/kinds/RadarView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/diagram/QtGeometry.h"
#include "charts/ChartPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tarlo {

namespace {

constexpr double kCurveAlpha = 0.25;

QPolygonF polygonOf(const std::vector<Point>& points) {
    QPolygonF polygon;
    for (const Point& pt : points) polygon << QPointF(pt.x, pt.y);
    return polygon;
}

// A closed curve through every point, rounded by tension; straight sides without one.
QPainterPath curvePath(const std::vector<Point>& points, std::optional<double> tension) {
    QPainterPath path;
    const size_t n = points.size();
    if (n == 0) return path;
    // Indexes wrap, so the last point leads back to the first, and i + n - 1 reaches the point
    // before i without an unsigned index dropping below zero.
    auto at = [&](size_t i) { return QPointF(points[i % n].x, points[i % n].y); };
    path.moveTo(at(0));
    for (size_t i = 0; i < n; ++i) {
        if (!tension || *tension <= 0 || n < 3) {
            path.lineTo(at(i + 1));
            continue;
        }
        const double t = *tension;
        // Each control point leans along the line between its point's two neighbours. With t 0.2
        // on the square (0,0), (10,0), (10,10), (0,10), the first side gets controls (2,-2) and
        // (8,-2), so it bulges outward.
        path.cubicTo(at(i) + t * (at(i + 1) - at(i + n - 1)), at(i + 1) - t * (at(i + 2) - at(i)), at(i + 1));
    }
    path.closeSubpath();
    return path;
}

} // namespace

void drawRadarView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!laid.radarLayout || laid.radarLayout->axes.empty()) {
        drawPlaceholder(p, QRectF(0, 0, laid.bounds.size.width, laid.bounds.size.height), "No axes",
                        env.a.secondary, true);
        return;
    }
    const LaidOutRadar& r = *laid.radarLayout;
    const QPointF centre(r.centre.x, r.centre.y);
    const QFont label = measuredFont(MeasuredFont::nodeCaption);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(withAlpha(env.a.secondary, 0.3), 1));
    for (double ring : r.rings) {
        if (r.graticule == RadarGraticule::circle) {
            p.drawEllipse(centre, ring, ring);
            continue;
        }
        std::vector<Point> corners;
        // A corner lies on its axis at ring / radius of the way to the end: ring 25 of radius 100
        // is a quarter of it.
        for (const LaidOutRadarAxis& a : r.axes)
            corners.push_back({r.centre.x + (a.end.x - r.centre.x) * ring / r.radius,
                               r.centre.y + (a.end.y - r.centre.y) * ring / r.radius});
        p.drawPolygon(polygonOf(corners));
    }
    p.setPen(linePen(withAlpha(env.a.secondary, 0.55), 1));
    // Lengthens or shortens the drawn spokes alone; rings and names keep their places.
    const double spoke = r.axisScale.value_or(1);
    for (const LaidOutRadarAxis& a : r.axes)
        p.drawLine(centre, centre + spoke * (QPointF(a.end.x, a.end.y) - centre));
    for (const LaidOutRadarCurve& c : r.curves) {
        const QColor color = ChartPalette::color(c.colorIndex, env.dark());
        p.setPen(linePen(color, 2, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(withAlpha(color, kCurveAlpha));
        p.drawPath(curvePath(c.points, r.curveTension));
        // Without a swatch the curve gets no legend row, name included.
        if (!c.swatch) continue;
        const Rect& s = *c.swatch;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(qrect(s), 2, 2);
        drawLine(
            p,
            QRectF(s.origin.x + s.size.width + 6, s.origin.y - 4, laid.bounds.size.width, s.size.height + 8),
            c.label, label, env.a.primary, Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (const LaidOutRadarAxis& a : r.axes) {
        const Rect& f = a.labelFrame;
        drawLine(p, qrect(f), a.label, label, env.a.primary, Qt::AlignCenter);
    }
    p.restore();
}

} // namespace tarlo
