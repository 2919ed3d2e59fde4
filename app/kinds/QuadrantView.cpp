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
#include <array>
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

namespace {

// Boxes filed under the grid cells they touch as they come, so that a query meets only its
// neighbours. The layout's grid takes its boxes at once; labels here are filed one by one as they
// are placed, and filing each under all the places it might take would meet most of the others.
class GrowingBoxGrid {
  public:
    GrowingBoxGrid(const QRectF& area, size_t boxes) : area_(area) {
        columns_ = std::clamp(static_cast<int>(std::ceil(area.width() / kCell)), 1, kMaxSide);
        rows_ = std::clamp(static_cast<int>(std::ceil(area.height() / kCell)), 1, kMaxSide);
        cells_.resize(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
        seen_.reserve(boxes);
    }

    // Files box under the next index.
    void add(const QRectF& box) {
        const auto id = static_cast<uint32_t>(seen_.size());
        seen_.push_back(0);
        forCells(box, [&](std::vector<uint32_t>& cell) { cell.push_back(id); });
    }

    // Calls visit(i) once for each filed box i that may meet box, until visit returns false.
    template <class Visit> void visit(const QRectF& box, Visit&& visit) {
        ++stamp_;
        bool going = true;
        forCells(box, [&](std::vector<uint32_t>& cell) {
            for (size_t k = 0; going && k < cell.size(); ++k) {
                if (seen_[cell[k]] == stamp_) continue;
                seen_[cell[k]] = stamp_;
                going = visit(size_t(cell[k]));
            }
        });
    }

  private:
    static constexpr double kCell = 16;
    static constexpr int kMaxSide = 256;

    // Monotone and clamped to the grid, so boxes that meet share a cell; NaN goes to 0.
    static int index(double v, double origin, int count) {
        double at = std::floor((v - origin) / kCell);
        if (!(at > 0)) return 0;
        return at >= count - 1 ? count - 1 : static_cast<int>(at);
    }

    template <class F> void forCells(const QRectF& box, F&& f) {
        const int c0 = index(box.left(), area_.left(), columns_),
                  c1 = index(box.right(), area_.left(), columns_);
        const int r0 = index(box.top(), area_.top(), rows_), r1 = index(box.bottom(), area_.top(), rows_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                f(cells_[static_cast<size_t>(r) * static_cast<size_t>(columns_) + c]);
    }

    QRectF area_;
    int columns_ = 1, rows_ = 1;
    std::vector<std::vector<uint32_t>> cells_;
    std::vector<uint64_t> seen_;
    uint64_t stamp_ = 0;
};

} // namespace

std::vector<QRectF> quadrantLabelRects(const std::vector<QPointF>& dots, const std::vector<double>& widths,
                                       const std::vector<QRectF>& reserved, double canvasWidth) {
    constexpr double h = 14, gap = 12, dot = 6, labelStep = 8;
    constexpr double reaches[] = {gap, gap + labelStep, gap + 2 * labelStep};
    const size_t n = dots.size();
    // The places a label may take: beside the dot first, then leaning off a corner, where axis
    // labels crowd the sides; a dot on a quadrant's title looks a little farther out.
    auto candidates = [&](size_t i, double reach) {
        const QPointF c = dots[i];
        const double w = std::min(widths[i], canvasWidth - 8);
        auto inside = [&](QRectF box) {
            box.moveLeft(std::clamp(box.left(), 4.0, canvasWidth - 4 - w));
            return box;
        };
        const double above = c.y() - reach - h / 2, below = c.y() + reach - h / 2;
        return std::array{inside(QRectF(c.x() - w / 2, above, w, h)),
                          inside(QRectF(c.x() - w / 2, below, w, h)),
                          inside(QRectF(c.x() + reach, c.y() - h / 2, w, h)),
                          inside(QRectF(c.x() - reach - w, c.y() - h / 2, w, h)),
                          inside(QRectF(c.x() + dot / 2, above, w, h)),
                          inside(QRectF(c.x() - dot / 2 - w, above, w, h)),
                          inside(QRectF(c.x() + dot / 2, below, w, h)),
                          inside(QRectF(c.x() - dot / 2 - w, below, w, h))};
    };
    // What may cover a label: the dots, the reserved boxes and the labels placed before it. With
    // thousands of points, measuring each place against every one of them took minutes.
    std::vector<QRectF> boxes;
    boxes.reserve(2 * n + reserved.size());
    for (const QPointF& c : dots) boxes.emplace_back(c.x() - dot, c.y() - dot, 2 * dot, 2 * dot);
    boxes.insert(boxes.end(), reserved.begin(), reserved.end());
    QRectF area(0, 0, std::max(canvasWidth, 1.0), 1);
    for (const QPointF& c : dots)
        if (std::isfinite(c.y())) area |= QRectF(0, c.y() - 64, 1, 128);
    GrowingBoxGrid grid(area, boxes.capacity());
    for (const QRectF& box : boxes) grid.add(box);

    // How much of a box the others cover; the sum stops once it reaches enough, as no more is asked.
    auto covered = [&](const QRectF& box, size_t self, double enough) {
        double area = 0;
        grid.visit(box, [&](size_t k) {
            if (k == self) return true;
            QRectF both = boxes[k].intersected(box);
            if (!both.isEmpty()) area += std::max(both.width() * both.height(), 1e-9);
            return area == 0 || area < enough;
        });
        return area;
    };
    std::vector<QRectF> placed;
    placed.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        QRectF chosen;
        double least = std::numeric_limits<double>::infinity();
        for (double reach : reaches) {
            // The first clear place, else the least covered one of the nearest ring.
            const bool nearest = reach == gap;
            for (const QRectF& box : candidates(i, reach)) {
                double area = covered(box, i, nearest ? least : 0);
                if (area == 0) {
                    least = 0;
                    chosen = box;
                    break;
                }
                if (nearest && area < least) {
                    least = area;
                    chosen = box;
                }
            }
            if (least == 0) break;
        }
        placed.push_back(chosen);
        boxes.push_back(chosen);
        grid.add(chosen);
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
        const QuadrantPoint& pt = q.points[i];
        Point c = QuadrantGeometry::plotPoint(pt.x, pt.y);
        const double r = pt.radius.value_or(5);
        QRectF dot(c.x - r, c.y - r, 2 * r, 2 * r);
        p.setPen(Qt::NoPen);
        p.setBrush(marks[kQuadrants + i].fill);
        p.drawEllipse(dot);
        p.setPen(linePen(env.color(pt.style.stroke).value_or(withAlpha(Qt::white, 0.85)),
                         pt.style.strokeWidth.value_or(1.5)));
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
        // Centred in its quadrant, or at its top where a point would cover it there; where one
        // still does, on a veil of the page.
        auto covered = [&](const QRectF& box) {
            return std::any_of(q.points.begin(), q.points.end(), [&](const QuadrantPoint& pt) {
                const Point c = QuadrantGeometry::plotPoint(pt.x, pt.y);
                const double r = pt.radius.value_or(5) + 2;
                return box.intersects(QRectF(c.x - r, c.y - r, 2 * r, 2 * r));
            });
        };
        QPointF centre = cell.rect.center();
        QRectF line = textBox(centre, 174, *title, titleFont, Qt::AlignHCenter, 2);
        if (covered(line)) {
            centre.setY(cell.rect.top() + 6 + line.height() / 2);
            line = textBox(centre, 174, *title, titleFont, Qt::AlignHCenter, 2);
            if (covered(line)) {
                QPainterPath veil;
                veil.addRoundedRect(line.adjusted(-4, -1, 4, 1), 3, 3);
                p.fillPath(veil, withAlpha(a.textBackground, 0.75));
            }
        }
        drawTextBlock(p, centre, 174, *title, titleFont, quadrantTitleColor(marks[cell.index].fill, a),
                      Qt::AlignHCenter, 2);
        // The title's whole line: a label beside it would read as part of the title.
        reserved.push_back(QRectF(centre.x() - 87, line.top(), 174, line.height()));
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

    // Dots drawn larger than the standard one keep the labels off them.
    for (const QuadrantPoint& pt : q.points)
        if (pt.radius && *pt.radius > 5) {
            const Point c = QuadrantGeometry::plotPoint(pt.x, pt.y);
            reserved.emplace_back(c.x - *pt.radius, c.y - *pt.radius, 2 * *pt.radius, 2 * *pt.radius);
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
