#include "app/canvas/DiagramCard.h"

#include "app/canvas/CardNotices.h"
#include "app/canvas/DiagramHoverToolbar.h"
#include "app/comments/HintBadge.h"
#include "app/devtools/PerfLog.h"
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramFileNames.h"
#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/EdgeGeometry.h"
#include "app/diagram/HintPlacement.h"
#include "app/diagram/KindEnv.h"
#include "app/drag/EdgeEndDragLayer.h"
#include "app/drag/EdgeLabelDragLayer.h"
#include "app/drag/GanttDragLayer.h"
#include "app/drag/GroupDragLayer.h"
#include "app/drag/JourneyDragLayer.h"
#include "app/drag/LivePreview.h"
#include "app/drag/MemberRowDragLayer.h"
#include "app/drag/MindMapDragLayer.h"
#include "app/drag/NodeDragLayer.h"
#include "app/drag/QuadrantDragLayer.h"
#include "app/drag/SequenceDragLayer.h"
#include "app/drag/TimelineDragLayer.h"
#include "app/kinds/TreemapView.h"
#include "app/tables/TableView.h"
#include "app/theme/Appearance.h"
#include "engine/edit/TarloEdit.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/DragSolver.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/model/DiagramLimits.h"
#include "engine/model/LayoutKey.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace tarlo {

namespace {

const std::shared_ptr<const Diagram>& noDiagram() {
    static const auto* none = new std::shared_ptr<const Diagram>(std::make_shared<const Diagram>());
    return *none;
}

std::atomic<int64_t> layouts{0};
bool canvasEditNoted = false;   // once a run of the app
bool viewOnlyKindNoted = false; // likewise

const QFont& titleFont() {
    static const QFont font = diagramFont(13);
    return font;
}

const QFont& subtitleFont() {
    static const QFont font = diagramFont(11);
    return font;
}

constexpr double kHeaderGap = 10;  // between the header and the drawing
constexpr double kHeaderLines = 2; // between title and subtitle
constexpr double kCorner = 14;
const QSizeF kNoticeSize(360, 110);

// A body whose lines gave nothing to draw would leave a blank card; the card says so instead.
constexpr const char* kNothingToDraw =
    "Nothing to draw \u2014 `tarlo lint` names the lines Tarlo could not read";

bool drawsNothing(const LaidOutDiagram& d) {
    // An unknown kind has a card of its own.
    return d.kind != DiagramKind::unknown && d.nodes.empty() && d.edges.empty() && d.groups.empty() &&
           d.notes.empty() && d.lifelines.empty() && d.seqBands.empty() && d.frames.empty() &&
           d.bars.empty() && d.ticks.empty() && d.bands.empty() && !d.table && !d.pie && !d.chart &&
           !d.timelineLaid && !d.journeyLaid && !d.quadrant && !d.gitGraph && !d.diff && !d.treemap &&
           !d.treemapLayout && !d.unsupportedKeyword;
}

// Past this many source lines a card keeps its measured label sizes between layouts.
constexpr size_t kCachedMeasureLines = 40;

size_t lineCount(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

// The host hands every card the same environment and edit capabilities: the cards share one
// copy of each (the theme alone is a map of colours) rather than each keeping its own.
template <class T> std::shared_ptr<const T> shared(const T& value) {
    static std::mutex lock;
    static std::weak_ptr<const T> last;
    std::lock_guard guard(lock);
    if (std::shared_ptr<const T> known = last.lock(); known && *known == value) return known;
    auto made = std::make_shared<const T>(value);
    last = made;
    return made;
}

// A card's first values, shared apart from the cache above so they do not push the host's out.
template <class T> const std::shared_ptr<const T>& initial(const T& value) {
    static const auto* made = new std::shared_ptr<const T>(std::make_shared<const T>(value));
    return *made;
}

} // namespace

// The layout with every held element moved so its frame centres on its drop point; edges with a
// moved end are re-routed (never drawn detached) with their labels kept at their fraction, and
// dropped labels sit at their dropped offsets.
LaidOutDiagram heldLayout(LaidOutDiagram laid, const std::map<std::string, Point>& overrides,
                          const std::map<std::string, Point>& labelOffsets) {
    std::map<std::string, Rect> before, after;
    auto move = [&](const std::string& id, Rect& frame) {
        auto it = overrides.find(id);
        if (it == overrides.end()) return;
        before[id] = frame;
        frame.origin = Point{it->second.x - frame.size.width / 2, it->second.y - frame.size.height / 2};
        after[id] = frame;
    };
    for (LaidOutNode& n : laid.nodes) move(n.id, n.frame);
    for (LaidOutGroup& g : laid.groups) move(g.id, g.frame);
    // A held group carries its members along (those not held themselves).
    for (const LaidOutGroup& g : laid.groups) {
        auto b = before.find(g.id);
        if (b == before.end()) continue;
        Point by{g.frame.origin.x - b->second.origin.x, g.frame.origin.y - b->second.origin.y};
        for (LaidOutNode& n : laid.nodes) {
            if (overrides.count(n.id) ||
                std::find(g.group.nodeIDs.begin(), g.group.nodeIDs.end(), n.id) == g.group.nodeIDs.end())
                continue;
            n.frame.origin.x += by.x;
            n.frame.origin.y += by.y;
            after[n.id] = n.frame;
        }
    }
    if (!after.empty()) {
        std::map<std::string, Rect> frames;
        for (const LaidOutNode& n : laid.nodes) frames[n.id] = n.frame;
        for (LaidOutEdge& e : laid.edges) {
            bool fromMoved = after.count(e.edge.from) > 0, toMoved = after.count(e.edge.to) > 0;
            if ((!fromMoved && !toMoved) || e.edge.from == e.edge.to || e.path.size() < 2) continue;
            auto f = frames.find(e.edge.from), t = frames.find(e.edge.to);
            if (f == frames.end() || t == frames.end()) continue;
            std::optional<double> fraction;
            if (e.labelPoint) fraction = LayoutMetrics::arcFraction(*e.labelPoint, e.path, 96);
            EdgePathGeometry routed = edgeEndpointsAvoidingNodes(e, f->second, t->second);
            e.path = routed.points;
            e.curved = routed.curved;
            e.headTrim.reset();
            e.tailTrim.reset();
            if (fraction) e.labelPoint = LayoutMetrics::point(e.path, std::clamp(*fraction, 0.0, 1.0));
        }
    }
    for (LaidOutEdge& e : laid.edges) {
        auto o = labelOffsets.find(e.id);
        if (o == labelOffsets.end() || !e.labelPoint) continue;
        e.labelPoint = Point{e.labelPoint->x + o->second.x, e.labelPoint->y + o->second.y};
    }
    return laid;
}

DiagramCard::DiagramCard(int blockOffset, QGraphicsItem* parent)
    : CachedCard(blockOffset, parent), diagram_(noDiagram()), env_(initial(CardEnvironment{})),
      capabilities_(initial(CanvasEditCapabilities::textOnly())) {
    setAcceptHoverEvents(true);
    setPlacement({});
}

DiagramCard::~DiagramCard() {
    layoutWanted_->fetch_add(1);
}

// The toolbar, the badges and their layer are made when first needed (a page may hold thousands
// of cards, few of them ever hovered), each then stacked where one made with the card would be:
// under its siblings of the same height, after those of the three made before it.
void DiagramCard::stackAsMadeFirst(QGraphicsItem* item) const {
    const QGraphicsItem* order[] = {toolbar_, hints_, unreadBadge_};
    auto rank = [&](const QGraphicsItem* i) { return int(std::find(order, order + 3, i) - order); };
    for (QGraphicsItem* sibling : childItems())
        if (sibling != item && sibling->zValue() == item->zValue() && rank(sibling) > rank(item)) {
            item->stackBefore(sibling);
            return;
        }
}

DiagramHoverToolbar* DiagramCard::hoverToolbar() const {
    if (!toolbar_) {
        auto* self = const_cast<DiagramCard*>(this);
        toolbar_ = new DiagramHoverToolbar(self);
        if (layersSynced_) toolbar_->setZValue(2);
        stackAsMadeFirst(toolbar_);
        self->setToolbarActions();
        toolbar_->setScheme(env_->scheme);
        toolbar_->setVisible(!staticRender_);
        toolbar_->setCommentMode(commentMode_);
        self->placeToolbar();
    }
    return toolbar_;
}

HintBadgeLayer* DiagramCard::hintLayer() const {
    if (!hints_) {
        auto* self = const_cast<DiagramCard*>(this);
        hints_ = new HintBadgeLayer(self);
        stackAsMadeFirst(hints_);
        hints_->setDragActive(anyDragActive_);
        self->placeHints();
    }
    return hints_;
}

UnreadLinesBadge* DiagramCard::unreadBadge() const {
    if (!unreadBadge_) {
        auto* self = const_cast<DiagramCard*>(this);
        unreadBadge_ = new UnreadLinesBadge(self);
        stackAsMadeFirst(unreadBadge_);
        unreadBadge_->setScheme(env_->scheme);
        unreadBadge_->setOnReveal(onRevealLine_);
        unreadBadge_->setLines(unreadLines_);
        self->placeUnreadBadge();
    }
    return unreadBadge_;
}

int64_t DiagramCard::layoutCount() {
    return layouts.load();
}

const char* DiagramCard::kindTitle(DiagramKind kind) {
    switch (kind) {
    case DiagramKind::sequence: return "Sequence";
    case DiagramKind::flowchart: return "Flowchart";
    case DiagramKind::architecture: return "Architecture";
    case DiagramKind::classDiagram: return "Class";
    case DiagramKind::er: return "ER";
    case DiagramKind::state: return "State";
    case DiagramKind::gantt: return "Gantt";
    case DiagramKind::mindMap: return "Mind Map";
    case DiagramKind::conceptMap: return "Concept Map";
    case DiagramKind::table: return "Table";
    case DiagramKind::pie: return "Pie";
    case DiagramKind::xychart: return "Chart";
    case DiagramKind::timeline: return "Timeline";
    case DiagramKind::journey: return "Journey";
    case DiagramKind::quadrant: return "Quadrant";
    case DiagramKind::gitGraph: return "Git Graph";
    case DiagramKind::diff: return "Diff";
    case DiagramKind::treemap: return "Treemap";
    case DiagramKind::requirement: return "Requirement";
    case DiagramKind::sankey: return "Sankey";
    case DiagramKind::packet: return "Packet";
    case DiagramKind::c4: return "C4";
    case DiagramKind::kanban: return "Kanban";
    case DiagramKind::radar: return "Radar";
    case DiagramKind::block: return "Block";
    case DiagramKind::unknown: return "Diagram";
    }
    return "Diagram";
}

std::string DiagramCard::displayTitle() const {
    if (present(diagram_->title)) return *diagram_->title;
    if (present(placement_.documentTitle)) return *placement_.documentTitle;
    return kindTitle(diagram_->kind);
}

CardDragHandle DiagramCard::dragHandle() const {
    if (diagram_->kind == DiagramKind::table) return {CardDragHandle::Kind::chrome, tableChromeInset};
    return {CardDragHandle::Kind::wholeCard, 0};
}

void DiagramCard::setDiagram(std::shared_ptr<const Diagram> diagram) {
    if (!diagram) diagram = noDiagram();
    bool changed = hasDiagram_ && diagram != diagram_ && !(*diagram == *diagram_);
    diagram_ = std::move(diagram);
    hasDiagram_ = true;
    if (changed) clearPendingOverrides();
    findUnreadLines();
    relayout();
    syncTableView();
    syncDragLayers();
}

void DiagramCard::setPlacement(Placement placement) {
    placement_ = std::move(placement);
    if (!toolbar_) return;
    setToolbarActions();
    placeToolbar();
}

void DiagramCard::setToolbarActions() {
    toolbar_->setActions([this] { copyImage(); }, [this] { saveImage(); },
                         [this] {
                             if (placement_.onPresent) placement_.onPresent(placement_.diagramIndex);
                         },
                         placement_.showsPresent);
}

void DiagramCard::setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities,
                             bool commentMode) {
    channel_ = channel;
    capabilities_ = shared(capabilities);
    commentMode_ = commentMode;
    if (toolbar_) toolbar_->setCommentMode(commentMode);
    syncTableView();
    syncDragLayers();
}

