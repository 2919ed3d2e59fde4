#include "app/canvas/DiagramCard.h"

#include "app/canvas/DiagramHoverToolbar.h"
#include "app/canvas/SharedValue.h"
#include "app/diagram/DiagramFileNames.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/KindEnv.h"
#include "app/tables/TableView.h"
#include "app/theme/Appearance.h"

#include <QDir>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tarlo {

namespace {

// Past this many source lines a diagram is drawn by a worker; a smaller one that turns out slow
// to draw is too, from its next image on.
constexpr size_t kSlowLines = 400;

bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

} // namespace

DiagramCard::DiagramCard(int blockOffset, QGraphicsItem* parent)
    : CachedCard(blockOffset, parent), diagram_(initialValue(Diagram{})),
      env_(initialValue(CardEnvironment{})), layout_([this] { landed(); }),
      capabilities_(initialValue(CanvasEditCapabilities::textOnly())),
      held_({.send = [this](const CanvasEdit& edit) { send(edit); },
             .changed = [this] { layers_.heldChanged(); },
             .redraw = [this] { redraw(); }}),
      layers_({.card = this,
               .gestures = [self = QPointer<DiagramCard>(
                                this)] { return self ? self->gestures() : DiagramGestures(); },
               .held = &held_,
               .toCanvas =
                   [self = QPointer<DiagramCard>(this)](Point p) {
                       return self ? self->mapToParent(self->chrome_.inner.topLeft() + QPointF(p.x, p.y))
                                   : QPointF();
                   },
               .changed = [this] { layersChanged(); }}),
      overlays_(this), table_(this,
                              [this] {
                                  measure();
                                  redraw();
                              }),
      unread_(this, [this](UnreadLinesBadge* badge) { overlays_.stack(badge); }) {
    setAcceptHoverEvents(true);
    setPlacement({});
}

DiagramCard::~DiagramCard() = default;

HintBadgeLayer* DiagramCard::hintLayer() const {
    if (HintBadgeLayer* made = overlays_.madeHints()) return made;
    HintBadgeLayer* made = overlays_.hints();
    const_cast<DiagramCard*>(this)->placeHints();
    return made;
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
    case DiagramKind::info: return "Info";
    case DiagramKind::treeView: return "Tree";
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
    if (!diagram) diagram = initialValue(Diagram{});
    bool changed = hasDiagram_ && diagram != diagram_ && !(*diagram == *diagram_);
    diagram_ = std::move(diagram);
    hasDiagram_ = true;
    if (changed) held_.clearPending();
    unread_.find(diagram_, !staticRender_);
    relayout();
    syncTableView();
    syncDragLayers();
}

void DiagramCard::setPlacement(Placement placement) {
    placement_ = std::move(placement);
    overlays_.setActions({[this] { copyImage(); }, [this] { saveImage(); },
                          [this] {
                              if (placement_.onPresent) placement_.onPresent(placement_.diagramIndex);
                          },
                          placement_.showsPresent});
}

void DiagramCard::setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities,
                             bool commentMode) {
    channel_ = channel;
    capabilities_ = sharedValue(capabilities);
    commentMode_ = commentMode;
    overlays_.setCommentMode(commentMode);
    syncTableView();
    syncDragLayers();
}

void DiagramCard::setEnvironment(const CardEnvironment& env) {
    bool look = !(env.theme == env_->theme) || env.scheme != env_->scheme || !(env.kinds == env_->kinds);
    env_ = sharedValue(env);
    if (look) drawing_.lookChanged();
    staticRender_ = env.staticRender;
    overlays_.setLook(env.scheme, staticRender_);
    unread_.setScheme(env.scheme);
    unread_.find(diagram_, hasDiagram_ && !staticRender_);
    setAcceptHoverEvents(!staticRender_);
    relayout();
    syncTableView();
    if (look) invalidate();
    syncDragLayers();
}

void DiagramCard::relayout() {
    if (!hasDiagram_) return;
    const QSizeF shown = layout_.drawn() ? chrome_.inner.size() : QSizeF();
    // A drop's edited diagram may have been laid out already, where the drop was solved.
    CardLayout::Prelaid prelaid;
    if (held_.hasPrelaid())
        prelaid = [this](const Diagram& key, const LayoutConfig& config) {
            return held_.takePrelaid(key, config);
        };
    const bool fresh = layout_.update(diagram_, env_, staticRender_, shown, prelaid);
    measure(); // the header may have changed while the layout did not
    if (fresh) invalidate();
}

void DiagramCard::landed() {
    measure();
    invalidate();
    syncTableView();
    syncDragLayers();
}

