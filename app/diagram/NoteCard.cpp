#include "app/diagram/NoteCard.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"
#include "engine/layout/kinds/SequenceLayout.h"

#include <QPainter>

namespace tarlo {

namespace {

void drawCard(QPainter& p, const QRectF& frame, const Appearance& a) {
    QPainterPath card = roundedRectPath(frame, 6);
    // The page colour underneath keeps lines that pass behind the note out of its text.
    p.fillPath(card, a.textBackground);
    p.fillPath(card, withAlpha(a.yellow, 0.18));
    p.setPen(linePen(withAlpha(a.yellow, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
}

} // namespace

void drawNoteCard(QPainter& p, const QRectF& frame, std::string_view text, const Appearance& a) {
    drawCard(p, frame, a);
    drawMarkdownLabel(p, frame.adjusted(8, 8, -8, -8), text, MeasuredFont::noteBody, a.primary, a.accent,
                      kNoteBlockStyle);
}

void drawNoteCard(QPainter& p, const QRectF& frame, const QRectF& textBox, const MarkdownLines& lines,
                  const Appearance& a) {
    drawCard(p, frame, a);
    drawMarkdownLines(p, textBox, lines, MeasuredFont::noteBody, a.primary);
}

MarkdownLines noteCaptionLines(std::string_view text, double frameWidth, const Appearance& a) {
    return markdownLines(text, MeasuredFont::noteBody, DiagramLayout::sequenceNoteWrap(frameWidth), a.accent,
                         kNoteBlockStyle);
}

void drawNoteCaption(QPainter& p, const QRectF& textBox, const MarkdownLines& lines, const Appearance& a) {
    // Only the text's own box is cleared: a wider plate would read as the lifelines ending. Styled
    // runs are as wide as the painter sets them, so the plate hugs the drawn text.
    QSizeF text = markdownLinesSize(lines, MeasuredFont::noteBody);
    QRectF plate(textBox.center().x() - text.width() / 2 - 4, textBox.center().y() - text.height() / 2 - 2,
                 text.width() + 8, text.height() + 4);
    p.fillPath(roundedRectPath(plate, 4), a.textBackground);
    drawMarkdownLines(p, textBox, lines, MeasuredFont::noteBody, a.secondary, true);
}

} // namespace tarlo
