/*
 * Picks the layout routine for a diagram's kind from a table and runs it, or returns a small
 * fixed-size placeholder when no row matches. Both layout overloads end in layoutKind and then
 * attach the diagram's raw source to the result. Calling layoutKind directly skips that last step,
 * so its result holds only what the chosen routine filled in.
 */
#include "engine/layout/DiagramLayout.h"

#include "engine/layout/kinds/ArchitectureLayout.h"
#include "engine/layout/kinds/BlockLayout.h"
#include "engine/layout/kinds/ChartLayout.h"
#include "engine/layout/kinds/ConceptMapLayout.h"
#include "engine/layout/kinds/DiffLayout.h"
#include "engine/layout/kinds/GanttLayout.h"
#include "engine/layout/kinds/JourneyLayout.h"
#include "engine/layout/kinds/KanbanLayout.h"
#include "engine/layout/kinds/MindMapLayout.h"
#include "engine/layout/kinds/PacketLayout.h"
#include "engine/layout/kinds/RadarLayout.h"
#include "engine/layout/kinds/SankeyLayout.h"
#include "engine/layout/kinds/SequenceLayout.h"
#include "engine/layout/kinds/TableLayout.h"
#include "engine/layout/kinds/TimelineLayout.h"
#include "engine/layout/kinds/TreeViewLayout.h"
#include "engine/layout/kinds/TreemapLayout.h"
#include "engine/layout/layered/LayeredLayout.h"

namespace tarlo::DiagramLayout {

// The result's kind becomes unknown whatever the diagram's own kind was. The title and unsupported
// keyword are carried over, and the size is fixed, so neither the configuration nor text measuring
// is needed.
LaidOutDiagram placeholder(const Diagram& diagram) {
    LaidOutDiagram out;
    out.kind = DiagramKind::unknown;
    out.title = diagram.title;
    out.unsupportedKeyword = diagram.unsupportedKeyword;
    out.bounds = {{0, 0}, {340, 96}};
    return out;
}

namespace {

using KindLayout = LaidOutDiagram (*)(const Diagram&, const LayoutContext&);

// Pairs a kind with a plain function pointer. The pointer's type selects among overloads of a name
// but converts no arguments, so a routine needs an overload with exactly this signature, or a
// wrapper, to have a row.
struct KindRow {
    DiagramKind kind;
    KindLayout layout;
};

// Chooses between two layouts for one kind: the dedicated one needs at least one node and sided
// edges, and everything else falls back to the layered layout the graph kinds use. This keeps the
// choice out of the table, where a kind maps to a single routine.
LaidOutDiagram layoutArchitectureMap(const Diagram& diagram, const LayoutContext& context) {
    if (diagram.nodes.empty() || !hasSidedEdges(diagram)) return LayeredLayout::layout(diagram, context);
    return layoutArchitecture(diagram, context);
}

// One row per kind; a kind without a row gets the placeholder. The graph kinds share the
// layered layout.
const KindRow kindRows[] = {
    {DiagramKind::sequence, &layoutSequence},
    {DiagramKind::flowchart, &LayeredLayout::layout},
    {DiagramKind::architecture, &layoutArchitectureMap},
    {DiagramKind::classDiagram, &LayeredLayout::layout},
    {DiagramKind::er, &LayeredLayout::layout},
    {DiagramKind::state, &LayeredLayout::layout},
    {DiagramKind::requirement, &LayeredLayout::layout},
    {DiagramKind::c4, &LayeredLayout::layout},
    {DiagramKind::gantt, &layoutGantt},
    {DiagramKind::mindMap, &layoutMindMap},
    {DiagramKind::conceptMap, &layoutConceptMap},
    {DiagramKind::table, &layoutTable},
    {DiagramKind::pie, &layoutChart},
    {DiagramKind::xychart, &layoutChart},
    {DiagramKind::timeline, &layoutTimeline},
    {DiagramKind::journey, &layoutJourney},
    {DiagramKind::quadrant, &layoutQuadrant},
    {DiagramKind::gitGraph, &GitGraphGeometry::layout},
    {DiagramKind::diff, &DiffLayout::layout},
    {DiagramKind::treemap, &layoutTreemap},
    {DiagramKind::sankey, &layoutSankey},
    {DiagramKind::packet, &layoutPacket},
    {DiagramKind::kanban, &layoutKanban},
    {DiagramKind::radar, &layoutRadar},
    {DiagramKind::block, &layoutBlock},
    {DiagramKind::info, &LayeredLayout::layout},
    {DiagramKind::treeView, &layoutTreeView},
};

} // namespace

LaidOutDiagram layoutKind(const Diagram& diagram, const LayoutContext& context) {
    // The first matching row wins, so a second row for the same kind would never be reached.
    // Adding a kind takes only a new row; until then it gets the placeholder.
    for (const KindRow& row : kindRows)
        if (row.kind == diagram.kind) return row.layout(diagram, context);
    return placeholder(diagram);
}

LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out = layoutKind(diagram, context);
    // Set after the dispatch, so the placeholder carries the source too and no routine has to copy
    // it. Anything a routine stored in this field is overwritten.
    out.rawSource = diagram.rawSource;
    return out;
}

LaidOutDiagram layout(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    // Wraps the two arguments in a context and hands over to the overload above, so both entry
    // points give the same result for the same inputs. Members of the context not named here take
    // their defaults.
    return layout(diagram, {.config = config, .measurer = measurer});
}

} // namespace tarlo::DiagramLayout
