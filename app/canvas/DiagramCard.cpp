#include "app/canvas/DiagramCard.h"

#include "app/canvas/DiagramHoverToolbar.h"
#include "app/comments/HintBadge.h"
#include "app/devtools/PerfLog.h"
#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/KindEnv.h"
#include "app/tables/TableView.h"
#include "app/theme/Appearance.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/DragSolver.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/model/DiagramLimits.h"
#include "engine/model/LayoutKey.h"

#include <QCoreApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace tarlo {

namespace {

std::atomic<int64_t> layouts{0};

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

bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

// The layout with every held element moved so its frame centres on its drop point.
LaidOutDiagram withOverrides(LaidOutDiagram laid, const std::map<std::string, Point>& overrides) {
    auto move = [&](const std::string& id, Rect& frame) {
        auto it = overrides.find(id);
        if (it == overrides.end()) return;
        frame.origin = Point{it->second.x - frame.size.width / 2, it->second.y - frame.size.height / 2};
    };
    for (LaidOutNode& n : laid.nodes) move(n.id, n.frame);
    for (LaidOutGroup& g : laid.groups) move(g.id, g.frame);
    return laid;
}

} // namespace

DiagramCard::DiagramCard(int blockOffset, QGraphicsItem* parent)
    : CachedCard(blockOffset, parent), toolbar_(new DiagramHoverToolbar(this)),
      hints_(new HintBadgeLayer(this)) {
    setAcceptHoverEvents(true);
    setPlacement({});
}

DiagramCard::~DiagramCard() = default;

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
    case DiagramKind::unknown: return "Diagram";
    }
    return "Diagram";
}

std::string DiagramCard::displayTitle() const {
    if (present(diagram_.title)) return *diagram_.title;
    if (present(placement_.documentTitle)) return *placement_.documentTitle;
    return kindTitle(diagram_.kind);
}

CardDragHandle DiagramCard::dragHandle() const {
    if (diagram_.kind == DiagramKind::table) return {CardDragHandle::Kind::chrome, tableChromeInset};
    return {CardDragHandle::Kind::wholeCard, 0};
}

void DiagramCard::setDiagram(const Diagram& diagram) {
    bool changed = hasDiagram_ && !(diagram == diagram_);
    diagram_ = diagram;
    hasDiagram_ = true;
    if (changed) clearPendingOverrides();
    relayout();
    syncTableView();
}

void DiagramCard::setPlacement(Placement placement) {
    placement_ = std::move(placement);
    toolbar_->setActions([this] { copyImage(); }, [this] { savePNG(); },
                         [this] {
                             if (placement_.onPresent) placement_.onPresent(placement_.diagramIndex);
                         },
                         placement_.showsPresent);
    placeToolbar();
}

void DiagramCard::setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities,
                             bool commentMode) {
    channel_ = channel;
    capabilities_ = std::move(capabilities);
    commentMode_ = commentMode;
    toolbar_->setCommentMode(commentMode);
    syncTableView();
}

void DiagramCard::setEnvironment(const CardEnvironment& env) {
    bool look = !(env.theme == env_.theme) || env.scheme != env_.scheme || !(env.kinds == env_.kinds);
    env_ = env;
    staticRender_ = env.staticRender;
    toolbar_->setScheme(env.scheme);
    toolbar_->setVisible(!staticRender_);
    setAcceptHoverEvents(!staticRender_);
    relayout();
    syncTableView();
    if (look) invalidate();
}

void DiagramCard::relayout() {
    if (!hasDiagram_) return;
    Diagram key = layoutKey(diagram_);
    if (laidConfig_ && *laidConfig_ == env_.config && key == laidKey_) {
        measure(); // the header may have changed while the layout did not
        return;
    }
    laidKey_ = std::move(key);
    laidConfig_ = env_.config;
    laid_.reset();
    unavailable_.reset();
    if (auto why = diagramTooLarge(diagram_)) {
        unavailable_ = *why;
    } else {
        PerfLog::Interval interval = PerfLog::begin("layout");
        LayoutTrace trace;
        laid_ = DiagramLayout::layout(
            diagram_,
            {.config = env_.config, .measurer = measurer_, .trace = PerfLog::enabled() ? &trace : nullptr});
        PerfLog::end(interval);
        for (const LayoutTrace::Phase& p : trace.phases()) PerfLog::record(p.name, p.startedAt, p.endedAt);
        ++layouts;
        if (drawsNothing(*laid_)) unavailable_ = kNothingToDraw;
    }
    measure();
    invalidate();
}

