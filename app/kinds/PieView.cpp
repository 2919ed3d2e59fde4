/*
 * Draws a pie with its share labels and legend, in one of two arrangements: scaled to fill the
 * offered space, with pieFillLayout placing pie and legend, or at fixed sizes inside a card. Both
 * turn slice values into shares, let radiusForShares shrink the pie if labels must sit outside,
 * then draw the sectors and the labels at that same radius. A slice's index ties everything
 * together: it picks the name, the palette colour and the legend row, so slices without a share
 * are skipped but never removed. Angles run clockwise from 12 o'clock, except where Qt's arcs need
 * their own convention.
 */
#include "app/kinds/PieView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "charts/ChartPalette.h"

#include <QFontMetricsF>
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

// Each slice's share of the whole: only positive finite values take one. The shares are taken of
// the plain sum, as the page takes them, unless that sum overflows; then of the values over the
// largest.
std::vector<double> sliceShares(const std::vector<PieSlice>& slices) {
    // NaN, infinities, zero and negative values all fail this test, so they add nothing to the sum
    // and keep a share of 0.
    auto counts = [](double v) { return std::isfinite(v) && v > 0; };
    double sum = 0, largest = 0;
    for (const PieSlice& s : slices)
        if (counts(s.value)) sum += s.value, largest = std::max(largest, s.value);
    std::vector<double> shares(slices.size(), 0);
    if (!(sum > 0)) return shares;
    double scaled = 0;
    // Two values of 1.2e308 overflow the plain sum. Over the largest they are 1 each, scaled
    // becomes 2, and each share comes out as 0.5.
    if (!std::isfinite(sum))
        for (const PieSlice& s : slices)
            if (counts(s.value)) scaled += s.value / largest;
    for (size_t i = 0; i < slices.size(); ++i)
        if (counts(slices[i].value))
            shares[i] = std::isfinite(sum) ? slices[i].value / sum : slices[i].value / largest / scaled;
    return shares;
}

// The point at an angle clockwise from 12 o'clock, at a distance from the centre.
QPointF onCircle(QPointF centre, double angle, double distance) {
    // Screen y grows downward, hence the minus: angle 0 lands straight above the centre and a
    // quarter turn lands to its right.
    return {centre.x() + distance * std::sin(angle), centre.y() - distance * std::cos(angle)};
}

// An all-zero pie keeps its legend alone.
void drawSectors(QPainter& p, const std::vector<PieSlice>& slices, QPointF centre, double radius,
                 const KindEnv& env) {
    const std::vector<double> shares = sliceShares(slices);
    QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    double start = 90; // Qt angles run counter-clockwise from 3 o'clock
    QPen gap = linePen(env.a.textBackground, 1.5, Qt::FlatCap, Qt::RoundJoin);
    for (size_t i = 0; i < slices.size(); ++i) {
        if (!(shares[i] > 0)) continue;
        // A negative sweep turns clockwise in Qt, in step with onCircle. A first share of 0.25
        // sweeps from 90 to 0, so the next slice starts at 3 o'clock.
        double sweep = -360 * shares[i];
        QPainterPath wedge(centre);
        wedge.arcTo(box, start, sweep);
        wedge.closeSubpath();
        p.fillPath(wedge, ChartPalette::color(static_cast<int64_t>(i), env.dark()));
        // A lone slice is a full disc, and stroking its closed path would draw a line from the
        // centre to the rim.
        if (slices.size() > 1) p.strokePath(wedge, gap);
        start += sweep;
    }
}

// A slice's share written on it, or beside its rim with a leader when the slice is too thin.
struct ShareLabel {
    size_t slice = 0;
    QString text;
    QRectF box;
    bool outside = false;
    QPointF rim, elbow; // the leader, outside labels only
};