void DiagramCard::measure() {
    CardChrome chrome = CardChrome::around(*diagram_, drawingSize());
    const bool moved = chrome.inner != chrome_.inner, resized = chrome.size != chrome_.size;
    if (resized) prepareGeometryChange();
    chrome_ = std::move(chrome);
    if (moved) layers_.place(chrome_.inner.topLeft());
    if (resized) {
        overlays_.placeToolbar(chrome_.size);
        unread_.place(chrome_.size);
        emit this->resized();
    } else if (moved) {
        invalidate();
    }
    placeHints();
}

void DiagramCard::placeHints() {
    overlays_.showHints(layout_.drawn(), chrome_.inner.topLeft(), QString::fromStdString(env_->sourceDir));
}

void DiagramCard::drawPlaceholder(QPainter& p) const {
    chrome_.draw(p, Appearance::of(env_->scheme));
}

// The drawing as it stands, with nothing held by a gesture, for a worker: a copy of the layout
// (kept while the layout is) and the look.
CachedCard::Drawing DiagramCard::slowDrawing() const {
    if (!layout_.drawn() || table_.view() || !CardDrawing::asLaid(held_, layers_)) return {};
    if (!drewSlowly() &&
        size_t(std::count(diagram_->rawSource.begin(), diagram_->rawSource.end(), '\n')) < kSlowLines)
        return {};
    return drawing_.elsewhere(chrome_, *layout_.drawn(), layout_.serial(), *env_);
}

void DiagramCard::drawContent(QPainter& p) const {
    const Appearance& a = Appearance::of(env_->scheme);
    chrome_.draw(p, a);
    const LaidOutDiagram* laid = layout_.drawn();
    if (!laid)
        return drawText(p, chrome_.inner, layout_.notice().value_or(""), diagramFont(13), a.secondary,
                        Qt::AlignCenter, 4);
    p.save();
    p.translate(chrome_.inner.topLeft());
    // Live badges stand for the still glyphs on screen; images keep the glyphs.
    KindSettings settings = env_->kinds;
    settings.hintsVisible = staticRender_ && env_->kinds.hintsVisible;
    const KindEnv env{env_->theme, a, settings};
    if (table_.view())
        drawTableView(p, *laid, env, table_.view()->viewState());
    else
        drawing_.draw(p, *laid, layout_.serial(), held_, layers_, env);
    p.restore();
}

// Hover shows the toolbar, except while the card itself is dragged.
void DiagramCard::setHovering(bool hovering) {
    if (!dragging()) overlays_.showToolbar(hovering);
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
    const LaidOutDiagram* laid = layout_.drawn();
    setToolTip(laid ? CardDrawing::shortenedTextAt(*laid, event->pos() - chrome_.inner.topLeft())
                    : QString());
}

void DiagramCard::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    CachedCard::hoverLeaveEvent(event);
    setHovering(false);
    hoverLayers(std::nullopt);
}

void DiagramCard::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressedAt_.reset();
    if (event->button() == Qt::LeftButton) pressedAt_ = event->scenePos();
    if (!staticRender_ && event->button() == Qt::LeftButton && layers_.press(event->scenePos()))
        return event->accept();
    CachedCard::mousePressEvent(event);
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
    const DiagramKind kind = diagram_->kind;
    const QString text = DragNotes::take(capabilities_->allows(CanvasEditKind::nodeLabelEdited),
                                         capabilities_->allows(CanvasEditKind::nodePinned),
                                         hasCanvasGestures(kind) ? QString() : viewOnlyKindNote(kind));
    if (text.isEmpty()) return;
    // A sibling of the card, so neighbouring cards never cover it; it goes by itself.
    auto* note = new CardNoteBubble(text, env_->scheme, parentItem());
    note->setPos(parentItem()->mapFromScene(at) + QPointF(14, 14));
}

void DiagramCard::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    noteDragWhileEditingOff(event->scenePos());
    if (layers_.move(event->scenePos())) return;
    CachedCard::mouseMoveEvent(event);
    if (dragging() && overlays_.madeToolbar()) overlays_.showToolbar(false);
}

void DiagramCard::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (layers_.release(event->scenePos())) return;
    CachedCard::mouseReleaseEvent(event);
}

void DiagramCard::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (!staticRender_ && event->button() == Qt::LeftButton && layers_.doubleClick(event->scenePos()))
        return event->accept();
    CachedCard::mouseDoubleClickEvent(event);
}

bool DiagramCard::sceneEvent(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse) layers_.abandon();
    return CachedCard::sceneEvent(event);
}

