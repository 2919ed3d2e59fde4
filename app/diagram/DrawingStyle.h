#pragma once
// Small helpers every drawing routine shares: pens that state their caps, joins and miter
// limit, and colours at an opacity.

#include <QColor>
#include <QPen>

namespace tarlo {

// A solid pen; butt caps and miter joins (limit 10) unless stated.
inline QPen linePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
                    Qt::PenJoinStyle join = Qt::MiterJoin) {
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    return pen;
}

// color with its opacity replaced by alpha.
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace tarlo
