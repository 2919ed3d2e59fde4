#include "app/kinds/GanttView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/KindText.h"
#include "app/diagram/QtGeometry.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace tarlo {

namespace {

// The part of the drawing that reaches a raster device, so a tile of a long chart draws only its
// own rows; everything on other devices (recordings, printers).
QRectF reachedPart(const QPainter& p, const QRectF& whole) {
    const QPaintDevice* d = p.device();
    if (!d || (d->devType() != QInternal::Image && d->devType() != QInternal::Pixmap &&
               d->devType() != QInternal::Widget))
        return whole;
    bool invertible = false;
    QTransform back = p.deviceTransform().inverted(&invertible);
    if (!invertible) return whole;
    QRectF part = back.mapRect(QRectF(0, 0, d->width(), d->height()));
    if (p.hasClipping()) part &= p.clipBoundingRect();
    return part.adjusted(-4, -4, 4, 4); // outlines and antialiasing reach past a frame
}

} // namespace

QColor ganttBarColor(GanttTaskStatus status, const Appearance& a) {
    switch (status) {
    case GanttTaskStatus::normal: return withAlpha(a.accent, 0.75);
    case GanttTaskStatus::done: return withAlpha(a.secondary, 0.4);
    case GanttTaskStatus::active: return withAlpha(a.green, 0.8);
    case GanttTaskStatus::crit: return withAlpha(a.red, 0.8);
    case GanttTaskStatus::milestone: return a.orange;
    case GanttTaskStatus::vert: return a.purple;
    }
    return a.accent;
}

void drawGanttView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    const Appearance& a = env.a;
    double W = laid.bounds.size.width, H = laid.bounds.size.height;
    if (laid.bars.empty()) {
        drawPlaceholder(p, QRectF(0, 0, W, H), "No tasks", a.secondary);
        return;
    }
    double edge = laid.bars.front().labelFrame.size.width + 12;
    for (const Rect& r : laid.ganttExcluded) p.fillRect(qrect(r), withAlpha(a.secondary, 0.09));
    for (size_t i = 1; i < laid.bands.size(); i += 2)
        p.fillRect(QRectF(edge, laid.bands[i].minY, W - edge, laid.bands[i].maxY - laid.bands[i].minY),
                   withAlpha(a.secondary, 0.05));
    p.setPen(linePen(withAlpha(a.secondary, 0.15), 1));
    for (const GanttTick& t : laid.ticks) p.drawLine(QPointF(t.x, 28), QPointF(t.x, H - 8));
    p.setPen(linePen(withAlpha(a.secondary, 0.28), 1));
    p.drawLine(QPointF(edge, 28), QPointF(edge, H - 8));
    if (laid.todayX) {
        // The written style, where there is one, over the theme's dashed orange line.
        const NodeStyle style = laid.todayStyle ? laid.todayStyle->line : NodeStyle{};
        const double width = std::clamp(style.strokeWidth.value_or(1.5), 0.5, 20.0);
        QPen today = linePen(withAlpha(env.color(style.stroke).value_or(a.orange),
                                       laid.todayStyle ? laid.todayStyle->opacity.value_or(0.7) : 0.7),
                             width);
        // A written style is solid unless it sets dashes.
        const std::vector<double> dashes =
            laid.todayStyle ? dashLengths(style.strokeDashArray) : std::vector<double>{3, 3};
        QList<qreal> pattern;
        for (double d : dashes) pattern.append(d / width); // Qt counts dashes in pen widths
        if (pattern.size() % 2) pattern.append(pattern);   // an odd list repeats, as on the page
        if (!pattern.isEmpty() && std::ranges::all_of(pattern, [](qreal d) { return d > 0; }))
            today.setDashPattern(pattern);
        p.setPen(today);
        p.drawLine(QPointF(*laid.todayX, 26), QPointF(*laid.todayX, H - 8));
    }
    const QRectF reached = reachedPart(p, QRectF(0, 0, W, H));
    for (const GanttBar& bar : laid.bars) {
        // A dragged bar is drawn by its drag layer; its title stays.
        if (!env.shows(bar.id)) continue;
        QRectF frame = qrect(bar.barFrame);
        if (!frame.intersects(reached)) continue;
        QColor fill = ganttBarColor(bar.task.status, a);
        if (bar.task.status == GanttTaskStatus::vert) {
            p.setPen(linePen(fill, 2));
            p.drawLine(QPointF(frame.center().x(), frame.top()), QPointF(frame.center().x(), frame.bottom()));
            continue;
        }
        QPainterPath shape;
        if (bar.task.status == GanttTaskStatus::milestone) {
            shape.moveTo(frame.center().x(), frame.top());
            shape.lineTo(frame.right(), frame.center().y());
            shape.lineTo(frame.center().x(), frame.bottom());
            shape.lineTo(frame.left(), frame.center().y());
            shape.closeSubpath();
        } else {
            shape.addRoundedRect(frame, 4, 4);
        }
        p.fillPath(shape, fill);
        // A critical task of another state keeps that state's fill inside a red outline.
        if (bar.task.critical.value_or(false))
            p.strokePath(shape, linePen(a.red, 2));
        else if (bar.task.status == GanttTaskStatus::done)
            p.strokePath(shape, linePen(withAlpha(a.secondary, 0.45), 1));
    }

    QFont tickFont = diagramFont(10), sectionFont = diagramFont(11, FontWeight::semibold),
          barFont = diagramFont(11);
    // Tick labels share the axis: each keeps to the room between its neighbours.
    for (size_t i = 0; i < laid.ticks.size(); ++i) {
        const GanttTick& t = laid.ticks[i];
        double room = W;
        if (i > 0) room = std::min(room, t.x - laid.ticks[i - 1].x);
        if (i + 1 < laid.ticks.size()) room = std::min(room, laid.ticks[i + 1].x - t.x);
        double w = std::min(lineWidth(t.label, tickFont) + 1, std::max(0.0, room - 4));
        drawTextLine(p, QRectF(t.x - w / 2, 9, w, 14), t.label, tickFont, a.secondary, Qt::AlignHCenter);
    }
    for (const GanttBand& band : laid.bands)
        if (!band.label.empty())
            drawTextLine(p, QRectF(7, band.minY + 13 - 8, edge - 14, 16), band.label, sectionFont,
                         a.secondary);
    for (const GanttBar& bar : laid.bars)
        if (qrect(bar.labelFrame).intersects(reached))
            drawTextLine(p, qrect(bar.labelFrame), bar.task.title, barFont, a.primary);
}

} // namespace tarlo
