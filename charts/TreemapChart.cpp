/*
 * Tiles a forest of valued nodes into a rectangle, paints the tiles with their text, and tells
 * whether the tile under a point has lost part of its text. Painting and the lookup each run the
 * layout afresh for the size they get, then pass the same width to the same label and header
 * fitting, so their size limits must change together for the lookup to match the picture. Fills
 * are translucent, so the default text colour is chosen from the nested fills blended over the
 * page colour.
 */
#include "charts/TreemapChart.h"

#include "charts/ChartPalette.h"
#include "engine/layout/kinds/TreemapLayout.h"
#include "engine/layout/measure/TextMetrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarlo {

namespace {

void drawLine(QPainter& p, double x, double centreY, const QString& text, const QFont& font,
              const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    QFontMetricsF metrics(font, p.device());
    // Puts the middle of the ascent and descent span on centreY: ascent 10 and descent 4 around 13
    // give a baseline of 16, with text from 6 to 20.
    double baseline = centreY + (metrics.ascent() - metrics.descent()) / 2;
    p.drawText(QPointF(x, baseline), text);
}

} // namespace

TreemapChart::TileLabel TreemapChart::fitLabel(const std::string& text, const QFont& font, double room) {
    auto widthIn = [](const QFont& f) {
        QFontMetricsF metrics(f);
        return [metrics](std::string_view s) {
            return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        };
    };
    // Needs a font sized in points, as pointSizeF is -1 for one sized in pixels.
    auto smaller = [&](double less) {
        QFont f = font;
        f.setPointSizeF(font.pointSizeF() - less);
        return f;
    };
    // Size gives way before words do: an 11 point name is tried whole at 11, 10 and 9 before any
    // word is dropped.
    for (double less : {0.0, 1.0, 2.0})
        if (widthIn(smaller(less))(text) <= room) return {QString::fromStdString(text), smaller(less), false};
    // Whole words a size or two smaller rather than a word cut between its letters.
    for (double less : {0.0, 1.0, 2.0})
        if (auto words = TextMetrics::wholeWordsThatFit(text, room, widthIn(smaller(less))))
            return {QString::fromStdString(*words), smaller(less), true};
    // Not even a word fits: the whole name at the smallest size, cut by the tile's edge; part of
    // a name beats none.
    return {QString::fromStdString(text), smaller(2), true};
}

std::optional<std::string> TreemapChart::shortenedAt(QSizeF size, const Ink& ink, QPointF at) const {
    std::optional<std::string> found;
    // Later tiles lie over earlier ones: the last tile holding the point is the one seen.
    for (const LaidOutTreemapNode& n :
         TreemapLayout::layout(roots, Rect{{0, 0}, {size.width(), size.height()}})) {
        QRectF frame(n.frame.origin.x, n.frame.origin.y, n.frame.size.width, n.frame.size.height);
        if (!frame.contains(at)) continue;
        // An inner tile whose text shows whole must clear what its parent left here.
        found.reset();
        if (!(frame.width() > 40 && frame.height() > 16)) {
            found = n.label; // too small for any text
            continue;
        }
        const double room = frame.width() - 12;
        bool shortened = n.isLeaf ? fitLabel(n.label, ink.leafLabel, room).shortened : false;
        if (!n.isLeaf) {
            // A total dropped for want of room counts as shortened, since the reader can't see it.
            const Header h = header(n.label, n.value, ink, room);
            shortened = h.name.shortened || !h.total;
        }
        // The value line is painted only in leaves taller than 34, so only there can it be cut.
        if (n.isLeaf && frame.height() > 34)
            shortened = shortened || fitLabel(valueText(n.value), ink.value, room).shortened;
        if (shortened) found = n.label;
    }
    return found;
}

QColor TreemapChart::tileFill(int64_t colorIndex, int64_t depth, bool dark) {
    QColor fill = ChartPalette::color(colorIndex, dark);
    // Opacity falls from 0.85 by 0.12 a level: 0.73 at depth 1, 0.37 at depth 4, then 0.35 from
    // depth 5 on.
    fill.setAlphaF(static_cast<float>(std::max(0.35, 0.85 - 0.12 * static_cast<double>(depth))));
    return fill;
}

QColor TreemapChart::seenColor(int64_t colorIndex, int64_t depth, bool dark) {
    QColor seen = dark ? QColor(30, 30, 30) : QColor(Qt::white);
    // Blends outermost first, as painted: depth 2 lays fills of 0.85, 0.73 and 0.61 opacity over
    // the page. The clamp gives a negative depth the root's fill alone and ends the loop at 64.
    for (int64_t d = 0; d <= std::clamp<int64_t>(depth, 0, 64); ++d)
        seen = ChartPalette::over(tileFill(colorIndex, d, dark), seen);
    return seen;
}

QColor TreemapChart::textInk(const QColor& seen) {
    return ChartPalette::inkOn(seen);
}

