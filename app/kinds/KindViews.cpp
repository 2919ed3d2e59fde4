#include "app/kinds/KindViews.h"

#include "app/kinds/GanttView.h"
#include "app/kinds/GitGraphView.h"
#include "app/kinds/JourneyView.h"
#include "app/kinds/PieView.h"
#include "app/kinds/QuadrantView.h"
#include "app/kinds/TimelineView.h"
#include "app/kinds/TreemapView.h"
#include "app/kinds/XYChartView.h"
#include "app/tables/TableView.h"

namespace tarlo {

bool drawKindView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env) {
    switch (laid.kind) {
    case DiagramKind::pie: drawPieView(painter, laid, env); return true;
    case DiagramKind::xychart: drawXYChartView(painter, laid, env); return true;
    case DiagramKind::quadrant: drawQuadrantView(painter, laid, env); return true;
    case DiagramKind::gitGraph: drawGitGraphView(painter, laid, env); return true;
    case DiagramKind::gantt: drawGanttView(painter, laid, env); return true;
    case DiagramKind::timeline: drawTimelineView(painter, laid, env); return true;
    case DiagramKind::journey: drawJourneyView(painter, laid, env); return true;
    case DiagramKind::treemap: drawTreemapView(painter, laid, env); return true;
    case DiagramKind::table: drawTableView(painter, laid, env); return true;
    default: return false;
    }
}

} // namespace tarlo
