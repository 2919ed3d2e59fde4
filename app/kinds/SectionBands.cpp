/*
 * Paints the section columns, their names and the note leaders for views whose steps are grouped
 * in sections. A view starts with drawSectionBackdrop: false means the placeholder has been
 * painted and there is nothing more to draw. The tints fill the whole height, so they have to come
 * before the view's own marks, while names and leaders are separate calls that the view places
 * between its later layers.
 */
#include "app/kinds/SectionBands.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "engine/layout/kinds/TimelineLayout.h"

#include <QPainter>

#include <algorithm>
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

bool drawSectionBackdrop(QPainter& p, const LaidOutDiagram& laid, const std::vector<SectionColumnBand>* bands,
                         std::string_view emptyText, const Appearance& a) {
    double W = laid.bounds.size.width, H = laid.bounds.size.height;
    if (!bands) {
        drawPlaceholder(p, QRectF(0, 0, W, H), emptyText, a.secondary);
        return false;
    }
    drawSectionBands(p, *bands, H, a);
    return true;
}

void drawSectionLabels(QPainter& p, const std::vector<SectionColumnBand>& bands, const Appearance& a) {
    using namespace DiagramLayout;
    const QFont font = measuredFont(MeasuredFont::bandLabel);
    // Wrapped whole within the band, as the layout measured them.
    for (const SectionColumnBand& band : bands) {
        // A band narrower than its two insets would give a negative wrapping width, so at least 1
        // is kept.
        const double width = std::max(1.0, band.maxX - band.minX - 2 * kSectionNameInset);
        const QString lines = measuredLines(band.label, MeasuredFont::bandLabel, width);
        const double count = static_cast<double>(lines.count(QChar::LineSeparator) + 1);
        // The centre moves down with the line count so that the top of the block stays at
        // kSectionNameTop: two lines put it one line height lower, three lines one and a half.
        drawLineBlock(p, QPointF((band.minX + band.maxX) / 2, kSectionNameTop + count * kSectionNameLine / 2),
                      width, lines, font, a.secondary);
    }
}

void drawNoteLeaders(QPainter& p, const std::vector<LaidOutNote>& notes, const Appearance& a) {
    QPen pen = linePen(withAlpha(a.secondary, 0.4), 1);
    pen.setDashPattern({3, 3});
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const LaidOutNote& n : notes) {
        if (!n.leaderTo) continue;
        // The leader starts under its own note, so the note cards have to be painted after this
        // pass.
        QPointF centre(n.frame.origin.x + n.frame.size.width / 2, n.frame.origin.y + n.frame.size.height / 2);
        p.drawLine(centre, QPointF(n.leaderTo->x, n.leaderTo->y));
    }
    p.restore();
}

} // namespace tarlo