void DiagramCard::setEnvironment(const CardEnvironment& env) {
    bool look = !(env.theme == env_->theme) || env.scheme != env_->scheme || !(env.kinds == env_->kinds);
    env_ = shared(env);
    if (look) resolved_.reset();
    staticRender_ = env.staticRender;
    if (toolbar_) {
        toolbar_->setScheme(env.scheme);
        toolbar_->setVisible(!staticRender_);
    }
    if (unreadBadge_) unreadBadge_->setScheme(env.scheme);
    findUnreadLines();
    setAcceptHoverEvents(!staticRender_);
    relayout();
    syncTableView();
    if (look) invalidate();
    syncDragLayers();
}

namespace {

// What a diagram laid out elsewhere is shown as meanwhile: about the area its elements will take.
QSizeF estimatedDrawing(const Diagram& d) {
    const double elements = double(std::max<size_t>(d.nodes.size() + d.groups.size(), 1));
    const double side = std::min(120 * std::ceil(std::sqrt(elements)), 4000.0);
    return {side * 1.5, side};
}

// A layout with its phases recorded as intervals when the performance log is on.
LaidOutDiagram layOut(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    PerfLog::Interval interval = PerfLog::begin("layout");
    LayoutTrace trace;
    LaidOutDiagram laid = DiagramLayout::layout(
        diagram, {.config = config, .measurer = measurer, .trace = PerfLog::enabled() ? &trace : nullptr});
    PerfLog::end(interval);
    for (const LayoutTrace::Phase& p : trace.phases()) PerfLog::record(p.name, p.startedAt, p.endedAt);
    ++layouts;
    return laid;
}

} // namespace

void DiagramCard::relayout() {
    if (!hasDiagram_) return;
    // An image drawn off screen cannot wait for a worker's layout.
    const bool waitedFor = layingOut_ && staticRender_;
    // Keys are copies of the diagram: a large one opened afresh makes none.
    if (laidEnv_ && laidEnv_->config == env_->config && laidFrom_ && !waitedFor &&
        (laidFrom_ == diagram_ || layoutKey(*diagram_) == layoutKey(*laidFrom_))) {
        laidFrom_ = diagram_; // the newest document's, so an older one is not kept for it
        measure();            // the header may have changed while the layout did not
        return;
    }
    const QSizeF shown = laid_ && !unavailable_ ? inner_.size() : QSizeF();
    laidFrom_ = diagram_;
    laidEnv_ = env_;
    laid_.reset();
    unavailable_.reset();
    layingOut_ = false;
    layoutWanted_->fetch_add(1); // a layout still running elsewhere is for no one now
    if (auto why = diagramTooLarge(*diagram_)) {
        unavailable_ = *why;
    } else if (std::optional<LaidOutDiagram> prelaid =
                   prelaid_ ? takePrelaid(layoutKey(*diagram_)) : std::nullopt) {
        laid_ = std::move(prelaid);
        ++laidSerial_;
        if (drawsNothing(*laid_)) unavailable_ = kNothingToDraw;
    } else if (!staticRender_ && !laysOutQuickly(*diagram_)) {
        // The drawing keeps its size until the new layout lands, so the column does not jump.
        pendingSize_ = shown.isEmpty() ? estimatedDrawing(*diagram_) : shown;
        layOutElsewhere();
    } else {
        // A small diagram measures its few labels afresh at each layout; a larger one keeps what
        // it measured, so a relayout after an edit measures only the labels that changed.
        std::optional<CachingTextMeasurer> fresh;
        if (!measurer_ && lineCount(diagram_->rawSource) > kCachedMeasureLines)
            measurer_ = std::make_shared<const CachingTextMeasurer>();
        const CachingTextMeasurer& measurer = measurer_ ? *measurer_ : fresh.emplace();
        laid_ = layOut(*diagram_, env_->config, measurer);
        ++laidSerial_;
        if (drawsNothing(*laid_)) unavailable_ = kNothingToDraw;
    }
    measure();
    invalidate();
}

// The layout is made on a worker, as slow images are drawn; the card gets it on the main thread
// unless a newer layout was asked for meanwhile.
void DiagramCard::layOutElsewhere() {
    layingOut_ = true;
    if (!measurer_) measurer_ = std::make_shared<const CachingTextMeasurer>();
    const uint64_t ticket = layoutWanted_->load();
    drawingWorkers().start(
        [self = QPointer<DiagramCard>(this), ticket, wanted = layoutWanted_, diagram = diagram_,
         config = env_->config, measurer = measurer_] {
            if (wanted->load() != ticket) return;
            auto laid = std::make_shared<LaidOutDiagram>(layOut(*diagram, config, *measurer));
            if (wanted->load() != ticket) return;
            QMetaObject::invokeMethod(
                qApp,
                [self, ticket, laid] {
                    if (self) self->landLayout(ticket, std::move(*laid));
                },
                Qt::QueuedConnection);
        },
        1); // ahead of images: none can be drawn before it
}

