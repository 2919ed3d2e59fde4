/*
 * Draws an xy chart by first fixing the value axis, then the plot rectangle around its labels, and
 * then mapping every value and category into that rectangle. The order matters: tick texts depend
 * on the axis, and the room left of the plot depends on those texts or on the category names.
 * Horizontal charts share the code with vertical ones, with the two directions swapped at each
 * step. Painting goes from grid and labels to bars, lines, data labels, axes and titles, so later
 * marks lie on top.
 */
#include "app/kinds/XYChartView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/kinds/PieView.h"
#include "charts/ChartPalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

constexpr int kMaxTicks = 11;

// Returns the smallest of 1, 2, 5 or 10 times a power of ten that covers the span in the given
// number of intervals. A span of 87 in 4 gives 21.75, so the power is 10 and the step 50, as 20 is
// too small. The span must be above zero for the logarithm; the last return catches rounding that
// leaves even ten times the power just short.
double roundStep(double span, int intervals) {
    double raw = span / intervals;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

std::vector<double> ticksBetween(double low, double high, double step) {
    std::vector<double> ticks;
    // The 1e-9 tolerances, here and at the upper end, keep a tick that rounding has pushed just
    // outside the range. Each tick is computed from the first one rather than from its neighbour,
    // so errors do not add up.
    double first = std::ceil(low / step - 1e-9) * step;
    for (int i = 0; i < kMaxTicks + 1; ++i) {
        double v = first + step * i;
        if (v > high + step * 1e-9) break;
        // Rounding can leave a tiny remainder where zero belongs, which would otherwise end up in
        // the tick's text.
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0 : v);
    }
    return ticks;
}

// Sizes of a chart's text and legend: a card's fixed ones, or present mode's grown by s.
struct XYMetrics {
    double s = 1;
    double tick = 10, title = 11, legend = 11;
    double swatch = 9, swatchGap = 5, itemGap = 24;

    // The values are positional, so they must follow the order of the fields above. They are not
    // the card's sizes times s: at a scale of 1 the tick text is 13 here against 10 on a card.
    static XYMetrics filling(double s) { return {s, 13 * s, 13 * s, 13 * s, 11 * s, 9 * s, 22 * s}; }
};

// A series may be longer than the label list, or the other way round; the longest wins so that
// every value has a band. The result is 0 when all are empty.
size_t categoryCount(const XYChartData& c) {
    size_t n = c.xAxisLabels.size();
    for (const ChartSeries& s : c.series) n = std::max(n, s.values.size());
    return n;
}

} // namespace

