#include "app/canvas/NearProseCards.h"

#include "app/canvas/BlockCards.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/canvas/ProseCardHost.h"
#include "app/canvas/ProseMeasuring.h"

#include <QGraphicsScene>

namespace tarlo {

NearProseCards::NearProseCards(Host host)
    : host_(std::move(host)), ids_(&DocumentCanvas::blockKey), measuring_(new ProseMeasuring(host_.owner)) {
    measuring_->onMeasured = [this](const ProseMeasuring::Sizes& sizes) { takeMeasured(sizes); };
}

QSizeF NearProseCards::sizeOf(size_t i) const {
    return cards_[i] ? cards_[i]->size() : slots_[i].size;
}

void NearProseCards::assign(const std::vector<DocBlock>& blocks, bool lazy, double width,
                            const std::function<CanvasCard*(size_t)>& make) {
    measuring_->stop(); // its offsets were the old document's
    blockIDs_ = ids_.assignStableIDs(blocks);
    std::map<int64_t, QPointer<CanvasCard>> kept;
    std::map<int64_t, Slot> keptSlots;
    cards_.assign(blocks.size(), nullptr);
    slots_.assign(blocks.size(), Slot{});
    for (size_t i = 0; i < blocks.size(); ++i) {
        int64_t id = blockIDs_[i];
        CanvasCard* card = nullptr;
        if (auto it = byID_.find(id); it != byID_.end() && it->second && cardShows(it->second, blocks[i])) {
            card = it->second;
            byID_.erase(it);
        } else if (const auto* p = blocks[i].prose(); p && lazy) {
            // No card until the view comes near: the size it had, or an estimate.
            auto s = slotByID_.find(id);
            slots_[i] = s != slotByID_.end() ? s->second : Slot{ProseCard::estimate(p->text.view(), width)};
            keptSlots[id] = slots_[i];
            continue;
        } else {
            card = make(i);
        }
        host_.fill(card, i);
        cards_[i] = card;
        kept[id] = card;
    }
    for (auto& [id, card] : byID_) host_.retire(card);
    byID_ = std::move(kept);
    slotByID_ = std::move(keptSlots);
}

// Measured, the card keeps its slot's size until it is drawn; otherwise it waits with the
// estimate, as its slot did, until styled: styling every block at once would hold the window for
// as long as a long document takes.
CanvasCard* NearProseCards::make(size_t i) {
    auto* card = new ProseCard(static_cast<int>(i), host_.root);
    if (host_.hideMade) card->setVisible(false);
    card->holdStyling();
    card->setEnvironment(*host_.env);
    host_.fill(card, i);
    card->setAvailableWidth(host_.width());
    if (slots_[i].measured)
        card->adoptMeasuredSize(slots_[i].size);
    else if (backgroundStarted_)
        card->styleInBackground(); // made after the rest went to the workers: it follows them
    host_.place(card, i);
    cards_[i] = card;
    byID_[blockIDs_[i]] = card;
    slotByID_.erase(blockIDs_[i]);
    return card;
}

void NearProseCards::release(size_t i) {
    auto* prose = static_cast<ProseCard*>(cards_[i]);
    slots_[i] = {prose->size(), !prose->stylingHeld()};
    slotByID_[blockIDs_[i]] = slots_[i];
    byID_.erase(blockIDs_[i]);
    cards_[i] = nullptr;
    host_.retire(prose);
}

bool NearProseCards::inUse(const CanvasCard* card) const {
    auto* prose = dynamic_cast<const ProseCard*>(card);
    if ((host_.draggingIsUse && card->dragging()) ||
        (prose && (prose->mode() == ProseCard::Mode::editing || prose->selection())))
        return true;
    QGraphicsScene* scene = host_.root->scene();
    QGraphicsItem* focus = scene ? scene->focusItem() : nullptr;
    QGraphicsItem* grabber = scene ? scene->mouseGrabberItem() : nullptr;
    return (focus && (focus == card || card->isAncestorOf(focus))) ||
           (grabber && (grabber == card || card->isAncestorOf(grabber)));
}

// The view visits every shown item whenever it draws and keeps a record in each, so a long
// document pays for cards it cannot see; those far from the view are hidden until it nears, and
// prose far from it has no card at all. Comments hang on their cards: a commented block keeps
// its card, so its highlights keep their places wherever the view is.
bool NearProseCards::showNear(const std::function<bool(size_t)>& isNear, bool release) {
    bool made = false;
    for (size_t i = 0; i < cards_.size(); ++i) {
        bool near = isNear(i);
        bool commented = commented_.count(int64_t(i)) > 0;
        if (!cards_[i]) {
            if (!near && !commented) continue;
            make(i);
            made = true;
        }
        // A card being edited, typed into or held by the mouse stays, wherever the view went.
        bool used = inUse(cards_[i]);
        if (release && !near && !used && !commented && dynamic_cast<ProseCard*>(cards_[i])) {
            this->release(i);
            continue;
        }
        cards_[i]->setVisible(near || used);
    }
    return made;
}

bool NearProseCards::updateCommented(const CommentStore* store) {
    std::set<int64_t> commented = commentedBlocks(store);
    if (commented == commented_) return false;
    commented_ = std::move(commented);
    return true;
}

void NearProseCards::setMeasured(size_t i, QSizeF size) {
    slots_[i] = {size, true};
    slotByID_[blockIDs_[i]] = slots_[i];
}

void NearProseCards::forgetMeasured() {
    for (Slot& slot : slots_) slot.measured = false;
    for (auto& [id, slot] : slotByID_) slot.measured = false;
}

void NearProseCards::styleInBackground(const std::vector<DocBlock>& blocks, double width) {
    backgroundStarted_ = true;
    for (CanvasCard* card : cards_)
        if (auto* prose = dynamic_cast<ProseCard*>(card)) prose->styleInBackground();
    measureInBackground(blocks, width);
}

void NearProseCards::measureInBackground(const std::vector<DocBlock>& blocks, double width) {
    std::vector<ProseMeasuring::Job> jobs;
    for (size_t i = 0; i < cards_.size(); ++i)
        if (!cards_[i] && !slots_[i].measured)
            if (const auto* p = blocks[i].prose()) jobs.push_back({int(i), p->text});
    if (!jobs.empty()) measuring_->start(std::move(jobs), host_.env->scheme, width);
}

void NearProseCards::takeMeasured(const ProseMeasuring::Sizes& sizes) {
    bool changed = false;
    for (const auto& [offset, size] : sizes) {
        size_t i = size_t(offset);
        if (i >= cards_.size() || cards_[i] || slots_[i].measured) continue;
        changed = changed || slots_[i].size != size;
        setMeasured(i, size);
    }
    if (changed) host_.remeasured();
}

void NearProseCards::destroyCards() {
    for (auto& [id, card] : byID_) delete card.data();
}

} // namespace tarlo