std::string TreemapChart::valueText(double value) const {
    return TreemapLayout::valueText(value, valueFormat);
}

TreemapChart::Header TreemapChart::header(const std::string& name, double total, const Ink& ink,
                                          double room) const {
    const QString totalText = QString::fromStdString(valueText(total));
    const double totalWidth = QFontMetricsF(ink.value).horizontalAdvance(totalText);
    // The 8 is the gap between name and total. With room 100 and a total 30 wide the name gets 62;
    // with room 60 it would get 22, under 24, so the total is dropped and the name takes all 60.
    const double nameRoom = room - totalWidth - 8;
    if (nameRoom >= 24) {
        TileLabel fitted = fitLabel(name, ink.parentLabel, nameRoom);
        return {std::move(fitted), TileLabel{totalText, ink.value, false}};
    }
    return {fitLabel(name, ink.parentLabel, room), std::nullopt};
}

void TreemapChart::paint(QPainter& p, QSizeF size, const Ink& ink) const {
    std::vector<LaidOutTreemapNode> nodes =
        TreemapLayout::layout(roots, Rect{{0, 0}, {size.width(), size.height()}});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(QColor(255, 255, 255, 89), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    for (const LaidOutTreemapNode& n : nodes) {
        QRectF frame(n.frame.origin.x, n.frame.origin.y, n.frame.size.width, n.frame.size.height);
        QPainterPath path;
        path.addRoundedRect(frame, 4, 4);
        // A class's fill, outline and text colour over the palette's.
        const NodeStyle style = n.style.value_or(NodeStyle{});
        // An empty std::function throws when called, so a missing resolver is read as no colour.
        auto styled = [&](const std::optional<std::string>& name) {
            return ink.color ? ink.color(name) : std::nullopt;
        };
        const std::optional<QColor> ownFill = styled(style.fill), ownStroke = styled(style.stroke);
        p.fillPath(path, ownFill.value_or(tileFill(n.colorIndex, n.depth, ink.dark)));
        if (ownStroke) {
            QPen pen = outline;
            pen.setColor(*ownStroke);
            pen.setWidthF(std::clamp(style.strokeWidth.value_or(1.0), 0.5, 8.0));
            // A class's dashes, in points, as the page draws them.
            if (style.strokeDashArray) {
                // Qt counts dashes in pen widths, so "4 2" with a width of 2 becomes 2 and 1.
                // Pieces that are not numbers above zero are dropped.
                QList<qreal> dashes;
                for (const QString& piece : QString::fromStdString(*style.strokeDashArray)
                                                .split(QRegularExpression("[ ,]+"), Qt::SkipEmptyParts))
                    if (bool ok = false; piece.toDouble(&ok) > 0 && ok)
                        dashes << piece.toDouble() / pen.widthF();
                // Qt needs an even number of entries; a lone 5 becomes 5, 5.
                if (dashes.size() % 2) dashes << dashes;
                if (!dashes.isEmpty()) pen.setDashPattern(dashes);
            }
            p.strokePath(path, pen);
        } else {
            p.strokePath(path, outline);
        }
        if (!(frame.width() > 40 && frame.height() > 16)) continue;
        // A long name is set a size or two smaller, else shortened at a word within the tile's
        // inset, else cut by the tile's edge; the clip keeps text off the rounded edge.
        p.save();
        // Intersecting keeps a clip the caller has set, and the restore after the text lifts this
        // one before the next tile.
        p.setClipPath(path, Qt::IntersectClip);
        double x = frame.left() + 6;
        const double room = frame.width() - 12;
        // The value in full ink too: a fainter one would fall below a readable contrast.
        QColor text =
            styled(style.color)
                .value_or(textInk(
                    ownFill ? ChartPalette::over(*ownFill, ink.dark ? QColor(30, 30, 30) : QColor(Qt::white))
                            : seenColor(n.colorIndex, n.depth, ink.dark)));
        if (n.isLeaf) {
            const TileLabel label = fitLabel(n.label, ink.leafLabel, room);
            drawLine(p, x, frame.top() + 13, label.text, label.font, text);
            if (frame.height() > 34) {
                const TileLabel value = fitLabel(valueText(n.value), ink.value, room);
                drawLine(p, x, frame.top() + 26, value.text, value.font, text);
            }
        } else {
            double y = frame.top() + (n.headerHeight ? *n.headerHeight / 2 : 10);
            const Header h = header(n.label, n.value, ink, room);
            drawLine(p, x, y, h.name.text, h.name.font, text);
            // The total ends 6 short of the right edge, matching the name's inset on the left.
            if (h.total)
                drawLine(p,
                         frame.right() - 6 -
                             QFontMetricsF(h.total->font, p.device()).horizontalAdvance(h.total->text),
                         y, h.total->text, h.total->font, text);
        }
        p.restore();
    }
    p.restore();
}

} // namespace tarlo