void DiagramCard::landLayout(uint64_t ticket, LaidOutDiagram laid) {
    if (!layingOut_ || layoutWanted_->load() != ticket) return;
    layingOut_ = false;
    laid_ = std::move(laid);
    ++laidSerial_;
    if (drawsNothing(*laid_)) unavailable_ = kNothingToDraw;
    measure();
    invalidate();
    syncTableView();
    syncDragLayers();
}

void DiagramCard::measure() {
    QSizeF drawing = drawingSize();
    double headerWidth = 0;
    titleHeight_ = subtitleHeight_ = 0;
    if (present(diagram_->title)) {
        QSizeF t = textSize(*diagram_->title, titleFont());
        titleHeight_ = t.height();
        headerWidth = t.width();
    }
    if (present(diagram_->subtitle)) {
        QSizeF t = textSize(*diagram_->subtitle, subtitleFont());
        subtitleHeight_ = t.height();
        headerWidth = std::max(headerWidth, t.width());
    }
    double header =
        titleHeight_ + subtitleHeight_ + (titleHeight_ > 0 && subtitleHeight_ > 0 ? kHeaderLines : 0);
    if (header > 0) header += kHeaderGap;
    QSizeF size(std::max(drawing.width(), headerWidth) + 2 * padding,
                drawing.height() + header + 2 * padding);
    QRectF inner(QPointF(padding, padding + header), drawing);
    bool headerChanged = inner != inner_;
    inner_ = inner;
    if (headerChanged) placeDragLayers();
    if (size != size_) {
        prepareGeometryChange();
        size_ = size;
        placeToolbar();
        placeUnreadBadge();
        emit resized();
    } else if (headerChanged) {
        invalidate();
    }
    placeHints();
}

// Live badges over the drawing; an image drawn off screen shows still glyphs instead.
void DiagramCard::placeHints() {
    const LaidOutDiagram* shown = laid_ && !unavailable_ && !staticRender_ ? &*laid_ : nullptr;
    if (!hints_) {
        if (shown && !hintSpots(*shown).empty()) hintLayer(); // which places it
        return;
    }
    hints_->setPos(inner_.topLeft());
    hints_->setEnabled(!staticRender_);
    hints_->setDiagram(laid_ && !unavailable_ ? &*laid_ : nullptr, {},
                       QString::fromStdString(env_->sourceDir), env_->scheme);
}

void DiagramCard::setAnyDragActive(bool active) {
    anyDragActive_ = active;
    if (hints_) hints_->setDragActive(active);
}

// The lines the reader did not draw, by their document line; an image shows none of them.
void DiagramCard::findUnreadLines() {
    if (staticRender_ || !hasDiagram_) {
        unreadLines_.clear();
        if (unreadBadge_) unreadBadge_->setLines({});
        unreadSource_.clear();
        unreadStart_ = -1;
        return;
    }
    if (diagram_->rawSource == unreadSource_ && diagram_->bodyStartLine == unreadStart_) return;
    unreadSource_ = diagram_->rawSource;
    unreadStart_ = diagram_->bodyStartLine;
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(std::string_view(unreadSource_))) lines.emplace_back(line);
    unreadLines_ =
        UnreadLinesBadge::linesOf(lineReports(lines, diagram_->kind), lines, diagram_->bodyStartLine);
    if (!unreadBadge_ && unreadLines_.empty()) return;
    unreadBadge()->setLines(unreadLines_);
    placeUnreadBadge();
}

// On the bottom edge at the left, half over the card: clear of the drawing and the header.
void DiagramCard::placeUnreadBadge() {
    if (!unreadBadge_) return;
    unreadBadge_->setPos(padding, size_.height() - UnreadLinesBadge::height / 2);
}

void DiagramCard::setOnRevealLine(std::function<void(int64_t line)> onRevealLine) {
    onRevealLine_ = std::move(onRevealLine);
    if (unreadBadge_) unreadBadge_->setOnReveal(onRevealLine_);
}

// The toolbar is taller than the card's padding: it straddles the card's top edge, its bottom
// just above the header and the drawing, so it never hides what the card draws.
void DiagramCard::placeToolbar() {
    if (!toolbar_) return;
    QRectF r = toolbar_->boundingRect();
    toolbar_->setPos(size_.width() - DiagramHoverToolbar::margin - r.width(),
                     padding - DiagramHoverToolbar::clearance - r.height());
}

namespace {

// Past this many source lines a diagram is drawn by a worker; a smaller one that turns out slow
// to draw is too, from its next image on.
constexpr size_t kSlowLines = 400;

} // namespace

DiagramCard::Chrome DiagramCard::chrome() const {
    return {size_, diagram_->kind, diagram_->title, diagram_->subtitle, titleHeight_, subtitleHeight_};
}

// The card's background, border and header: all its placeholder shows.
void DiagramCard::drawChrome(QPainter& p, const Chrome& c, const Appearance& a) {
    QRectF card = QRectF(QPointF(), c.size).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = a.secondary;
    border.setAlphaF(0.18f);
    p.setPen(QPen(border, 1));
    p.setBrush(c.kind == DiagramKind::diff ? a.textBackground : a.windowBackground);
    p.drawRoundedRect(card, kCorner, kCorner);
    double y = padding;
    double width = c.size.width() - 2 * padding;
    if (c.titleHeight > 0) {
        drawText(p, QRectF(padding, y, width, c.titleHeight), *c.title, titleFont(), a.secondary,
                 Qt::AlignLeft | Qt::AlignTop, 1);
        y += c.titleHeight + kHeaderLines;
    }
    if (c.subtitleHeight > 0)
        drawText(p, QRectF(padding, y, width, c.subtitleHeight), *c.subtitle, subtitleFont(), a.tertiary,
                 Qt::AlignLeft | Qt::AlignTop, 1);
}

void DiagramCard::drawPlaceholder(QPainter& p) const {
    drawChrome(p, chrome(), Appearance::of(env_->scheme));
}

// The drawing as it stands, with nothing held by a gesture, for a worker: a copy of the layout
// (kept while the layout is) and the look.
CachedCard::Drawing DiagramCard::slowDrawing() const {
    if (!laid_ || unavailable_ || tableView_ || !overrides_.empty() || !labelOffsets_.empty() ||
        layersHideDrawing() || !hiddenByLayers().empty())
        return {};
    if (auto* quadrant = dragLayer<QuadrantDragLayer>(); quadrant && !quadrant->dropped().empty()) return {};
    if (!drewSlowly() &&
        size_t(std::count(diagram_->rawSource.begin(), diagram_->rawSource.end(), '\n')) < kSlowLines)
        return {};
    if (!shared_ || sharedSerial_ != laidSerial_) {
        shared_ = std::make_shared<const LaidOutDiagram>(*laid_);
        sharedSerial_ = laidSerial_;
    }
    KindSettings settings = env_->kinds;
    settings.hintsVisible = false; // live badges stand for the glyphs on screen
    return [chrome = chrome(), laid = shared_, theme = env_->theme, scheme = env_->scheme, settings,
            at = inner_.topLeft()](QPainter& p) {
        const Appearance& a = Appearance::of(scheme);
        drawChrome(p, chrome, a);
        p.translate(at);
        drawDiagram(p, *laid, theme, a, settings);
    };
}

