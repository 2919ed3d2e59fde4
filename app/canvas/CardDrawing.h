#pragma once
// How a diagram card paints its drawing: the layout, or one with the elements a gesture holds at
// their drop points, less what the drag layers show themselves and, on a tile of a large card,
// what lies wholly outside the device. What it makes of a layout (its resolved look, a copy for
// the workers that draw a slow card) is made once per layout and kept.

#include "app/canvas/CardDragLayers.h"
#include "app/canvas/HeldElements.h"
#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <cstdint>
#include <memory>

class QPainter;

namespace tarlo {

struct Appearance;
struct ResolvedDiagram;

class CardDrawing {
  public:
    CardDrawing();
    ~CardDrawing();

    // Paints the card's layout (made serial-th) at the painter's origin, as it shows now.
    void draw(QPainter& painter, const LaidOutDiagram& laid, int64_t serial, const HeldElements& held,
              const CardDragLayers& layers, const KindEnv& env) const;
    // Whether the drawing shows the layout as laid: nothing held, hidden or previewed.
    static bool asLaid(const HeldElements& held, const CardDragLayers& layers);
    // The layout as the workers that draw a slow card read it.
    std::shared_ptr<const LaidOutDiagram> shared(const LaidOutDiagram& laid, int64_t serial) const;
    // The card's look changed: the resolved look goes.
    void lookChanged();

  private:
    mutable std::unique_ptr<const ResolvedDiagram> resolved_;
    mutable int64_t resolvedSerial_ = -1;
    mutable std::shared_ptr<const LaidOutDiagram> shared_;
    mutable int64_t sharedSerial_ = -1;
};

} // namespace tarlo
