#include "app/kinds/PieView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "charts/ChartPalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarlo {

namespace {

std::vector<std::string> sliceNames(const PieData& pie) {
    std::vector<std::string> names;
    for (const PieSlice& s : pie.slices) names.push_back(pieSliceName(s, pie.showData));
    return names;
}

// Only positive finite values take a share; an all-zero pie keeps its legend alone. Shares
// are taken of the values over the largest, so huge values cannot overflow the sum.
void drawSectors(QPainter& p, const std::vector<PieSlice>& slices, QPointF centre, double radius,
                 const KindEnv& env) {
    double largest = 0, total = 0;
    for (const PieSlice& s : slices)
        if (std::isfinite(s.value)) largest = std::max(largest, s.value);
    for (const PieSlice& s : slices)
        if (std::isfinite(s.value) && s.value > 0) total += s.value / largest;
    if (total > 0) {
        QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        double start = 90; // Qt angles run counter-clockwise from 3 o'clock
        QPen gap = linePen(env.a.textBackground, 1.5, Qt::FlatCap, Qt::RoundJoin);
        for (size_t i = 0; i < slices.size(); ++i) {
            double v = slices[i].value;
            if (!(std::isfinite(v) && v > 0)) continue;
            double sweep = -360 * (v / largest) / total;
            QPainterPath wedge(centre);
            wedge.arcTo(box, start, sweep);
            wedge.closeSubpath();
            p.fillPath(wedge, ChartPalette::color(static_cast<int64_t>(i), env.dark()));
            if (slices.size() > 1) p.strokePath(wedge, gap);
            start += sweep;
        }
    }
}

} // namespace

PieFill pieFillLayout(const LaidOutDiagram& laid, QSizeF offered, double s) {
    PieFill fill;
    fill.fontSize = 13 * s;
    QRectF content = QRectF(QPointF(0, 0), offered).adjusted(12, 12, -12, -12);
    if (!laid.pie) return fill;
    std::vector<std::string> names = sliceNames(*laid.pie);
    QFont font = diagramFont(fill.fontSize);
    double swatch = 11 * s, gap = 9 * s, rowGap = 12 * s, rowHeight = std::max(swatch, fill.fontSize * 1.3);
    double textWidth = 0;
    for (const std::string& n : names) textWidth = std::max(textWidth, lineWidth(n, font));
    // The legend keeps its ideal width unless the pie would shrink below a third of the space.
    double legendWidth = std::min(swatch + gap + textWidth, std::max(0.0, content.width() * 2 / 3 - 36));
    double legendHeight = static_cast<double>(names.size()) * (rowHeight + rowGap) - rowGap;
    double pieWidth = std::max(0.0, content.width() - 36 - legendWidth);
    double diameter = std::max(0.0, std::min(pieWidth, content.height()));
    double groupWidth = diameter + 36 + legendWidth;
    double left = content.left() + (content.width() - groupWidth) / 2;
    fill.pie = QRectF(left, content.center().y() - diameter / 2, diameter, diameter);
    double legendX = left + diameter + 36;
    double y = content.center().y() - legendHeight / 2;
    for (size_t i = 0; i < names.size(); ++i, y += rowHeight + rowGap) {
        fill.swatches.emplace_back(legendX, y + (rowHeight - swatch) / 2, swatch, swatch);
        fill.labels.emplace_back(legendX + swatch + gap, y, std::max(0.0, legendWidth - swatch - gap),
                                 rowHeight);
    }
    return fill;
}

void drawPieView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    const Appearance& a = env.a;
    QSizeF size = env.chartFillsSpace ? env.offered : QSizeF(laid.bounds.size.width, laid.bounds.size.height);
    QRectF bounds(QPointF(0, 0), size);
    if (!laid.pie || laid.pie->slices.empty()) {
        drawPlaceholder(p, bounds.adjusted(12, 12, -12, -12), "No data", a.secondary, true);
        return;
    }
    const std::vector<PieSlice>& slices = laid.pie->slices;
    std::vector<std::string> names = sliceNames(*laid.pie);
    if (env.chartFillsSpace) {
        PieFill fill = pieFillLayout(laid, size, env.chartDisplayScale());
        drawSectors(p, slices, fill.pie.center(), fill.pie.width() / 2, env);
        QFont font = diagramFont(fill.fontSize);
        for (size_t i = 0; i < names.size(); ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(ChartPalette::color(static_cast<int64_t>(i), env.dark()));
            p.drawEllipse(fill.swatches[i]);
            drawTextLine(p, fill.labels[i], names[i], font, a.secondary);
        }
        return;
    }
    QRectF content = bounds.adjusted(12, 12, -12, -12);
    QFont legendFont = diagramFont(11);
    double legendWidth = 40;
    for (const std::string& n : names) legendWidth = std::max(legendWidth, lineWidth(n, legendFont));
    // The legend keeps at most half the card; longer names are elided.
    legendWidth = std::min(legendWidth, content.width() * 0.5 - 26);
    double W = content.width(), H = content.height();
    double plot = std::max(W - (18 + legendWidth) - 8, W * 0.5);
    QPointF centre(content.left() + (plot - 36) / 2, content.top() + H / 2);
    double radius = std::max(std::min((plot - 36) / 2, H / 2) - 8, 20.0);
    drawSectors(p, slices, centre, radius, env);

    double legendX = std::max(content.left() + plot, centre.x() + radius + 36);
    double rowTop = std::max(content.top(), content.top() + H / 2 - static_cast<double>(slices.size()) * 11);
    double textWidth = std::max(0.0, content.right() - (legendX + 18));
    for (size_t i = 0; i < slices.size(); ++i) {
        double y = rowTop + 22 * static_cast<double>(i);
        if (y + 12 > bounds.bottom()) break; // rows that would leave the card are not drawn
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(legendX, y, 12, 12), 2, 2);
        p.fillPath(swatch, ChartPalette::color(static_cast<int64_t>(i), env.dark()));
        drawTextLine(p, QRectF(legendX + 18, y - 2, textWidth, 16), names[i], legendFont, a.secondary);
    }
}

} // namespace tarlo
