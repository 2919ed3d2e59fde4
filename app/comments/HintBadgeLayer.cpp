/*
 * Keeps one badge per hint spot of a diagram and decides when the badges show. spots_ and badges_
 * run in parallel by index, and badges are rebuilt only when their content changes. The enabled
 * flag and the shared HintVisibility setting act through the layer's visibility, a drag through
 * its opacity and the badges' mouse buttons.
 */
#include "app/comments/HintBadge.h"

#include "app/diagram/KindEnv.h"

#include <QPropertyAnimation>

// A card's badges where the shared placement puts them, and the setting that shows them all.

namespace tarlo {

HintVisibility& HintVisibility::shared() {
    static HintVisibility* visibility = new HintVisibility; // lives as long as the application
    return *visibility;
}

HintVisibility::HintVisibility() : visible_(KindSettings::read().hintsVisible) {}

void HintVisibility::refresh() {
    bool now = KindSettings::read().hintsVisible;
    if (now == visible_) return;
    // Stored before the signal goes out, because the layers' handler reads visible() and not the
    // argument.
    visible_ = now;
    emit changed(now);
}

HintBadgeLayer::HintBadgeLayer(QGraphicsItem* parent)
    : QGraphicsObject(parent), fade_(new QPropertyAnimation(this, "opacity", this)) {
    setFlag(QGraphicsItem::ItemHasNoContents);
    fade_->setDuration(fadeInMilliseconds);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    // Passing this as context ends the connection with the layer, which the shared object
    // outlives.
    connect(&HintVisibility::shared(), &HintVisibility::changed, this, [this] { applyVisibility(); });
    applyVisibility();
}

void HintBadgeLayer::setDiagram(const LaidOutDiagram* laid, const EdgeLabelOffsets& offsets,
                                const QString& sourceDir, ColorScheme scheme) {
    std::vector<HintSpot> spots = laid ? hintSpots(*laid, offsets) : std::vector<HintSpot>{};
    // These values are fixed when a badge is built, so a change in them needs new badges; centre
    // and scheme can be set later.
    bool same = spots.size() == spots_.size() && sourceDir == sourceDir_;
    for (size_t i = 0; same && i < spots.size(); ++i)
        same = spots[i].hint == spots_[i].hint && spots[i].compact == spots_[i].compact &&
               spots[i].hidden == spots_[i].hidden;
    // spots_ and scheme_ must be current before rebuild, which reads both.
    spots_ = std::move(spots);
    scheme_ = scheme;
    if (!same) {
        sourceDir_ = sourceDir;
        rebuild();
    }
    // Badges that stay the same only move.
    for (size_t i = 0; i < badges_.size(); ++i) {
        badges_[i]->setScheme(scheme_);
        badges_[i]->setCentre(QPointF(spots_[i].centre.x, spots_[i].centre.y));
    }
    // New badges accept the left button, so this also blocks them during a drag.
    applyVisibility();
}

void HintBadgeLayer::rebuild() {
    for (HintBadge* b : badges_) delete b;
    badges_.clear();
    for (const HintSpot& s : spots_) {
        auto* badge = new HintBadge(s.hint, s.compact, s.hidden, sourceDir_, this);
        badge->setScheme(scheme_);
        badges_.push_back(badge);
    }
}

void HintBadgeLayer::setEnabled(bool enabled) {
    enabled_ = enabled;
    applyVisibility();
}

void HintBadgeLayer::setDragActive(bool active) {
    if (active == dragActive_) return;
    dragActive_ = active;
    // A fade still running would overwrite the opacity set below.
    fade_->stop();
    if (active) {
        setOpacity(0);
    } else {
        fade_->setStartValue(opacity());
        fade_->setEndValue(1.0);
        fade_->start();
    }
    applyVisibility();
}

bool HintBadgeLayer::showing() const {
    return enabled_ && HintVisibility::shared().visible() && !dragActive_;
}

// A badge nobody can see takes no clicks either: hidden items receive no events.
void HintBadgeLayer::applyVisibility() {
    // A drag leaves the layer visible at opacity 0, so clicks are blocked through the buttons.
    setVisible(enabled_ && HintVisibility::shared().visible());
    for (HintBadge* b : badges_) b->setAcceptedMouseButtons(dragActive_ ? Qt::NoButton : Qt::LeftButton);
}

} // namespace tarlo
