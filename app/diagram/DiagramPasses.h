#pragma once
// The draw passes of the graph surface (bands, frames, groups, lifelines, edges, nodes, chips,
// notes), each over a laid-out diagram with an appearance and an element filter, so cards, drag
// layers and images draw with the same code: a drag layer draws everything but the dragged node.

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/NodeView.h"
#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/LaidOutLabels.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace tarlo {

// The colours of one mark of a kind view (a journey step, a timeline period, a quadrant or a
// quadrant point): its fill, invalid where it has none, and the fill and outline of its boxes.
struct MarkColors {
    QColor fill;
    QColor boxFill, boxOutline;
};

// The colours, strokes and label lines of one laid-out diagram in one appearance, resolved when
// the two are bound, so a repaint (a drag layer's, a card's) only reads them.
struct ResolvedDiagram {
    SurfaceLook surface;              // the columns of the kind's view row
    LaidOutLabels labels;             // every label as the engine broke and placed it
    std::vector<NodeLook> nodes;      // by index into laid.nodes; mind-map labels in their own style
    std::vector<EdgeStroke> edges;    // by index into laid.edges
    std::vector<MarkdownLines> notes; // note lines by note index, styled and broken where the engine says
    QColor edgeColor;                 // edges without a colour, ER marks, leaders
    std::vector<MarkColors> marks;    // a kind view's marks, as its view row's resolver lists them
};

ResolvedDiagram resolveDiagram(const LaidOutDiagram& laid, const TarloTheme& theme,
                               const Appearance& appearance);

// The marks of laid that env carries, else those resolve lists, kept in own.
const std::vector<MarkColors>& kindMarks(const LaidOutDiagram& laid, const KindEnv& env, MarkResolver resolve,
                                         std::vector<MarkColors>& own);

// What a pass draws with: the palette, the light or dark colour table and, when the caller keeps
// one, the diagram resolved against them (else each pass resolves what it draws).
struct DiagramPaint {
    DiagramPaint(const TarloTheme& theme, const Appearance& appearance,
                 const ResolvedDiagram* resolved = nullptr)
        : theme(theme), appearance(appearance), resolved(resolved) {}
    const TarloTheme& theme;
    const Appearance& appearance;
    const ResolvedDiagram* resolved;
};

// Sequence phase bands (they carry no id, so the filter does not apply).
void drawBands(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter = {});
// Sequence fragments (loop, alt, ...): outlines, dividers, tabs and labels.
void drawFrames(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                const ElementFilter& filter = {});
void drawGroups(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                const ElementFilter& filter = {});
// Lifelines and the leaders from notes to what they point at.
void drawLifelines(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                   const ElementFilter& filter = {});
void drawEdges(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter = {});
void drawNodes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter = {});
// Edge label chips, filtered by their edge's id.
void drawChips(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter = {});
void drawNotes(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
               const ElementFilter& filter = {});

// Every pass above, back to front.
void drawGraphSurface(QPainter& p, const LaidOutDiagram& laid, const DiagramPaint& paint,
                      const ElementFilter& filter = {});

} // namespace tarlo
