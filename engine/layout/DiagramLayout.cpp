#include "engine/layout/DiagramLayout.h"

// Kind layouts, one include per slot.

// sequence
#include "engine/layout/SequenceLayout.h"

// flowchart, architecture, classDiagram, er, state
#include "engine/layout/LayeredLayout.h"

// gantt
#include "engine/layout/GanttLayout.h"

// mindMap
#include "engine/layout/MindMapLayout.h"

// conceptMap
#include "engine/layout/ConceptMapLayout.h"

// table
#include "engine/layout/TableLayout.h"

// pie, xychart
#include "engine/layout/ChartLayout.h"

// timeline
#include "engine/layout/TimelineLayout.h"

// journey
#include "engine/layout/JourneyLayout.h"

// quadrant

// gitGraph

// diff
#include "engine/layout/DiffLayout.h"

// treemap
#include "engine/layout/TreemapLayout.h"

namespace tarlo::DiagramLayout {

LaidOutDiagram placeholder(const Diagram& diagram) {
    LaidOutDiagram out;
    out.kind = DiagramKind::unknown;
    out.title = diagram.title;
    out.unsupportedKeyword = diagram.unsupportedKeyword;
    out.bounds = {{0, 0}, {340, 96}};
    return out;
}

// One row per kind; a kind whose layout does not exist yet gets the placeholder.
LaidOutDiagram layoutKind(const Diagram& diagram, [[maybe_unused]] const LayoutConfig& config,
                          [[maybe_unused]] const TextMeasuring& measurer) {
    switch (diagram.kind) {
    case DiagramKind::sequence: return layoutSequence(diagram, config, measurer);

    case DiagramKind::flowchart: return LayeredLayout::layout(diagram, config, measurer);

    case DiagramKind::architecture: return LayeredLayout::layout(diagram, config, measurer);

    case DiagramKind::classDiagram: return LayeredLayout::layout(diagram, config, measurer);

    case DiagramKind::er: return LayeredLayout::layout(diagram, config, measurer);

    case DiagramKind::state: return LayeredLayout::layout(diagram, config, measurer);

    case DiagramKind::gantt: return layoutGantt(diagram, config, measurer);

    case DiagramKind::mindMap: return layoutMindMap(diagram, config, measurer);

    case DiagramKind::conceptMap: return layoutConceptMap(diagram, config, measurer);

    case DiagramKind::table: return layoutTable(diagram, measurer);

    case DiagramKind::pie: return layoutChart(diagram, config);

    case DiagramKind::xychart: return layoutChart(diagram, config);

    case DiagramKind::timeline: return layoutTimeline(diagram, config, measurer);

    case DiagramKind::journey: return layoutJourney(diagram, config, measurer);

    case DiagramKind::quadrant: return layoutQuadrant(diagram);

    case DiagramKind::gitGraph: return GitGraphGeometry::layout(diagram);

    case DiagramKind::diff: return DiffLayout::layout(diagram, measurer);

    case DiagramKind::treemap: return layoutTreemap(diagram, config);

    case DiagramKind::unknown: break;
    }
    return placeholder(diagram);
}

LaidOutDiagram layout(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    LaidOutDiagram out = layoutKind(diagram, config, measurer);
    out.rawSource = diagram.rawSource;
    return out;
}

} // namespace tarlo::DiagramLayout
