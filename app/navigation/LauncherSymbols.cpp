/*
 * Draws each symbol from lines and simple shapes on a fixed grid centred on the origin, then lets
 * the painter's transform fit it to the box. launcherIcon runs the same drawing into a transparent
 * pixmap, so painted symbols and button icons share one set of shapes. The caller's painter state
 * is saved first and restored at the end, which leaves each case free to change pen and brush.
 */
#include "app/navigation/LauncherSymbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace tarlo {

void paintLauncherSymbol(QPainter& p, LauncherSymbol symbol, const QRectF& box, const QColor& tint) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 16-unit grid, scaled to the box.
    double side = std::min(box.width(), box.height());
    // With the origin at the centre, the grid runs from -8 to 8 both ways. A 22 by 18 box gives
    // side 18 and scale 1.125, so the 1.4 pen is drawn about 1.6 wide.
    p.translate(box.center());
    p.scale(side / 16.0, side / 16.0);
    QPen pen(tint, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case LauncherSymbol::plus:
        p.drawLine(QPointF(-5, 0), QPointF(5, 0));
        p.drawLine(QPointF(0, -5), QPointF(0, 5));
        break;
    case LauncherSymbol::stack: {
        auto layer = [&](double y) {
            p.drawPolygon(QPolygonF{{-6.5, y}, {0, y - 3.2}, {6.5, y}, {0, y + 3.2}});
        };
        // Drawn from the bottom layer up: the filled middle layer covers the part of the lower
        // outline that lies behind it, so the order must stay.
        layer(3.2);
        p.setBrush(tint.lighter(100));
        layer(-0.2);
        p.setBrush(Qt::NoBrush);
        layer(-3.6);
        break;
    }
    case LauncherSymbol::chevronRight: p.drawPolyline(QPolygonF{{-2, -5}, {3, 0}, {-2, 5}}); break;
    case LauncherSymbol::book:
        p.drawPolyline(QPolygonF{{0, -4}, {-3, -5.5}, {-7, -5.5}, {-7, 5}, {-3, 5}, {0, 6.5}});
        p.drawPolyline(QPolygonF{{0, -4}, {3, -5.5}, {7, -5.5}, {7, 5}, {3, 5}, {0, 6.5}});
        p.drawLine(QPointF(0, -4), QPointF(0, 6.5));
        break;
    case LauncherSymbol::bubbles: {
        QPainterPath left;
        left.addRoundedRect(QRectF(-7.5, -6.5, 10, 7.5), 2.5, 2.5);
        // Starts an open second outline on the bubble's bottom edge (y = -6.5 + 7.5 = 1) for its
        // tail.
        left.moveTo(-5.5, 1);
        left.lineTo(-6.5, 3.5);
        left.lineTo(-3, 1);
        p.drawPath(left);
        p.drawPolyline(
            QPolygonF{{4.5, -3}, {7.5, -3}, {7.5, 4}, {6, 4}, {6.5, 6.5}, {3.5, 4}, {-1, 4}, {-1, 3}});
        break;
    }
    case LauncherSymbol::warning: {
        QPainterPath triangle;
        triangle.moveTo(0, -6.5);
        triangle.lineTo(7.2, 6);
        triangle.lineTo(-7.2, 6);
        triangle.closeSubpath();
        p.setPen(QPen(tint, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(tint);
        p.drawPath(triangle);
        // The mark must stand out from the filled triangle, so a light tint gets black and a
        // darker one white.
        QColor mark = tint.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white);
        p.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -2.5), QPointF(0, 1.5));
        p.drawPoint(QPointF(0, 4));
        break;
    }
    case LauncherSymbol::personCircle:
        p.drawEllipse(QPointF(0, 0), 7, 7);
        p.drawEllipse(QPointF(0, -2), 2.6, 2.6);
        // Angles are in sixteenths of a degree, anticlockwise from three o'clock: 30 to 150
        // degrees, the top of the ellipse, forms the shoulders.
        p.drawArc(QRectF(-4.6, 1.8, 9.2, 8), 30 * 16, 120 * 16);
        break;
    case LauncherSymbol::checkmarkCircle:
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QPointF(0, 0), 7.5, 7.5);
        p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{{-3.5, 0.3}, {-1, 3}, {3.8, -2.8}});
        break;
    case LauncherSymbol::circle: p.drawEllipse(QPointF(0, 0), 7, 7); break;
    case LauncherSymbol::play:
        p.setBrush(tint);
        p.drawPolygon(QPolygonF{{-4, -5.5}, {5.5, 0}, {-4, 5.5}});
        break;
    case LauncherSymbol::docOnDoc:
        p.drawRoundedRect(QRectF(-6, -4, 8.5, 10.5), 1.5, 1.5);
        p.drawPolyline(QPolygonF{{-2.5, -5.5}, {-2.5, -6.5}, {6, -6.5}, {6, 4}, {4.5, 4}});
        break;
    case LauncherSymbol::checkmark: p.drawPolyline(QPolygonF{{-5, 0.5}, {-1.5, 4.5}, {5.5, -4.5}}); break;
    }
    p.restore();
}

QIcon launcherIcon(LauncherSymbol symbol, const QColor& tint, int size) {
    qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // At ratio 2 a size of 14 makes 28 device pixels, while the painter still works in 14 logical
    // units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintLauncherSymbol(p, symbol, QRectF(0, 0, size, size), tint);
    p.end();
    return QIcon(pixmap);
}

} // namespace tarlo