std::vector<std::string> xySeriesNames(const XYChartData& chart) {
    size_t bars = 0, lines = 0;
    for (const ChartSeries& s : chart.series) (s.kind == ChartSeriesKind::bar ? bars : lines)++;
    size_t bar = 0, line = 0;
    std::vector<std::string> names;
    for (const ChartSeries& s : chart.series) {
        bool isBar = s.kind == ChartSeriesKind::bar;
        size_t n = isBar ? ++bar : ++line;
        std::string name = isBar ? "Bar" : "Line";
        if ((isBar ? bars : lines) >= 2) name += " " + std::to_string(n);
        names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::pair<double, double>> xyValueDomain(const XYChartData& c) {
    if (!c.yMin || !c.yMax) return std::nullopt;
    double lo = *c.yMin, hi = *c.yMax;
    // The difference is tested as well because two finite bounds can overflow it: from -1e308 to
    // 1e308 the span is infinite and no step could be found.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo) || !(hi > lo))
        return std::nullopt;
    return std::pair{lo, hi};
}

ValueAxis xyValueAxis(const XYChartData& c, bool includeZero) {
    ValueAxis axis;
    if (auto domain = xyValueDomain(c)) {
        axis.low = domain->first;
        axis.high = domain->second;
        // A requested range keeps its exact ends and ignores includeZero, so ticks need not fall
        // on them: 3 to 47 gives a step of 20 and ticks at 20 and 40 only.
        axis.ticks = ticksBetween(axis.low, axis.high, roundStep(axis.high - axis.low, 4));
        return axis;
    }
    double lo = INFINITY, hi = -INFINITY;
    for (const ChartSeries& s : c.series)
        for (double v : s.values)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    // Without a single finite value lo is still above hi, and the axis falls back to 0 to 1.
    if (!(lo <= hi)) lo = 0, hi = 1;
    if (includeZero) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
    if (!std::isfinite(hi - lo)) lo = -1e307, hi = 1e307; // spans past the double range
    // Equal ends would make the span zero, so they are spread by half their size, or by 1 around
    // zero. A line chart holding only the value 8 gets 4 to 12, with ticks every 2.
    if (hi == lo) {
        double pad = lo == 0 ? 1 : std::abs(lo) * 0.5;
        lo -= pad, hi += pad;
        if (includeZero) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
    }
    double step = roundStep(hi - lo, 4);
    // Both ends move outwards to whole steps, so they carry ticks themselves: values from 0 to 87
    // with a step of 50 give an axis from 0 to 100.
    axis.low = std::floor(lo / step) * step;
    axis.high = std::ceil(hi / step) * step;
    axis.ticks = ticksBetween(axis.low, axis.high, step);
    return axis;
}

namespace {

QRectF plotRect(const XYChartData& c, const ValueAxis& axis, const QRectF& bounds, const XYMetrics& m) {
    // A title that is present but empty takes no room, just as the drawing skips it.
    auto titled = [](const std::optional<std::string>& t) { return t && !t->empty(); };
    bool leftTitle = titled(c.isHorizontal ? c.xAxisLabel : c.yAxisLabel);
    bool bottomTitle = titled(c.isHorizontal ? c.yAxisLabel : c.xAxisLabel);
    QFont tickFont = diagramFont(m.tick);
    double labelWidth = 0;
    if (c.isHorizontal) {
        for (size_t i = 0, n = categoryCount(c); i < n; ++i)
            labelWidth = std::max(labelWidth, lineWidth(xyCategoryLabel(c, i), tickFont));
    } else {
        for (double t : axis.ticks) labelWidth = std::max(labelWidth, lineWidth(pieValueText(t), tickFont));
    }
    // The card's 12-point padding holds the margins; labels beside the plot push it inwards,
    // leaving the plot its minimum width (the layout sized the card for this).
    double labelsLeft = 12 + (leftTitle ? 18 * m.s : 0);
    double gap = XYChartGeometry::labelGap * m.s;
    // The cap is what remains once the right margin, the title, the gap and the minimum plot width
    // are taken off. It can turn negative on a narrow card; the floor of 36 times the scale below
    // then decides.
    if (c.isHorizontal)
        labelWidth =
            std::min(labelWidth, bounds.width() - 20 - XYChartGeometry::minPlotWidth - gap - labelsLeft);
    double left = labelsLeft + std::max(36.0 * m.s, labelWidth + gap);
    // Series carry no names, so the chart has no legend.
    double bottom = bounds.height() - 12 - 28 * m.s - (bottomTitle ? 18 * m.s : 0);
    // On an untitled card 200 high the bottom is 200 - 12 - 28 = 160, which leaves a plot 144
    // high; a bottom title takes 18 more.
    return QRectF(QPointF(left, 16), QPointF(bounds.width() - 20, bottom));
}

} // namespace

QRectF xyPlotRect(const XYChartData& c, const ValueAxis& axis, const QRectF& bounds) {
    // Uses the card's fixed sizes, so it matches the drawing only when the chart does not fill the
    // offered space.
    return plotRect(c, axis, bounds, XYMetrics{});
}

void drawXYChartView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    const Appearance& a = env.a;
    XYMetrics m = env.chartFillsSpace ? XYMetrics::filling(env.chartDisplayScale()) : XYMetrics{};
    QRectF bounds(QPointF(0, 0), env.chartFillsSpace
                                     ? env.offered
                                     : QSizeF(laid.bounds.size.width, laid.bounds.size.height));
    if (!laid.chart || laid.chart->series.empty()) {
        drawPlaceholder(p, bounds.adjusted(12, 12, -12, -12), "No data", a.secondary, true);
        return;
    }
    const XYChartData& c = *laid.chart;
    size_t bars = 0;
    for (const ChartSeries& s : c.series) bars += s.kind == ChartSeriesKind::bar;
    ValueAxis axis = xyValueAxis(c, bars > 0);
    // At least one category is assumed, since the band width is divided by this and series can
    // exist without any values.
    size_t categories = std::max<size_t>(categoryCount(c), 1);
    // Axis titles: the category axis runs along the bottom of a vertical chart and down the left
    // of a horizontal one; the value axis takes the other side.
    auto titleText = [](const std::optional<std::string>& t) {
        return t && !t->empty() ? *t : std::string();
    };
    std::string leftTitle = titleText(c.isHorizontal ? c.xAxisLabel : c.yAxisLabel);
    std::string bottomTitle = titleText(c.isHorizontal ? c.yAxisLabel : c.xAxisLabel);

    QFont tickFont = diagramFont(m.tick), titleFont = diagramFont(m.title, FontWeight::medium);
    std::vector<std::string> tickTexts;
    double tickWidth = 0;
    for (double t : axis.ticks) {
        tickTexts.push_back(pieValueText(t));
        tickWidth = std::max(tickWidth, lineWidth(tickTexts.back(), tickFont));
    }
    QRectF plot = plotRect(c, axis, bounds, m);
    // Fixed margins can use up a small area entirely; nothing is drawn then, not even the titles.
    if (plot.width() <= 0 || plot.height() <= 0) return;

    // The fraction along the axis is taken from the bottom in a vertical chart because y grows
    // downwards. The division is sound because xyValueAxis returns a high end above the low one.
    auto valuePos = [&](double v) {
        double f = (v - axis.low) / (axis.high - axis.low);
        return c.isHorizontal ? plot.left() + f * plot.width() : plot.bottom() - f * plot.height();
    };
    double band = (c.isHorizontal ? plot.height() : plot.width()) / static_cast<double>(categories);
    auto categoryStart = [&](size_t i) {
        return (c.isHorizontal ? plot.top() : plot.left()) + band * static_cast<double>(i);
    };

    // Grid and tick labels.
    p.save();
    p.setPen(linePen(withAlpha(a.secondary, 0.12), 1));
    for (size_t k = 0; k < axis.ticks.size(); ++k) {
        double pos = valuePos(axis.ticks[k]);
        if (c.isHorizontal) {
            p.drawLine(QPointF(pos, plot.top()), QPointF(pos, plot.bottom()));
            drawTextLine(p, QRectF(pos - 40 * m.s, plot.bottom() + 6 * m.s, 80 * m.s, 14 * m.s), tickTexts[k],
                         tickFont, a.secondary, Qt::AlignHCenter);
        } else {
            p.drawLine(QPointF(plot.left(), pos), QPointF(plot.right(), pos));
            drawTextLine(
                p, QRectF(plot.left() - 6 * m.s - tickWidth - 1, pos - 7 * m.s, tickWidth + 1, 14 * m.s),
                tickTexts[k], tickFont, a.secondary, Qt::AlignRight);
        }
    }
    p.restore();

    // Category labels, each within its band.
    double labelsLeft = 12 + (leftTitle.empty() ? 0 : 18 * m.s);
    for (size_t i = 0; i < categories; ++i) {
        std::string label = xyCategoryLabel(c, i);
        double mid = categoryStart(i) + band / 2;
        if (c.isHorizontal)
            drawTextLine(p, QRectF(labelsLeft, mid - 7 * m.s, plot.left() - 6 * m.s - labelsLeft, 14 * m.s),
                         label, tickFont, a.secondary, Qt::AlignRight);
        else
            drawTextLine(p, QRectF(mid - band / 2 + 1, plot.bottom() + 7 * m.s, band - 2, 14 * m.s), label,
                         tickFont, a.secondary, Qt::AlignHCenter);
    }

    // Bars: grouped side by side within each category, from zero (or the axis floor) to the value.
    double base = std::clamp(0.0, axis.low, axis.high);
    // The bar series share 70% of the band, leaving 15% free on either side. With a band of 100
    // and two series each slot is 35 wide, and the inset of 1 puts the bars at 16 to 49 and 51 to
    // 84.
    double thickness = band * 0.7 / static_cast<double>(std::max<size_t>(bars, 1));
    p.save();
    // Line points are not clamped to the axis, so the clip cuts off whatever runs past a requested
    // range.
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    // Counts bar series only, so a line series between two of them leaves no empty slot, while
    // colours follow the position among all series.
    size_t barIndex = 0;
    struct ValuedBar {
        QRectF bar;
        double value;
        QColor color;
    };
    std::vector<ValuedBar> valued;
    for (size_t k = 0; k < c.series.size(); ++k) {
        const ChartSeries& s = c.series[k];
        QColor color = ChartPalette::color(static_cast<int64_t>(k), env.dark());
        if (s.kind == ChartSeriesKind::bar) {
            for (size_t i = 0; i < s.values.size(); ++i) {
                double v = s.values[i];
                if (!std::isfinite(v)) continue;
                double along = categoryStart(i) + band * 0.15 + static_cast<double>(barIndex) * thickness;
                // The bar stops at the axis end, but the unclamped value is kept for its label.
                double from = valuePos(base), to = valuePos(std::clamp(v, axis.low, axis.high));
                QRectF bar = c.isHorizontal ? QRectF(QPointF(std::min(from, to), along + 1),
                                                     QPointF(std::max(from, to), along + thickness - 1))
                                            : QRectF(QPointF(along + 1, std::min(from, to)),
                                                     QPointF(along + thickness - 1, std::max(from, to)));
                QPainterPath path;
                path.addRoundedRect(bar, 2, 2);
                p.fillPath(path, withAlpha(color, 0.85));
                // Labels wait until the clip is gone and the lines are drawn, so they can reach
                // outside the plot and are not covered.
                if (c.showsDataLabels) valued.push_back({bar, v, color});
            }
            ++barIndex;
        }
    }
    // Lines get a second pass so that they lie over the bars whatever the order of the series.
    for (size_t k = 0; k < c.series.size(); ++k) {
        const ChartSeries& s = c.series[k];
        if (s.kind != ChartSeriesKind::line) continue;
        QColor color = ChartPalette::color(static_cast<int64_t>(k), env.dark());
        QPainterPath path;
        std::vector<QPointF> dots;
        bool open = false;
        for (size_t i = 0; i < s.values.size(); ++i) {
            double v = s.values[i];
            if (!std::isfinite(v)) {
                open = false; // a gap where the value is missing
                continue;
            }
            double mid = categoryStart(i) + band / 2, pos = valuePos(v);
            QPointF pt = c.isHorizontal ? QPointF(pos, mid) : QPointF(mid, pos);
            if (open)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            // A value with gaps on both sides adds no line segment and shows only as its dot.
            open = true;
            dots.push_back(pt);
        }
        p.setPen(linePen(color, 2, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (QPointF d : dots) p.drawEllipse(d, 2.5, 2.5);
    }
    p.restore();

    // Each bar's value at its end: inside it, or past it when so asked or when the bar is too
    // short to hold it.
    const QFont valueFont = diagramFont(m.tick, FontWeight::medium);
    for (const ValuedBar& b : valued) {
        const std::string text = xyDataLabelText(b.value);
        const double w = lineWidth(text, valueFont) + 2, h = 14 * m.s;
        const bool up = b.value >= base;
        const double length = c.isHorizontal ? b.bar.width() : b.bar.height();
        // The text needs 3 free on each side along a horizontal bar and 1 above and below in a
        // vertical one. At scale 1 a vertical bar 15 high is below the 16 needed, so its label
        // goes outside.
        const bool outside = c.dataLabelsOutside.value_or(false) || length < (c.isHorizontal ? w + 6 : h + 2);
        QRectF box;
        if (c.isHorizontal) {
            const double end = up ? b.bar.right() : b.bar.left();
            // Inside a rising bar and outside a falling one both mean left of the end, so one
            // comparison covers the four cases; the vertical branch works the same way, with below
            // in place of left.
            const double x = (up != outside) ? end - 3 - w : end + 3;
            box = QRectF(x, b.bar.center().y() - h / 2, w, h);
        } else {
            const double end = up ? b.bar.top() : b.bar.bottom();
            const double y = (up != outside) ? end + 1 : end - 1 - h;
            box = QRectF(b.bar.center().x() - w / 2, y, w, h);
        }
        // Inside the bar the ink is chosen against the colour as it appears, so the 0.85 here must
        // equal the opacity the bars are filled with.
        const QColor ink =
            outside ? a.secondary
                    : ChartPalette::inkOn(ChartPalette::over(withAlpha(b.color, 0.85), a.textBackground));
        drawTextLine(p, box, text, valueFont, ink, Qt::AlignHCenter);
    }

    // Axes over the marks.
    p.setPen(linePen(withAlpha(a.secondary, 0.45), 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.topLeft(), plot.bottomLeft());

    if (!bottomTitle.empty())
        drawTextLine(p, QRectF(plot.left(), plot.bottom() + 24 * m.s, plot.width(), 16 * m.s), bottomTitle,
                     titleFont, a.secondary, Qt::AlignHCenter);
    if (!leftTitle.empty()) {
        p.save();
        // After the turn the text reads upwards and its box is as long as the plot is high.
        // Centred at 12 + 8 times the scale, it fills 16 of the 18 scaled units that plotRect
        // reserves.
        p.translate(12 + 8 * m.s, plot.center().y());
        p.rotate(-90);
        drawTextLine(p, QRectF(-plot.height() / 2, -8 * m.s, plot.height(), 16 * m.s), leftTitle, titleFont,
                     a.secondary, Qt::AlignHCenter);
        p.restore();
    }
}

} // namespace tarlo
