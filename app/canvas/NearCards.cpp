#include "app/canvas/NearCards.h"

#include "app/canvas/BlockCards.h"
#include "app/canvas/BlockMeasuring.h"
#include "app/canvas/CardChrome.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/ImageCard.h"
#include "app/canvas/ProseCard.h"
#include "app/canvas/ProseCardHost.h"
#include "app/document/DocumentIndex.h"

#include <QGraphicsScene>

#include <algorithm>

namespace tarlo {

NearCards::NearCards(Host host) : host_(std::move(host)), measuring_(new BlockMeasuring(host_.owner)) {
    measuring_->onMeasured = [this](const BlockMeasuring::Sizes& sizes) { takeMeasured(sizes); };
}

QSizeF NearCards::sizeOf(size_t i) const {
    return cards_[i] ? cards_[i]->size() : slots_[i].size;
}

QRectF NearCards::innerOf(size_t i) const {
    if (cards_[i]) return cards_[i]->innerRect();
    QRectF inner = QRectF(QPointF(), slots_[i].size).marginsRemoved(chromeAt(i));
    return QRectF(inner.topLeft(), inner.size().expandedTo(QSizeF(0, 0)));
}

namespace {

QMarginsF chromeOf(const DocBlock& block) {
    const Diagram* diagram = block.diagram();
    if (!diagram) return {};
    // The frame around a drawing of no size is all header and padding.
    CardChrome chrome = CardChrome::around(*diagram, QSizeF());
    return {chrome.inner.left(), chrome.inner.top(), chrome.inner.left(),
            chrome.size.height() - chrome.inner.bottom()};
}

} // namespace

QMarginsF NearCards::chromeAt(size_t i) const {
    auto it = std::lower_bound(chromes_.begin(), chromes_.end(), i,
                               [](const auto& entry, size_t key) { return entry.first < key; });
    return it != chromes_.end() && it->first == i ? it->second : QMarginsF();
}

BlockMeasuring::Setting NearCards::setting(double width) const {
    // An image card is never wider than its most, whatever it is offered.
    double image =
        std::clamp(host_.imageWidth ? host_.imageWidth() : ImageCard::kMaxWidth, 1.0, ImageCard::kMaxWidth);
    return {host_.env->scheme, width, image, host_.env->config, host_.env->sourceDir};
}

void NearCards::assign(std::shared_ptr<const TarloDocument> document, const DocumentIndex& index, bool lazy,
                       double width, const std::function<CanvasCard*(size_t)>& make) {
    measuring_->stop(); // its offsets were the old document's
    document_ = std::move(document);
    const std::vector<DocBlock>& blocks = document_->blocks;
    // The old blocks' slots by stable id, for the blocks that keep theirs.
    std::vector<std::pair<int64_t, Slot>> oldSlots;
    for (size_t i = 0; i < cards_.size() && i < blockIDs_.size(); ++i)
        if (!cards_[i]) oldSlots.emplace_back(blockIDs_[i], slots_[i]);
    std::sort(oldSlots.begin(), oldSlots.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    blockIDs_ = ids_.assignStableIDs(index.blockKeys);
    std::map<int64_t, QPointer<CanvasCard>> kept;
    cards_.assign(blocks.size(), nullptr);
    slots_.assign(blocks.size(), Slot{});
    chromes_.clear();
    const BlockMeasuring::Setting estimating = setting(width);
    for (size_t i = 0; i < blocks.size(); ++i) {
        int64_t id = blockIDs_[i];
        CanvasCard* card = nullptr;
        if (blocks[i].diagram()) chromes_.emplace_back(i, chromeOf(blocks[i]));
        if (auto it = byID_.find(id); it != byID_.end() && it->second && cardShows(it->second, blocks[i])) {
            card = it->second;
            byID_.erase(it);
        } else if (lazy) {
            // No card until the view comes near: the size it had, or an estimate.
            auto s = std::lower_bound(oldSlots.begin(), oldSlots.end(), id,
                                      [](const auto& entry, int64_t key) { return entry.first < key; });
            if (s != oldSlots.end() && s->first == id) {
                slots_[i] = s->second;
            } else {
                BlockMeasuring::Estimate e =
                    BlockMeasuring::estimate(blocks[i], estimating, index.proseExtents[i]);
                slots_[i] = {e.size, e.final};
            }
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
}

// Measured, a prose card keeps its slot's size until it is drawn; otherwise it waits with the
// estimate, as its slot did, until styled: styling every block at once would hold the window for
// as long as a long document takes. Other cards lay themselves out as they are filled.
CanvasCard* NearCards::make(size_t i) {
    const DocBlock& block = document_->blocks[i];
    CanvasCard* card = makeBlockCard(block, static_cast<int>(i), host_.root);
    if (host_.hideMade) card->setVisible(false);
    auto* prose = dynamic_cast<ProseCard*>(card);
    if (prose) prose->holdStyling();
    card->setEnvironment(*host_.env);
    host_.fill(card, i);
    if (prose) {
        card->setAvailableWidth(host_.width());
        if (slots_[i].measured)
            prose->adoptMeasuredSize(slots_[i].size);
        else if (backgroundStarted_)
            prose->styleInBackground(); // made after the rest went to the workers: it follows them
    } else if (auto* image = dynamic_cast<ImageCard*>(card)) {
        card->setAvailableWidth(host_.imageWidth ? host_.imageWidth() : ImageCard::kMaxWidth);
        // Its file is read on a worker: it keeps the size its header gave until then.
        if (slots_[i].measured) image->expectSize(slots_[i].size);
    }
    host_.place(card, i);
    if (card->size() != slots_[i].size) resized_ = true;
    cards_[i] = card;
    byID_[blockIDs_[i]] = card;
    return card;
}

void NearCards::release(size_t i) {
    CanvasCard* card = cards_[i];
    auto* prose = dynamic_cast<ProseCard*>(card);
    slots_[i] = {card->size(), !prose || !prose->stylingHeld()};
    byID_.erase(blockIDs_[i]);
    cards_[i] = nullptr;
    host_.retire(card);
}

bool NearCards::inUse(const CanvasCard* card) const {
    if (host_.draggingIsUse && card->dragging()) return true;
    if (auto* prose = dynamic_cast<const ProseCard*>(card))
        if (prose->mode() == ProseCard::Mode::editing || prose->selection()) return true;
    if (auto* diagram = dynamic_cast<const DiagramCard*>(card)) {
        // A drop still being solved or shown, or a table holding the page's selection.
        if (diagram->solvesInFlight() > 0 || !diagram->dragOverrides().empty()) return true;
        if (auto* table = diagram->tableView(); table && !table->selection().cells.empty()) return true;
    }
    QGraphicsScene* scene = host_.root->scene();
    QGraphicsItem* focus = scene ? scene->focusItem() : nullptr;
    QGraphicsItem* grabber = scene ? scene->mouseGrabberItem() : nullptr;
    return (focus && (focus == card || card->isAncestorOf(focus))) ||
           (grabber && (grabber == card || card->isAncestorOf(grabber)));
}

// The view visits every shown item whenever it draws and keeps a record in each, so a long
// document pays for cards it cannot see: blocks far from the view have no card at all. Comments
// hang on their cards: a commented block keeps its card, so its highlights keep their places
// wherever the view is.
bool NearCards::showNear(const std::function<bool(size_t)>& isNear, bool release) {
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
        if (release && !near && !used && !commented) {
            this->release(i);
            continue;
        }
        cards_[i]->setVisible(near || used);
    }
    return made;
}

bool NearCards::updateCommented(const CommentStore* store) {
    std::set<int64_t> commented = commentedBlocks(store);
    if (commented == commented_) return false;
    commented_ = std::move(commented);
    return true;
}

bool NearCards::measureNow(size_t i) {
    std::optional<QSizeF> size = BlockMeasuring::measure(document_->blocks[i], setting(host_.width()));
    if (size) setMeasured(i, *size);
    return size.has_value();
}

void NearCards::setMeasured(size_t i, QSizeF size) {
    slots_[i].size = size;
    slots_[i].measured = true;
}

void NearCards::forgetMeasured() {
    for (Slot& slot : slots_) slot.measured = false;
}

void NearCards::forgetMeasuredFigures() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (document_->blocks[i].prose() || !slots_[i].measured) continue;
        slots_[i].measured = false;
    }
    if (backgroundStarted_) measureInBackground(host_.width());
}

void NearCards::styleInBackground(double width) {
    backgroundStarted_ = true;
    for (CanvasCard* card : cards_)
        if (auto* prose = dynamic_cast<ProseCard*>(card)) prose->styleInBackground();
    measureInBackground(width);
}

void NearCards::measureInBackground(double width) {
    std::vector<int> offsets;
    for (size_t i = 0; i < cards_.size(); ++i)
        if (!cards_[i] && !slots_[i].measured) offsets.push_back(int(i));
    if (!offsets.empty()) measuring_->start(document_, std::move(offsets), setting(width));
}

void NearCards::takeMeasured(const BlockMeasuring::Sizes& sizes) {
    bool changed = false;
    for (const auto& [offset, size] : sizes) {
        size_t i = size_t(offset);
        if (i >= cards_.size() || cards_[i] || slots_[i].measured) continue;
        changed = changed || slots_[i].size != size;
        setMeasured(i, size);
    }
    if (changed) host_.remeasured();
}

void NearCards::destroyCards() {
    for (auto& [id, card] : byID_) delete card.data();
}

} // namespace tarlo