// Works in two passes: each label is first centred in its slice at the given fraction of the
// radius and moved beside the rim if it does not fit, then the outside labels are spread apart on
// each side. Slices without a share get no label, so ShareLabel::slice, not the position in the
// result, identifies the slice.
std::vector<ShareLabel> placeShares(const std::vector<PieSlice>& slices, QPointF centre, double radius,
                                    double position, const QFont& font) {
    const std::vector<double> shares = sliceShares(slices);
    const QFontMetricsF metrics(font);
    const double h = metrics.height();
    std::vector<ShareLabel> labels;
    double start = 0;
    for (size_t i = 0; i < slices.size(); ++i) {
        if (!(shares[i] > 0)) continue;
        const double sweep = 2 * std::numbers::pi * shares[i], mid = start + sweep / 2;
        ShareLabel label{i, qtext(pieShareText(shares[i])), {}, false, {}, {}};
        const double w = metrics.horizontalAdvance(label.text);
        const QPointF at = onCircle(centre, mid, radius * position);
        label.box = QRectF(at.x() - w / 2, at.y() - h / 2, w, h);
        // Inside when every corner of the text lies within the slice.
        auto within = [&](QPointF q) {
            const double dx = q.x() - centre.x(), dy = q.y() - centre.y();
            if (std::hypot(dx, dy) > radius - 1) return false;
            // A full circle has no side edges to cross, so only the distance from the centre
            // matters; the tolerance absorbs rounding in the share.
            if (sweep >= 2 * std::numbers::pi - 1e-9) return true;
            double a = std::atan2(dx, -dy);
            // atan2 gives angles from minus pi to pi, while slices run from 0 to two pi. For a
            // slice from 1.5 pi to 2 pi, a point at -0.25 pi becomes 1.75 pi and is found inside.
            if (a < start) a += 2 * std::numbers::pi;
            return a >= start && a <= start + sweep;
        };
        const QRectF& b = label.box;
        label.outside = !(within(b.topLeft()) && within(b.topRight()) && within(b.bottomLeft()) &&
                          within(b.bottomRight()));
        if (label.outside) {
            label.rim = onCircle(centre, mid, radius + 2);
            label.elbow = onCircle(centre, mid, radius + 9);
            // The small tolerance sends a label straight above or below the centre to the right,
            // even when rounding makes the sine slightly negative.
            const bool right = std::sin(mid) >= -1e-9;
            // A label on the left is shifted by its own width as well, so that its right edge ends
            // 3 units from the elbow.
            const double x = label.elbow.x() + (right ? 3 : -3 - w);
            label.box = QRectF(x, label.elbow.y() - h / 2, w, h);
        }
        labels.push_back(std::move(label));
        start += sweep;
    }
    // Outside labels on one side keep a line apart, pushed down in turn.
    for (bool right : {true, false}) {
        double below = -1e300;
        std::vector<ShareLabel*> side;
        for (ShareLabel& l : labels)
            if (l.outside && (l.box.left() >= centre.x()) == right) side.push_back(&l);
        // Sorting from top to bottom lets a single pass settle the overlaps. With a height of 16,
        // tops at 10, 14 and 40 become 10, 26 and 42.
        std::sort(side.begin(), side.end(),
                  [](const ShareLabel* a, const ShareLabel* b) { return a->box.top() < b->box.top(); });
        for (ShareLabel* l : side) {
            if (l->box.top() < below) l->box.moveTop(below);
            below = l->box.bottom();
        }
    }
    return labels;
}

// The radius that leaves room beside the rim for labels outside their slices, when any are.
double radiusForShares(const std::vector<PieSlice>& slices, QPointF centre, double radius, double position,
                       const QFont& font, double floor) {
    bool anyOutside = false;
    double widest = 0;
    // Labels are placed at the full radius here just to measure them. The widest counts inside
    // labels too, since a smaller pie may push those out as well.
    for (const ShareLabel& l : placeShares(slices, centre, radius, position, font)) {
        anyOutside = anyOutside || l.outside;
        widest = std::max(widest, l.box.width());
    }
    if (!anyOutside) return radius;
    // The 14 covers the 9 units out to the elbow and the 3 beyond it, with 2 to spare. From radius
    // 100 and a widest label of 30 the pie shrinks to 56, and a label beside it reaches at most 98
    // from the centre.
    return std::max(floor, radius - widest - 14);
}

