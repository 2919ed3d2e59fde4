// The table card's row of the view table, added when the program starts.
#include "app/diagram/DiagramContentView.h"
#include "app/tables/TableView.h"

namespace tarlo {

namespace {

constexpr DiagramViewRow tableViewRows[] = {
    {DiagramKind::table, [](QPainter& painter, const LaidOutDiagram& laid,
                            const KindEnv& env) { drawTableView(painter, laid, env); }},
};

[[maybe_unused]] const bool added = addDiagramViews(tableViewRows);

} // namespace

} // namespace tarlo