DiagramImageRequest DiagramCard::imageRequest() const {
    return DiagramImageRequest{*diagram_, env_->theme, env_->sourceDir, env_->scheme, layout_.laid()};
}

QString DiagramCard::proposedImageFile() const {
    std::string stem = placement_.fileStem.empty() ? renderSlug(displayTitle()) : placement_.fileStem;
    QString name = QString::fromStdString(stem.empty() ? "diagram" : stem) + ".png";
    return env_->sourceDir.empty() ? name : QDir(QString::fromStdString(env_->sourceDir)).filePath(name);
}

void DiagramCard::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    if (staticRender_) return event->ignore();
    // A handle's own commands replace the card's menu.
    std::vector<HandleCommand> commands = layers_.commandsAt(event->scenePos());
    QMenu* menu = commands.empty() ? contextMenu(nullptr) : new QMenu;
    for (const HandleCommand& c : commands) menu->addAction(c.title, c.run);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->screenPos());
    event->accept();
}

std::optional<QPointF> DiagramCard::takeLandingShift() {
    return held_.takeLandingShift(layout_.laid() ? &*layout_.laid() : nullptr, [this](QPointF centre) {
        return mapToParent(chrome_.inner.topLeft() + centre);
    });
}

DiagramGestures DiagramCard::gestures() {
    QPointer<DiagramCard> self(this);
    DiagramGestures::Sinks sinks;
    sinks.send = [self](const CanvasEdit& edit) {
        if (self) self->send(edit);
    };
    sinks.dropNode = [self](const std::string& id, Point drop) {
        if (self) self->held_.dropNode(id, drop, *self->diagram_, self->env_->config);
    };
    sinks.sendHeld = [self](const CanvasEdit& edit, const std::string& id, Point drop) {
        if (self) self->held_.sendHeld(edit, id, drop);
    };
    DiagramGestures g = DiagramGestures::of(
        *diagram_, [this](CanvasEditKind kind) { return allows(kind); }, sinks);
    if (onLink_)
        g.onTableLinkOpened = [link = onLink_](const std::string& destination) {
            link(QUrl(QString::fromStdString(destination)));
        };
    return g;
}

void DiagramCard::syncTableView(bool now) {
    const LaidOutDiagram* drawn = staticRender_ ? nullptr : layout_.drawn();
    // A long document holds thousands of tables, most never looked at: hidden far from the
    // view or on a view that is shown, their layers wait until they are drawn.
    tableWaits_ = !now && drawn && drawn->kind == DiagramKind::table && !table_.view() &&
                  (!isVisible() || onShownView());
    if (tableWaits_) return;
    if (!table_.sync(
            drawn, [this] { return gestures(); }, env_->scheme, commentMode_, chrome_.inner.topLeft()))
        return;
    measure();
    table_.place(chrome_.inner.topLeft());
    invalidate();
}

bool DiagramCard::onShownView() const {
    if (QGraphicsScene* shown = scene())
        for (QGraphicsView* view : shown->views())
            if (view->isVisible()) return true;
    return false;
}

void DiagramCard::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    CachedCard::paint(painter, option, widget);
    // Drawn on screen now: the layer comes after this frame, which drew the same table without it.
    if (!tableWaits_ || tableQueued_ || staticRender_) return;
    tableQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        tableQueued_ = false;
        if (tableWaits_) syncTableView(true);
    });
}

// The drawing's size: the laid-out bounds, grown to a table's frame (ghost row, live widths).
QSizeF DiagramCard::drawingSize() const {
    const QSizeF size = layout_.drawingSize();
    return layout_.drawn() && table_.view() ? size.expandedTo(table_.view()->frameSize()) : size;
}

void DiagramCard::syncDragLayers() {
    layers_.sync(staticRender_ ? nullptr : layout_.drawn(), layout_.serial(), env_->theme, env_->scheme);
    overlays_.raiseToolbar();
    layers_.place(chrome_.inner.topLeft());
}

void DiagramCard::layersChanged() {
    // Badges stand aside while a layer moves or previews anything.
    setAnyDragActive(layers_.hidesDrawing() || !layers_.hidden().empty());
    redraw();
}

void DiagramCard::hoverLayers(std::optional<QPointF> scenePoint) {
    layers_.hover(scenePoint);
    if (!scenePoint || dragging()) return;
    // The cursor is the hovered handle's own.
    if (auto cursor = layers_.cursorAt(*scenePoint)) setCursor(QCursor(*cursor));
}

} // namespace tarlo
