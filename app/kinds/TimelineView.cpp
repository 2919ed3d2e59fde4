/*
 * Paints a timeline in layers from back to front: section bands, axis, dots with their stems,
 * event boxes, note leaders, text and finally note cards. Positions and frames come ready from the
 * layout, and text is wrapped here with the same measured fonts so that it fits them. Colours are
 * worked out per period by timelineMarks, apart from the painting, and matched to the periods by
 * index.
 */
#include "app/kinds/TimelineView.h"

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/diagram/NoteCard.h"
#include "app/diagram/QtGeometry.h"
#include "app/kinds/SectionBands.h"
#include "engine/layout/kinds/TimelineLayout.h"

#include <QPainter>
#include <QPainterPath>

namespace tarlo {

// The outline takes the style's stroke, then its fill, then the accent, each at its own opacity. A
// style with only a fill gets that colour at 0.18 inside and 0.5 around; one with only a stroke
// keeps the accent inside. A colour that env cannot resolve counts as not given.
EventBoxColors timelineEventColors(const NodeStyle& style, const KindEnv& env) {
    std::optional<QColor> fill = env.color(style.fill), stroke = env.color(style.stroke);
    EventBoxColors c;
    c.fill = fill ? withAlpha(*fill, 0.18) : withAlpha(env.a.accent, 0.12);
    c.outline = stroke ? withAlpha(*stroke, 0.6)
                : fill ? withAlpha(*fill, 0.5)
                       : withAlpha(env.a.accent, 0.35);
    return c;
}

std::vector<MarkColors> timelineMarks(const LaidOutDiagram& laid, const TarloTheme& theme,
                                      const Appearance& a) {
    std::vector<MarkColors> marks;
    if (!laid.timelineLaid) return marks;
    const KindEnv env{theme, a, {}};
    marks.reserve(laid.timelineLaid->periods.size());
    for (const LaidOutTimeline::Period& period : laid.timelineLaid->periods) {
        // One entry is added per period, in order and without skipping, because drawTimelineView
        // looks marks up by period index.
        EventBoxColors boxes = timelineEventColors(period.period.style, env);
        marks.push_back({env.color(period.period.style.fill).value_or(a.accent), boxes.fill, boxes.outline});
    }
    return marks;
}

void drawTimelineView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    const LaidOutTimeline* periods =
        sectionView(p, laid, laid.timelineLaid, &LaidOutTimeline::periods, "No periods", env.a);
    // Null means the backdrop has already painted the placeholder, so neither the axis nor any
    // notes are drawn.
    if (!periods) return;
    const LaidOutTimeline& t = *periods;
    const Appearance& a = env.a;

    QColor axisColor = withAlpha(a.secondary, 0.45);
    p.setPen(linePen(axisColor, 2));
    p.drawLine(QPointF(t.axisMinX, t.axisY), QPointF(t.axisMaxX, t.axisY));
    // The head is an open chevron, 8 back from the axis end and 5 to either side, stroked as one
    // path so that its tip gets a round join.
    QPainterPath arrow(QPointF(t.axisMaxX - 8, t.axisY - 5));
    arrow.lineTo(t.axisMaxX, t.axisY);
    arrow.lineTo(t.axisMaxX - 8, t.axisY + 5);
    p.strokePath(arrow, linePen(axisColor, 2, Qt::FlatCap, Qt::RoundJoin));

    std::vector<MarkColors> own;
    const std::vector<MarkColors>& marks = kindMarks(laid, env, &timelineMarks, own);
    for (size_t i = 0; i < t.periods.size(); ++i) {
        const LaidOutTimeline::Period& period = t.periods[i];
        QPointF at(period.axisPoint.x, period.axisPoint.y);
        // The stem below sets a pen, so it has to be cleared again for each dot or the next one
        // would get an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(marks[i].fill);
        p.drawEllipse(QRectF(at.x() - 5, at.y() - 5, 10, 10));
        if (!period.eventFrames.empty()) {
            p.setPen(linePen(withAlpha(a.secondary, 0.3), 1));
            // The stem runs from the dot's centre to the top of the first event box; a period
            // without events has none.
            p.drawLine(at, QPointF(at.x(), period.eventFrames.front().origin.y));
        }
    }
    // Boxes wait until every dot and stem is down, so a stem never crosses a box painted earlier.
    for (size_t i = 0; i < t.periods.size(); ++i)
        for (const Rect& r : t.periods[i].eventFrames) {
            QPainterPath box;
            box.addRoundedRect(qrect(r), 6, 6);
            p.fillPath(box, marks[i].boxFill);
            p.strokePath(box, linePen(marks[i].boxOutline, 1));
        }
    drawNoteLeaders(p, laid.notes, a);

    QFont labelFont = measuredFont(MeasuredFont::actor), captionFont = diagramFont(9),
          eventFont = measuredFont(MeasuredFont::nodeCaption);
    drawSectionLabels(p, t.bands, a);
    for (const LaidOutTimeline::Period& period : t.periods) {
        QRectF label = qrect(period.labelFrame);
        // Wrapped whole, as the layout measured it.
        drawLineBlock(p, label.center(), label.width(),
                      measuredLines(period.period.label, MeasuredFont::actor,
                                    label.width() - 2 * DiagramLayout::kPeriodNameInset),
                      labelFont, a.primary);
        if (period.period.caption && !period.period.caption->empty())
            drawTextLine(p, QRectF(label.left(), label.bottom() + 7 - 7, label.width(), 14),
                         *period.period.caption, captionFont, a.tertiary, Qt::AlignHCenter);
        // The layout sized each box for the event's lines at the box width less the padding.
        for (size_t i = 0; i < period.eventFrames.size() && i < period.period.events.size(); ++i) {
            // The loop stops at the shorter of frames and events, so neither list is read past its
            // end.
            QRectF box = qrect(period.eventFrames[i]);
            QString lines = measuredLines(period.period.events[i], MeasuredFont::nodeCaption,
                                          box.width() - fontStyle(MeasuredFont::nodeCaption).padWidth);
            drawLineBlock(p, box.center(), box.width() - 12, lines, eventFont, a.primary);
        }
    }
    for (const LaidOutNote& n : laid.notes) drawNoteCard(p, qrect(n.frame), n.note.text, a);
}

} // namespace tarlo
