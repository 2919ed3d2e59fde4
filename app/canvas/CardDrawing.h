#pragma once
// How a diagram card paints its drawing: the layout, or one with the elements a gesture holds at
// their drop points, less what the drag layers show themselves and, on a tile of a large card,
// what lies wholly outside the device. What it makes of a layout (its resolved look, a copy for
// the workers that draw a slow card) is made once per layout and kept.

#include "app/canvas/CardChrome.h"
#include "app/canvas/CardDragLayers.h"
#include "app/canvas/CardEnvironment.h"
#include "app/canvas/HeldElements.h"
#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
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
    // The whole card as a worker draws it (its frame and the layout as laid, with still glyphs in
    // place of the live badges), from a copy of the layout kept while the layout is.
    std::function<void(QPainter&)> elsewhere(const CardChrome& chrome, const LaidOutDiagram& laid,
                                             int64_t serial, const CardEnvironment& env) const;
    // The whole of a text the drawing shortened at a point of it, for its tooltip; empty when none.
    static QString shortenedTextAt(const LaidOutDiagram& laid, QPointF at);
    // The card's look changed: the resolved look goes.
    void lookChanged();

  private:
    mutable std::unique_ptr<const ResolvedDiagram> resolved_;
    mutable int64_t resolvedSerial_ = -1;
    mutable std::shared_ptr<const LaidOutDiagram> shared_;
    mutable int64_t sharedSerial_ = -1;
};

} // namespace tarlo
