/*
 * Draws and measures single lines of text: the text is flattened to one line, matched with a font
 * by textFont, shortened to its box and placed by its baseline. The placeholder goes through the
 * same path.
 */
#include "app/diagram/KindText.h"

#include "app/diagram/DiagramText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tarlo {

namespace {

// Each break becomes its own space, so a CR LF pair leaves two.
QString oneKindLine(std::string_view text) {
    QString s = drawnText(qtext(text));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// The baseline that centres a line of font vertically on y.
double baselineFor(const QFontMetricsF& m, double centreY) {
    // Ascent 12 and descent 4 around 50 give baseline 54, so the line spans 42 to 58.
    return centreY + (m.ascent() - m.descent()) / 2;
}

} // namespace

double lineWidth(std::string_view text, const QFont& font) {
    // Font metrics depend on the device, so a prepared one-pixel image, made once, stands in for a
    // painter.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        return image;
    }();
    QString line = oneKindLine(text);
    return QFontMetricsF(textFont(font, line), &device).horizontalAdvance(line);
}

void drawTextLine(QPainter& p, const QRectF& rect, std::string_view text, const QFont& face,
                  const QColor& color, int alignment) {
    if (text.empty() || rect.width() <= 0) return;
    QString line = oneKindLine(text);
    QFont font = textFont(face, line);
    QFontMetricsF m(font, p.device());
    const QString s = shortenedLine(line, m, rect.width());
    if (s.isEmpty()) return;
    double x = alignedLeft(rect, m.horizontalAdvance(s), alignment);
    p.save();
    p.setFont(font);
    p.setPen(color);
    drawBaselineText(p, QPointF(x, baselineFor(m, rect.center().y())), s);
    p.restore();
}

void drawPlaceholder(QPainter& p, const QRectF& bounds, std::string_view text, const QColor& color,
                     bool centred) {
    QFont font = diagramFont(12);
    if (centred) {
        drawTextLine(p, bounds, text, font, color, Qt::AlignHCenter);
        return;
    }
    // The box is exactly one line high, so centring in it puts the text's top 20 below the bounds.
    QFontMetricsF m(font, p.device());
    drawTextLine(
        p, QRectF(bounds.left() + 20, bounds.top() + 20, std::max(0.0, bounds.width() - 40), m.height()),
        text, font, color);
}

} // namespace tarlo
