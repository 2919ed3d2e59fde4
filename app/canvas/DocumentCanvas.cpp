#include "app/canvas/DocumentCanvas.h"

#include "app/canvas/BlockCards.h"
#include "app/canvas/CanvasController.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/ProseCard.h"
#include "app/canvas/ProseCardHost.h"
#include "app/comments/CardFrames.h"
#include "app/comments/CommentStore.h"
#include "app/diagram/DiagramFileNames.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace tarlo {

namespace {

constexpr double kNegligibleDrag = 3; // view points, for a card that has no position yet
// Held prose is styled this long after the document arrives when the view draws no frame.
constexpr int kBackgroundStylingFallbackMs = 300;

std::optional<QPointF> qpoint(const std::optional<Point>& p) {
    if (!p) return std::nullopt;
    return QPointF(p->x, p->y);
}

} // namespace

std::map<int, int> diagramIndexByOffset(const TarloDocument& document) {
    std::map<int, int> out;
    int n = 0;
    for (size_t i = 0; i < document.blocks.size(); ++i)
        if (document.blocks[i].diagram()) out[static_cast<int>(i)] = n++;
    return out;
}

DocumentCanvas::DocumentCanvas(QGraphicsItem* root, CanvasController* camera, QObject* parent)
    : QObject(parent), root_(root), camera_(camera), frames_(new CardFrames(this)),
      cards_({.owner = this,
              .root = root_,
              .env = &env_,
              .hideMade = true,
              .draggingIsUse = true,
              .fill = [this](CanvasCard* card, size_t i) { fillCard(card, i); },
              .place =
                  [this](CanvasCard* card, size_t i) {
                      if (!cards_.slot(i).measured) anyHeld_ = true;
                      card->setPos(positions_[i]);
                      connect(card, &CanvasCard::resized, this, &DocumentCanvas::scheduleRelayout);
                  },
              .width = [] { return CanvasLayout::measuringWidth(std::nullopt); },
              .imageWidth = [] { return CanvasLayout::measuringWidth(std::nullopt); },
              .retire = [this](CanvasCard* card) { retireCard(card, this, channel_); },
              .remeasured = [this] { scheduleRelayout(); }}) {
    if (!camera_) return;
    // Held cards the view reaches are styled before it draws them.
    for (auto signal : {&CanvasController::offsetChanged, &CanvasController::scaleChanged,
                        &CanvasController::viewportSizeChanged})
        connect(camera_, signal, this, [this] {
            styleShownProse();
            showNearCards(true);
        });
}

DocumentCanvas::~DocumentCanvas() {
    cards_.destroyCards();
}

void DocumentCanvas::setEnvironment(const CardEnvironment& env) {
    bool figures = !(env.config == env_.config) || env.sourceDir != env_.sourceDir;
    env_ = env;
    if (figures) {
        cards_.forgetMeasuredFigures();
        anyHeld_ = true;
    }
    for (CanvasCard* card : cards_)
        if (card) card->setEnvironment(env_);
    relayout();
}

void DocumentCanvas::setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities,
                                bool commentMode) {
    channel_ = channel;
    capabilities_ = std::move(capabilities);
    commentMode_ = commentMode;
    // The cards there are take it now, rather than the whole document being set again; a card
    // made later is filled with it.
    for (size_t i = 0; i < cards_.size(); ++i)
        if (CanvasCard* card = cards_[i]) fillCard(card, i);
    relayout();
}

void DocumentCanvas::setCommentStore(CommentStore* store) {
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    if (store_) {
        connect(store_, &CommentStore::commentsChanged, this, &DocumentCanvas::updateCommented);
        connect(store_, &CommentStore::resolutionsChanged, this, &DocumentCanvas::updateCommented);
    }
    updateCommented();
    publishFrames();
    if (store_) {
        store_->setCardFrames(frames_);
        store_->attachBlockAnchors();
    }
}

CanvasCard* DocumentCanvas::liveCard(int blockOffset) const {
    return blockOffset >= 0 && blockOffset < static_cast<int>(cards_.size()) ? cards_[blockOffset] : nullptr;
}