void drawShares(QPainter& p, const std::vector<PieSlice>& slices, QPointF centre, double radius,
                double position, const QFont& font, const KindEnv& env) {
    // Placement is worked out again at the final radius, so a label that fitted inside the larger
    // pie may now sit outside.
    for (const ShareLabel& l : placeShares(slices, centre, radius, position, font)) {
        QColor ink = env.a.secondary;
        if (l.outside) {
            p.setPen(linePen(withAlpha(env.a.secondary, 0.6), 1));
            p.drawLine(l.rim, l.elbow);
        } else {
            // An inside label lies on its slice's colour, so its ink is chosen against that
            // colour; outside labels keep the secondary text colour.
            ink = ChartPalette::inkOn(ChartPalette::color(static_cast<int64_t>(l.slice), env.dark()));
        }
        drawLine(p, l.box.adjusted(-1, 0, 1, 0), l.text.toStdString(), font, ink, Qt::AlignHCenter);
    }
}

} // namespace

PieFill pieFillLayout(const LaidOutDiagram& laid, QSizeF offered, double s) {
    PieFill fill;
    fill.fontSize = 13 * s;
    QRectF content = QRectF(QPointF(0, 0), offered).adjusted(12, 12, -12, -12);
    // Without a pie only the font size is set; the rectangle and both lists stay empty.
    if (!laid.pie) return fill;
    std::vector<std::string> names = sliceNames(*laid.pie);
    QFont font = diagramFont(fill.fontSize);
    double swatch = 11 * s, gap = 9 * s, rowGap = 12 * s, rowHeight = std::max(swatch, fill.fontSize * 1.3);
    double textWidth = 0;
    for (const std::string& n : names) textWidth = std::max(textWidth, lineWidth(n, font));
    // The legend keeps its ideal width unless the pie would shrink below a third of the space.
    double legendWidth = std::min(swatch + gap + textWidth, std::max(0.0, content.width() * 2 / 3 - 36));
    // There is one gap fewer than there are rows. At scale 1 a row is 16.9 high with a gap of 12,
    // so three rows take 3 * 28.9 - 12 = 74.7.
    double legendHeight = static_cast<double>(names.size()) * (rowHeight + rowGap) - rowGap;
    // The 36 is the space between pie and legend. In a content width of 600 the legend is capped
    // at 364, which leaves the pie 200, a third.
    double pieWidth = std::max(0.0, content.width() - 36 - legendWidth);
    double diameter = std::max(0.0, std::min(pieWidth, content.height()));
    double groupWidth = diameter + 36 + legendWidth;
    // Pie, gap and legend are centred as one group, so a pie limited by the height does not leave
    // the legend stranded at the far edge.
    double left = content.left() + (content.width() - groupWidth) / 2;
    fill.pie = QRectF(left, content.center().y() - diameter / 2, diameter, diameter);
    double legendX = left + diameter + 36;
    double y = content.center().y() - legendHeight / 2;
    // Exactly one swatch and one label rectangle are added per name; drawPieView indexes both
    // lists by name.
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
        QFont font = diagramFont(fill.fontSize);
        const QFont shareFont = diagramFont(fill.fontSize, FontWeight::medium);
        const double position = pieTextPosition(*laid.pie);
        const double radius =
            radiusForShares(slices, fill.pie.center(), fill.pie.width() / 2, position, shareFont, 20);
        drawSectors(p, slices, fill.pie.center(), radius, env);
        drawShares(p, slices, fill.pie.center(), radius, position, shareFont, env);
        // Every slice gets a legend row, including those without a share, which have no sector.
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
    // The 18 is the 12-unit swatch plus a 6-unit gap, and 8 is kept free as a margin. With a width
    // of 400 and a legend of 150 the plot gets 224; at the legend's cap of 174 it gets 200,
    // exactly half.
    double plot = std::max(W - (18 + legendWidth) - 8, W * 0.5);
    QPointF centre(content.left() + (plot - 36) / 2, content.top() + H / 2);
    double radius = std::max(std::min((plot - 36) / 2, H / 2) - 8, 20.0);
    const QFont shareFont = diagramFont(11, FontWeight::medium);
    const double position = pieTextPosition(*laid.pie);
    // The legend's place is fixed from the radius before it shrinks for outside labels, so it does
    // not move, and the room freed beside the pie goes to those labels.
    const double legendFrom = std::max(content.left() + plot, centre.x() + radius + 36);
    radius = radiusForShares(slices, centre, radius, position, shareFont, 20);
    drawSectors(p, slices, centre, radius, env);
    drawShares(p, slices, centre, radius, position, shareFont, env);

    double legendX = legendFrom;
    // Rows are 22 apart, so 11 per slice is half the legend's height and centres it. A legend
    // taller than the content starts at the top instead of above it.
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
