/*
 * Draws a tinted card with a dashed border, a warning triangle at its top left, and a title above
 * a message beside it. drawUnsupportedDiagramCard only turns the keyword into a notice;
 * drawNoticeCard does the painting for both. The layout runs from the top-left corner: the icon
 * fixes where the text starts, and the measured title height fixes where the message goes.
 */
#include "app/diagram/UnsupportedDiagramCard.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"

#include <QPainter>

namespace tarlo {

void drawUnsupportedDiagramCard(QPainter& p, const QRectF& rect, const std::optional<std::string>& keyword,
                                const Appearance& a) {
    drawNoticeCard(p, rect, unsupportedDiagramNotice(keyword), a);
}

void drawNoticeCard(QPainter& p, const QRectF& rect, const UnsupportedNotice& notice, const Appearance& a) {
    QPainterPath card = roundedRectPath(rect, 8);
    QColor fill = a.orange, stroke = a.orange;
    fill.setAlphaF(0.06f);
    stroke.setAlphaF(0.45f);
    p.save();
    p.fillPath(card, fill);
    p.setPen(linePen(stroke, 1, Qt::FlatCap, Qt::MiterJoin, {5, 4}));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);

    // The warning triangle with its exclamation mark, 15 high, 1 below the padding.
    QRectF icon(rect.left() + 12, rect.top() + 13, 16, 15);
    QPainterPath triangle;
    triangle.moveTo(icon.center().x(), icon.top());
    triangle.lineTo(icon.bottomRight());
    triangle.lineTo(icon.bottomLeft());
    triangle.closeSubpath();
    p.setPen(linePen(a.orange, 1.5, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(a.orange);
    p.drawPath(triangle);
    p.setPen(linePen(a.textBackground, 1.6, Qt::RoundCap));
    p.drawLine(QPointF(icon.center().x(), icon.top() + 5), QPointF(icon.center().x(), icon.top() + 10));
    p.drawPoint(QPointF(icon.center().x(), icon.top() + 12.5));
    p.restore();

    // In a card 300 wide from x = 0 the icon ends at 28, so the text starts at 38 and gets 250,
    // leaving 12 free on the right. Below 51 the width stays at 1, so the text is not measured
    // against zero or a negative width.
    double left = icon.right() + 10, width = std::max(1.0, rect.right() - 12 - left);
    const std::string& title = notice.title;
    QFont titleFont = measuredFont(MeasuredFont::diagramTitle),
          messageFont = measuredFont(MeasuredFont::diagramSubtitle);
    QSizeF titleSize = textSize(title, titleFont, width);
    drawText(p, QRectF(left, rect.top() + 12, width, titleSize.height()), title, titleFont, a.primary,
             Qt::AlignLeft | Qt::AlignTop);
    const std::string& message = notice.message;
    QSizeF messageSize = textSize(message, messageFont, width);
    drawText(p, QRectF(left, rect.top() + 12 + titleSize.height() + 3, width, messageSize.height()), message,
             messageFont, a.secondary, Qt::AlignLeft | Qt::AlignTop);
}

} // namespace tarlo
