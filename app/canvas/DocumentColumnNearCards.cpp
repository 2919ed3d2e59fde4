#include "app/canvas/DocumentColumn.h"

#include "app/canvas/ColumnLayout.h"
#include "app/canvas/ProseCard.h"
#include "app/canvas/ProseCardHost.h"
#include "app/canvas/ProseMeasuring.h"
#include "app/comments/CommentStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace tarlo {

namespace L = ColumnLayout;

// A prose card made for a block: measured, it keeps its size until it is drawn; otherwise it
// waits with the estimate, as its slot did, until styled.
CanvasCard* DocumentColumn::makeCard(size_t i) {
    auto* card = new ProseCard(static_cast<int>(i), root_);
    // Styling every block here would hold the window for as long as a long document takes:
    // the text waits with an estimated height, styled here when it is in view.
    card->holdStyling();
    card->setEnvironment(env_);
    fillCard(card, i);
    card->setAvailableWidth(proseWidth());
    if (slots_[i].measured)
        card->adoptMeasuredSize(slots_[i].size);
    else if (backgroundStarted_)
        card->styleInBackground(); // made after the rest went to the workers: it follows them
    if (i < frames_.size()) card->setPos(frames_[i].topLeft());
    connect(card, &CanvasCard::resized, this, &DocumentColumn::scheduleRelayout);
    cards_[i] = card;
    byID_[blockIDs_[i]] = card;
    slotByID_.erase(blockIDs_[i]);
    return card;
}

void DocumentColumn::releaseCard(size_t i) {
    auto* prose = static_cast<ProseCard*>(cards_[i]);
    slots_[i] = {prose->size(), !prose->stylingHeld()};
    slotByID_[blockIDs_[i]] = slots_[i];
    byID_.erase(blockIDs_[i]);
    cards_[i] = nullptr;
    retireCard(prose, this, channel_);
}

bool DocumentColumn::inUse(const CanvasCard* card) const {
    auto* prose = dynamic_cast<const ProseCard*>(card);
    if (prose && (prose->mode() == ProseCard::Mode::editing || prose->selection())) return true;
    QGraphicsItem* focus = scene()->focusItem();
    QGraphicsItem* grabber = scene()->mouseGrabberItem();
    return (focus && (focus == card || card->isAncestorOf(focus))) ||
           (grabber && (grabber == card || card->isAncestorOf(grabber)));
}

QSizeF DocumentColumn::sizeOf(size_t i) const {
    return cards_[i] ? cards_[i]->size() : slots_[i].size;
}

double DocumentColumn::proseWidth() const {
    return std::min(columnWidth(), L::proseMaxWidth);
}

std::pair<double, double> DocumentColumn::nearRows() const {
    double height = viewport()->height();
    // Before the view has a size, a screen stands in for it.
    if (height <= 1)
        if (QScreen* screen = QGuiApplication::primaryScreen()) height = screen->size().height();
    double top = verticalScrollBar()->value() - L::topPadding;
    return {top - height, top + 2 * height};
}

void DocumentColumn::showNearCards(bool release) {
    if (frames_.size() != cards_.size()) return;
    auto [top, bottom] = nearRows();
    bool made = false;
    for (size_t i = 0; i < cards_.size(); ++i) {
        bool isNear = frames_[i].bottom() >= top && frames_[i].top() <= bottom;
        bool commented = commented_.count(int64_t(i)) > 0;
        if (!cards_[i]) {
            if (!isNear && !commented) continue;
            makeCard(i);
            made = true;
        }
        bool used = inUse(cards_[i]);
        if (release && !isNear && !commented && !used && dynamic_cast<ProseCard*>(cards_[i])) {
            releaseCard(i);
            continue;
        }
        // The view visits every shown item whenever it draws: those far from it are hidden.
        cards_[i]->setVisible(isNear || used);
    }
    if (made) scheduleStyleShown();
}

void DocumentColumn::measureInBackground() {
    std::vector<ProseMeasuring::Job> jobs;
    for (size_t i = 0; i < cards_.size(); ++i)
        if (!cards_[i] && !slots_[i].measured)
            if (const auto* p = document_->blocks[i].prose()) jobs.push_back({int(i), p->text});
    if (!jobs.empty()) measuring_->start(std::move(jobs), env_.scheme, slotWidth_);
}

void DocumentColumn::takeMeasured(const ProseMeasuring::Sizes& sizes) {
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

void DocumentColumn::updateCommented() {
    std::set<int64_t> commented = commentedBlocks(store_);
    if (commented == commented_) return;
    commented_ = std::move(commented);
    showNearCards(false);
}

} // namespace tarlo
