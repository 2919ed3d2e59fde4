#pragma once
// Small helpers every drawing routine shares: pens that state their caps, joins and miter
// limit, and colours at an opacity.

#include <QColor>
#include <QList>
#include <QPen>

#include <algorithm>
#include <vector>

namespace tarlo {

// A pen with butt caps and miter joins (limit 10) unless stated; dashes are lengths in points
// (an odd list repeats, as in a stroke-dasharray), none or a zero width draws solid.
inline QPen linePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
                    Qt::PenJoinStyle join = Qt::MiterJoin, std::vector<double> dashes = {}) {
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    if (!dashes.empty() && width > 0) {
        // Qt measures dashes in pen widths and needs pairs.
        if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
        QList<qreal> pattern;
        for (double d : dashes) pattern.push_back(std::max(d, 0.0) / width);
        pen.setDashPattern(pattern);
    }
    return pen;
}

// color with its opacity replaced by alpha.
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace tarlo
