#include "charts/TreemapChart.h"

#include "charts/ChartPalette.h"
#include "engine/layout/kinds/TreemapLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarlo {

namespace {

void drawLine(QPainter& p, double x, double centreY, const std::string& text, const QFont& font,
              const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    QFontMetricsF metrics(font, p.device());
    double baseline = centreY + (metrics.ascent() - metrics.descent()) / 2;
    p.drawText(QPointF(x, baseline), QString::fromStdString(text));
}

} // namespace

QColor TreemapChart::tileFill(int64_t colorIndex, int64_t depth, bool dark) {
    QColor fill = ChartPalette::color(colorIndex, dark);
    fill.setAlphaF(static_cast<float>(std::max(0.35, 0.85 - 0.12 * static_cast<double>(depth))));
    return fill;
}

QColor TreemapChart::seenColor(int64_t colorIndex, int64_t depth, bool dark) {
    QColor seen = dark ? QColor(30, 30, 30) : QColor(Qt::white);
    for (int64_t d = 0; d <= std::clamp<int64_t>(depth, 0, 64); ++d)
        seen = ChartPalette::over(tileFill(colorIndex, d, dark), seen);
    return seen;
}

QColor TreemapChart::textInk(const QColor& seen) {
    return ChartPalette::inkOn(seen);
}

std::string TreemapChart::valueText(double value) {
    if (!std::isnan(value) && value == std::round(value) && std::abs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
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
        QColor fill = tileFill(n.colorIndex, n.depth, ink.dark);
        p.fillPath(path, fill);
        p.strokePath(path, outline);
        if (!(frame.width() > 40 && frame.height() > 16)) continue;
        // Long names are cut at the tile's rounded edge rather than elided.
        p.save();
        p.setClipPath(path, Qt::IntersectClip);
        double x = frame.left() + 6;
        // The value in full ink too: a fainter one would fall below a readable contrast.
        QColor text = textInk(seenColor(n.colorIndex, n.depth, ink.dark));
        if (n.isLeaf) {
            drawLine(p, x, frame.top() + 13, n.label, ink.leafLabel, text);
            if (frame.height() > 34) drawLine(p, x, frame.top() + 26, valueText(n.value), ink.value, text);
        } else {
            double y = frame.top() + (n.headerHeight ? *n.headerHeight / 2 : 10);
            drawLine(p, x, y, n.label, ink.parentLabel, text);
        }
        p.restore();
    }
    p.restore();
}

} // namespace tarlo