CanvasCard* DocumentCanvas::card(int blockOffset) const {
    if (CanvasCard* c = liveCard(blockOffset)) return c;
    if (blockOffset < 0 || blockOffset >= static_cast<int>(cards_.size())) return nullptr;
    auto* self = const_cast<DocumentCanvas*>(this);
    CanvasCard* made = self->cards_.make(size_t(blockOffset));
    // Its size is not its slot's: what lies below moves before anything is drawn.
    if (self->cards_.takeResized()) self->relayout();
    if (camera_) made->setVisible(nearRect().intersects(QRectF(made->pos(), made->size())));
    return made;
}

void DocumentCanvas::setDocument(std::shared_ptr<const TarloDocument> document,
                                 std::shared_ptr<const DocumentIndex> index) {
    document_ = document ? std::move(document) : std::make_shared<const TarloDocument>();
    index_ = index ? std::move(index) : DocumentIndex::of(*document_);
    const std::vector<DocBlock>& blocks = document_->blocks;
    diagramIndex_ = diagramIndexByOffset(*document_);
    documentTitle_ = document_->title();

    // A re-parse that brings new stored positions ends every drop it was waiting for.
    std::vector<std::pair<int, QPointF>> stored; // few blocks of a long document have one
    for (size_t i = 0; i < blocks.size(); ++i)
        if (std::optional<QPointF> p = qpoint(blocks[i].position())) stored.emplace_back(int(i), *p);
    if (storedPositions_ && *storedPositions_ != stored) dropped_.clear();
    storedPositions_ = std::move(stored);

    positions_.assign(blocks.size(), QPointF());
    cards_.assign(document_, *index_, lazy(), CanvasLayout::measuringWidth(std::nullopt), [&](size_t i) {
        CanvasCard* card = makeBlockCard(blocks[i], static_cast<int>(i), root_);
        // Shown once the view comes near it (see showNearCards).
        if (camera_) card->setVisible(false);
        if (auto* prose = dynamic_cast<ProseCard*>(card); prose && camera_) {
            prose->holdStyling();
            anyHeld_ = true;
        }
        card->setEnvironment(env_);
        connect(card, &CanvasCard::resized, this, &DocumentCanvas::scheduleRelayout);
        return card;
    });
    for (size_t i = 0; i < cards_.size(); ++i)
        if (!cards_[i] && !cards_.slot(i).measured) anyHeld_ = true;
    cards_.takeResized(); // nothing was laid out yet
    updateCommented();
    relayout(false); // styles the held cards in view
    // The rest are styled on workers and fill in below the view.
    if (anyHeld_) styleHeldProseAfterFrame();
    // A node dropped out of or into a group lands where the re-laid diagram puts it: the view
    // follows it, so it stays under the pointer that dropped it.
    if (camera_)
        for (CanvasCard* card : cards_)
            if (auto* diagram = dynamic_cast<DiagramCard*>(card))
                if (std::optional<QPointF> shift = diagram->takeLandingShift())
                    camera_->setOffset(camera_->offset() - *shift * camera_->scale());
}

void DocumentCanvas::fillCard(CanvasCard* card, size_t i) {
    const DocBlock& block = document_->blocks[i];
    int offset = static_cast<int>(i);
    card->setBlockOffset(offset);
    std::function<void(QPointF)> onDrop = [this, offset](QPointF t) { dragEnded(offset, t); };
    fillBlockCard(card, block, document_);
    if (auto* prose = dynamic_cast<ProseCard*>(card)) wireProseCard(prose, proseHost());
    if (const auto* p = block.prose()) {
        bool allowed = capabilities_.allows(CanvasEditKind::proseMoved) && p->line > 0 && !commentMode_;
        card->setDrag({CardDragHandle::Kind::pill, 0}, allowed ? onDrop : nullptr);
    } else if (block.diagram()) {
        auto* diagram = static_cast<DiagramCard*>(card);
        diagram->setEditing(channel_, capabilities_, commentMode_);
        diagram->setTableSelectionCoordinator(&tableSelectionCoordinator_);
        diagram->setOnRevealLine(hostHook(onRevealLine));
        diagram->setOnLink([this](const QUrl& url) { emit linkActivated(url); });
        int index = diagramIndex_[offset];
        diagram->setPlacement({documentTitle_, index, onPresent != nullptr,
                               [this](int index) {
                                   if (onPresent) onPresent(index);
                               },
                               index_->fileStems[size_t(index)]});
        bool allowed = capabilities_.allows(CanvasEditKind::cardMoved) && !commentMode_;
        card->setDrag(diagram->dragHandle(), allowed ? onDrop : nullptr);
    } else {
        card->setDrag({}, nullptr); // images stay where their position or the stack puts them
    }
}

