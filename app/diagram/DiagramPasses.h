#pragma once
// The draw passes of the graph surface (bands, frames, groups, lifelines, edges, nodes, chips,
// notes), each over a laid-out diagram with an appearance and an element filter, so cards, drag
// layers and images draw with the same code: a drag layer draws everything but the dragged node.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/LaidOutDiagram.h"

#include <functional>
#include <string>

class QPainter;

namespace tarlo {

// What a pass draws with: the palette and the light or dark colour table.
struct DiagramPaint {
    const TarloTheme& theme;
    const Appearance& appearance;
};

// Whether the element with this laid-out id is drawn; an empty filter draws every element.
using ElementFilter = std::function<bool(const std::string& id)>;

// Sequence phase bands (they carry no id, so the filter does not apply).
void drawBands(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter = {});
// Sequence fragments (loop, alt, ...): outlines, dividers, tabs and labels.
void drawFrames(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter = {});
void drawGroups(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter = {});
// Lifelines and the leaders from notes to what they point at.
void drawLifelines(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                   const ElementFilter& filter = {});
void drawEdges(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter = {});
void drawNodes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter = {});
// Edge label chips, filtered by their edge's id.
void drawChips(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter = {});
void drawNotes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint, const ElementFilter& filter = {});

// Every pass above, back to front.
void drawGraphSurface(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                      const ElementFilter& filter = {});

} // namespace tarlo
