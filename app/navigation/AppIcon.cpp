/*
 * Renders the embedded SVG artwork into pixmaps at the requested sizes.
 */
#include "app/navigation/AppIcon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tarlo {

extern const char kApplicationIconSvg[]; // generated from app/resources/icons/app.tarlo.svg

QPixmap applicationIconPixmap(int side, qreal ratio) {
    QPixmap pixmap(QSize(side, side) * ratio);
    // With the ratio set, the painter works in logical units: side 16 at ratio 2 fills 32 pixels.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QSvgRenderer svg{QByteArray(kApplicationIconSvg)};
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, side, side));
    return pixmap;
}

QIcon applicationIcon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64, 128, 256}) icon.addPixmap(applicationIconPixmap(side, 1));
    return icon;
}

} // namespace tarlo
