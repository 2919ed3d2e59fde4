// The kind views' rows of the view table, added when the program starts.
#include "app/diagram/DiagramContentView.h"
#include "app/kinds/GanttView.h"
#include "app/kinds/GitGraphView.h"
#include "app/kinds/JourneyView.h"
#include "app/kinds/KanbanView.h"
#include "app/kinds/PacketView.h"
#include "app/kinds/PieView.h"
#include "app/kinds/QuadrantView.h"
#include "app/kinds/RadarView.h"
#include "app/kinds/SankeyView.h"
#include "app/kinds/TimelineView.h"
#include "app/kinds/TreemapView.h"
#include "app/kinds/XYChartView.h"

namespace tarlo {

namespace {

// Each row ties a diagram kind to the function that draws it. Quadrant, timeline and journey also
// supply a function for their marks; the other rows leave that member at its default.
constexpr DiagramViewRow kindViewRows[] = {
    {DiagramKind::pie, &drawPieView},
    {DiagramKind::xychart, &drawXYChartView},
    {DiagramKind::quadrant, &drawQuadrantView, &quadrantMarks},
    {DiagramKind::gitGraph, &drawGitGraphView},
    {DiagramKind::gantt, &drawGanttView},
    {DiagramKind::timeline, &drawTimelineView, &timelineMarks},
    {DiagramKind::journey, &drawJourneyView, &journeyMarks},
    {DiagramKind::treemap, &drawTreemapView},
    {DiagramKind::sankey, &drawSankeyView},
    {DiagramKind::packet, &drawPacketView},
    {DiagramKind::kanban, &drawKanbanView},
    {DiagramKind::radar, &drawRadarView},
};

// Initialising this constant makes the call during static initialisation, so these rows are added
// only if this object file is linked in. Its value is never read, hence maybe_unused.
[[maybe_unused]] const bool added = addDiagramViews(kindViewRows);

} // namespace

} // namespace tarlo
