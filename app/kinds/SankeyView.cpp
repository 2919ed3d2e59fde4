/*
 * Paints a laid-out Sankey diagram in three passes: translucent link bands, solid node bars over
 * them, then every node's label, so that no bar drawn later can cover a name. Band shapes are
 * built here from the layout's end points and waypoints, and their fill is picked per link from
 * the diagram's link colour setting. With no layout or no nodes a placeholder is drawn instead.
 */
#include "app/kinds/SankeyView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "charts/ChartPalette.h"
#include "engine/text/Text.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tarlo {

namespace {

constexpr double kBandAlpha = 0.4;
constexpr double kLabelHalf = 7.5; // half a line: name above the middle, value below

// Both ends are looked up before the setting is read, so source and target must be valid node
// indexes even when one fixed colour is used.
QBrush bandBrush(const LaidOutSankey& s, const LaidOutSankeyLink& link, const KindEnv& env) {
    const QColor from = ChartPalette::color(s.nodes[size_t(link.source)].colorIndex, env.dark());
    const QColor to = ChartPalette::color(s.nodes[size_t(link.target)].colorIndex, env.dark());
    if (s.linkColor == "source") return withAlpha(from, kBandAlpha);
    if (s.linkColor == "target") return withAlpha(to, kBandAlpha);
    if (s.linkColor != "gradient") {
        // Any other setting is taken as a colour, first by the environment, then by Qt's own
        // parsing; text that neither can read falls back to the secondary text colour.
        const QColor fixed = env.color(s.linkColor).value_or(QColor(qtext(s.linkColor)));
        return withAlpha(fixed.isValid() ? fixed : env.a.secondary, kBandAlpha);
    }
    QLinearGradient gradient(QPointF(link.from.x, 0), QPointF(link.to.x, 0));
    gradient.setColorAt(0, withAlpha(from, kBandAlpha));
    gradient.setColorAt(1, withAlpha(to, kBandAlpha));
    return gradient;
}

} // namespace

void drawSankeyView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!laid.sankeyLayout || laid.sankeyLayout->nodes.empty()) {
        drawPlaceholder(p, QRectF(0, 0, laid.bounds.size.width, laid.bounds.size.height), "No flows",
                        env.a.secondary, true);
        return;
    }
    const LaidOutSankey& s = *laid.sankeyLayout;
    p.save();
    // Each band is filled as an outline, its top and bottom edges the same curve apart, which
    // every output (gradients in SVG and PDF too) draws alike.
    p.setPen(Qt::NoPen);
    for (const LaidOutSankeyLink& link : s.links) {
        // Keeps thin links visible: a width of 0.4 is still drawn 1 point high.
        const double half = std::max(1.0, link.width) / 2;
        // The middle of the band: curves between columns, straight across those it passes.
        std::vector<QPointF> points{QPointF(link.from.x, link.from.y)};
        if (link.via)
            for (const Point& v : *link.via) points.emplace_back(v.x, v.y);
        points.emplace_back(link.to.x, link.to.y);
        QPainterPath band(points.front() - QPointF(0, half));
        for (size_t k = 1; k < points.size(); ++k) {
            const QPointF a = points[k - 1] - QPointF(0, half), b = points[k] - QPointF(0, half);
            const double mid = (a.x() + b.x()) / 2;
            // Both controls sit at the middle x, so the curve leaves and arrives horizontally and
            // pieces join smoothly. From (0,10) to (100,50) they are (50,10) and (50,50); at equal
            // heights the piece is straight.
            band.cubicTo(mid, a.y(), mid, b.y(), b.x(), b.y());
        }
        // Walks back along the bottom edge: the first step drops down the target end, the rest
        // retrace the top curves shifted by 2 * half, so the band's vertical thickness stays
        // constant.
        for (size_t k = points.size(); k-- > 0;) {
            const QPointF b = points[k] + QPointF(0, half);
            if (k + 1 == points.size()) {
                band.lineTo(b);
                continue;
            }
            const QPointF a = points[k + 1] + QPointF(0, half);
            const double mid = (a.x() + b.x()) / 2;
            band.cubicTo(mid, a.y(), mid, b.y(), b.x(), b.y());
        }
        band.closeSubpath();
        // Areas the outline goes round twice stay filled; the path's default odd-even rule would
        // leave them empty.
        band.setFillRule(Qt::WindingFill);
        p.fillPath(band, bandBrush(s, link, env));
    }
    for (const LaidOutSankeyNode& node : s.nodes) {
        const Rect& f = node.frame;
        p.fillRect(QRectF(f.origin.x, f.origin.y, f.size.width, f.size.height),
                   ChartPalette::color(node.colorIndex, env.dark()));
    }
    // Names sit over the bands that pass them, on a veil of the page so they read.
    const QFont name = diagramFont(11, FontWeight::medium), value = diagramFont(10);
    for (const LaidOutSankeyNode& node : s.nodes) {
        const std::string shown = formatNumber(node.value);
        const double width =
            std::max(textSize(node.id, name).width(), s.showValues ? textSize(shown, value).width() : 0.0);
        // labelAt is the text's left edge and the label's vertical middle. At y 100 with values
        // shown, the veil spans 85 to 115, the name 85 to 100 and the value 100 to 115; without
        // values, veil and name both span 92.5 to 107.5.
        const double half = s.showValues ? 2 * kLabelHalf : kLabelHalf;
        const QRectF veil(node.labelAt.x - 2, node.labelAt.y - half, width + 4, 2 * half);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(env.a.textBackground, 0.75));
        p.drawRoundedRect(veil, 3, 3);
        const double nameY = s.showValues ? node.labelAt.y - kLabelHalf : node.labelAt.y;
        drawLine(p, QRectF(node.labelAt.x, nameY - kLabelHalf, width + 1, 2 * kLabelHalf), node.id, name,
                 env.a.primary, Qt::AlignLeft | Qt::AlignVCenter);
        if (s.showValues)
            drawLine(p, QRectF(node.labelAt.x, node.labelAt.y, width + 1, 2 * kLabelHalf), shown, value,
                     env.a.secondary, Qt::AlignLeft | Qt::AlignVCenter);
    }
    p.restore();
}

} // namespace tarlo
