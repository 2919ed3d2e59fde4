#include "app/diagram/DiagramText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmark-gfm.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tarlo {

namespace {

// Measuring happens on a device of the same resolution as the drawing.
QPaintDevice& diagramPaintDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        return image;
    }();
    return device;
}

struct StyledText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// Explicit line breaks become line separators, which the layout honours inside one paragraph.
QString withLineSeparators(QString s) {
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return s;
}

struct Line {
    double width;
    double y;
    QTextLine line;
};

// Lays text out in lines no wider than width (unbounded for width <= 0).
std::vector<Line> layLines(QTextLayout& layout, double width, int maxLines, double& height) {
    QTextOption option;
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    QFontMetricsF metrics(layout.font());
    std::vector<Line> lines;
    height = 0;
    layout.beginLayout();
    // Stopping at the measurers' height keeps a label of a million characters from being laid
    // out line by line to the end.
    while ((maxLines <= 0 || static_cast<int>(lines.size()) < maxLines) && height < kMaxTextHeight) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width > 0 ? width : 1e7);
        line.setPosition(QPointF(0, height));
        lines.push_back({line.naturalTextWidth(), height, line});
        height += line.height();
    }
    layout.endLayout();
    return lines;
}

void drawStyled(QPainter& painter, const QRectF& rect, const StyledText& styled, const QFont& font,
                const QColor& color, int alignment, int maxLines) {
    if (styled.text.isEmpty()) return;
    QTextLayout layout(styled.text, font, painter.device());
    layout.setFormats(styled.formats);
    double height = 0;
    std::vector<Line> lines = layLines(layout, rect.width(), maxLines, height);
    double top = rect.top();
    if (alignment & Qt::AlignVCenter)
        top = rect.center().y() - height / 2;
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - height;
    painter.save();
    painter.setPen(color);
    for (const Line& l : lines) {
        double x = rect.left();
        if (alignment & Qt::AlignHCenter)
            x = rect.center().x() - l.width / 2;
        else if (alignment & Qt::AlignRight)
            x = rect.right() - l.width;
        l.line.draw(&painter, QPointF(x, top));
    }
    painter.restore();
}

QSizeF styledSize(const StyledText& styled, const QFont& font, double maxWidth, int maxLines) {
    if (styled.text.isEmpty()) return {0, 0};
    QTextLayout layout(styled.text, font, &diagramPaintDevice());
    double height = 0;
    std::vector<Line> lines = layLines(layout, maxWidth, maxLines, height);
    double width = 0;
    for (const Line& l : lines) width = std::max(width, l.width);
    return {width, height};
}

// Inline Markdown to text with format ranges; block structure is ignored, soft and hard line
// breaks are kept as written.
StyledText markdownText(std::string_view source, const QFont& font, const QColor& linkColor) {
    StyledText out;
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> doc(
        cmark_parse_document(source.data(), source.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    if (!doc) return {withLineSeparators(qtext(source)), {}};
    std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(doc.get()), cmark_iter_free);
    int bold = 0, italic = 0, link = 0;
    bool firstBlock = true;
    cmark_event_type ev;
    while ((ev = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        int delta = ev == CMARK_EVENT_ENTER ? 1 : -1;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_STRONG: bold += delta; break;
        case CMARK_NODE_EMPH: italic += delta; break;
        case CMARK_NODE_LINK: link += delta; break;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            if (ev == CMARK_EVENT_ENTER && !firstBlock) out.text += QChar::LineSeparator;
            firstBlock = false;
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out.text += QChar::LineSeparator; break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE: {
            bool isCode = cmark_node_get_type(node) == CMARK_NODE_CODE;
            const char* literal = cmark_node_get_literal(node);
            QString piece = QString::fromUtf8(literal ? literal : "");
            int start = static_cast<int>(out.text.size());
            out.text += piece;
            if (bold || italic || link || isCode) {
                QTextCharFormat f;
                if (bold) f.setFontWeight(QFont::Bold);
                if (italic) f.setFontItalic(true);
                if (link) {
                    f.setForeground(linkColor);
                    f.setFontUnderline(true);
                }
                if (isCode) {
                    QFont mono = diagramFont(font.pointSizeF() * 0.92, FontWeight::regular, true);
                    f.setFontFamilies(mono.families());
                }
                out.formats.push_back({start, static_cast<int>(piece.size()), f});
            }
            break;
        }
        default: break;
        }
    }
    return out;
}

} // namespace

void prepareDiagramImage(QImage& image) {
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
}

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont diagramFont(double pixelSize, FontWeight weight, bool monospaced) {
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("Inter"));
    font.setStyleHint(monospaced ? QFont::Monospace : QFont::SansSerif);
    // Paint devices here are 72 dots per inch, so points are logical pixels.
    font.setPointSizeF(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    // The measurer shapes unhinted outlines; hinting would widen some lines past their box.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QFont measuredFont(MeasuredFont style) {
    const FontStyle& s = fontStyle(style);
    FontWeight weight = s.monospaced           ? FontWeight::regular
                        : s.weightTrait >= 0.4 ? FontWeight::bold
                        : s.weightTrait > 0    ? FontWeight::medium
                                               : FontWeight::regular;
    return diagramFont(s.size, weight, s.monospaced);
}

void drawText(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
              const QColor& color, int alignment, int maxLines) {
    drawStyled(painter, rect, {withLineSeparators(qtext(text)), {}}, font, color, alignment, maxLines);
}

QSizeF textSize(std::string_view text, const QFont& font, double maxWidth, int maxLines) {
    return styledSize({withLineSeparators(qtext(text)), {}}, font, maxWidth, maxLines);
}

void drawMarkdownLabel(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
                       const QColor& color, const QColor& linkColor) {
    drawStyled(painter, rect, markdownText(text, font, linkColor), font, color, Qt::AlignCenter, 0);
}

double markdownLabelHeight(std::string_view text, const QFont& font, double width) {
    return styledSize(markdownText(text, font, QColor()), font, width, 0).height();
}

} // namespace tarlo
