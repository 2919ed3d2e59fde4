#pragma once
// Small helpers every drawing routine shares: pens that state their caps, joins and miter
// limit, and colours at an opacity.

#include "app/theme/Appearance.h"
#include "engine/model/DrawingTable.h"

#include <QColor>
#include <QList>
#include <QPainter>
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

// The colour of a role of the shared drawing table in this appearance.
inline QColor inkColor(drawing::Ink ink, const Appearance& a) {
    switch (ink) {
    case drawing::Ink::text: return a.primary;
    case drawing::Ink::secondary: return a.secondary;
    case drawing::Ink::tertiary: return a.tertiary;
    case drawing::Ink::edge:
        return QColor::fromRgbF(a.scheme == ColorScheme::dark ? 0.68f : 0.4f,
                                a.scheme == ColorScheme::dark ? 0.68f : 0.4f,
                                a.scheme == ColorScheme::dark ? 0.68f : 0.4f);
    case drawing::Ink::background: return a.textBackground;
    case drawing::Ink::surface: return a.controlBackground;
    }
    return a.primary;
}

// A dash pattern of the drawing table as the pens take it.
inline std::vector<double> dashes(drawing::Dash dash) {
    return {dash[0], dash[1]};
}

// color with its opacity replaced by alpha.
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The round material behind floating controls: a capsule filled at an opacity with a faint rim.
inline void paintCapsule(QPainter& p, const QRectF& bounds, const QColor& fill, const QColor& rim) {
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(rim, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

} // namespace tarlo
