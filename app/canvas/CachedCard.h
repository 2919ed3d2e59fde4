#pragma once
// A card whose content is drawn once per zoom step into an image at the diagram fonts'
// resolution and then blitted, so panning and zooming repaint nothing but images. Off screen
// (render mode) the content is drawn exactly, straight into the target.

#include "app/canvas/CanvasCard.h"

namespace tarlo {

class CachedCard : public CanvasCard {
    Q_OBJECT
public:
    using CanvasCard::CanvasCard;
    ~CachedCard() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The zoom step an image is drawn at for a device scale: the next quarter octave up.
    static int zoomStep(double deviceScale);
    static double stepScale(int step);

protected:
    // Paints the content at card coordinates on a 72-dpi device.
    virtual void drawContent(QPainter& painter) const = 0;
    // The content looks different: every cached image goes.
    void invalidate();
    bool staticRender_ = false;
};

} // namespace tarlo
