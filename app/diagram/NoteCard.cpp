#include "app/diagram/NoteCard.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"

#include <QPainter>

namespace tarlo {

void drawNoteCard(QPainter& p, const QRectF& frame, std::string_view text, const Appearance& a) {
    QPainterPath card = roundedRectPath(frame, 6);
    p.fillPath(card, a.textBackground);
    p.fillPath(card, withAlpha(a.yellow, 0.14));
    p.setPen(linePen(withAlpha(a.yellow, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
    drawMarkdownLabel(p, frame.adjusted(8, 8, -8, -8), text, MeasuredFont::noteBody, a.primary,
                      a.accent);
}

} // namespace tarlo
