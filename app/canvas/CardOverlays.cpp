/*
 * Makes a card's hover toolbar and hint layer on first demand and remembers the settings given
 * before then. The setters store their value and pass it on only to an item that exists, and
 * toolbar() applies what was stored when it makes one. Both items are built on the card and put in
 * order among its children by stack.
 */
#include "app/canvas/CardOverlays.h"

#include "app/canvas/CardChrome.h"
#include "app/canvas/CardNotices.h"
#include "app/canvas/DiagramHoverToolbar.h"
#include "app/comments/HintBadge.h"
#include "app/diagram/HintPlacement.h"

namespace tarlo {

// Lower ranks lie beneath. Qt lists children from the bottom up, so going before the first sibling
// of higher rank puts the item under the later ones too: hints (1) made after a lines badge (2) of
// equal z still end up below it.
void CardOverlays::stack(QGraphicsItem* item) const {
    auto rank = [&](const QGraphicsItem* i) {
        if (i == toolbar_) return 0;
        if (i == hints_) return 1;
        return dynamic_cast<const UnreadLinesBadge*>(i) ? 2 : 3;
    };
    for (QGraphicsItem* sibling : card_->childItems())
        if (sibling != item && sibling->zValue() == item->zValue() && rank(sibling) > rank(item)) {
            item->stackBefore(sibling);
            return;
        }
}

DiagramHoverToolbar* CardOverlays::toolbar() {
    if (!toolbar_) {
        toolbar_ = new DiagramHoverToolbar(card_);
        // Set before stacking, since stack compares only siblings of equal z.
        if (raised_) toolbar_->setZValue(2);
        stack(toolbar_);
        // toolbar_ is already set here, so the setter passes the stored callbacks on to it.
        setActions(actions_);
        toolbar_->setScheme(scheme_);
        toolbar_->setVisible(!staticRender_);
        toolbar_->setCommentMode(commentMode_);
        placeToolbar(cardSize_);
    }
    return toolbar_;
}

bool CardOverlays::toolbarShown() const {
    return toolbar_ && toolbar_->shown();
}

void CardOverlays::showToolbar(bool shown) {
    if (shown || toolbar_) toolbar()->setShown(shown);
}

void CardOverlays::setActions(Actions actions) {
    actions_ = std::move(actions);
    if (toolbar_) toolbar_->setActions(actions_.copy, actions_.save, actions_.present, actions_.showsPresent);
}

void CardOverlays::setLook(ColorScheme scheme, bool staticRender) {
    scheme_ = scheme;
    staticRender_ = staticRender;
    if (!toolbar_) return;
    toolbar_->setScheme(scheme);
    toolbar_->setVisible(!staticRender);
}

void CardOverlays::setCommentMode(bool on) {
    commentMode_ = on;
    if (toolbar_) toolbar_->setCommentMode(on);
}

void CardOverlays::raiseToolbar() {
    raised_ = true;
    if (toolbar_) toolbar_->setZValue(2);
}

// The toolbar is taller than the card's padding: it straddles the card's top edge, its bottom
// just above the header and the drawing, so it never hides what the card draws.
void CardOverlays::placeToolbar(QSizeF cardSize) {
    // Kept even without a toolbar, so one made later can be placed at once.
    cardSize_ = cardSize;
    if (!toolbar_) return;
    QRectF r = toolbar_->boundingRect();
    toolbar_->setPos(cardSize.width() - DiagramHoverToolbar::margin - r.width(),
                     CardChrome::padding - DiagramHoverToolbar::clearance - r.height());
}

HintBadgeLayer* CardOverlays::hints() {
    if (!hints_) {
        hints_ = new HintBadgeLayer(card_);
        stack(hints_);
        hints_->setDragActive(dragActive_);
    }
    return hints_;
}

// Live badges over the drawing; an image drawn off screen shows still glyphs instead.
void CardOverlays::showHints(const LaidOutDiagram* drawn, QPointF at, const QString& sourceDir) {
    // The layer is not made for a card without spots. Once it exists, later calls go through even
    // with no drawing, so it is not left with the previous diagram.
    if (!hints_ && (staticRender_ || !drawn || hintSpots(*drawn).empty())) return;
    hints();
    hints_->setPos(at);
    hints_->setEnabled(!staticRender_);
    hints_->setDiagram(drawn, {}, sourceDir, scheme_);
}

void CardOverlays::setDragActive(bool active) {
    dragActive_ = active;
    if (hints_) hints_->setDragActive(active);
}

} // namespace tarlo
