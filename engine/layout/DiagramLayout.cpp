#include "engine/layout/DiagramLayout.h"

#include "engine/layout/ChartLayout.h"
#include "engine/layout/ConceptMapLayout.h"
#include "engine/layout/DiffLayout.h"
#include "engine/layout/GanttLayout.h"
#include "engine/layout/JourneyLayout.h"
#include "engine/layout/LayeredLayout.h"
#include "engine/layout/MindMapLayout.h"
#include "engine/layout/SequenceLayout.h"
#include "engine/layout/TableLayout.h"
#include "engine/layout/TimelineLayout.h"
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

namespace {

using KindLayout = LaidOutDiagram (*)(const Diagram&, const LayoutConfig&, const TextMeasuring&);

struct KindRow {
    DiagramKind kind;
    KindLayout layout;
};

// One row per kind; a kind without a row gets the placeholder. The graph kinds share the
// layered layout.
const KindRow kindRows[] = {
    {DiagramKind::sequence, &layoutSequence},
    {DiagramKind::flowchart, &LayeredLayout::layout},
    {DiagramKind::architecture, &LayeredLayout::layout},
    {DiagramKind::classDiagram, &LayeredLayout::layout},
    {DiagramKind::er, &LayeredLayout::layout},
    {DiagramKind::state, &LayeredLayout::layout},
    {DiagramKind::gantt, &layoutGantt},
    {DiagramKind::mindMap, &layoutMindMap},
    {DiagramKind::conceptMap, &layoutConceptMap},
    {DiagramKind::table, [](const Diagram& d, const LayoutConfig&, const TextMeasuring& m) { return layoutTable(d, m); }},
    {DiagramKind::pie, [](const Diagram& d, const LayoutConfig& c, const TextMeasuring& m) { return layoutChart(d, c, m); }},
    {DiagramKind::xychart, [](const Diagram& d, const LayoutConfig& c, const TextMeasuring& m) { return layoutChart(d, c, m); }},
    {DiagramKind::timeline, &layoutTimeline},
    {DiagramKind::journey, &layoutJourney},
    {DiagramKind::quadrant, [](const Diagram& d, const LayoutConfig&, const TextMeasuring&) { return layoutQuadrant(d); }},
    {DiagramKind::gitGraph,
     [](const Diagram& d, const LayoutConfig&, const TextMeasuring&) { return GitGraphGeometry::layout(d); }},
    {DiagramKind::diff, [](const Diagram& d, const LayoutConfig&, const TextMeasuring& m) { return DiffLayout::layout(d, m); }},
    {DiagramKind::treemap, [](const Diagram& d, const LayoutConfig& c, const TextMeasuring&) { return layoutTreemap(d, c); }},
};

} // namespace

LaidOutDiagram layoutKind(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    for (const KindRow& row : kindRows)
        if (row.kind == diagram.kind) return row.layout(diagram, config, measurer);
    return placeholder(diagram);
}

LaidOutDiagram layout(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    LaidOutDiagram out = layoutKind(diagram, config, measurer);
    out.rawSource = diagram.rawSource;
    return out;
}

} // namespace tarlo::DiagramLayout
