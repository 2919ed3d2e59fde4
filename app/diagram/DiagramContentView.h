#pragma once
// The drawing of one laid-out diagram at its natural size, origin at the top-left corner, by the
// view table: the graph surface's draw passes, the diff view and the unsupported-diagram card
// live here; the libraries above add the kind views and the table card as rows of their own.

#include "app/diagram/KindEnv.h"
#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QPointF>

#include <optional>
#include <span>
#include <string>
#include <vector>

class QPainter;

namespace tarlo {

struct MarkColors;

// One kind's view: paints laid at its natural size.
using DiagramView = void (*)(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);
// The colours of a kind's marks in laid, resolved once with the rest of the diagram.
using MarkResolver = std::vector<MarkColors> (*)(const LaidOutDiagram& laid, const TarloTheme& theme,
                                                 const Appearance& appearance);

// How a kind drawn on the graph surface differs from the others.
struct SurfaceLook {
    bool sequence = false;        // bands, lifelines, fragments and numbered messages; notes as captions
    bool compositeGroups = false; // groups are composite states: solid outlines, regions split by dashes
    bool branches = false;        // tree edges as tapering branches, nodes as mind-map nodes
};

struct DiagramViewRow {
    DiagramKind kind;
    DiagramView draw;
    MarkResolver resolveMarks = nullptr; // for a view with marks of its own
    SurfaceLook surface{};               // for a kind on the graph surface
};

// Adds the rows of a library above this one to the view table (at start-up, before any drawing);
// a row for a kind that has one already replaces it.
bool addDiagramViews(std::span<const DiagramViewRow> rows);

// Whether the view table has a row for kind (one for every kind when the kind views are linked).
bool canDrawDiagramKind(DiagramKind kind);

// Paints laid with painter, whose transform maps diagram points to the device; settings are
// the stored ones the caller read (defaults when not given). With hints visible, the still
// glyphs of the hint badges are drawn on top. Elements filter refuses are left out. A caller that
// draws laid many times (a card's tiles) may pass laid resolved against theme and appearance.
void drawDiagram(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme,
                 const Appearance& appearance, const KindSettings& settings = {},
                 const ElementFilter& filter = {}, const ResolvedDiagram* resolved = nullptr);

// Present mode: a pie or xy chart fills offered (origin at the painter's), fonts and marks grown
// by chartScale; any other kind is drawn at its natural size, for the caller to scale.
void drawDiagramFilling(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme,
                        const Appearance& appearance, const KindSettings& settings, QSizeF offered,
                        double chartScale);

// Whether a kind lays itself out in the space it is offered (pie and xy charts).
bool fillsOfferedSpace(DiagramKind kind);

// The whole name of the group whose title at (diagram points) is drawn cut short; none where
// no shortened title is.
std::optional<std::string> groupTitleShortenedAt(const LaidOutDiagram& laid, QPointF at);

} // namespace tarlo
