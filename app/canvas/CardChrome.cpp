/*
 * Measures a diagram's header and wraps it, with padding, round a drawing of known size, then
 * paints that frame. around settles the geometry once and keeps the text beside the heights it
 * measured; draw lays out from those stored heights, so a height above 0 stands for a text that is
 * present.
 */
#include "app/canvas/CardChrome.h"

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"

#include <QPainter>

#include <algorithm>

namespace tarlo {

namespace {

const QFont& titleFont() {
    static const QFont font = diagramFont(13);
    return font;
}

const QFont& subtitleFont() {
    static const QFont font = diagramFont(11);
    return font;
}

constexpr double kHeaderGap = 10;  // between the header and the drawing
constexpr double kHeaderLines = 2; // between title and subtitle
constexpr double kCorner = 14;

bool hasText(const std::optional<std::string>& s) {
    return s && !s->empty();
}

} // namespace

CardChrome CardChrome::around(const Diagram& d, QSizeF drawing) {
    CardChrome c;
    c.kind = d.kind;
    c.title = d.title;
    c.subtitle = d.subtitle;
    double headerWidth = 0;
    if (hasText(d.title)) {
        // Measured in the same font that draw uses, so the stored height fits the painted line.
        QSizeF t = textSize(*d.title, titleFont());
        c.titleHeight = t.height();
        headerWidth = t.width();
    }
    if (hasText(d.subtitle)) {
        QSizeF t = textSize(*d.subtitle, subtitleFont());
        c.subtitleHeight = t.height();
        headerWidth = std::max(headerWidth, t.width());
    }
    double header =
        c.titleHeight + c.subtitleHeight + (c.titleHeight > 0 && c.subtitleHeight > 0 ? kHeaderLines : 0);
    // With a 16 high title and a 13 high subtitle the header is 16 + 13 + 2 + 10 = 41, and the
    // drawing starts at y 61. Without either text it stays 0, and the drawing starts at the
    // padding.
    if (header > 0) header += kHeaderGap;
    c.size =
        QSizeF(std::max(drawing.width(), headerWidth) + 2 * padding, drawing.height() + header + 2 * padding);
    c.inner = QRectF(QPointF(padding, padding + header), drawing);
    return c;
}

void CardChrome::draw(QPainter& p, const Appearance& a) const {
    // The border is 1 wide and centred on its path, so half a unit of inset keeps the stroke
    // within the card's size.
    QRectF card = QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = a.secondary;
    border.setAlphaF(0.18f);
    p.setPen(QPen(border, 1));
    p.setBrush(kind == DiagramKind::diff ? a.textBackground : a.windowBackground);
    p.drawRoundedRect(card, kCorner, kCorner);
    double y = padding;
    double width = size.width() - 2 * padding;
    if (titleHeight > 0) {
        drawText(p, QRectF(padding, y, width, titleHeight), *title, titleFont(), a.secondary,
                 Qt::AlignLeft | Qt::AlignTop, 1);
        y += titleHeight + kHeaderLines;
    }
    if (subtitleHeight > 0)
        drawText(p, QRectF(padding, y, width, subtitleHeight), *subtitle, subtitleFont(), a.tertiary,
                 Qt::AlignLeft | Qt::AlignTop, 1);
}

} // namespace tarlo
