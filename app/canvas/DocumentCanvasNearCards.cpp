#include "app/canvas/DocumentCanvas.h"

#include "app/canvas/CanvasLayout.h"
#include "app/canvas/ProseCard.h"
#include "app/canvas/ProseCardHost.h"
#include "app/canvas/ProseMeasuring.h"
#include "app/comments/CommentStore.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>

namespace tarlo {

// A prose card made for a block: measured, it keeps its size until it is drawn; otherwise it
// waits with the estimate, as its slot did, until styled.
CanvasCard* DocumentCanvas::makeCard(size_t i) {
    auto* card = new ProseCard(static_cast<int>(i), root_);
    card->setVisible(false);
    card->holdStyling();
    card->setEnvironment(env_);
    fillCard(card, i);
    card->setAvailableWidth(CanvasLayout::measuringWidth(std::nullopt));
    if (slots_[i].measured)
        card->adoptMeasuredSize(slots_[i].size);
    else
        anyHeld_ = true;
    // Made after the rest went to the workers: it follows them, unless the view comes first.
    if (!slots_[i].measured && backgroundStarted_) card->styleInBackground();
    card->setPos(positions_[i]);
    connect(card, &CanvasCard::resized, this, &DocumentCanvas::scheduleRelayout);
    cards_[i] = card;
    byID_[blockIDs_[i]] = card;
    slotByID_.erase(blockIDs_[i]);
    return card;
}

void DocumentCanvas::releaseCard(size_t i) {
    auto* prose = static_cast<ProseCard*>(cards_[i]);
    slots_[i] = {prose->size(), !prose->stylingHeld()};
    slotByID_[blockIDs_[i]] = slots_[i];
    byID_.erase(blockIDs_[i]);
    cards_[i] = nullptr;
    retireCard(prose, this, channel_);
}

bool DocumentCanvas::inUse(const CanvasCard* card) const {
    auto* prose = dynamic_cast<const ProseCard*>(card);
    if (card->dragging() || (prose && (prose->mode() == ProseCard::Mode::editing || prose->selection())))
        return true;
    QGraphicsScene* scene = root_->scene();
    QGraphicsItem* focus = scene ? scene->focusItem() : nullptr;
    QGraphicsItem* grabber = scene ? scene->mouseGrabberItem() : nullptr;
    return (focus && (focus == card || card->isAncestorOf(focus))) ||
           (grabber && (grabber == card || card->isAncestorOf(grabber)));
}

QSizeF DocumentCanvas::sizeOf(size_t i) const {
    return cards_[i] ? cards_[i]->size() : slots_[i].size;
}

// Comments hang on their cards: a commented block keeps its card, so its highlights keep their
// places wherever the view is.
void DocumentCanvas::updateCommented() {
    std::set<int64_t> commented = commentedBlocks(store_);
    if (commented == commented_) return;
    commented_ = std::move(commented);
    if (laidOut_) showNearCards();
}

// The view visits every shown item whenever it draws and keeps a record in each, so a long
// document pays for cards it cannot see; those far from the view are hidden until it nears, and
// prose far from it has no card at all.
void DocumentCanvas::showNearCards(bool release) {
    if (!camera_ || cards_.empty()) return;
    QRectF near = nearRect();
    for (size_t i = 0; i < cards_.size(); ++i) {
        bool isNear = near.intersects(QRectF(positions_[i], sizeOf(i)));
        bool commented = commented_.count(int64_t(i)) > 0;
        CanvasCard* card = cards_[i];
        if (!card) {
            if (!isNear && !commented) continue;
            card = makeCard(i);
        }
        // A card being edited, typed into or held by the mouse stays, wherever the view went.
        bool used = inUse(card);
        if (release && !isNear && !used && !commented && dynamic_cast<ProseCard*>(card)) {
            releaseCard(i);
            continue;
        }
        card->setVisible(isNear || used);
    }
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

void DocumentCanvas::measureInBackground() {
    std::vector<ProseMeasuring::Job> jobs;
    for (size_t i = 0; i < cards_.size(); ++i)
        if (!cards_[i] && !slots_[i].measured)
            if (const auto* p = document_->blocks[i].prose()) jobs.push_back({int(i), p->text});
    if (!jobs.empty())
        measuring_->start(std::move(jobs), env_.scheme, CanvasLayout::measuringWidth(std::nullopt));
}

void DocumentCanvas::takeMeasured(const ProseMeasuring::Sizes& sizes) {
    bool changed = false;
    for (const auto& [offset, size] : sizes) {
        size_t i = size_t(offset);
        if (i >= cards_.size() || cards_[i] || slots_[i].measured) continue;
        changed = changed || slots_[i].size != size;
        slots_[i] = {size, true};
        slotByID_[blockIDs_[i]] = slots_[i];
    }
    if (changed) scheduleRelayout();
}

} // namespace tarlo