void DiagramCard::measure() {
    QSizeF drawing = drawingSize();
    double headerWidth = 0;
    titleHeight_ = subtitleHeight_ = 0;
    if (present(diagram_.title)) {
        QSizeF t = textSize(*diagram_.title, titleFont());
        titleHeight_ = t.height();
        headerWidth = t.width();
    }
    if (present(diagram_.subtitle)) {
        QSizeF t = textSize(*diagram_.subtitle, subtitleFont());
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
    if (size != size_) {
        prepareGeometryChange();
        size_ = size;
        placeToolbar();
        emit resized();
    } else if (headerChanged) {
        invalidate();
    }
    placeHints();
}

// Live badges over the drawing; an image drawn off screen shows still glyphs instead.
void DiagramCard::placeHints() {
    hints_->setPos(inner_.topLeft());
    hints_->setEnabled(!staticRender_);
    hints_->setDiagram(laid_ && !unavailable_ ? &*laid_ : nullptr, {}, QString::fromStdString(env_.sourceDir),
                       env_.scheme);
}

void DiagramCard::setAnyDragActive(bool active) {
    hints_->setDragActive(active);
}

void DiagramCard::placeToolbar() {
    QRectF r = toolbar_->boundingRect();
    toolbar_->setPos(size_.width() - DiagramHoverToolbar::margin - r.width(), DiagramHoverToolbar::margin);
}

void DiagramCard::drawContent(QPainter& p) const {
    const Appearance& a = Appearance::of(env_.scheme);
    QRectF card = QRectF(QPointF(), size_).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = a.secondary;
    border.setAlphaF(0.18f);
    p.setPen(QPen(border, 1));
    p.setBrush(diagram_.kind == DiagramKind::diff ? a.textBackground : a.windowBackground);
    p.drawRoundedRect(card, kCorner, kCorner);
    double y = padding;
    double width = size_.width() - 2 * padding;
    if (titleHeight_ > 0) {
        drawText(p, QRectF(padding, y, width, titleHeight_), *diagram_.title, titleFont(), a.secondary,
                 Qt::AlignLeft | Qt::AlignTop, 1);
        y += titleHeight_ + kHeaderLines;
    }
    if (subtitleHeight_ > 0)
        drawText(p, QRectF(padding, y, width, subtitleHeight_), *diagram_.subtitle, subtitleFont(),
                 a.tertiary, Qt::AlignLeft | Qt::AlignTop, 1);
    p.save();
    if (laid_ && !unavailable_) {
        p.translate(inner_.topLeft());
        // Live badges stand for the still glyphs on screen; images keep the glyphs.
        KindSettings settings = env_.kinds;
        settings.hintsVisible = staticRender_ && env_.kinds.hintsVisible;
        if (tableView_)
            drawTableView(p, *laid_, KindEnv{env_.theme, a, settings}, tableView_->viewState());
        else if (overrides_.empty())
            drawDiagram(p, *laid_, env_.theme, a, settings);
        else
            drawDiagram(p, withOverrides(*laid_, overrides_), env_.theme, a, settings);
    } else {
        drawText(p, inner_, unavailable_.value_or(""), diagramFont(13), a.secondary, Qt::AlignCenter, 4);
    }
    p.restore();
}

// Hover shows the toolbar, except while the card itself is dragged.
void DiagramCard::setHovering(bool hovering) {
    if (dragging()) return;
    toolbar_->setShown(hovering);
}

bool DiagramCard::toolbarShown() const {
    return toolbar_->shown();
}

void DiagramCard::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    CachedCard::hoverEnterEvent(event);
    setHovering(true);
}

void DiagramCard::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    CachedCard::hoverMoveEvent(event);
    setHovering(true);
}

void DiagramCard::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    CachedCard::hoverLeaveEvent(event);
    setHovering(false);
}

void DiagramCard::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    CachedCard::mouseMoveEvent(event);
    if (dragging()) toolbar_->setShown(false);
}

DiagramImageRequest DiagramCard::imageRequest() const {
    return DiagramImageRequest{diagram_, env_.theme, env_.sourceDir, env_.scheme, laid_};
}

void DiagramCard::copyImage() const {
    copyDiagramImage(imageRequest());
}

void DiagramCard::savePNG() const {
    saveDiagramPNG(imageRequest(), displayTitle());
}

QMenu* DiagramCard::contextMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // The values are taken now, as the menu is built.
    auto request = std::make_shared<Diagram>(diagram_);
    auto theme = env_.theme;
    auto laid = laid_;
    std::string sourceDir = env_.sourceDir, title = displayTitle();
    ColorScheme scheme = env_.scheme;
    menu->addAction("Copy as PNG", [=] { copyDiagramImage({*request, theme, sourceDir, scheme, laid}); });
    menu->addAction("Save as PNG\u2026", [=] {
        saveDiagramPNG({*request, theme, sourceDir, scheme, laid}, title);
    });
    return menu;
}

void DiagramCard::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    if (staticRender_) return event->ignore();
    QMenu* menu = contextMenu(nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->screenPos());
    event->accept();
}

bool DiagramCard::allows(CanvasEditKind kind) const {
    return !commentMode_ && capabilities_.allows(kind);
}

void DiagramCard::send(const CanvasEdit& edit) const {
    if (channel_ && channel_->send) channel_->send(edit);
}

void DiagramCard::hold(const std::string& id, Point drop) {
    overrides_[id] = drop;
    pendingClear_.insert(id);
    invalidate();
    update();
}

