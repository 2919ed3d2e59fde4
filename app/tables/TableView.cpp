/*
 * Paints a laid-out table as a rounded card, back to front: background, header, stripes and tints,
 * cell text, grid lines, then the border. drawTableView first turns the query and the hidden
 * columns into lists of source indices, then places everything from running column widths and one
 * row height, with the origin at the card's top left. Inline text is split into runs by font, so a
 * cell can mix styles on one baseline. The helpers for columns, widths, row count and the ghost
 * row are callable on their own, so an interactive layer can work from the same geometry.
 */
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

// The padding applies to each side, so a column loses 24 units to it; one of 25 or less has no
// room for content and its text is skipped.
constexpr double kRadius = 6, kPadding = 12;

enum class Anchor { leading, centre, trailing };

Anchor anchorOf(ColumnAlignment a) {
    switch (a) {
    case ColumnAlignment::center: return Anchor::centre;
    case ColumnAlignment::right: return Anchor::trailing;
    default: return Anchor::leading;
    }
}

// Left edge of something width wide that is anchored at x. With x = 100 and width = 40 it is 100
// for leading, 80 for centre and 60 for trailing.
double leftFor(Anchor anchor, double x, double width) {
    return anchor == Anchor::leading ? x : anchor == Anchor::centre ? x - width / 2 : x - width;
}

// The font of one formatted run of cell text.
QFont runFont(const QFont& base, const QTextCharFormat& f) {
    QFont font = base;
    // The presence of a family matters, not which one it names. This replaces the whole font, base
    // weight included, so it must come before the setters below or their effect would be lost.
    if (f.hasProperty(QTextFormat::FontFamilies)) {
        font = diagramFont(base.pointSizeF() * 0.92, FontWeight::regular, true);
    }
    if (f.hasProperty(QTextFormat::FontWeight)) font.setWeight(QFont::Bold);
    if (f.hasProperty(QTextFormat::FontItalic)) font.setItalic(true);
    if (f.hasProperty(QTextFormat::FontStrikeOut)) font.setStrikeOut(true);
    if (f.fontUnderline()) font.setUnderline(true); // set as the text's underline style, not the font's
    return font;
}

// One line of inline text whose anchor point (leading, centre or trailing) is at (x, midY),
// drawn run by run, and clipped to clip only when it does not fit (clipping every cell would
// cost more than drawing it).
double drawInline(QPainter& p, const InlineText& t, const QFont& font, const QFontMetricsF& m,
                  const QColor& color, double x, double midY, Anchor anchor, const QRectF& clip) {
    if (t.text.isEmpty()) return 0;
    // One character replaces one character, so the line keeps its length and the start and length
    // of the format ranges still point at the right text.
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
    // The ranges must be ascending and must not overlap, since the unformatted text is whatever
    // lies between them. Ten characters with one range at 3 of length 4 give the runs 0-3, 3-7 and
    // 7-10.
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
    // The half unit of tolerance keeps rounding in the measured widths from turning on the clip
    // for text that fits.
    bool fits = left >= clip.left() - 0.5 && left + w <= clip.right() + 0.5;
    if (!fits) {
        p.save();
        p.setClipRect(clip, Qt::IntersectClip);
    }
    p.setPen(color);
    // Centres the line's ascent and descent on midY. With ascent 12 and descent 4 the baseline
    // lies 4 below midY and the text reaches from 8 above to 8 below. Runs in a smaller font share
    // this baseline.
    double baseline = midY + (m.ascent() - m.descent()) / 2;
    for (const Run& r : runs) {
        p.setFont(r.font);
        p.drawText(QPointF(left, baseline), r.text);
        left += r.width;
    }
    if (!fits) p.restore();
    return w;
}

