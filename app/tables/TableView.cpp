#include "app/tables/TableView.h"

#include "app/diagram/DeviceBands.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/diagram/TaskCheckbox.h"
#include "app/tables/TableInlineText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace tarlo {

namespace {

constexpr double kRadius = 6, kPadding = 12;

enum class Anchor { leading, centre, trailing };

Anchor anchorOf(ColumnAlignment a) {
    switch (a) {
    case ColumnAlignment::center: return Anchor::centre;
    case ColumnAlignment::right: return Anchor::trailing;
    default: return Anchor::leading;
    }
}

double leftFor(Anchor anchor, double x, double width) {
    return anchor == Anchor::leading ? x : anchor == Anchor::centre ? x - width / 2 : x - width;
}

// The font of one formatted run of cell text.
QFont runFont(const QFont& base, const QTextCharFormat& f) {
    QFont font = base;
    if (f.hasProperty(QTextFormat::FontFamilies)) {
        font = diagramFont(base.pointSizeF() * 0.92, FontWeight::regular, true);
    }
    if (f.hasProperty(QTextFormat::FontWeight)) font.setWeight(QFont::Bold);
    if (f.hasProperty(QTextFormat::FontItalic)) font.setItalic(true);
    if (f.hasProperty(QTextFormat::FontStrikeOut)) font.setStrikeOut(true);
    if (f.hasProperty(QTextFormat::FontUnderline)) font.setUnderline(true);
    return font;
}

// One line of inline text whose anchor point (leading, centre or trailing) is at (x, midY),
// drawn run by run, and clipped to clip only when it does not fit (clipping every cell would
// cost more than drawing it).
void drawInline(QPainter& p, const InlineText& t, const QFont& font, const QFontMetricsF& m,
                const QColor& color, double x, double midY, Anchor anchor, const QRectF& clip) {
    if (t.text.isEmpty()) return;
    QString line = t.text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    struct Run {
        QString text;
        QFont font;
        double width;
    };
    std::vector<Run> runs;
    auto plain = [&](qsizetype from, qsizetype to) {
        if (to > from)
            runs.push_back({line.mid(from, to - from), font, m.horizontalAdvance(line.mid(from, to - from))});
    };
    qsizetype at = 0;
    for (const QTextLayout::FormatRange& r : t.formats) {
        plain(at, r.start);
        QFont f = runFont(font, r.format);
        QString piece = line.mid(r.start, r.length);
        runs.push_back({piece, f, QFontMetricsF(f, p.device()).horizontalAdvance(piece)});
        at = r.start + r.length;
    }
    plain(at, line.size());
    double w = 0;
    for (const Run& r : runs) w += r.width;
    double left = leftFor(anchor, x, w);
    bool fits = left >= clip.left() - 0.5 && left + w <= clip.right() + 0.5;
    if (!fits) {
        p.save();
        p.setClipRect(clip, Qt::IntersectClip);
    }
    p.setPen(color);
    double baseline = midY + (m.ascent() - m.descent()) / 2;
    for (const Run& r : runs) {
        p.setFont(r.font);
        p.drawText(QPointF(left, baseline), r.text);
        left += r.width;
    }
    if (!fits) p.restore();
}

// Text may run into the cell's padding: the column was measured for it, and drawn glyphs may be
// a pixel or two wider than measured at some device scales.
QRectF textClip(const QRectF& cell) {
    return cell.adjusted(2, 0, -2, 0);
}

// Fills rect inside the card; only rects that reach a rounded corner need the card's shape.
void fillInCard(QPainter& p, const QRectF& rect, const QColor& color, const QRectF& card,
                const QPainterPath& shape) {
    bool corner = (rect.left() < card.left() + kRadius || rect.right() > card.right() - kRadius) &&
                  (rect.top() < card.top() + kRadius || rect.bottom() > card.bottom() - kRadius);
    if (!corner) {
        p.fillRect(rect, color);
        return;
    }
    QPainterPath piece;
    piece.addRect(rect);
    p.fillPath(piece.intersected(shape), color);
}

constexpr int kBandRows = 30; // a card row blends at most 3 spans: 90 a band

// The part of a vertical line from top to bottom that crosses band, with its ends beyond it.
QLineF verticalIn(double x, double top, double bottom, const QRectF& band) {
    return QLineF(x, std::max(top, band.top() - 2), x, std::min(bottom, band.bottom() + 2));
}

} // namespace