void DiagramCard::drawContent(QPainter& p) const {
    const Appearance& a = Appearance::of(env_->scheme);
    drawChrome(p, chrome(), a);
    p.save();
    if (laid_ && !unavailable_) {
        p.translate(inner_.topLeft());
        // Live badges stand for the still glyphs on screen; images keep the glyphs.
        KindSettings settings = env_->kinds;
        settings.hintsVisible = staticRender_ && env_->kinds.hintsVisible;
        std::set<std::string> hidden = hiddenByLayers();
        std::optional<LaidOutDiagram> held;
        if (!overrides_.empty() || !labelOffsets_.empty())
            held = heldLayout(*laid_, overrides_, labelOffsets_);
        if (auto* quadrant = dragLayer<QuadrantDragLayer>(); quadrant && !quadrant->dropped().empty())
            held = quadrant->withDropped(held ? *held : *laid_);
        const LaidOutDiagram& shown = held ? *held : *laid_;
        // A tile of a large card shows a small part of its drawing: elements wholly outside the
        // device, with room for their strokes and arrowheads, are not drawn at all.
        if (!tableView_ && !layersHideDrawing() && drawsGraphSurface(shown.kind) && p.device()) {
            constexpr double kRoom = 64; // diagram units
            QRectF device(0, 0, p.device()->width(), p.device()->height());
            const QTransform toDevice = p.combinedTransform();
            QRectF view = toDevice.inverted().mapRect(device).adjusted(-kRoom, -kRoom, kRoom, kRoom);
            QRectF drawing(shown.bounds.origin.x, shown.bounds.origin.y, shown.bounds.size.width,
                           shown.bounds.size.height);
            if (toDevice.isInvertible() && !view.contains(drawing))
                for (const auto& [id, r] : elementBounds(shown))
                    if (!r.intersects(view) && !view.contains(r.topLeft())) hidden.insert(id);
        }
        if (tableView_) {
            drawTableView(p, *laid_, KindEnv{env_->theme, a, settings}, tableView_->viewState());
        } else if (layersHideDrawing()) {
            // A layer's preview shows in place of the drawing.
        } else {
            // A held layout is drawn once, while its drop is solved: only the card's own is kept.
            const ResolvedDiagram* resolved = nullptr;
            if (!held) {
                if (!resolved_ || resolvedSerial_ != laidSerial_) {
                    resolved_ =
                        std::make_unique<const ResolvedDiagram>(resolveDiagram(*laid_, env_->theme, a));
                    resolvedSerial_ = laidSerial_;
                }
                resolved = resolved_.get();
            }
            ElementFilter filter;
            if (!hidden.empty()) filter = [&](const std::string& id) { return !hidden.count(id); };
            drawDiagram(p, shown, env_->theme, a, settings, filter, resolved);
        }
    } else {
        drawText(p, inner_, unavailable_.value_or(""), diagramFont(13), a.secondary, Qt::AlignCenter, 4);
    }
    p.restore();
}

// Hover shows the toolbar, except while the card itself is dragged.
void DiagramCard::setHovering(bool hovering) {
    if (dragging() || (!hovering && !toolbar_)) return;
    hoverToolbar()->setShown(hovering);
}

bool DiagramCard::toolbarShown() const {
    return toolbar_ && toolbar_->shown();
}

void DiagramCard::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    CachedCard::hoverEnterEvent(event);
    setHovering(true);
}

void DiagramCard::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    CachedCard::hoverMoveEvent(event);
    setHovering(true);
    hoverLayers(event->scenePos());
    // A text the drawing shortened shows whole as the tooltip of its shape.
    std::optional<std::string> whole;
    if (laid_ && !unavailable_ && laid_->kind == DiagramKind::treemap)
        whole = treemapShortenedAt(*laid_, event->pos() - inner_.topLeft());
    else if (laid_ && !unavailable_)
        whole = groupTitleShortenedAt(*laid_, event->pos() - inner_.topLeft());
    setToolTip(whole ? QString::fromStdString(*whole) : QString());
}

void DiagramCard::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    CachedCard::hoverLeaveEvent(event);
    setHovering(false);
    hoverLayers(std::nullopt);
}

void DiagramCard::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressedAt_.reset();
    if (event->button() == Qt::LeftButton) pressedAt_ = event->scenePos();
    if (pressLayer(event)) return;
    CachedCard::mousePressEvent(event);
}

bool DiagramCard::canvasEditNoteShown() {
    return canvasEditNoted;
}

void DiagramCard::resetCanvasEditNoteForTesting() {
    canvasEditNoted = false;
    viewOnlyKindNoted = false;
}

bool DiagramCard::hasCanvasGestures(DiagramKind kind) {
    return kind != DiagramKind::requirement && kind != DiagramKind::sankey && kind != DiagramKind::packet &&
           kind != DiagramKind::c4 && kind != DiagramKind::kanban && kind != DiagramKind::radar &&
           kind != DiagramKind::block;
}

QString DiagramCard::viewOnlyKindNote(DiagramKind kind) {
    return QString::fromUtf8(kindTitle(kind)) +
           " diagrams can\u2019t be edited on the canvas yet \u2014 edit their source.";
}

void DiagramCard::noteDragWhileEditingOff(QPointF scenePos) {
    if (!pressedAt_ || QLineF(*pressedAt_, scenePos).length() < dragThreshold) return;
    QPointF at = *pressedAt_;
    pressedAt_.reset();
    if (commentMode_ || staticRender_ || dragging() || diagram_->kind == DiagramKind::table ||
        !parentItem() || !channel_ || !channel_->send)
        return;
    // Off: a document window that takes text edits but no moves. Tables select by dragging.
    const bool textEdits = capabilities_->allows(CanvasEditKind::nodeLabelEdited);
    const bool moves = capabilities_->allows(CanvasEditKind::nodePinned);
    QString text;
    if (textEdits && !moves && !canvasEditNoted) {
        canvasEditNoted = true;
        text = canvasEditNote;
    } else if (moves && !hasCanvasGestures(diagram_->kind) && !viewOnlyKindNoted) {
        viewOnlyKindNoted = true;
        text = viewOnlyKindNote(diagram_->kind);
    } else {
        return;
    }
    // A sibling of the card, so neighbouring cards never cover it; it goes by itself.
    auto* note = new CardNoteBubble(text, env_->scheme, parentItem());
    note->setPos(parentItem()->mapFromScene(at) + QPointF(14, 14));
}

void DiagramCard::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    noteDragWhileEditingOff(event->scenePos());
    if (grabbed_) {
        grabbed_->layer->moveTo(grabbed_->layer->mapFromScene(event->scenePos()));
        return;
    }
    CachedCard::mouseMoveEvent(event);
    if (dragging() && toolbar_) toolbar_->setShown(false);
}

void DiagramCard::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (grabbed_) {
        DragArbiter::Route route = *grabbed_;
        grabbed_.reset();
        route.layer->release(route.layer->mapFromScene(event->scenePos()));
        return;
    }
    CachedCard::mouseReleaseEvent(event);
}

void DiagramCard::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (!staticRender_ && event->button() == Qt::LeftButton) {
        if (auto route = arbiter_.doubleClickRoute(event->scenePos())) {
            route->layer->doubleClick(route->hit);
            event->accept();
            return;
        }
    }
    CachedCard::mouseDoubleClickEvent(event);
}

bool DiagramCard::sceneEvent(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse && grabbed_) {
        DragArbiter::Route route = *grabbed_;
        grabbed_.reset();
        route.layer->abandon();
    }
    return CachedCard::sceneEvent(event);
}

DiagramImageRequest DiagramCard::imageRequest() const {
    return DiagramImageRequest{*diagram_, env_->theme, env_->sourceDir, env_->scheme, laid_};
}

void DiagramCard::copyImage() const {
    copyDiagramImage(imageRequest());
}

void DiagramCard::saveImage() const {
    saveDiagramImage(imageRequest(), proposedImageFile(), displayTitle());
}

QString DiagramCard::proposedImageFile() const {
    std::string stem = placement_.fileStem.empty() ? renderSlug(displayTitle()) : placement_.fileStem;
    QString name = QString::fromStdString(stem.empty() ? "diagram" : stem) + ".png";
    return env_->sourceDir.empty() ? name : QDir(QString::fromStdString(env_->sourceDir)).filePath(name);
}

QMenu* DiagramCard::contextMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // The values are taken now, as the menu is built.
    auto request = std::make_shared<Diagram>(*diagram_);
    auto theme = env_->theme;
    auto laid = laid_;
    std::string sourceDir = env_->sourceDir, title = displayTitle();
    QString proposed = proposedImageFile();
    ColorScheme scheme = env_->scheme;
    menu->addAction("Copy Image", [=] { copyDiagramImage({*request, theme, sourceDir, scheme, laid}); });
    menu->addAction("Save Image\u2026", [=] {
        saveDiagramImage({*request, theme, sourceDir, scheme, laid}, proposed, title);
    });
    return menu;
}

void DiagramCard::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    if (staticRender_) return event->ignore();
    // A handle's own commands replace the card's menu.
    if (auto route = arbiter_.handleAt(event->scenePos())) {
        std::vector<HandleCommand> commands = route->layer->commands(route->hit);
        if (!commands.empty()) {
            auto* menu = new QMenu;
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const HandleCommand& c : commands) menu->addAction(c.title, c.run);
            menu->popup(event->screenPos());
            event->accept();
            return;
        }
    }
    QMenu* menu = contextMenu(nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->screenPos());
    event->accept();
}