void DocumentCanvas::scheduleRelayout() {
    if (relayoutPending_) return;
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (relayoutPending_) relayout();
    });
}

void DocumentCanvas::relayout(bool keepView) {
    relayoutPending_ = false;
    // The blocks with a position (stored, or where a drop left them): a long document has few.
    std::map<int, QPointF> placed;
    if (storedPositions_) placed.insert(storedPositions_->begin(), storedPositions_->end());
    for (const auto& [offset, at] : dropped_) placed[offset] = at;
    // The first stacked card reaching below the view's top, and where it sat: cards above it that
    // changed size must not move what the view shows.
    std::optional<std::pair<size_t, double>> anchor;
    if (keepView && laidOut_ && camera_ && positions_.size() == cards_.size() && camera_->scale() > 0) {
        double top = -camera_->offset().y() / camera_->scale();
        for (size_t i = 0; i < cards_.size() && !anchor; ++i) {
            if (placed.count(int(i))) continue;
            std::optional<QRectF> was = frames_->outerFrame(int64_t(i));
            if (was && was->bottom() > top) anchor = {i, positions_[i].y()};
        }
    }
    // So that no card lies left of or above the origin.
    QPointF shift;
    for (const auto& [offset, at] : placed)
        shift = QPointF(std::max(shift.x(), -at.x()), std::max(shift.y(), -at.y()));
    const QPointF oldShift = shift_;
    // Growing the canvas left or up moves the camera with it, so no card moves on screen.
    if (laidOut_ && camera_ && shift != shift_)
        camera_->setOffset(camera_->offset() - (shift - shift_) * camera_->scale());
    shift_ = shift;
    laidOut_ = true;

    // Stacked as CanvasLayout::frames stacks, without an array of items and one of frames: a
    // long document's layout would hold both, with every card's size and place.
    double width = CanvasLayout::measuringWidth(std::nullopt);
    double y = 0, right = 0, bottom = 0;
    auto at = placed.begin();
    for (size_t i = 0; i < cards_.size(); ++i) {
        if (cards_[i]) cards_[i]->setAvailableWidth(width);
        QSizeF cardSize = cards_.sizeOf(i);
        // Stacked cards move with the shift too, so growing the canvas moves none of them on screen.
        QPointF origin = QPointF(0, y) + shift;
        if (at != placed.end() && at->first == int(i)) origin = (at++)->second + shift;
        y += cardSize.height() + CanvasLayout::spacing;
        right = std::max(right, origin.x() + cardSize.width());
        bottom = std::max(bottom, origin.y() + cardSize.height());
        positions_[i] = origin + QPointF(CanvasLayout::pad, CanvasLayout::pad);
        if (cards_[i]) cards_[i]->setPos(positions_[i]);
    }
    QSizeF size = QSizeF(right, bottom) + QSizeF(2 * CanvasLayout::pad, 2 * CanvasLayout::pad);
    // The shift's move of the camera above covers the shift's part of it.
    if (anchor)
        if (double moved = positions_[anchor->first].y() - anchor->second - (shift.y() - oldShift.y());
            moved != 0)
            camera_->setOffset(camera_->offset() - QPointF(0, moved * camera_->scale()));
    if (camera_) {
        QRectF occupied;
        for (size_t i = 0; i < cards_.size(); ++i) occupied |= QRectF(positions_[i], cards_.sizeOf(i));
        camera_->setOccupiedRect(occupied);
    }
    if (size != contentSize_) {
        contentSize_ = size;
        emit contentSizeChanged(size);
    }
    // Styling and making cards lay out again as sizes change: only the outermost layout publishes.
    ++relayoutDepth_;
    styleShownProse();
    showNearCards();
    // Once the cards near the view are made: the store reads where their elements stand.
    if (--relayoutDepth_ == 0 && !stylingHeld_) publishFrames();
}

void DocumentCanvas::releaseStyling() {
    if (!std::exchange(stylingHeld_, false)) return;
    relayout(false);
}

