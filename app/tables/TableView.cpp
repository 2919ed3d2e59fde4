#include "app/tables/TableView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/kinds/KindText.h"
#include "app/tables/TableInlineText.h"
#include "app/tables/TaskCheckbox.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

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

// One line of inline text whose anchor point (leading, centre or trailing) is at (x, midY).
void drawInline(QPainter& p, const InlineText& t, const QFont& font, const QColor& color, double x,
                double midY, Anchor anchor) {
    if (t.text.isEmpty()) return;
    QFontMetricsF m(font, p.device());
    double baseline = midY + (m.ascent() - m.descent()) / 2;
    QString line = t.text;
    line.replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (t.formats.isEmpty() && !line.contains(QChar::LineSeparator)) {
        double w = anchor == Anchor::leading ? 0 : m.horizontalAdvance(line);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QPointF(anchor == Anchor::leading  ? x
                           : anchor == Anchor::centre ? x - w / 2
                                                      : x - w,
                           baseline),
                   line);
        return;
    }
    QTextLayout layout(line, font, p.device());
    QList<QTextLayout::FormatRange> formats = t.formats;
    for (auto& f : formats)
        if (f.format.hasProperty(QTextFormat::UserProperty)) f.format.setForeground(color);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    if (l.isValid()) l.setLineWidth(1e6);
    layout.endLayout();
    if (!l.isValid()) return;
    double w = l.naturalTextWidth();
    double left = anchor == Anchor::leading ? x : anchor == Anchor::centre ? x - w / 2 : x - w;
    p.setPen(color);
    layout.draw(&p, QPointF(left, baseline - l.ascent()));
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
    p.fillPath(shape, a.textBackground);
    p.setClipPath(shape, Qt::IntersectClip);

    // Header.
    p.fillRect(QRectF(0, 0, gridWidth, t.headerHeight), withAlpha(a.secondary, 0.12));
    QFont headerFont = diagramFont(12.5, FontWeight::medium), cellFont = diagramFont(12.5);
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
        p.save();
        p.setClipRect(content, Qt::IntersectClip);
        drawInline(p, MarkdownTableInlineText::attributed(data.columns[c].name), headerFont, a.primary, ax,
                   cell.center().y(), anchor);
        p.restore();
    }

    if (rows.empty()) {
        drawTextLine(p, QRectF(0, t.headerHeight, gridWidth, t.rowHeight), "No matching rows",
                     diagramFont(11), a.secondary, Qt::AlignHCenter);
    } else {
        for (size_t i = 1; i < rows.size(); i += 2)
            p.fillRect(
                QRectF(0, t.headerHeight + t.rowHeight * static_cast<double>(i), gridWidth, t.rowHeight),
                withAlpha(a.secondary, 0.05));
        std::map<std::pair<int64_t, int64_t>, const std::string*> tints;
        for (const TableCellHighlight& h : t.cellHighlights) tints[{h.row, h.column}] = &h.color;
        QColor ink = withAlpha(a.primary, 0.85);
        QFontMetricsF cellMetrics(cellFont, p.device());
        x = 0;
        for (size_t c = 0; c < columns; ++c) {
            Anchor anchor = anchorOf(data.columns[c].alignment);
            double w = width(c);
            for (size_t i = 0; i < rows.size(); ++i) {
                size_t r = rows[i];
                QRectF cell(x, t.headerHeight + t.rowHeight * static_cast<double>(i), w, t.rowHeight);
                if (auto it = tints.find({static_cast<int64_t>(r), static_cast<int64_t>(c)});
                    it != tints.end())
                    if (auto color = env.theme.color(*it->second, a.scheme))
                        p.fillRect(cell, withAlpha(*color, 0.14));
                QRectF content = cell.adjusted(kPadding, 0, -kPadding, 0);
                if (content.width() <= 1 || c >= data.rows[r].size() || data.rows[r][c].empty()) continue;
                const std::string& text = data.rows[r][c];
                double ax = anchor == Anchor::leading  ? content.left()
                            : anchor == Anchor::centre ? content.center().x()
                                                       : content.right();
                p.save();
                p.setClipRect(content, Qt::IntersectClip);
                if (auto box = TableTaskCheckbox::parse(text)) {
                    InlineText label = MarkdownTableInlineText::attributed(box->label);
                    double labelWidth = label.text.isEmpty() ? 0 : cellMetrics.horizontalAdvance(label.text);
                    double gap = label.text.isEmpty() ? 0 : 6, contentWidth = 14 + gap + labelWidth;
                    double start = anchor == Anchor::leading  ? ax
                                   : anchor == Anchor::centre ? ax - contentWidth / 2
                                                              : ax - contentWidth;
                    drawTaskCheckbox(p, box->isChecked, QPointF(start + 7, cell.center().y()), a);
                    drawInline(p, label, cellFont, ink, start + 14 + gap, cell.center().y(), Anchor::leading);
                } else {
                    drawInline(p, MarkdownTableInlineText::attributed(text), cellFont, ink, ax,
                               cell.center().y(), anchor);
                }
                p.restore();
            }
            x += w;
        }
    }

    // Grid lines.
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(gridColor, 1));
    x = 0;
    for (size_t c = 0; c + 1 < columns; ++c) {
        x += width(c);
        p.drawLine(QPointF(x, 0), QPointF(x, gridHeight));
    }
    for (size_t j = 0; j <= rowCount; ++j) {
        double y = t.headerHeight + t.rowHeight * static_cast<double>(j);
        if (y > gridHeight + 0.5) break;
        p.setPen(linePen(j == 0 ? withAlpha(a.secondary, 0.3) : gridColor, 1));
        p.drawLine(QPointF(0, y), QPointF(gridWidth, y));
    }
    p.restore();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(withAlpha(a.secondary, 0.25), 1));
    p.drawPath(shape);
    p.restore();
}

} // namespace tarlo
