/*
 * Paints a laid-out user journey from back to front: guide lines, score line, note leaders,
 * section labels, then each step's marker and texts, and the note cards last. Marker colours come
 * one per step from journeyMarks, which drawJourneyView hands to kindMarks and then indexes by
 * step. On raster devices journeyRasterView yields a padded rectangle that both the score line and
 * the step loop use to skip what is out of sight. While a step is active, its marker and the whole
 * score line are left out, but its label, actors and caption still draw.
 */
#include "app/kinds/JourneyView.h"

#include "charts/ChartPalette.h"

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/diagram/NoteCard.h"
#include "app/diagram/QtGeometry.h"
#include "app/kinds/SectionBands.h"
#include "charts/ChartPalette.h"
#include "engine/layout/kinds/JourneyLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarlo {

QColor journeyMarkerColor(int64_t score, const std::optional<std::string>& fill, const KindEnv& env) {
    if (auto color = env.color(fill)) return *color;
    if (score <= 2) return withAlpha(env.a.red, 0.85);
    if (score <= 4) return withAlpha(env.a.orange, 0.9);
    return withAlpha(env.a.green, 0.85);
}

QColor journeyScoreInk(const QColor& marker, const Appearance& a) {
    // The fallback marker colours are translucent, so the ink is picked against the marker laid
    // over the text background, not against the raw fill.
    return ChartPalette::inkOn(ChartPalette::over(marker, a.textBackground));
}

std::vector<MarkColors> journeyMarks(const LaidOutDiagram& laid, const TarloTheme& theme,
                                     const Appearance& a) {
    std::vector<MarkColors> marks;
    if (!laid.journeyLaid) return marks;
    const KindEnv env{theme, a, {}};
    marks.reserve(laid.journeyLaid->steps.size());
    // One entry per step, in step order: drawJourneyView reads marks[i] for step i, so leaving a
    // step out would shift every colour after it.
    for (const LaidOutJourney::Step& s : laid.journeyLaid->steps)
        marks.push_back({journeyMarkerColor(s.step.score, s.step.style.fill, env), {}, {}});
    return marks;
}

std::optional<QRectF> journeyRasterView(const QPainter& p) {
    const QPaintDevice* device = p.device();
    if (!device) return std::nullopt;
    int type = device->devType();
    if (type != QInternal::Image && type != QInternal::Pixmap && type != QInternal::Widget)
        return std::nullopt;
    bool invertible = false;
    // The inverse takes the device's pixel rectangle back into diagram coordinates, where the clip
    // bounds also live, so the two can be intersected. A transform with no inverse gives no view,
    // and callers then draw everything.
    QTransform back = p.combinedTransform().inverted(&invertible);
    if (!invertible) return std::nullopt;
    QRectF view = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (p.hasClipping()) view = view.intersected(p.clipBoundingRect());
    return view.adjusted(-40, -40, 40, 40);
}

QPainterPath journeyScoreLine(const std::vector<QPointF>& points, const std::optional<QRectF>& view) {
    QPainterPath line;
    bool open = false;
    // Writing i + 1 < size keeps an empty list from wrapping the unsigned count. With x at 0, 100,
    // 200, 300 and a view from 120 to 180, only the segment from 100 to 200 is kept.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        QPointF a = points[i], b = points[i + 1];
        bool meets =
            !view || (std::max(a.x(), b.x()) >= view->left() && std::min(a.x(), b.x()) <= view->right());
        if (!meets) {
            // A skipped segment ends the current run, so the next kept one starts with moveTo
            // instead of being joined across the gap.
            open = false;
            continue;
        }
        if (!open) line.moveTo(a);
        line.lineTo(b);
        open = true;
    }
    return line;
}

namespace {

// Everything a step draws: its marker with room for a highlight, label, actors and caption.
QRectF stepBounds(const LaidOutJourney::Step& s) {
    QRectF r(s.markerPoint.x - 20, s.markerPoint.y - 20, 40, 40);
    r = r.united(qrect(s.labelFrame)).united(qrect(s.actorFrame));
    // The caption is drawn from 3 to 17 units below the actor frame, so 20 more units at the
    // bottom cover it. Anything a step draws must stay within these bounds, or it vanishes while
    // still partly in view.
    return r.adjusted(0, 0, 0, 20);
}

} // namespace

