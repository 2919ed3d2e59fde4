#include "app/diagram/KindText.h"

#include "app/diagram/DiagramText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <vector>

namespace tarlo {

namespace {

QString oneLine(std::string_view text) {
    QString s = qtext(text);
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// The baseline that centres a line of font vertically on y.
double baselineFor(const QFontMetricsF& m, double centreY) {
    return centreY + (m.ascent() - m.descent()) / 2;
}

} // namespace

double lineWidth(std::string_view text, const QFont& font) {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        return image;
    }();
    return QFontMetricsF(font, &device).horizontalAdvance(oneLine(text));
}

void drawTextLine(QPainter& p, const QRectF& rect, std::string_view text, const QFont& font,
                  const QColor& color, int alignment) {
    if (text.empty() || rect.width() <= 0) return;
    QFontMetricsF m(font, p.device());
    QString s = m.elidedText(oneLine(text), Qt::ElideRight, rect.width());
    if (s.isEmpty()) return;
    double w = m.horizontalAdvance(s);
    double x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - w / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - w;
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(x, baselineFor(m, rect.center().y())), s);
    p.restore();
}

void drawTextBlock(QPainter& p, QPointF centre, double width, std::string_view text, const QFont& font,
                   const QColor& color, int alignment, int maxLines) {
    if (text.empty() || width <= 0) return;
    QString s = qtext(text);
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(s, font, p.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    struct Line {
        int start, length;
        double width;
    };
    std::vector<Line> lines;
    layout.beginLayout();
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        if (maxLines > 0 && static_cast<int>(lines.size()) == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lines.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    QFontMetricsF m(font, p.device());
    double lineHeight = m.height();
    double top = centre.y() - lineHeight * static_cast<double>(lines.size()) / 2;
    p.save();
    p.setFont(font);
    p.setPen(color);
    for (size_t i = 0; i < lines.size(); ++i) {
        QString piece = s.mid(lines[i].start, lines[i].length).trimmed();
        piece.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (more && i + 1 == lines.size())
            piece = m.elidedText(piece + QStringLiteral("\u2026"), Qt::ElideRight, width);
        double w = std::min(width, m.horizontalAdvance(piece));
        double x = centre.x() - width / 2;
        if (alignment & Qt::AlignHCenter)
            x = centre.x() - w / 2;
        else if (alignment & Qt::AlignRight)
            x = centre.x() + width / 2 - w;
        double y = top + lineHeight * static_cast<double>(i);
        p.drawText(QPointF(x, y + m.ascent()), piece);
    }
    p.restore();
}

void drawPlaceholder(QPainter& p, const QRectF& bounds, std::string_view text, const QColor& color,
                     bool centred) {
    QFont font = diagramFont(12);
    if (centred) {
        drawTextLine(p, bounds, text, font, color, Qt::AlignHCenter);
        return;
    }
    QFontMetricsF m(font, p.device());
    drawTextLine(
        p, QRectF(bounds.left() + 20, bounds.top() + 20, std::max(0.0, bounds.width() - 40), m.height()),
        text, font, color);
}

} // namespace tarlo