// The edit's new diagram arrives while it is sent; when none came (nothing changed, the edit
// was refused, or there is no channel) the element goes back to its laid-out place at once.
void DiagramCard::sendHolding(const CanvasEdit& edit, const std::string& id) {
    QPointer<DiagramCard> self(this);
    send(edit);
    if (!self || !pendingClear_.count(id)) return;
    overrides_.erase(id);
    pendingClear_.erase(id);
    invalidate();
    update();
}

// A drop is solved on a worker (layout is thread-safe): the element stays at its drop point
// meanwhile, and a later drop of the same element wins over an earlier one still solving.
void DiagramCard::handleNodeDrop(const std::string& id, Point drop) {
    hold(id, drop);
    uint64_t ticket = ++dropTickets_[id];
    inFlight_.insert(id);
    QPointer<DiagramCard> self(this);
    Diagram diagram = diagram_;
    LayoutConfig config = env_.config;
    int64_t line = diagram_.bodyStartLine;
    QThreadPool::globalInstance()->start(
        [self, id, drop, diagram = std::move(diagram), config, ticket, line] {
            Point solved = DiagramLayout::solveDragPosition(id, drop, diagram, config, CachingTextMeasurer());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, id, ticket, line, solved] {
                    if (self) self->finishNodeDrop(id, ticket, line, solved);
                },
                Qt::QueuedConnection);
        });
}

void DiagramCard::finishNodeDrop(const std::string& id, uint64_t ticket, int64_t bodyStartLine,
                                 Point solved) {
    if (dropTickets_[id] != ticket) return; // a newer drop of this element is solving
    inFlight_.erase(id);
    sendHolding(canvas_edit::NodePinned{bodyStartLine, id, solved}, id);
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
    if (changed) invalidate();
}

DiagramGestures DiagramCard::gestures() {
    namespace ce = canvas_edit;
    using K = CanvasEditKind;
    DiagramGestures g;
    const int64_t line = diagram_.bodyStartLine;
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
    if (allows(K::mindMapReparented))
        g.onMindMapReparent = sender(
            [line](const DiagramGestures::Body& body, const DiagramGestures::SidePins& pins) -> CanvasEdit {
                return ce::MindMapReparented{line, body, pins};
            });
    if (allows(K::nodeLabelEdited))
        g.onMindMapLabelEdited =
            sender([line](const std::string& id, const std::string& label, NodeShape shape) -> CanvasEdit {
                return ce::NodeLabelEdited{line, id, label, shape};
            });
    auto bodyEdit = [&](K kind, auto make) -> std::function<void(const DiagramGestures::Body&)> {
        if (!allows(kind)) return nullptr;
        return sender(
            [line, make](const DiagramGestures::Body& body) -> CanvasEdit { return make(line, body); });
    };
    g.onSequenceMessageMoved = bodyEdit(K::sequenceMessageMoved, [](int64_t l, const auto& b) {
        return ce::SequenceMessageMoved{l, b};
    });
    g.onSequenceFragmentMoved = bodyEdit(K::sequenceFragmentMoved, [](int64_t l, const auto& b) {
        return ce::SequenceFragmentMoved{l, b};
    });
    g.onSequenceParticipantMoved = bodyEdit(K::sequenceParticipantMoved, [](int64_t l, const auto& b) {
        return ce::SequenceParticipantMoved{l, b};
    });
    g.onMemberReordered = bodyEdit(K::memberReordered, [](int64_t l, const auto& b) {
        return ce::MemberReordered{l, b};
    });
    g.onEdgeRetargeted = bodyEdit(K::edgeRetargeted, [](int64_t l, const auto& b) {
        return ce::EdgeRetargeted{l, b};
    });
    if (allows(K::flowchartReparented))
        g.onFlowchartReparent = [self, line](const DiagramGestures::Body& body, const std::string& id,
                                             Point drop, Point center) {
            if (!self) return;
            self->hold(id, drop);
            self->sendHolding(ce::FlowchartReparented{line, body, id, center}, id);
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
    int64_t columns = diagram_.table ? static_cast<int64_t>(diagram_.table->columns.size()) : 0;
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
            sender([line, kind = diagram_.kind](const std::string& from, const std::string& to, int64_t order,
                                                const std::string& label) -> CanvasEdit {
                return ce::EdgeLabelTextEdited{line, kind, from, to, order, label};
            });
    if (allows(K::sequenceMessageTextEdited))
        g.onSequenceMessageTextEdited = sender([line](int64_t order, const std::string& text) -> CanvasEdit {
            return ce::SequenceMessageTextEdited{line, order, text};
        });
    if (allows(K::sequenceParticipantRenamed)) {
        std::vector<std::string> order;
        for (const Node& n : diagram_.nodes) order.push_back(n.id);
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
    tableView_->setColorScheme(env_.scheme);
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
    if (!laid_ || unavailable_) return kNoticeSize;
    QSizeF size(laid_->bounds.size.width, laid_->bounds.size.height);
    if (tableView_) size = size.expandedTo(tableView_->frameSize());
    return size;
}

} // namespace tarlo
