#include "app/diagram/NoteCard.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"
#include "engine/layout/kinds/SequenceLayout.h"

#include <QPainter>

#include <algorithm>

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

constexpr double kNoteInset = 8;

// The card grows about the text's centre to hold text drawn taller than the layout measured it
// (its lines are spaced looser than the layout's estimate), rather than letting it run out.
QRectF holdingText(const QRectF& frame, const QRectF& textBox, double textHeight) {
    const double top = textBox.center().y() - textHeight / 2 - kNoteInset;
    const double bottom = textBox.center().y() + textHeight / 2 + kNoteInset;
    return QRectF(QPointF(frame.left(), std::min(frame.top(), top)),
                  QPointF(frame.right(), std::max(frame.bottom(), bottom)));
}

} // namespace

void drawNoteCard(QPainter& p, const QRectF& frame, std::string_view text, const Appearance& a) {
    QRectF box = frame.adjusted(kNoteInset, kNoteInset, -kNoteInset, -kNoteInset);
    MarkdownLines lines = markdownLines(text, MeasuredFont::noteBody, box.width(), a.accent, kNoteBlockStyle);
    drawNoteCard(p, frame, box, lines, a);
}

void drawNoteCard(QPainter& p, const QRectF& frame, const QRectF& textBox, const MarkdownLines& lines,
                  const Appearance& a) {
    drawCard(p, holdingText(frame, textBox, markdownLinesHeight(lines, MeasuredFont::noteBody)), a);
    drawMarkdownLines(p, textBox, lines, MeasuredFont::noteBody, a.primary);
}

MarkdownLines noteCaptionLines(std::string_view text, double frameWidth, const Appearance& a) {
    return markdownLines(text, MeasuredFont::noteBody, DiagramLayout::sequenceNoteWrap(frameWidth), a.accent,
                         kNoteBlockStyle);
}

} // namespace tarlo