// The width drawInline gives t.
double inlineWidth(const InlineText& t, const QFont& font, const QFontMetricsF& m,
                   const QPaintDevice* device) {
    // Must split the text into the same runs and fonts as drawInline; the header places its sort
    // and filter marks after the name by this width.
    QString line = t.text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    double w = 0;
    qsizetype at = 0;
    for (const QTextLayout::FormatRange& r : t.formats) {
        if (r.start > at) w += m.horizontalAdvance(line.mid(at, r.start - at));
        w += QFontMetricsF(runFont(font, r.format), const_cast<QPaintDevice*>(device))
                 .horizontalAdvance(line.mid(r.start, r.length));
        at = r.start + r.length;
    }
    if (line.size() > at) w += m.horizontalAdvance(line.mid(at));
    return w;
}

// Text may run into the cell's padding: the column was measured for it, and drawn glyphs may be
// a pixel or two wider than measured at some device scales.
QRectF textClip(const QRectF& cell) {
    return cell.adjusted(2, 0, -2, 0);
}

// Fills rect inside the card; only rects that reach a rounded corner need the card's shape.
void fillInCard(QPainter& p, const QRectF& rect, const QColor& color, const QRectF& card,
                const QPainterPath& shape) {
    // A rect counts as a corner case when it is within the radius of a side and of the top or
    // bottom at once. In a card 100 high, a full-width stripe from 60 to 80 is filled directly,
    // while one ending at 100 is cut to the rounded shape.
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

// Walks the table's columns rather than the hidden set. Four columns with 1 and 9 hidden give 0,
// 2, 3.
std::vector<int64_t> visibleColumns(const LaidOutTable& t, const TableViewState& state) {
    std::vector<int64_t> shown;
    for (size_t c = 0; c < t.data->columns.size(); ++c)
        if (!state.hiddenColumns.count(c)) shown.push_back(static_cast<int64_t>(c));
    return shown;
}

// The result has one width per source column, hidden ones included, so it can be indexed by source
// column without a range check. Missing widths become 48 and surplus ones are dropped: two widths
// for three columns leave the third at 48.
std::vector<double> effectiveWidths(const LaidOutTable& t, const TableViewState& state) {
    std::vector<double> widths = state.liveWidths && state.liveWidths->size() == t.columnWidths.size()
                                     ? *state.liveWidths
                                     : t.columnWidths;
    widths.resize(t.data->columns.size(), 48.0);
    return widths;
}

// With 5 table rows all filtered out and no ghost row this gives 1, the line for the message. A
// table without rows gives 0, or 1 with the ghost row.
size_t drawnRowCount(size_t shownRows, size_t tableRows, const TableViewState& state) {
    size_t drawn = shownRows + (state.ghostRow ? 1 : 0);
    return tableRows == 0 ? drawn : std::max<size_t>(drawn, 1);
}

void drawSortChevron(QPainter& p, QPointF c, bool ascending, const QColor& color) {
    // y grows downwards, so -1 puts the middle point above the two ends and the chevron points up
    // for ascending; 1 turns it over.
    double d = ascending ? -1 : 1;
    QPainterPath path;
    path.moveTo(c.x() - 3, c.y() - 1.5 * d);
    path.lineTo(c.x(), c.y() + 1.5 * d);
    path.lineTo(c.x() + 3, c.y() - 1.5 * d);
    p.save();
    p.setBrush(Qt::NoBrush);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPath(path);
    p.restore();
}

void drawFilterMark(QPainter& p, QPointF c, const QColor& color) {
    p.save();
    p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        // The three lines are 8, 5.4 and 2.8 long, at 2.5 above the centre, on it and 2.5 below,
        // which makes a funnel.
        double half = 4 - 1.3 * i, y = c.y() - 2.5 + 2.5 * i;
        p.drawLine(QPointF(c.x() - half, y), QPointF(c.x() + half, y));
    }
    p.restore();
}

namespace {

// Shared by the measuring in ghostLabelRight and the drawing in drawGhostRow; a different font in
// either would make the fit test wrong.
QFont ghostLabelFont() {
    return diagramFont(12);
}

constexpr double kGhostPlus = 8, kGhostGap = 4;

} // namespace

// Padding, plus and gap come to 24, and the width of the words is added. The words measured here
// must stay the same as those drawGhostRow draws.
double ghostLabelRight() {
    // Diagram fonts are sized for a 72-dpi device; their widget twin measures the same width.
    return kPadding + kGhostPlus + kGhostGap +
           QFontMetricsF(widgetFont(ghostLabelFont())).horizontalAdvance("Add row");
}