bool DiagramCard::allows(CanvasEditKind kind) const {
    return !commentMode_ && capabilities_->allows(kind);
}

void DiagramCard::send(const CanvasEdit& edit) const {
    if (channel_ && channel_->send) channel_->send(edit);
}

void DiagramCard::hold(const std::string& id, Point drop) {
    overrides_[id] = drop;
    pendingClear_.insert(id);
    overridesChanged();
    invalidate();
    update();
}

// The edit's new diagram arrives while it is sent; when none came (nothing changed, the edit
// was refused, or there is no channel) the element goes back to its laid-out place at once.
void DiagramCard::sendHolding(const CanvasEdit& edit, const std::string& id) {
    QPointer<DiagramCard> self(this);
    send(edit);
    if (!self || !pendingClear_.count(id)) return;
    if (landing_ && landing_->id == id) landing_.reset(); // nothing moved
    overrides_.erase(id);
    pendingClear_.erase(id);
    overridesChanged();
    invalidate();
    update();
}

namespace {

// What a drop's "pos" line will read back as: the stored position rounded as it is written.
// Empty when the line would not move anything (unknown id, a place outside the canvas).
std::optional<Diagram> withStoredPosition(Diagram diagram, const std::string& id, Point solved) {
    if (id.empty() || id.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    std::optional<double> x = parseDecimal(TarloEdit::formatCoordinate(solved.x));
    std::optional<double> y = parseDecimal(TarloEdit::formatCoordinate(solved.y));
    if (!x || !y || !isSaneCoordinate(*x) || !isSaneCoordinate(*y)) return std::nullopt;
    for (Node& node : diagram.nodes)
        if (node.id == id) return node.position = Point{*x, *y}, diagram;
    for (Group& group : diagram.groups)
        if (group.id == id) return group.position = Point{*x, *y}, diagram;
    return std::nullopt;
}

} // namespace

struct DiagramCard::PrelaidDrop {
    Diagram key;
    LayoutConfig config;
    LaidOutDiagram laid;
};

// The diagram the drop's edit is expected to publish, laid out on the solving worker, so the
// edit's arrival swaps drawings instead of stalling the main thread on a layout.
std::shared_ptr<DiagramCard::PrelaidDrop> DiagramCard::layOutDrop(const Diagram& diagram,
                                                                  const std::string& id, Point solved,
                                                                  const LayoutConfig& config,
                                                                  const TextMeasuring& measurer) {
    if (diagramTooLarge(diagram)) return nullptr;
    std::optional<Diagram> moved = withStoredPosition(diagram, id, solved);
    if (!moved) return nullptr;
    Diagram key = layoutKey(std::move(*moved));
    if (key == layoutKey(diagram)) return nullptr; // nothing moves, nothing arrives
    LaidOutDiagram laid = layOut(key, config, measurer);
    return std::make_shared<PrelaidDrop>(PrelaidDrop{std::move(key), config, std::move(laid)});
}

// A drop is solved on a worker (layout is thread-safe): the element stays at its drop point
// meanwhile, and a later drop of the same element wins over an earlier one still solving.
void DiagramCard::handleNodeDrop(const std::string& id, Point drop) {
    hold(id, drop);
    uint64_t ticket = ++dropTickets_[id];
    inFlight_.insert(id);
    QPointer<DiagramCard> self(this);
    Diagram diagram = *diagram_;
    LayoutConfig config = env_->config;
    int64_t line = diagram_->bodyStartLine;
    QThreadPool::globalInstance()->start(
        [self, id, drop, diagram = std::move(diagram), config, ticket, line] {
            CachingTextMeasurer measurer;
            Point solved = DiagramLayout::solveDragPosition(id, drop, diagram, config, measurer);
            std::shared_ptr<PrelaidDrop> prelaid = layOutDrop(diagram, id, solved, config, measurer);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, id, ticket, line, solved, prelaid] {
                    if (self) self->finishNodeDrop(id, ticket, line, solved, prelaid);
                },
                Qt::QueuedConnection);
        });
}

void DiagramCard::finishNodeDrop(const std::string& id, uint64_t ticket, int64_t bodyStartLine, Point solved,
                                 std::shared_ptr<PrelaidDrop> prelaid) {
    if (dropTickets_[id] != ticket) return; // a newer drop of this element is solving
    inFlight_.erase(id);
    QPointer<DiagramCard> self(this);
    prelaid_ = std::move(prelaid);
    sendHolding(canvas_edit::NodePinned{bodyStartLine, id, solved}, id);
    if (self) prelaid_.reset(); // only the edit's own arrival may use it
}

// The worker's layout stands in for a layout of key when it was made from the same key and
// constants: layouts depend on nothing else, so the drawing is the one a layout here would make.
std::optional<LaidOutDiagram> DiagramCard::takePrelaid(const Diagram& key) {
    if (!prelaid_ || !(prelaid_->config == env_->config) || !(prelaid_->key == key)) return std::nullopt;
    std::optional<LaidOutDiagram> laid = std::move(prelaid_->laid);
    prelaid_.reset();
    return laid;
}

std::optional<QPointF> DiagramCard::takeLandingShift() {
    if (!landing_ || pendingClear_.count(landing_->id) || !laid_) return std::nullopt;
    Landing landing = *landing_;
    landing_.reset();
    for (const LaidOutNode& n : laid_->nodes)
        if (n.id == landing.id) {
            QPointF centre(n.frame.origin.x + n.frame.size.width / 2,
                           n.frame.origin.y + n.frame.size.height / 2);
            return mapToParent(inner_.topLeft() + centre) - landing.at;
        }
    return std::nullopt;
}

// Held elements go back to their laid-out place, except those whose drop is still solving.
void DiagramCard::clearPendingOverrides() {
    bool changed = false;
    for (auto it = pendingClear_.begin(); it != pendingClear_.end();) {
        if (inFlight_.count(*it)) {
            ++it;
            continue;
        }
        overrides_.erase(*it);
        it = pendingClear_.erase(it);
        changed = true;
    }
    if (changed) overridesChanged();
    for (const std::string& id : pendingLabels_) labelOffsets_.erase(id);
    if (!pendingLabels_.empty()) {
        changed = true;
        pendingLabels_.clear();
        labelOffsetsChanged();
    }
    if (changed) invalidate();
}

