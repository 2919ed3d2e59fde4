#include "app/canvas/CardLayout.h"

#include "app/canvas/CachedCard.h"
#include "app/devtools/PerfLog.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/model/DiagramLimits.h"
#include "engine/model/LayoutKey.h"
#include "engine/parse/UnsupportedNotice.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

std::atomic<int64_t> layouts{0};

// Past this many source lines a card keeps its measured label sizes between layouts.
constexpr size_t kCachedMeasureLines = 40;

constexpr QSizeF kNoticeSize(360, 110);

size_t lineCount(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

CardLayout::CardLayout(std::function<void()> landed) : landed_(std::move(landed)) {}

CardLayout::~CardLayout() {
    wanted_->fetch_add(1);
}

LaidOutDiagram CardLayout::layOut(const Diagram& diagram, const LayoutConfig& config,
                                  const TextMeasuring& measurer) {
    PerfLog::Interval interval = PerfLog::begin("layout");
    LayoutTrace trace;
    LaidOutDiagram laid = DiagramLayout::layout(
        diagram, {.config = config, .measurer = measurer, .trace = PerfLog::enabled() ? &trace : nullptr});
    PerfLog::end(interval);
    for (const LayoutTrace::Phase& p : trace.phases()) PerfLog::record(p.name, p.startedAt, p.endedAt);
    ++layouts;
    return laid;
}

int64_t CardLayout::count() {
    return layouts.load();
}

// About the area its elements will take.
QSizeF CardLayout::estimatedDrawing(const Diagram& d) {
    const double elements = double(std::max<size_t>(d.nodes.size() + d.groups.size(), 1));
    const double side = std::min(120 * std::ceil(std::sqrt(elements)), 4000.0);
    return {side * 1.5, side};
}

QSizeF CardLayout::drawingSizeOf(const Diagram& diagram, const LayoutConfig& config) {
    if (diagramTooLarge(diagram)) return kNoticeSize;
    // Not counted: no card took it.
    CachingTextMeasurer measurer;
    LaidOutDiagram laid = DiagramLayout::layout(diagram, config, measurer);
    if (drawsNothing(laid)) return kNoticeSize;
    return {laid.bounds.size.width, laid.bounds.size.height};
}

bool CardLayout::update(const std::shared_ptr<const Diagram>& diagram,
                        const std::shared_ptr<const CardEnvironment>& env, bool staticRender, QSizeF shown,
                        const Prelaid& prelaid) {
    // An image drawn off screen cannot wait for a worker's layout.
    const bool waitedFor = layingOut_ && staticRender;
    // Keys are copies of the diagram: a large one opened afresh makes none.
    if (env_ && env_->config == env->config && diagram_ && !waitedFor &&
        (diagram_ == diagram || layoutKey(*diagram) == layoutKey(*diagram_))) {
        diagram_ = diagram; // the newest document's, so an older one is not kept for it
        return false;
    }
    diagram_ = diagram;
    env_ = env;
    staticRender_ = staticRender;
    laid_.reset();
    notice_.reset();
    layingOut_ = false;
    wanted_->fetch_add(1); // a layout still running elsewhere is for no one now
    if (auto why = diagramTooLarge(*diagram)) {
        notice_ = *why;
    } else if (std::optional<LaidOutDiagram> made =
                   prelaid ? prelaid(layoutKey(*diagram), env->config) : std::nullopt) {
        take(std::move(*made));
    } else if (!staticRender && !laysOutQuickly(*diagram)) {
        // The drawing keeps its size until the new layout lands, so the column does not jump.
        pendingSize_ = shown.isEmpty() ? estimatedDrawing(*diagram) : shown;
        layOutElsewhere();
    } else {
        // A small diagram measures its few labels afresh at each layout; a larger one keeps what
        // it measured, so a relayout after an edit measures only the labels that changed.
        std::optional<CachingTextMeasurer> fresh;
        if (!measurer_ && lineCount(diagram->rawSource) > kCachedMeasureLines)
            measurer_ = std::make_shared<const CachingTextMeasurer>();
        const CachingTextMeasurer& measurer = measurer_ ? *measurer_ : fresh.emplace();
        take(layOut(*diagram, env->config, measurer));
    }
    return true;
}

QSizeF CardLayout::drawingSize() const {
    if (layingOut_) return pendingSize_;
    if (const LaidOutDiagram* laid = drawn()) return {laid->bounds.size.width, laid->bounds.size.height};
    return kNoticeSize;
}

void CardLayout::take(LaidOutDiagram laid) {
    laid_ = std::move(laid);
    ++serial_;
    if (drawsNothing(*laid_)) notice_ = noticeLine(nothingToDrawNotice());
}

// Made on a worker, as slow images are drawn; taken on the main thread unless a newer layout was
// asked for meanwhile (the ticket also outlives this object, which bumps it as it goes).
void CardLayout::layOutElsewhere() {
    layingOut_ = true;
    if (!measurer_) measurer_ = std::make_shared<const CachingTextMeasurer>();
    const uint64_t ticket = wanted_->load();
    CachedCard::drawingWorkers().start(
        [this, ticket, wanted = wanted_, diagram = diagram_, config = env_->config, measurer = measurer_] {
            if (wanted->load() != ticket) return;
            auto laid = std::make_shared<LaidOutDiagram>(layOut(*diagram, config, *measurer));
            if (wanted->load() != ticket) return;
            QMetaObject::invokeMethod(
                qApp,
                [this, ticket, wanted, laid] {
                    if (wanted->load() != ticket || !layingOut_) return;
                    layingOut_ = false;
                    take(std::move(*laid));
                    landed_();
                },
                Qt::QueuedConnection);
        },
        1); // ahead of images: none can be drawn before it
}

} // namespace tarlo