void DocumentCanvas::styleHeldProseAfterFrame() {
    if (backgroundPending_) return;
    backgroundPending_ = true;
    QGraphicsScene* scene = root_->scene();
    if (scene && !scene->views().isEmpty()) {
        watchedViewport_ = scene->views().front()->viewport();
        watchedViewport_->installEventFilter(this);
    }
    QTimer::singleShot(kBackgroundStylingFallbackMs, this, &DocumentCanvas::styleHeldProseInBackground);
}

bool DocumentCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedViewport_ && event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        watchedViewport_ = nullptr;
        // Queued: the frame is drawn first.
        QTimer::singleShot(0, this, &DocumentCanvas::styleHeldProseInBackground);
    }
    return false;
}

void DocumentCanvas::styleHeldProseInBackground() {
    if (!backgroundPending_) return;
    backgroundPending_ = false;
    if (watchedViewport_) watchedViewport_->removeEventFilter(this);
    watchedViewport_ = nullptr;
    cards_.styleInBackground(CanvasLayout::measuringWidth(std::nullopt));
}

// Comments hang on their cards: a commented block keeps its card, so its highlights keep their
// places wherever the view is.
void DocumentCanvas::updateCommented() {
    if (cards_.updateCommented(store_) && laidOut_) showNearCards();
}

void DocumentCanvas::showNearCards(bool release) {
    if (!camera_ || cards_.empty() || stylingHeld_) return;
    QRectF near = nearRect();
    cards_.showNear([&](size_t i) { return near.intersects(QRectF(positions_[i], cards_.sizeOf(i))); },
                    release);
    // Cards made at another size than their slots': what lies below moves before it is drawn.
    if (cards_.takeResized()) relayout();
    if (anyHeld_ && !styling_) styleShownProse();
}

QRectF DocumentCanvas::nearRect() const {
    QSizeF view = camera_->viewportSize();
    if (view.height() <= 1)
        if (QScreen* screen = QGuiApplication::primaryScreen()) view = screen->size();
    double scale = camera_->scale() > 0 ? camera_->scale() : 1;
    QRectF shown(-camera_->offset() / scale, view / scale);
    return shown.adjusted(-shown.width(), -shown.height(), shown.width(), shown.height());
}

double DocumentCanvas::shownBottom() const {
    QSizeF view = camera_->viewportSize();
    // Before the view has a size, a screen stands in for it.
    if (view.height() <= 1)
        if (QScreen* screen = QGuiApplication::primaryScreen()) view = screen->size();
    return (1.5 * view.height() - camera_->offset().y()) / camera_->scale();
}

// A stacked card sits below every card before it, so each held card above the view's bottom is
// styled, whether or not it reaches into the view; a card dropped or stored lower waits.
void DocumentCanvas::styleShownProse() {
    if (!camera_ || !anyHeld_ || stylingHeld_) return;
    if (styling_) {
        styleAgain_ = true;
        return;
    }
    styling_ = true;
    if (relayoutPending_) relayout();
    bool styled;
    do {
        styleAgain_ = false;
        styled = false;
        anyHeld_ = false;
        double bottom = shownBottom();
        QRectF near = nearRect();
        for (size_t i = 0; i < cards_.size(); ++i) {
            CanvasCard* card = cards_[i];
            // Near the view the block gets its card, styled once, rather than measured first.
            if (!card && !cards_.slot(i).measured && positions_[i].y() < bottom &&
                near.intersects(QRectF(positions_[i], cards_.slot(i).size))) {
                card = cards_.make(i);
                card->setVisible(true);
                styled = styled || cards_.takeResized();
            }
            if (!card) {
                if (cards_.slot(i).measured) continue;
                // A block without a card above the view's bottom is measured here: nothing the
                // view shows moves when its size comes.
                if (positions_[i].y() < bottom && cards_.measureNow(i)) styled = true;
                anyHeld_ = anyHeld_ || !cards_.slot(i).measured;
                continue;
            }
            auto* prose = dynamic_cast<ProseCard*>(card);
            if (!prose || !prose->stylingHeld()) continue;
            if (card->pos().y() < bottom) {
                prose->styleNow();
                styled = true;
            }
            anyHeld_ = anyHeld_ || prose->stylingHeld();
        }
        // The styled cards' heights move the ones below: the view may now reach other held cards.
        if (styled) relayout();
    } while (styled || styleAgain_);
    styling_ = false;
}

