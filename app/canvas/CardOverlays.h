#pragma once
// What shows over a diagram card besides its drawing: the hover toolbar (copy, save, present)
// and the live hint badges. Each is made when first needed (a page may hold thousands of cards,
// few of them ever hovered) and stacked where one made with the card would be.

#include "app/theme/ColorScheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

class QGraphicsItem;

namespace tarlo {

class DiagramHoverToolbar;
class HintBadgeLayer;

class CardOverlays {
  public:
    struct Actions {
        std::function<void()> copy, save, present;
        bool showsPresent = false;
    };
    explicit CardOverlays(QGraphicsItem* card) : card_(card) {}

    DiagramHoverToolbar* toolbar();
    DiagramHoverToolbar* madeToolbar() const { return toolbar_; }
    bool toolbarShown() const;
    // Fades the toolbar in or out; one never made stays unmade when hidden.
    void showToolbar(bool shown);
    void setActions(Actions actions);
    void setLook(ColorScheme scheme, bool staticRender);
    void setCommentMode(bool on);
    // The toolbar over the drag layers from now on.
    void raiseToolbar();
    // On the card's top edge at the right.
    void placeToolbar(QSizeF cardSize);

    HintBadgeLayer* hints();
    HintBadgeLayer* madeHints() const { return hints_; }
    // Badges for the drawing at its place in the card (none: no drawing), made when it has spots.
    void showHints(const LaidOutDiagram* drawn, QPointF at, const QString& sourceDir);
    void setDragActive(bool active);
    // Stacks an item made after the card where one made with it would be: under its siblings of
    // the same height, after the toolbar, the hints and the lines badge.
    void stack(QGraphicsItem* item) const;

  private:
    QGraphicsItem* card_;
    DiagramHoverToolbar* toolbar_ = nullptr;
    HintBadgeLayer* hints_ = nullptr;
    Actions actions_;
    ColorScheme scheme_ = ColorScheme::light;
    bool staticRender_ = false, commentMode_ = false, raised_ = false, dragActive_ = false;
    QSizeF cardSize_;
};

} // namespace tarlo