void drawTableView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env, const TableRowQuery& query) {
    const Appearance& a = env.a;
    QRectF bounds(0, 0, laid.bounds.size.width, laid.bounds.size.height);
    if (!laid.table || laid.table->data.columns.empty()) {
        drawPlaceholder(p, bounds, "Empty table", a.secondary);
        return;
    }
    const LaidOutTable& t = *laid.table;
    const TableData& data = t.data;
    std::vector<size_t> rows = displayedRows(data, query);
    size_t columns = data.columns.size();
    auto width = [&](size_t c) { return c < t.columnWidths.size() ? t.columnWidths[c] : 48.0; };
    double gridWidth = 0;
    for (size_t c = 0; c < columns; ++c) gridWidth += width(c);
    size_t rowCount = std::max<size_t>(rows.size(), 1);
    double gridHeight = t.headerHeight + t.rowHeight * static_cast<double>(rowCount);
    QRectF card(0, 0, gridWidth, gridHeight);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    QColor gridColor = withAlpha(a.secondary, 0.16);

    p.save();
    // Between the rounded corners a band of the card is a plain rectangle.
    auto straight = [&](const QRectF& band) {
        return band.top() >= kRadius + 1 && band.bottom() <= gridHeight - kRadius - 1;
    };
    inDeviceBands(p, card, kBandRows, [&](const QRectF& band) {
        if (!straight(band)) return p.fillPath(shape, a.textBackground);
        QPainterPath piece;
        piece.addRect(QRectF(0, band.top() - 2, gridWidth, band.height() + 4));
        p.fillPath(piece, a.textBackground);
    });

    // Header.
    inDeviceBands(p, QRectF(0, 0, gridWidth, t.headerHeight), kBandRows, [&](const QRectF&) {
        fillInCard(p, QRectF(0, 0, gridWidth, t.headerHeight), withAlpha(a.secondary, 0.12), card, shape);
    });
    QFont headerFont = diagramFont(12.5, FontWeight::medium), cellFont = diagramFont(12.5);
    QFontMetricsF headerMetrics(headerFont, p.device()), cellMetrics(cellFont, p.device());
    double x = 0;
    for (size_t c = 0; c < columns; ++c) {
        QRectF cell(x, 0, width(c), t.headerHeight);
        QRectF content = cell.adjusted(kPadding, 0, -kPadding, 0);
        x += width(c);
        if (content.width() <= 1) continue;
        Anchor anchor = anchorOf(data.columns[c].alignment);
        double ax = anchor == Anchor::leading  ? content.left()
                    : anchor == Anchor::centre ? content.center().x()
                                               : content.right();
        drawInline(p, MarkdownTableInlineText::attributed(data.columns[c].name), headerFont, headerMetrics,
                   a.primary, ax, cell.center().y(), anchor, textClip(cell));
    }

    if (rows.empty()) {
        drawTextLine(p, QRectF(0, t.headerHeight, gridWidth, t.rowHeight), "No matching rows",
                     diagramFont(11), a.secondary, Qt::AlignHCenter);
    } else {
        // Rows outside the device (a long table in a small view) are not drawn.
        QRectF visible =
            p.worldTransform().inverted().mapRect(QRectF(0, 0, p.device()->width(), p.device()->height()));
        if (p.hasClipping()) visible &= p.clipBoundingRect();
        double firstY = visible.top() - t.headerHeight, lastY = visible.bottom() - t.headerHeight;
        size_t firstRow =
            t.rowHeight > 0 ? static_cast<size_t>(std::max(0.0, std::floor(firstY / t.rowHeight))) : 0;
        size_t endRow = t.rowHeight > 0
                            ? static_cast<size_t>(std::clamp(std::ceil(lastY / t.rowHeight) + 1, 0.0,
                                                             static_cast<double>(rows.size())))
                            : rows.size();
        for (size_t i = firstRow | 1; i < endRow; i += 2)
            fillInCard(
                p, QRectF(0, t.headerHeight + t.rowHeight * static_cast<double>(i), gridWidth, t.rowHeight),
                withAlpha(a.secondary, 0.05), card, shape);
        std::map<std::pair<int64_t, int64_t>, const std::string*> tints;
        for (const TableCellHighlight& h : t.cellHighlights) tints[{h.row, h.column}] = &h.color;
        QColor ink = withAlpha(a.primary, 0.85);
        x = 0;
        for (size_t c = 0; c < columns; ++c) {
            Anchor anchor = anchorOf(data.columns[c].alignment);
            double w = width(c);
            for (size_t i = firstRow; i < endRow; ++i) {
                size_t r = rows[i];
                QRectF cell(x, t.headerHeight + t.rowHeight * static_cast<double>(i), w, t.rowHeight);
                if (!tints.empty())
                    if (auto it = tints.find({static_cast<int64_t>(r), static_cast<int64_t>(c)});
                        it != tints.end())
                        if (auto color = env.theme.color(*it->second, a.scheme))
                            fillInCard(p, cell, withAlpha(*color, 0.14), card, shape);
                QRectF content = cell.adjusted(kPadding, 0, -kPadding, 0);
                if (content.width() <= 1 || c >= data.rows[r].size() || data.rows[r][c].empty()) continue;
                const std::string& text = data.rows[r][c];
                double ax = anchor == Anchor::leading  ? content.left()
                            : anchor == Anchor::centre ? content.center().x()
                                                       : content.right();
                if (auto box = TableTaskCheckbox::parse(text)) {
                    InlineText label = MarkdownTableInlineText::attributed(box->label);
                    double labelWidth = label.text.isEmpty() ? 0 : cellMetrics.horizontalAdvance(label.text);
                    double gap = label.text.isEmpty() ? 0 : 6, contentWidth = 14 + gap + labelWidth;
                    double start = leftFor(anchor, ax, contentWidth);
                    bool fits = start >= content.left() && start + 14 <= content.right();
                    if (!fits) {
                        p.save();
                        p.setClipRect(content, Qt::IntersectClip);
                    }
                    drawTaskCheckbox(p, box->isChecked, QPointF(start + 7, cell.center().y()), a);
                    if (!fits) p.restore();
                    drawInline(p, label, cellFont, cellMetrics, ink, start + 14 + gap, cell.center().y(),
                               Anchor::leading, textClip(cell));
                } else {
                    drawInline(p, MarkdownTableInlineText::attributed(text), cellFont, cellMetrics, ink, ax,
                               cell.center().y(), anchor, textClip(cell));
                }
            }
            x += w;
        }
    }

    // Grid lines.
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(gridColor, 1));
    inDeviceBands(p, card, kBandRows, [&](const QRectF& band) {
        double lineX = 0;
        for (size_t c = 0; c + 1 < columns; ++c) {
            lineX += width(c);
            p.drawLine(verticalIn(lineX, 0, gridHeight, band));
        }
    });
    QRectF shown =
        p.worldTransform().inverted().mapRect(QRectF(0, 0, p.device()->width(), p.device()->height()));
    for (size_t j = 0; j <= rowCount; ++j) {
        double y = t.headerHeight + t.rowHeight * static_cast<double>(j);
        if (y > gridHeight + 0.5 || y > shown.bottom() + 1) break;
        if (y < shown.top() - 1) continue;
        p.setPen(linePen(j == 0 ? withAlpha(a.secondary, 0.3) : gridColor, 1));
        p.drawLine(QPointF(0, y), QPointF(gridWidth, y));
    }
    p.restore();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(withAlpha(a.secondary, 0.25), 1));
    inDeviceBands(p, card.adjusted(-1, -1, 1, 1), kBandRows, [&](const QRectF& band) {
        if (!straight(band)) return p.drawPath(shape);
        QPainterPath sides;
        for (double sideX : {0.0, gridWidth}) {
            QLineF side = verticalIn(sideX, 0, gridHeight, band);
            sides.moveTo(side.p1());
            sides.lineTo(side.p2());
        }
        p.drawPath(sides);
    });
    p.restore();
}

} // namespace tarlo