void drawJourneyMarker(QPainter& p, QPointF c, int64_t score, const QColor& fill, const Appearance& a,
                       double scale) {
    double r = 9 * scale;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
    p.setPen(linePen(withAlpha(Qt::white, 0.8), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    QFont font = diagramFont(10 * scale, FontWeight::bold);
    drawTextLine(p, QRectF(c.x() - r, c.y() - 8 * scale, 2 * r, 16 * scale), std::to_string(score), font,
                 journeyScoreInk(fill, a), Qt::AlignHCenter);
}

void drawJourneyView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    const LaidOutJourney* laidSteps =
        sectionView(p, laid, laid.journeyLaid, &LaidOutJourney::steps, "No steps", env.a);
    if (!laidSteps) return;
    const LaidOutJourney& j = *laidSteps;
    const Appearance& a = env.a;
    // The extremes are dereferenced at once, so at least one step must exist from here on.
    auto [lo, hi] = std::minmax_element(j.steps.begin(), j.steps.end(), [](const auto& x, const auto& y) {
        return x.markerPoint.x < y.markerPoint.x;
    });
    double minX = lo->markerPoint.x, maxX = hi->markerPoint.x;
    p.setPen(linePen(withAlpha(a.secondary, 0.15), 1));
    p.drawLine(QPointF(minX, j.topY), QPointF(maxX, j.topY));
    p.drawLine(QPointF(minX, j.baselineY), QPointF(maxX, j.baselineY));
    // The scored step, else past the last.
    size_t active = env.journey ? env.journey->activeStep.value_or(j.steps.size()) : j.steps.size();
    // An active value equal to the step count means no step is being scored. It also matches no
    // index in the loop below, so every marker is then drawn.
    if (j.linePoints.size() >= 2 && active == j.steps.size()) {
        std::vector<QPointF> points;
        for (Point q : j.linePoints) points.emplace_back(q.x, q.y);
        QPainterPath line = journeyScoreLine(points, journeyRasterView(p));
        p.strokePath(line, linePen(withAlpha(a.accent, 0.6), 2, Qt::RoundCap, Qt::RoundJoin));
    }
    // Leaders go under the steps, while the note cards they belong to are drawn after them, on
    // top.
    drawNoteLeaders(p, laid.notes, a);

    QFont labelFont = measuredFont(MeasuredFont::edgeLabelPlain),
          actorFont = measuredFont(MeasuredFont::fragmentLabel), captionFont = diagramFont(9);
    captionFont.setItalic(true);
    drawSectionLabels(p, j.bands, a);
    // Declared here because the reference returned by kindMarks may point into it and must stay
    // valid through the loop.
    std::vector<MarkColors> own;
    const std::vector<MarkColors>& marks = kindMarks(laid, env, &journeyMarks, own);
    std::optional<QRectF> inView = journeyRasterView(p);
    for (size_t i = 0; i < j.steps.size(); ++i) {
        const LaidOutJourney::Step& s = j.steps[i];
        if (inView && !inView->intersects(stepBounds(s))) continue;
        if (active != i)
            drawJourneyMarker(p, {s.markerPoint.x, s.markerPoint.y}, s.step.score, marks[i].fill, a);
        QRectF label = qrect(s.labelFrame);
        // The layout made the row tall enough for every line of the name.
        drawLineBlock(p, label.center(), label.width(),
                      measuredLines(s.step.label, MeasuredFont::edgeLabelPlain, label.width()), labelFont,
                      a.primary);
        QRectF actors = qrect(s.actorFrame);
        // The layout sized the actor box for the names wrapped at its width.
        if (!s.step.actors.empty())
            drawLineBlock(p, actors.center(), actors.width(),
                          measuredLines(DiagramLayout::journeyActorText(s.step), MeasuredFont::fragmentLabel,
                                        actors.width()),
                          actorFont, a.secondary);
        if (s.step.caption && !s.step.caption->empty())
            drawTextLine(p, QRectF(actors.left(), actors.bottom() + 10 - 7, actors.width(), 14),
                         *s.step.caption, captionFont, a.tertiary, Qt::AlignHCenter);
    }
    for (const LaidOutNote& n : laid.notes) drawNoteCard(p, qrect(n.frame), n.note.text, a);
}

} // namespace tarlo