DiagramGestures DiagramCard::gestures() {
    namespace ce = canvas_edit;
    using K = CanvasEditKind;
    DiagramGestures g;
    const int64_t line = diagram_->bodyStartLine;
    QPointer<DiagramCard> self(this);
    auto sender = [self](auto make) {
        return [self, make](auto&&... args) {
            if (self) self->send(make(std::forward<decltype(args)>(args)...));
        };
    };
    if (allows(K::nodePinned))
        g.onNodeDragEnded = [self](const std::string& id, Point drop) {
            if (self) self->handleNodeDrop(id, drop);
        };
    if (allows(K::nodeUnpinned))
        g.onNodeReset = sender([line](const std::string& id) -> CanvasEdit {
            return ce::NodeUnpinned{line, id};
        });
    if (allows(K::quadrantPointMoved))
        g.onQuadrantPointMoved = sender([line](const std::string& label, double x, double y) -> CanvasEdit {
            return ce::QuadrantPointMoved{line, label, x, y};
        });
    // Whole-body edits carry the body they were made from; the buffer applies them only to it.
    const DiagramGestures::Body base = bodyLines(diagram_->rawSource);
    if (allows(K::mindMapReparented))
        g.onMindMapReparent = sender([line, base](const DiagramGestures::Body& body,
                                                  const DiagramGestures::SidePins& pins) -> CanvasEdit {
            return ce::MindMapReparented{line, body, pins, base};
        });
    if (allows(K::nodeLabelEdited))
        g.onMindMapLabelEdited =
            sender([line](const std::string& id, const std::string& label, NodeShape shape) -> CanvasEdit {
                return ce::NodeLabelEdited{line, id, label, shape};
            });
    auto bodyEdit = [&](K kind, auto make) -> std::function<void(const DiagramGestures::Body&)> {
        if (!allows(kind)) return nullptr;
        return sender([line, make, base](const DiagramGestures::Body& body) -> CanvasEdit {
            return make(line, body, base);
        });
    };
    g.onSequenceMessageMoved =
        bodyEdit(K::sequenceMessageMoved, [](int64_t l, const auto& b, const auto& from) {
            return ce::SequenceMessageMoved{l, b, from};
        });
    g.onSequenceFragmentMoved =
        bodyEdit(K::sequenceFragmentMoved, [](int64_t l, const auto& b, const auto& from) {
            return ce::SequenceFragmentMoved{l, b, from};
        });
    g.onSequenceParticipantMoved =
        bodyEdit(K::sequenceParticipantMoved, [](int64_t l, const auto& b, const auto& from) {
            return ce::SequenceParticipantMoved{l, b, from};
        });
    g.onMemberReordered = bodyEdit(K::memberReordered, [](int64_t l, const auto& b, const auto& from) {
        return ce::MemberReordered{l, b, from};
    });
    g.onEdgeRetargeted = bodyEdit(K::edgeRetargeted, [](int64_t l, const auto& b, const auto& from) {
        return ce::EdgeRetargeted{l, b, from};
    });
    if (allows(K::flowchartReparented))
        g.onFlowchartReparent = [self, line, base](const DiagramGestures::Body& body, const std::string& id,
                                                   Point drop, Point center) {
            if (!self) return;
            self->hold(id, drop);
            self->sendHolding(ce::FlowchartReparented{line, body, id, center, base}, id);
        };
    if (allows(K::architectureReparented))
        g.onArchitectureReparent = [self, line](const std::string& id, const std::string& label,
                                                const std::optional<std::string>& group, Point drop,
                                                Point center) {
            if (!self) return;
            self->hold(id, drop);
            self->sendHolding(ce::ArchitectureReparented{line, id, label, group, center}, id);
        };
    if (allows(K::edgeLabelMoved))
        g.onEdgeLabelMoved =
            sender([line](const std::string& from, const std::string& to, double t) -> CanvasEdit {
                return ce::EdgeLabelMoved{line, from, to, t};
            });
    if (allows(K::tableCellEdited))
        g.onTableCellEdited = sender([line](const std::vector<TableCellEdit>& edits) -> CanvasEdit {
            return ce::TableCellsEdited{line, edits};
        });
    if (allows(K::tableCellColorChanged))
        g.onTableCellColorChanged = sender(
            [line](int64_t row, int64_t column, const std::optional<std::string>& color) -> CanvasEdit {
                return ce::TableCellColorChanged{line, row, column, color};
            });
    if (allows(K::tableColumnWidthsChanged))
        g.onTableColumnWidthsChanged = sender([line](const std::vector<double>& widths) -> CanvasEdit {
            return ce::TableColumnWidthsChanged{line, widths};
        });
    if (allows(K::ganttTaskMoved))
        g.onGanttTaskMoved =
            sender([line](const std::string& title, int64_t occurrence, int64_t delta) -> CanvasEdit {
                return ce::GanttTaskMoved{line, title, occurrence, delta};
            });
    if (allows(K::ganttTaskResized))
        g.onGanttTaskResized = sender([line](const std::string& title, int64_t occurrence,
                                             GanttEditor::ResizeEdge edge, int64_t delta) -> CanvasEdit {
            return ce::GanttTaskResized{line, title, occurrence, edge, delta};
        });
    if (allows(K::journeyScoreChanged))
        g.onJourneyScoreChanged =
            sender([line](const std::string& label, int64_t occurrence, int64_t score) -> CanvasEdit {
                return ce::JourneyScoreChanged{line, label, occurrence, score};
            });
    if (allows(K::journeyStepMoved))
        g.onJourneyStepMoved = sender([line](int64_t from, int64_t to) -> CanvasEdit {
            return ce::JourneyStepMoved{line, from, to};
        });
    if (allows(K::timelinePeriodMoved))
        g.onTimelinePeriodMoved = sender([line](int64_t from, int64_t to) -> CanvasEdit {
            return ce::TimelinePeriodMoved{line, from, to};
        });
    int64_t columns = diagram_->table ? static_cast<int64_t>(diagram_->table->columns.size()) : 0;
    if (allows(K::tableRowAppended) && columns > 0)
        g.onTableRowAppended =
            sender([line, columns](int64_t column, const std::string& value) -> CanvasEdit {
                return ce::TableRowAppended{line, columns, column, value};
            });
    if (allows(K::tableRowInsertedAt) && columns > 0)
        g.onTableRowInserted = sender([line, columns](int64_t row) -> CanvasEdit {
            return ce::TableRowInsertedAt{line, row, columns};
        });
    if (allows(K::tableRowDeleted))
        g.onTableRowDeleted = sender([line](int64_t row) -> CanvasEdit {
            return ce::TableRowDeleted{line, row};
        });
    if (allows(K::nodeLabelEdited))
        g.onNodeLabelEdited =
            sender([line](const std::string& id, const std::string& label, NodeShape shape) -> CanvasEdit {
                return ce::NodeLabelEdited{line, id, label, shape};
            });
    if (allows(K::architectureLabelEdited))
        g.onArchitectureLabelEdited =
            sender([line](const std::string& id, const std::string& label) -> CanvasEdit {
                return ce::ArchitectureLabelEdited{line, id, label};
            });
    if (allows(K::edgeLabelTextEdited))
        g.onEdgeLabelTextEdited =
            sender([line, kind = diagram_->kind](const std::string& from, const std::string& to,
                                                 int64_t order, const std::string& label) -> CanvasEdit {
                return ce::EdgeLabelTextEdited{line, kind, from, to, order, label};
            });
    if (allows(K::sequenceMessageTextEdited))
        g.onSequenceMessageTextEdited = sender([line](int64_t order, const std::string& text) -> CanvasEdit {
            return ce::SequenceMessageTextEdited{line, order, text};
        });
    if (allows(K::sequenceParticipantRenamed)) {
        std::vector<std::string> order;
        for (const Node& n : diagram_->nodes) order.push_back(n.id);
        g.onSequenceParticipantRenamed =
            sender([line, order](const std::string& id, const std::string& label) -> CanvasEdit {
                return ce::SequenceParticipantRenamed{line, id, label, order};
            });
    }
    if (allows(K::timelinePeriodRenamed))
        g.onTimelinePeriodRenamed = sender([line](int64_t index, const std::string& label) -> CanvasEdit {
            return ce::TimelinePeriodRenamed{line, index, label};
        });
    if (allows(K::journeyStepRenamed))
        g.onJourneyStepRenamed = sender([line](int64_t index, const std::string& label) -> CanvasEdit {
            return ce::JourneyStepRenamed{line, index, label};
        });
    return g;
}

// A table on screen gets its interactive layer over the drawing: its edits leave through the
// card's gestures, its selection through the page's coordinator.
void DiagramCard::syncTableView() {
    bool wanted =
        !staticRender_ && laid_ && !unavailable_ && laid_->table && !laid_->table->data.columns.empty();
    if (!wanted) {
        if (tableView_) {
            delete tableView_;
            tableView_ = nullptr;
            measure();
            invalidate();
        }
        return;
    }
    if (!tableView_) {
        tableView_ = new MarkdownTableInteractionView(this);
        tableView_->setZValue(2); // header cells and the restore button over the hover toolbar
        connect(tableView_, &MarkdownTableInteractionView::viewStateChanged, this, [this] {
            measure();
            invalidate();
            update();
        });
    }
    DiagramGestures g = gestures();
    tableView_->setPos(inner_.topLeft());
    tableView_->setCoordinator(tableCoordinator_);
    tableView_->setColorScheme(env_->scheme);
    tableView_->setAcceptedMouseButtons(commentMode_ ? Qt::NoButton : Qt::LeftButton | Qt::RightButton);
    tableView_->setAcceptHoverEvents(!commentMode_);
    tableView_->setTable(*laid_->table,
                         {g.onTableCellEdited, g.onTableCellColorChanged, g.onTableColumnWidthsChanged,
                          g.onTableRowAppended, g.onTableRowInserted, g.onTableRowDeleted});
    measure();
    tableView_->setPos(inner_.topLeft());
    invalidate();
}

void DiagramCard::setTableSelectionCoordinator(MarkdownTableSelectionCoordinator* coordinator) {
    tableCoordinator_ = coordinator;
    if (tableView_) tableView_->setCoordinator(coordinator);
}

