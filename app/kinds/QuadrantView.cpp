#include "app/kinds/QuadrantView.h"

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "charts/ChartPalette.h"
#include "engine/layout/kinds/ChartLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarlo {

std::optional<QColor> quadrantColor(const QuadrantData& data, int index, const KindEnv& env) {
    if (index < 0 || static_cast<size_t>(index) >= data.quadrantStyles.size()) return std::nullopt;
    return env.color(data.quadrantStyles[static_cast<size_t>(index)].fill);
}

std::vector<MarkColors> quadrantMarks(const LaidOutDiagram& laid, const TarloTheme& theme,
                                      const Appearance& a) {
    static const QuadrantData empty;
    const QuadrantData& q = laid.quadrant ? *laid.quadrant : empty;
    const KindEnv env{theme, a, {}};
    std::vector<MarkColors> marks;
    marks.reserve(kQuadrants + q.points.size());
    for (int i = 0; i < static_cast<int>(kQuadrants); ++i)
        marks.push_back({quadrantColor(q, i, env).value_or(QColor()), {}, {}});
    for (const QuadrantPoint& pt : q.points)
        marks.push_back({env.color(pt.style.fill).value_or(a.accent), {}, {}});
    return marks;
}

namespace {

// About the box a drawTextBlock call fills: its lines' width within the block, line height 16.
QRectF textBox(QPointF centre, double width, const std::string& text, const QFont& font, int alignment,
               int maxLines) {
    double w = lineWidth(text, font);
    double lines = std::min<double>(maxLines, std::ceil(w / width));
    w = std::min(w, width);
    double h = 16 * std::max(1.0, lines), left = centre.x() - w / 2;
    if (alignment & Qt::AlignLeft) left = centre.x() - width / 2;
    if (alignment & Qt::AlignRight) left = centre.x() + width / 2 - w;
    return QRectF(left, centre.y() - h / 2, w, h);
}

} // namespace

std::vector<QRectF> quadrantLabelRects(const std::vector<QPointF>& dots, const std::vector<double>& widths,
                                       const std::vector<QRectF>& reserved, double canvasWidth) {
    constexpr double h = 14, gap = 12, dot = 6, labelStep = 8;
    std::vector<QRectF> placed;
    // How much of a box other labels, reserved boxes and other dots cover.
    auto covered = [&](const QRectF& box, size_t self) {
        double area = 0;
        auto add = [&](const QRectF& r) {
            QRectF both = r.intersected(box);
            if (!both.isEmpty()) area += std::max(both.width() * both.height(), 1e-9);
        };
        for (const QRectF& r : placed) add(r);
        for (const QRectF& r : reserved) add(r);
        for (size_t k = 0; k < dots.size(); ++k)
            if (k != self) add(QRectF(dots[k].x() - dot, dots[k].y() - dot, 2 * dot, 2 * dot));
        return area;
    };
    for (size_t i = 0; i < dots.size(); ++i) {
        QPointF c = dots[i];
        double w = std::min(widths[i], canvasWidth - 8);
        auto inside = [&](QRectF box) {
            box.moveLeft(std::clamp(box.left(), 4.0, canvasWidth - 4 - w));
            return box;
        };
        // Beside the dot first, then leaning off a corner, where axis labels crowd the sides; a dot
        // on a quadrant's title looks a little farther out before settling for an overlap.
        QRectF chosen;
        double least = std::numeric_limits<double>::infinity();
        for (double reach : {gap, gap + labelStep, gap + 2 * labelStep}) {
            const double above = c.y() - reach - h / 2, below = c.y() + reach - h / 2;
            const QRectF candidates[] = {inside(QRectF(c.x() - w / 2, above, w, h)),
                                         inside(QRectF(c.x() - w / 2, below, w, h)),
                                         inside(QRectF(c.x() + reach, c.y() - h / 2, w, h)),
                                         inside(QRectF(c.x() - reach - w, c.y() - h / 2, w, h)),
                                         inside(QRectF(c.x() + dot / 2, above, w, h)),
                                         inside(QRectF(c.x() - dot / 2 - w, above, w, h)),
                                         inside(QRectF(c.x() + dot / 2, below, w, h)),
                                         inside(QRectF(c.x() - dot / 2 - w, below, w, h))};
            // The first clear place, else the least covered one of the nearest ring.
            for (const QRectF& box : candidates) {
                double area = covered(box, i);
                if (area == 0) {
                    least = 0;
                    chosen = box;
                    break;
                }
                if (reach == gap && area < least) {
                    least = area;
                    chosen = box;
                }
            }
            if (least == 0) break;
        }
        placed.push_back(chosen);
    }
    return placed;
}

