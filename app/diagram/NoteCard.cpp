#include "app/diagram/NoteCard.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"

#include <QPainter>

namespace tarlo {

void drawNoteCard(QPainter& p, const QRectF& frame, std::string_view text, const Appearance& a) {
    QPainterPath card = roundedRectPath(frame, 6);
    // The page colour underneath keeps lines that pass behind the note out of its text.
    p.fillPath(card, a.textBackground);
    p.fillPath(card, withAlpha(a.yellow, 0.18));
    p.setPen(linePen(withAlpha(a.yellow, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
    drawMarkdownLabel(p, frame.adjusted(8, 8, -8, -8), text, measuredFont(MeasuredFont::noteBody), a.primary,
                      a.accent);
}

void drawNoteCaption(QPainter& p, const QRectF& frame, std::string_view text, const Appearance& a) {
    QFont font = measuredFont(MeasuredFont::noteBody);
    font.setItalic(true);
    // The layout sizes a sequence note tighter than a card, so the caption keeps a smaller inset.
    drawMarkdownLabel(p, frame.adjusted(4, 2, -4, -2), text, font, a.secondary, a.accent);
}

} // namespace tarlo
