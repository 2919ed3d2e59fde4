#include "app/kinds/SectionBands.h"

#include "app/diagram/DrawingStyle.h"

#include <QPainter>

#include <array>

namespace tarlo {

QColor sectionBandColor(size_t index, const Appearance& a) {
    const std::array<QColor, 6> palette{a.blue, a.teal, a.orange, a.purple, a.pink, a.green};
    return palette[index % palette.size()];
}

void drawSectionBands(QPainter& p, const std::vector<SectionColumnBand>& bands, double height,
                      const Appearance& a) {
    for (size_t i = 0; i < bands.size(); ++i)
        p.fillRect(QRectF(bands[i].minX, 0, bands[i].maxX - bands[i].minX, height),
                   withAlpha(sectionBandColor(i, a), 0.06));
}

void drawNoteLeaders(QPainter& p, const std::vector<LaidOutNote>& notes, const Appearance& a) {
    QPen pen = linePen(withAlpha(a.secondary, 0.4), 1);
    pen.setDashPattern({3, 3});
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const LaidOutNote& n : notes) {
        if (!n.leaderTo) continue;
        QPointF centre(n.frame.origin.x + n.frame.size.width / 2, n.frame.origin.y + n.frame.size.height / 2);
        p.drawLine(centre, QPointF(n.leaderTo->x, n.leaderTo->y));
    }
    p.restore();
}

} // namespace tarlo
