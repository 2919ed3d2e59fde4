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

void drawPieView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    const Appearance& a = env.a;
    QRectF bounds(0, 0, laid.bounds.size.width, laid.bounds.size.height);
    if (!laid.pie || laid.pie->slices.empty()) {
        drawPlaceholder(p, bounds.adjusted(12, 12, -12, -12), "No data", a.secondary, true);
        return;
    }
    const std::vector<PieSlice>& slices = laid.pie->slices;
    QRectF content = bounds.adjusted(12, 12, -12, -12);
    QFont legendFont = diagramFont(11);
    std::vector<std::string> names;
    double legendWidth = 40;
    for (const PieSlice& s : slices) {
        names.push_back(pieSliceName(s, laid.pie->showData));
        legendWidth = std::max(legendWidth, lineWidth(names.back(), legendFont));
    }
    // The legend keeps at most half the card; longer names are elided.
    legendWidth = std::min(legendWidth, content.width() * 0.5 - 26);
    double W = content.width(), H = content.height();
    double plot = std::max(W - (18 + legendWidth) - 8, W * 0.5);
    QPointF centre(content.left() + (plot - 36) / 2, content.top() + H / 2);
    double radius = std::max(std::min((plot - 36) / 2, H / 2) - 8, 20.0);

    // Only positive finite values take a share; an all-zero pie keeps its legend alone. Shares
    // are taken of the values over the largest, so huge values cannot overflow the sum.
    double largest = 0, total = 0;
    for (const PieSlice& s : slices)
        if (std::isfinite(s.value)) largest = std::max(largest, s.value);
    for (const PieSlice& s : slices)
        if (std::isfinite(s.value) && s.value > 0) total += s.value / largest;
    if (total > 0) {
        QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        double start = 90; // Qt angles run counter-clockwise from 3 o'clock
        QPen gap = linePen(a.textBackground, 1.5, Qt::FlatCap, Qt::RoundJoin);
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