// The drawing's size: the laid-out bounds, grown to a table's frame (ghost row, live widths).
QSizeF DiagramCard::drawingSize() const {
    if (layingOut_) return pendingSize_;
    if (!laid_ || unavailable_) return kNoticeSize;
    QSizeF size(laid_->bounds.size.width, laid_->bounds.size.height);
    if (tableView_) size = size.expandedTo(tableView_->frameSize());
    return size;
}

// ---- Drag layers: created by the diagram's kind and the gestures offered, stacked over the
// drawing (node, group, edge label, mind map, journey, timeline, sequence, member row, edge end), fed
// the layout, and given the pointer by the arbiter.

namespace {

// Keeps the layer of type Layer in layers when wanted (creating it), else deletes it.
template <class Layer>
Layer* keepLayer(bool wanted, std::vector<DragLayer*>& old, std::vector<DragLayer*>& layers,
                 QGraphicsItem* card, bool& created) {
    Layer* found = nullptr;
    for (DragLayer*& l : old)
        if (auto* typed = dynamic_cast<Layer*>(l)) {
            found = typed;
            l = nullptr;
        }
    if (!wanted) {
        delete found;
        return nullptr;
    }
    if (!found) {
        found = new Layer(card);
        found->setZValue(1);
        created = true;
    }
    layers.push_back(found);
    return found;
}

} // namespace

void DiagramCard::syncDragLayers() {
    DiagramGestures g;
    bool drawn = laid_ && !unavailable_ && !staticRender_;
    if (drawn) g = gestures();
    DiagramKind kind = drawn ? laid_->kind : DiagramKind::unknown;
    std::vector<DragLayer*> old = arbiter_.layers(), layers;
    bool created = false;
    QPointer<DiagramCard> self(this);

    auto* node = keepLayer<NodeDragLayer>(
        drawn && NodeDragLayer::serves(kind) &&
            (g.onNodeDragEnded || g.onNodeLabelEdited || g.onArchitectureLabelEdited),
        old, layers, this, created);
    if (node) {
        // Reports go through the gestures of the moment, so they carry the current body line.
        node->onNodeDragEnded = g.onNodeDragEnded ? [self](const std::string& id, Point c) {
            if (self) self->handleNodeDrop(id, c);
        } : std::function<void(const std::string&, Point)>();
        node->onNodeReset = g.onNodeReset ? [self](const std::string& id) {
            if (self && self->gestures().onNodeReset) self->gestures().onNodeReset(id);
        } : std::function<void(const std::string&)>();
        node->onNodeLabelEdited = g.onNodeLabelEdited ? [self](const std::string& id, const std::string& label,
                                                               NodeShape shape) {
            if (self && self->gestures().onNodeLabelEdited) self->gestures().onNodeLabelEdited(id, label, shape);
        } : std::function<void(const std::string&, const std::string&, NodeShape)>();
        node->onArchitectureLabelEdited =
            g.onArchitectureLabelEdited ? [self](const std::string& id, const std::string& label) {
                if (self && self->gestures().onArchitectureLabelEdited)
                    self->gestures().onArchitectureLabelEdited(id, label);
            } : std::function<void(const std::string&, const std::string&)>();
        // A reparent drop is held at its drop point while its position is solved.
        node->onReparentHold = [self](const std::string& id, Point drop) {
            if (!self) return;
            self->hold(id, drop);
            self->inFlight_.insert(id);
            self->landing_ = Landing{id, self->mapToParent(self->inner_.topLeft() + QPointF(drop.x, drop.y))};
        };
        node->onFlowchartReparent =
            g.onFlowchartReparent
                ? [self](const std::vector<std::string>& body, const std::string& id, Point drop, Point center) {
                      if (!self) return;
                      self->inFlight_.erase(id);
                      if (auto send = self->gestures().onFlowchartReparent) send(body, id, drop, center);
                      else self->clearPendingOverrides();
                  }
                : std::function<void(const std::vector<std::string>&, const std::string&, Point, Point)>();
        node->onArchitectureReparent =
            g.onArchitectureReparent
                ? [self](const std::string& id, const std::string& label, const std::optional<std::string>& group,
                         Point drop, Point center) {
                      if (!self) return;
                      self->inFlight_.erase(id);
                      if (auto send = self->gestures().onArchitectureReparent) send(id, label, group, drop, center);
                      else self->clearPendingOverrides();
                  }
                : std::function<void(const std::string&, const std::string&, const std::optional<std::string>&,
                                     Point, Point)>();
        node->setOverrides(overrides_);
        node->setEdgeLabelOffsets(labelOffsets_);
    }

    auto* group = keepLayer<GroupDragLayer>(drawn && GroupDragLayer::serves(*laid_) && g.onNodeDragEnded, old,
                                            layers, this, created);
    if (group) {
        // A group drop is stored like a node's, under the group's id.
        group->onGroupDragEnded = [self](const std::string& id, Point c) {
            if (self) self->handleNodeDrop(id, c);
        };
        group->onGroupReset = g.onNodeReset ? [self](const std::string& id) {
            if (self && self->gestures().onNodeReset) self->gestures().onNodeReset(id);
        } : std::function<void(const std::string&)>();
        group->setOverrides(overrides_);
        group->setEdgeLabelOffsets(labelOffsets_);
    }

    auto* label = keepLayer<EdgeLabelDragLayer>(drawn && EdgeLabelDragLayer::serves(kind) &&
                                                    (g.onEdgeLabelMoved || g.onEdgeLabelTextEdited),
                                                old, layers, this, created);
    if (label) {
        label->onLabelDropped =
            g.onEdgeLabelMoved ? [self](const Edge& edge, const std::string& id, Point offset, double t) {
                if (!self) return;
                // The label stays where it was dropped until the edited diagram arrives.
                self->labelOffsets_[id] = offset;
                self->pendingLabels_.insert(id);
                self->labelOffsetsChanged();
                self->invalidate();
                self->update();
                if (auto send = self->gestures().onEdgeLabelMoved) send(edge.from, edge.to, t);
                if (!self || !self->pendingLabels_.count(id)) return;
                self->labelOffsets_.erase(id);
                self->pendingLabels_.erase(id);
                self->labelOffsetsChanged();
                self->invalidate();
                self->update();
            } : std::function<void(const Edge&, const std::string&, Point, double)>();
        label->onLabelTextEdited = g.onEdgeLabelTextEdited ? [self](const std::string& from, const std::string& to,
                                                                    int64_t order, const std::string& text) {
            if (self && self->gestures().onEdgeLabelTextEdited)
                self->gestures().onEdgeLabelTextEdited(from, to, order, text);
        } : std::function<void(const std::string&, const std::string&, int64_t, const std::string&)>();
        label->setDroppedOffsets(labelOffsets_);
    }

    auto* mindMap = keepLayer<MindMapDragLayer>(drawn && kind == DiagramKind::mindMap &&
                                                    (g.onMindMapReparent || g.onMindMapLabelEdited),
                                                old, layers, this, created);
    if (mindMap) {
        mindMap->onReparent = g.onMindMapReparent ? [self](const std::vector<std::string>& body,
                                                           const MindMapEditor::SidePins& pins) {
            if (self && self->gestures().onMindMapReparent) self->gestures().onMindMapReparent(body, pins);
        } : std::function<void(const std::vector<std::string>&, const MindMapEditor::SidePins&)>();
        mindMap->onLabelEdited = g.onMindMapLabelEdited ? [self](const std::string& id, const std::string& label,
                                                                 NodeShape shape) {
            if (self && self->gestures().onMindMapLabelEdited) self->gestures().onMindMapLabelEdited(id, label, shape);
        } : std::function<void(const std::string&, const std::string&, NodeShape)>();
    }

    auto* journey = keepLayer<JourneyDragLayer>(
        drawn && kind == DiagramKind::journey &&
            (g.onJourneyScoreChanged || g.onJourneyStepMoved || g.onJourneyStepRenamed),
        old, layers, this, created);
    if (journey) {
        journey->onScoreChanged =
            g.onJourneyScoreChanged ? [self](const std::string& label, int64_t occurrence, int64_t score) {
                if (self && self->gestures().onJourneyScoreChanged)
                    self->gestures().onJourneyScoreChanged(label, occurrence, score);
            } : std::function<void(const std::string&, int64_t, int64_t)>();
        journey->onStepMoved = g.onJourneyStepMoved ? [self](int64_t from, int64_t to) {
            if (self && self->gestures().onJourneyStepMoved) self->gestures().onJourneyStepMoved(from, to);
        } : std::function<void(int64_t, int64_t)>();
        journey->onStepRenamed = g.onJourneyStepRenamed ? [self](int64_t index, const std::string& label) {
            if (self && self->gestures().onJourneyStepRenamed) self->gestures().onJourneyStepRenamed(index, label);
        } : std::function<void(int64_t, const std::string&)>();
    }

    auto* timeline = keepLayer<TimelineDragLayer>(drawn && kind == DiagramKind::timeline &&
                                                      (g.onTimelinePeriodMoved || g.onTimelinePeriodRenamed),
                                                  old, layers, this, created);
    if (timeline) {
        timeline->onMove = g.onTimelinePeriodMoved ? [self](int64_t from, int64_t to) {
            if (self && self->gestures().onTimelinePeriodMoved) self->gestures().onTimelinePeriodMoved(from, to);
        } : std::function<void(int64_t, int64_t)>();
        timeline->onPeriodRenamed = g.onTimelinePeriodRenamed ? [self](int64_t index, const std::string& label) {
            if (self && self->gestures().onTimelinePeriodRenamed)
                self->gestures().onTimelinePeriodRenamed(index, label);
        } : std::function<void(int64_t, const std::string&)>();
    }

    auto* sequence = keepLayer<SequenceDragLayer>(
        drawn && kind == DiagramKind::sequence &&
            (g.onSequenceMessageMoved || g.onSequenceFragmentMoved || g.onSequenceParticipantMoved ||
             g.onSequenceMessageTextEdited || g.onSequenceParticipantRenamed),
        old, layers, this, created);
    if (sequence) {
        auto body = [self](auto pick) {
            return [self, pick](const SequenceDragLayer::Lines& lines) {
                if (!self) return;
                DiagramGestures now = self->gestures();
                if (auto send = pick(now)) send(lines);
            };
        };
        using Lines = std::function<void(const SequenceDragLayer::Lines&)>;
        sequence->onMessageMoved =
            g.onSequenceMessageMoved ? body([](const DiagramGestures& d) { return d.onSequenceMessageMoved; })
                                     : Lines();
        sequence->onFragmentMoved =
            g.onSequenceFragmentMoved
                ? body([](const DiagramGestures& d) { return d.onSequenceFragmentMoved; })
                : Lines();
        sequence->onParticipantMoved =
            g.onSequenceParticipantMoved
                ? body([](const DiagramGestures& d) { return d.onSequenceParticipantMoved; })
                : Lines();
        sequence->onMessageTextEdited =
            g.onSequenceMessageTextEdited ? [self](int64_t order, const std::string& text) {
                if (self && self->gestures().onSequenceMessageTextEdited)
                    self->gestures().onSequenceMessageTextEdited(order, text);
            } : std::function<void(int64_t, const std::string&)>();
        sequence->onParticipantRenamed =
            g.onSequenceParticipantRenamed ? [self](const std::string& id, const std::string& text) {
                if (self && self->gestures().onSequenceParticipantRenamed)
                    self->gestures().onSequenceParticipantRenamed(id, text);
            } : std::function<void(const std::string&, const std::string&)>();
    }

    auto* rows = keepLayer<MemberRowDragLayer>(
        drawn && MemberRowDragLayer::serves(kind) && g.onMemberReordered, old, layers, this, created);
    if (rows)
        rows->onReorder = [self](const MemberRowDragLayer::Lines& lines) {
            if (!self) return;
            if (auto send = self->gestures().onMemberReordered) send(lines);
        };

    auto* ends = keepLayer<EdgeEndDragLayer>(drawn && EdgeEndDragLayer::serves(kind) && g.onEdgeRetargeted,
                                             old, layers, this, created);
    if (ends)
        ends->onRetarget = [self](const EdgeEndDragLayer::Lines& lines) {
            if (!self) return;
            if (auto send = self->gestures().onEdgeRetargeted) send(lines);
        };

    auto* gantt = keepLayer<GanttDragLayer>(drawn && kind == DiagramKind::gantt &&
                                                (g.onGanttTaskMoved || g.onGanttTaskResized),
                                            old, layers, this, created);
    if (gantt) {
        gantt->onTaskMoved = g.onGanttTaskMoved ? [self](const std::string& title, int64_t occurrence,
                                                         int64_t days) {
            if (self && self->gestures().onGanttTaskMoved) self->gestures().onGanttTaskMoved(title, occurrence, days);
        } : std::function<void(const std::string&, int64_t, int64_t)>();
        gantt->onTaskResized = g.onGanttTaskResized ? [self](const std::string& title, int64_t occurrence,
                                                             GanttEditor::ResizeEdge edge, int64_t days) {
            if (self && self->gestures().onGanttTaskResized)
                self->gestures().onGanttTaskResized(title, occurrence, edge, days);
        } : std::function<void(const std::string&, int64_t, GanttEditor::ResizeEdge, int64_t)>();
    }

    auto* quadrant = keepLayer<QuadrantDragLayer>(
        drawn && kind == DiagramKind::quadrant && g.onQuadrantPointMoved, old, layers, this, created);
    if (quadrant)
        quadrant->onPointMoved = [self](const std::string& label, double x, double y) {
            if (self && self->gestures().onQuadrantPointMoved)
                self->gestures().onQuadrantPointMoved(label, x, y);
        };

    for (DragLayer* gone : old) {
        if (!gone) continue;
        if (grabbed_ && grabbed_->layer == gone) grabbed_.reset();
        delete gone;
    }
    bool fresh = created || layersLaidSerial_ != laidSerial_;
    for (DragLayer* layer : layers) {
        if (fresh && laid_) layer->setLaid(*laid_);
        layer->setLook(env_->theme, env_->scheme);
        if (layer->property("tarloWired").isNull()) {
            layer->setProperty("tarloWired", true);
            connect(layer, &DragLayer::drawingChanged, this, &DiagramCard::layersChanged);
        }
    }
    layersLaidSerial_ = laidSerial_;
    if (grabbed_ && std::find(layers.begin(), layers.end(), grabbed_->layer) == layers.end())
        grabbed_.reset();
    arbiter_.setLayers(std::move(layers));
    layersSynced_ = true;
    if (toolbar_) toolbar_->setZValue(2);
    placeDragLayers();
}