bool ghostLabelFits(double gridWidth) {
    return ghostLabelRight() + kGhostGap <= gridWidth;
}

void drawGhostRow(QPainter& p, const QRectF& strip, const QPainterPath& cardShape, double hover,
                  const Appearance& a) {
    p.save();
    // The strip is a plain rectangle, so this clip is what makes it follow the card's rounded
    // corners.
    p.setClipPath(cardShape, Qt::IntersectClip);
    p.fillRect(strip, withAlpha(a.secondary, 0.035 + 0.045 * hover));
    p.setRenderHint(QPainter::Antialiasing);
    QColor faint = withAlpha(a.secondary, 0.45 + 0.3 * hover);
    // When the words do not fit, the plus is centred in a very narrow strip: 10 wide gives a left
    // offset of 10 / 2 - 4 = 1, so the 8-unit plus runs from 1 to 9. From 32 wide on, the normal
    // padding applies.
    bool words = ghostLabelFits(strip.width());
    // A table too narrow for the words shows the plus alone.
    double left = words ? strip.left() + kPadding : strip.left() + std::min(kPadding, strip.width() / 2 - 4);
    double mid = strip.center().y();
    p.setPen(QPen(faint, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left, mid), QPointF(left + kGhostPlus, mid));
    p.drawLine(QPointF(left + kGhostPlus / 2, mid - 4), QPointF(left + kGhostPlus / 2, mid + 4));
    if (words) {
        QFont font = ghostLabelFont();
        QFontMetricsF m(font, p.device());
        p.setFont(font);
        p.drawText(QPointF(left + kGhostPlus + kGhostGap, mid + (m.ascent() - m.descent()) / 2),
                   QStringLiteral("Add row"));
    }
    p.restore();
}

