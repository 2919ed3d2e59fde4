#include "app/diagram/NoteCard.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"
#include "engine/layout/SequenceLayout.h"

#include <QPainter>

#include <algorithm>

namespace tarlo {

void drawNoteCard(QPainter& p, const QRectF& frame, std::string_view text, const Appearance& a) {
    QPainterPath card = roundedRectPath(frame, 6);
    // The page colour underneath keeps lines that pass behind the note out of its text.
    p.fillPath(card, a.textBackground);
    p.fillPath(card, withAlpha(a.yellow, 0.18));
    p.setPen(linePen(withAlpha(a.yellow, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
    drawMarkdownLabel(p, frame.adjusted(8, 8, -8, -8), text, MeasuredFont::noteBody, a.primary,
                      a.accent);
}

MarkdownLines noteCaptionLines(std::string_view text, double frameWidth, const Appearance& a) {
    double pad = fontStyle(MeasuredFont::noteBody).padWidth;
    return markdownLines(text, MeasuredFont::noteBody, std::min(frameWidth - pad, DiagramLayout::kSequenceNoteMaxWrap),
                         a.accent);
}

void drawNoteCaption(QPainter& p, const QRectF& frame, const MarkdownLines& lines, const Appearance& a) {
    // Only the text's own box is cleared: a wider plate would read as the lifelines ending.
    QSizeF text = markdownLinesSize(lines, MeasuredFont::noteBody);
    QRectF plate(frame.center().x() - text.width() / 2 - 4, frame.center().y() - text.height() / 2 - 2,
                 text.width() + 8, text.height() + 4);
    p.fillPath(roundedRectPath(plate, 4), a.textBackground);
    double inset = fontStyle(MeasuredFont::noteBody).padWidth / 2;
    drawMarkdownLines(p, frame.adjusted(inset, 0, -inset, 0), lines, MeasuredFont::noteBody, a.secondary, true);
}

} // namespace tarlo