void DiagramCard::labelOffsetsChanged() {
    if (auto* label = dragLayer<EdgeLabelDragLayer>()) label->setDroppedOffsets(labelOffsets_);
    if (auto* node = dragLayer<NodeDragLayer>()) node->setEdgeLabelOffsets(labelOffsets_);
    if (auto* group = dragLayer<GroupDragLayer>()) group->setEdgeLabelOffsets(labelOffsets_);
}

void DiagramCard::overridesChanged() {
    if (auto* node = dragLayer<NodeDragLayer>()) node->setOverrides(overrides_);
    if (auto* group = dragLayer<GroupDragLayer>()) group->setOverrides(overrides_);
}

void DiagramCard::placeDragLayers() {
    for (DragLayer* layer : arbiter_.layers()) layer->setPos(inner_.topLeft());
}

void DiagramCard::layersChanged() {
    // Badges stand aside while a layer moves or previews anything.
    setAnyDragActive(layersHideDrawing() || !hiddenByLayers().empty());
    invalidate();
    update();
}

bool DiagramCard::pressLayer(QGraphicsSceneMouseEvent* event) {
    if (staticRender_ || event->button() != Qt::LeftButton) return false;
    auto route = arbiter_.pressRoute(event->scenePos());
    if (!route) return false;
    grabbed_ = route;
    route->layer->press(route->hit, route->layer->mapFromScene(event->scenePos()));
    event->accept();
    return true;
}

void DiagramCard::hoverLayers(std::optional<QPointF> scenePoint) {
    for (DragLayer* layer : arbiter_.layers())
        layer->hover(scenePoint ? std::optional(layer->mapFromScene(*scenePoint)) : std::nullopt);
    if (!scenePoint || dragging()) return;
    // The cursor is the hovered handle's own.
    if (auto route = arbiter_.handleAt(*scenePoint); route && route->hit.movable)
        setCursor(QCursor(route->layer->cursor(route->hit)));
}

std::set<std::string> DiagramCard::hiddenByLayers() const {
    std::set<std::string> hidden;
    for (DragLayer* layer : arbiter_.layers()) hidden.merge(layer->hiddenIDs());
    return hidden;
}

bool DiagramCard::layersHideDrawing() const {
    for (DragLayer* layer : arbiter_.layers())
        if (layer->hidesDrawing()) return true;
    return false;
}

} // namespace tarlo