void drawTableView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env, const TableViewState& state) {
    const Appearance& a = env.a;
    QRectF bounds(0, 0, laid.bounds.size.width, laid.bounds.size.height);
    if (!laid.table || laid.table->data->columns.empty()) {
        drawPlaceholder(p, bounds, "Empty table", a.secondary);
        return;
    }
    const LaidOutTable& t = *laid.table;
    const TableData& data = *t.data;
    // Holds source row numbers in drawn order. Below, i is a drawn position and sets y, while r =
    // rows[i] is the source row and finds the cell's text and tint; mixing them up breaks sorted
    // or filtered tables.
    std::vector<size_t> rows = displayedRows(data, state.query);
    std::vector<int64_t> shownColumns = visibleColumns(t, state);
    std::vector<double> widths = effectiveWidths(t, state);
    auto width = [&](int64_t c) { return widths[static_cast<size_t>(c)]; };
    // Sums the shown columns alone, so hiding a column narrows the card, its fills and its border
    // together.
    double gridWidth = 0;
    for (int64_t c : shownColumns) gridWidth += width(c);
    size_t rowCount = drawnRowCount(rows.size(), data.rows.size(), state);
    double gridHeight = t.headerHeight + t.rowHeight * static_cast<double>(rowCount);
    QRectF card(0, 0, gridWidth, gridHeight);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    QColor gridColor = withAlpha(a.secondary, 0.16);

    p.save();
    // Between the rounded corners a band of the card is a plain rectangle.
    auto straight = [&](const QRectF& band) {
        // In a card 200 high, bands between 7 and 193 are straight; the extra unit beyond the
        // radius keeps them clear of the curve.
        return band.top() >= kRadius + 1 && band.bottom() <= gridHeight - kRadius - 1;
    };
    inDeviceBands(p, card, kBandRows, [&](const QRectF& band) {
        if (!straight(band)) return p.fillPath(shape, a.textBackground);
        QPainterPath piece;
        // Reaches 2 units past the band above and below, so the rectangle's own top and bottom
        // edges do not fall on the border between two bands.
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
    for (int64_t c : shownColumns) {
        QRectF cell(x, 0, width(c), t.headerHeight);
        QRectF content = cell.adjusted(kPadding, 0, -kPadding, 0);
        // Advances before the narrow-column check, so a skipped column still takes its width and
        // the next one starts in the right place.
        x += width(c);
        if (content.width() <= 1) continue;
        const TableColumn& column = data.columns[static_cast<size_t>(c)];
        Anchor anchor = anchorOf(column.alignment);
        bool sorted = state.query.sortColumn && *state.query.sortColumn == static_cast<size_t>(c);
        bool filtered = state.query.filters.count(static_cast<size_t>(c)) > 0;
        InlineText name = MarkdownTableInlineText::attributed(column.name);
        double nameWidth = inlineWidth(name, headerFont, headerMetrics, p.device());
        double marks = (sorted ? 12 : 0) + (filtered ? 12 : 0);
        double ax = anchor == Anchor::leading  ? content.left()
                    : anchor == Anchor::centre ? content.center().x()
                                               : content.right();
        // The name and its marks are aligned as one group, then drawn from its left edge. For a
        // right-aligned, sorted column with content ending at 188 and a name 60 wide, left is 188
        // - 72 = 116 and the chevron's centre is 184.
        double left = leftFor(anchor, ax, nameWidth + marks);
        drawInline(p, name, headerFont, headerMetrics, a.primary, left, cell.center().y(), Anchor::leading,
                   textClip(cell));
        // A gap of 4 after the name, then half of an 8-unit mark, since the marks are placed by
        // their centre.
        double markX = left + nameWidth + 4 + 4;
        if (sorted) {
            drawSortChevron(p, QPointF(markX, cell.center().y()), state.query.sortAscending, a.secondary);
            markX += 12;
        }
        if (filtered) drawFilterMark(p, QPointF(markX, cell.center().y()), a.secondary);
    }

    // Shown when the query leaves nothing of a table that has rows. With a ghost row, or in a
    // table without rows, the loops below simply run over no rows.
    if (rows.empty() && !state.ghostRow && !data.rows.empty()) {
        drawTextLine(p, QRectF(0, t.headerHeight, gridWidth, t.rowHeight), "No matching rows",
                     diagramFont(11), a.secondary, Qt::AlignHCenter);
    } else {
        // Rows outside the device (a long table in a small view) are not drawn.
        QRectF visible =
            p.worldTransform().inverted().mapRect(QRectF(0, 0, p.device()->width(), p.device()->height()));
        if (p.hasClipping()) visible &= p.clipBoundingRect();
        double firstY = visible.top() - t.headerHeight, lastY = visible.bottom() - t.headerHeight;
        // Limits the work to rows in view. With a row height of 24 and a view from 50 to 130 below
        // the header, firstRow is 2 and endRow is 6 + 1 = 7, or fewer if the rows end sooner. A
        // row height of 0 would divide by zero, so then the whole list is taken.
        size_t firstRow =
            t.rowHeight > 0 ? static_cast<size_t>(std::max(0.0, std::floor(firstY / t.rowHeight))) : 0;
        size_t endRow = t.rowHeight > 0
                            ? static_cast<size_t>(std::clamp(std::ceil(lastY / t.rowHeight) + 1, 0.0,
                                                             static_cast<double>(rows.size())))
                            : rows.size();
        // Setting the low bit gives the first odd position at or after firstRow: 2 becomes 3, 3
        // stays 3. Stripes go by drawn position, so they alternate after a sort and do not jump
        // while scrolling.
        for (size_t i = firstRow | 1; i < endRow; i += 2)
            fillInCard(
                p, QRectF(0, t.headerHeight + t.rowHeight * static_cast<double>(i), gridWidth, t.rowHeight),
                withAlpha(a.secondary, 0.05), card, shape);
        // Keyed by source row and column. The values point into t.cellHighlights, which must stay
        // unchanged while the map is in use; when a cell is listed twice, the later entry wins.
        std::map<std::pair<int64_t, int64_t>, const std::string*> tints;
        for (const TableCellHighlight& h : t.cellHighlights) tints[{h.row, h.column}] = &h.color;
        QColor ink = withAlpha(a.primary, 0.85);
        x = 0;
        for (int64_t sc : shownColumns) {
            auto c = static_cast<size_t>(sc);
            Anchor anchor = anchorOf(data.columns[c].alignment);
            double w = width(sc);
            for (size_t i = firstRow; i < endRow; ++i) {
                size_t r = rows[i];
                QRectF cell(x, t.headerHeight + t.rowHeight * static_cast<double>(i), w, t.rowHeight);
                // Tinting comes before the checks for empty text, so an empty cell is still
                // tinted. A colour the theme cannot resolve leaves the cell as it was.
                if (!tints.empty())
                    if (auto it = tints.find({static_cast<int64_t>(r), sc}); it != tints.end())
                        if (auto color = env.theme.color(*it->second, a.scheme))
                            fillInCard(p, cell, withAlpha(*color, 0.14), card, shape);
                QRectF content = cell.adjusted(kPadding, 0, -kPadding, 0);
                // A row may hold fewer cells than the table has columns, so the size check must
                // come before the cell is read.
                if (content.width() <= 1 || c >= data.rows[r].size() || data.rows[r][c].empty()) continue;
                const std::string& text = data.rows[r][c];
                double ax = anchor == Anchor::leading  ? content.left()
                            : anchor == Anchor::centre ? content.center().x()
                                                       : content.right();
                // Box, gap and label are aligned as one group. Centred at 100 with a label 40
                // wide, the group is 60 wide and starts at 70, with the box centred at 77 and the
                // label at 90.
                if (auto box = TableTaskCheckbox::parse(text)) {
                    InlineText label = MarkdownTableInlineText::attributed(box->label);
                    double labelWidth = label.text.isEmpty() ? 0 : cellMetrics.horizontalAdvance(label.text);
                    double gap = label.text.isEmpty() ? 0 : 6, contentWidth = 14 + gap + labelWidth;
                    double start = leftFor(anchor, ax, contentWidth);
                    // When the boxes are drawn live, their space is still reserved, so the label
                    // does not move.
                    if (!state.liveCheckboxes) {
                        bool fits = start >= content.left() && start + 14 <= content.right();
                        if (!fits) {
                            p.save();
                            p.setClipRect(content, Qt::IntersectClip);
                        }
                        drawTaskCheckbox(p, box->isChecked, QPointF(start + 7, cell.center().y()), a);
                        if (!fits) p.restore();
                    }
                    drawInline(p, label, cellFont, cellMetrics, ink, start + 14 + gap, cell.center().y(),
                               Anchor::leading, textClip(cell));
                } else {
                    drawInline(p, MarkdownTableInlineText::attributed(text), cellFont, cellMetrics, ink, ax,
                               cell.center().y(), anchor, textClip(cell));
                }
            }
            x += w;
        }
        // The ghost row's strip and label are drawn live by the interactive layer: they slide.
    }

    // Grid lines.
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(gridColor, 1));
    inDeviceBands(p, card, kBandRows, [&](const QRectF& band) {
        // A column line stops above the ghost row where it would cross the row's label.
        double ghostTop = t.headerHeight + t.rowHeight * static_cast<double>(rows.size());
        // With the label ending at 70, lines left of 74 stop above the ghost row and later ones
        // run to the card's bottom.
        double labelRight = state.ghostRow && ghostLabelFits(gridWidth) ? ghostLabelRight() : 0;
        double lineX = 0;
        // Draws the lines between columns; the outer sides belong to the border. Writing k + 1 <
        // size also holds when no column is shown, where size - 1 would wrap round.
        for (size_t k = 0; k + 1 < shownColumns.size(); ++k) {
            lineX += width(shownColumns[k]);
            p.drawLine(verticalIn(lineX, 0, lineX < labelRight + 4 ? ghostTop : gridHeight, band));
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
    // Grown by one unit on each side because the border's stroke is centred on the card's edge and
    // half of it lies outside.
    inDeviceBands(p, card.adjusted(-1, -1, 1, 1), kBandRows, [&](const QRectF& band) {
        // Bands near the corners stroke the whole outline; the others need just the two straight
        // sides.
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