QColor quadrantTitleColor(const QColor& fill, const Appearance& a) {
    if (!fill.isValid()) return a.secondary;
    // The chart sits on the page colour in images and on the window colour in cards.
    QColor tint = withAlpha(fill, kQuadrantTint);
    return ChartPalette::readableOn(
        fill, a.primary,
        {ChartPalette::over(tint, a.textBackground), ChartPalette::over(tint, a.windowBackground)});
}

void drawQuadrantView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    const Appearance& a = env.a;
    static const QuadrantData empty;
    const QuadrantData& q = laid.quadrant ? *laid.quadrant : empty;
    std::vector<MarkColors> own;
    const std::vector<MarkColors>& marks = kindMarks(laid, env, &quadrantMarks, own);
    const QRectF plot(80, 18, 380, 380);
    struct Cell {
        int index;
        QRectF rect;
    };
    const Cell cells[] = {{1, QRectF(80, 18, 190, 190)},
                          {0, QRectF(270, 18, 190, 190)},
                          {2, QRectF(80, 208, 190, 190)},
                          {3, QRectF(270, 208, 190, 190)}};
    // The shading and the title both take the quadrant's hue; the title is moved toward the text
    // colour until it reads on the shading.
    for (const Cell& cell : cells)
        if (const QColor& color = marks[cell.index].fill; color.isValid())
            p.fillRect(cell.rect, withAlpha(color, kQuadrantTint));

    p.setPen(linePen(withAlpha(a.secondary, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    QPen dashed = linePen(withAlpha(a.secondary, 0.25), 1);
    dashed.setDashPattern({4, 3});
    p.setPen(dashed);
    p.drawLine(QPointF(270, 18), QPointF(270, 398));
    p.drawLine(QPointF(80, 208), QPointF(460, 208));

    for (size_t i = 0; i < q.points.size(); ++i) {
        if (!env.shows(q.points[i].label)) continue; // a dragged point: its drag layer draws it
        Point c = QuadrantGeometry::plotPoint(q.points[i].x, q.points[i].y);
        QRectF dot(c.x - 5, c.y - 5, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(marks[kQuadrants + i].fill);
        p.drawEllipse(dot);
        p.setPen(linePen(withAlpha(Qt::white, 0.85), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot);
    }

    // Titles and axis labels are kept clear of the point labels placed after them.
    std::vector<QRectF> reserved;
    QFont titleFont = diagramFont(12, FontWeight::semibold);
    for (const Cell& cell : cells) {
        const auto& title = q.quadrantTitles.size() > static_cast<size_t>(cell.index)
                                ? q.quadrantTitles[static_cast<size_t>(cell.index)]
                                : std::nullopt;
        if (!title || title->empty()) continue;
        drawTextBlock(p, cell.rect.center(), 174, *title, titleFont,
                      quadrantTitleColor(marks[cell.index].fill, a), Qt::AlignHCenter, 2);
        // The title's whole line: a label beside it would read as part of the title.
        QRectF line = textBox(cell.rect.center(), 174, *title, titleFont, Qt::AlignHCenter, 2);
        reserved.push_back(QRectF(cell.rect.center().x() - 87, line.top(), 174, line.height()));
    }

    QFont axisFont = diagramFont(10, FontWeight::medium);
    struct Axis {
        const std::optional<std::string>& text;
        int alignment;
        double width;
        QPointF centre;
    };
    const Axis axes[] = {{q.xAxisLeft, Qt::AlignLeft, 184, {175, 416}},
                         {q.xAxisRight, Qt::AlignRight, 184, {365, 416}},
                         {q.yAxisTop, Qt::AlignRight, 70, {35, 26}},
                         {q.yAxisBottom, Qt::AlignRight, 70, {35, 390}}};
    for (const Axis& axis : axes)
        if (axis.text) {
            drawTextBlock(p, axis.centre, axis.width, *axis.text, axisFont, a.secondary, axis.alignment, 3);
            reserved.push_back(textBox(axis.centre, axis.width, *axis.text, axisFont, axis.alignment, 3));
        }

    // Point labels are never wrapped; hint badges here are hidden.
    QFont labelFont = diagramFont(10);
    std::vector<QPointF> dots;
    std::vector<double> widths;
    for (const QuadrantPoint& pt : q.points) {
        Point c = QuadrantGeometry::plotPoint(pt.x, pt.y);
        dots.emplace_back(c.x, c.y);
        widths.push_back(lineWidth(pt.label, labelFont) + 2);
    }
    std::vector<QRectF> boxes = quadrantLabelRects(dots, widths, reserved, laid.bounds.size.width);
    // A dragged point's label is left out but keeps its place, so the others do not move.
    for (size_t i = 0; i < q.points.size(); ++i)
        if (env.shows(q.points[i].label))
            drawTextLine(p, boxes[i], q.points[i].label, labelFont, a.primary, Qt::AlignHCenter);
}

} // namespace tarlo
