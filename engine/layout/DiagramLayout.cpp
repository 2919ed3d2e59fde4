#include "engine/layout/DiagramLayout.h"

// Kind layouts, one include per slot.

// sequence

// flowchart, architecture, classDiagram, er, state

// gantt

// mindMap

// conceptMap

// table

// pie, xychart

// timeline

// journey

// quadrant

// gitGraph

// diff

// treemap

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
    case DiagramKind::sequence: break;

    case DiagramKind::flowchart: break;

    case DiagramKind::architecture: break;

    case DiagramKind::classDiagram: break;

    case DiagramKind::er: break;

    case DiagramKind::state: break;

    case DiagramKind::gantt: break;

    case DiagramKind::mindMap: break;

    case DiagramKind::conceptMap: break;

    case DiagramKind::table: break;

    case DiagramKind::pie: break;

    case DiagramKind::xychart: break;

    case DiagramKind::timeline: break;

    case DiagramKind::journey: break;

    case DiagramKind::quadrant: break;

    case DiagramKind::gitGraph: break;

    case DiagramKind::diff: break;

    case DiagramKind::treemap: break;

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