void DocumentCanvas::publishFrames() {
    FrameMap& inner = spareFrames_.first;
    FrameMap& outer = spareFrames_.second;
    inner.reserve(cards_.size());
    outer.reserve(cards_.size());
    for (size_t i = 0; i < cards_.size(); ++i) {
        CanvasCard* card = cards_[i];
        auto offset = int64_t(i);
        if (!card) {
            outer[offset] = QRectF(positions_[i], cards_.slot(i).size);
            inner[offset] = cards_.innerOf(i).translated(positions_[i]);
            continue;
        }
        if (card->dragging()) {
            // A card under the mouse keeps the frame it had when the drag began.
            if (auto it = frames_->outer().find(offset); it != frames_->outer().end())
                outer[offset] = it->second;
            if (auto it = frames_->inner().find(offset); it != frames_->inner().end())
                inner[offset] = it->second;
            continue;
        }
        outer[offset] = QRectF(card->pos(), card->size());
        inner[offset] = card->innerRect().translated(card->pos());
    }
    bool moved = !sameFrames(outer, frames_->outer());
    frames_->exchange(inner, outer);
    if (store_ && moved) store_->attachBlockAnchors();
}

void DocumentCanvas::dragEnded(int offset, QPointF translation) {
    if (offset < 0 || offset >= static_cast<int>(document_->blocks.size())) return;
    if (!std::isfinite(translation.x()) || !std::isfinite(translation.y())) return;
    const DocBlock& block = document_->blocks[offset];
    std::optional<QPointF> position;
    if (storedPositions_)
        for (const auto& [stored, at] : *storedPositions_)
            if (stored == offset) position = at;
    if (auto d = dropped_.find(offset); d != dropped_.end()) position = d->second;
    double scale = camera_ ? camera_->scale() : 1;
    if (!position && std::hypot(translation.x(), translation.y()) * scale < kNegligibleDrag) return;
    QPointF origin;
    if (position) {
        origin = *position + translation;
    } else {
        // A stacked card: its place on screen, in document coordinates.
        QRectF frame;
        if (auto f = frames_->outerFrame(offset))
            frame = *f;
        else
            frame = QRectF(positions_[size_t(offset)], cards_.sizeOf(size_t(offset)));
        origin = frame.topLeft() - QPointF(CanvasLayout::pad, CanvasLayout::pad) + translation - shift_;
    }
    dropped_[offset] = origin;
    relayout(false);
    if (!channel_ || !channel_->send) return;
    Point point{origin.x(), origin.y()};
    if (const Diagram* d = block.diagram())
        channel_->send(canvas_edit::CardMoved{d->bodyStartLine, point});
    else if (const auto* p = block.prose())
        channel_->send(canvas_edit::ProseMoved{p->line, point});
}

bool hasElement(const Diagram& diagram, const std::string& id) {
    return std::any_of(diagram.nodes.begin(), diagram.nodes.end(),
                       [&](const Node& n) { return n.id == id; }) ||
           std::any_of(diagram.groups.begin(), diagram.groups.end(),
                       [&](const Group& g) { return g.id == id; });
}

std::optional<QRectF> DocumentCanvas::elementRect(const std::string& id) const {
    const std::vector<DocBlock>& blocks = document_->blocks;
    for (size_t i = 0; i < blocks.size() && i < cards_.size(); ++i) {
        // A diagram far from the view gets its card when it holds the element.
        if (!blocks[i].diagram() || (!cards_[i] && !hasElement(*blocks[i].diagram(), id))) continue;
        auto* diagram = dynamic_cast<DiagramCard*>(card(int(i)));
        if (!diagram || !diagram->laidOut()) continue;
        CanvasCard* card = diagram;
        QPointF at = card->pos() + diagram->innerRect().topLeft();
        auto rect = [&](const Rect& r) {
            return QRectF(at + QPointF(r.origin.x, r.origin.y), QSizeF(r.size.width, r.size.height));
        };
        for (const LaidOutNode& n : diagram->laidOut()->nodes)
            if (n.id == id) return rect(n.frame);
        for (const LaidOutGroup& g : diagram->laidOut()->groups)
            if (g.id == id) return rect(g.frame);
    }
    return std::nullopt;
}

} // namespace tarlo

namespace tarlo {

ProseCardHost DocumentCanvas::proseHost() {
    return proseCardHost(this, channel_, capabilities_, store_, commentMode_);
}

} // namespace tarlo
