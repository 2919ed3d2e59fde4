/*
 * Keeps one layout of a diagram and paints a card from it, the title on top, or a short notice
 * when there is no drawing to show. A new diagram or environment goes through relayout, which
 * compares its inputs with those of the last layout and, if they differ, lays out, measures and
 * invalidates. Painting then works from the stored result and lays out nothing.
 */
#include "app/canvas/DiagramCardStandIn.h"

#include "app/devtools/PerfLog.h"
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "engine/layout/CachingTextMeasurer.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/model/DiagramLimits.h"

#include <QPainter>

#include <atomic>

namespace tarlo {

namespace {

std::atomic<int64_t> layouts{0};

const QFont& titleFont() {
    static const QFont font = diagramFont(15, FontWeight::semibold);
    return font;
}

constexpr double kTitleGap = 10;
const QSizeF kNoticeSize(360, 110);

// A body whose lines gave nothing to draw would leave a blank card; the card says so instead.
constexpr const char* kNothingToDraw = "Nothing to draw \u2014 `tarlo lint` names the lines Tarlo could not read";

// A layout field missing from this list goes unseen, so a diagram that fills only that field would
// get the notice instead of its drawing.
bool drawsNothing(const LaidOutDiagram& d) {
    // An unknown kind has a card of its own.
    return d.kind != DiagramKind::unknown && d.nodes.empty() && d.edges.empty() && d.groups.empty() && d.notes.empty() && d.lifelines.empty() &&
           d.seqBands.empty() && d.frames.empty() && d.bars.empty() && d.ticks.empty() && d.bands.empty() &&
           !d.table && !d.pie && !d.chart && !d.timelineLaid && !d.journeyLaid && !d.quadrant && !d.gitGraph &&
           !d.diff && !d.treemap && !d.treemapLayout && !d.unsupportedKeyword;
}

// What a layout depends on: the diagram less where it sits in the source and on the canvas.
Diagram layoutKey(Diagram d) {
    d.bodyStartLine = 0;
    d.cardPosition.reset();
    return d;
}

} // namespace

DiagramCardStandIn::DiagramCardStandIn(int blockOffset, QGraphicsItem* parent) : CachedCard(blockOffset, parent) {}

int64_t DiagramCardStandIn::layoutCount() {
    return layouts.load();
}

void DiagramCardStandIn::setDiagram(const Diagram& diagram) {
    diagram_ = diagram;
    hasDiagram_ = true;
    relayout();
}

void DiagramCardStandIn::setEnvironment(const CardEnvironment& env) {
    // Compared before env_ is overwritten; afterwards the old look is gone.
    bool look = !(env.theme == env_.theme) || env.scheme != env_.scheme;
    env_ = env;
    staticRender_ = env.staticRender;
    relayout();
    if (look) invalidate();
}

void DiagramCardStandIn::relayout() {
    if (!hasDiagram_) return;
    Diagram key = layoutKey(diagram_);
    // diagram_ already holds the new source line and position here, so they stay current even when
    // the layout is kept. laidConfig_ is empty until the first pass, which therefore goes on.
    if (laidConfig_ && *laidConfig_ == env_.config && key == laidDiagram_) return;
    laidDiagram_ = std::move(key);
    laidConfig_ = env_.config;
    laid_.reset();
    unavailable_.reset();
    // The key is stored by now, so a refusal is remembered like a layout and not worked out again
    // for the same input.
    if (auto why = diagramTooLarge(diagram_)) {
        unavailable_ = *why;
    } else {
        PerfLog::Interval interval = PerfLog::begin("layout");
        laid_ = DiagramLayout::layout(diagram_, env_.config, CachingTextMeasurer());
        PerfLog::end(interval);
        ++layouts;
        if (drawsNothing(*laid_)) unavailable_ = kNothingToDraw;
    }
    measure();
    invalidate();
}

void DiagramCardStandIn::measure() {
    QSizeF drawing = laid_ && !unavailable_ ? QSizeF(laid_->bounds.size.width, laid_->bounds.size.height) : kNoticeSize;
    double titleHeight = 0, titleWidth = 0;
    if (diagram_.title && !diagram_.title->empty()) {
        QSizeF t = textSize(*diagram_.title, titleFont());
        titleHeight = t.height() + kTitleGap;
        titleWidth = t.width();
    }
    // With a 200 by 100 drawing and a title 300 wide and 20 high, the card is 332 by 162 and the
    // drawing starts at (16, 46).
    QSizeF size(std::max(drawing.width(), titleWidth) + 2 * padding, drawing.height() + titleHeight + 2 * padding);
    inner_ = QRectF(QPointF(padding, padding + titleHeight), drawing);
    if (size != size_) {
        // Must come before size_ changes, because the scene still has to find the item by its old
        // bounds.
        prepareGeometryChange();
        size_ = size;
        emit resized();
    }
}

void DiagramCardStandIn::drawContent(QPainter& p) const {
    const Appearance& a = Appearance::of(env_.scheme);
    p.setPen(QPen(a.separator, 1));
    p.setBrush(a.textBackground);
    // The half-unit inset keeps the whole 1-wide outline inside the card.
    p.drawRoundedRect(QRectF(QPointF(), size_).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (diagram_.title && !diagram_.title->empty())
        drawText(p, QRectF(padding, padding, size_.width() - 2 * padding, inner_.top() - padding), *diagram_.title,
                 titleFont(), a.primary, Qt::AlignLeft | Qt::AlignTop, 1);
    p.save();
    if (laid_ && !unavailable_) {
        p.translate(inner_.topLeft());
        drawDiagram(p, *laid_, env_.theme, a);
    } else {
        drawText(p, inner_, unavailable_.value_or(""), diagramFont(13), a.secondary, Qt::AlignCenter, 4);
    }
    p.restore();
}

} // namespace tarlo
