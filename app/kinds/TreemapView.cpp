#include "app/kinds/TreemapView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/KindText.h"
#include "charts/TreemapChart.h"

namespace tarlo {

void drawTreemapView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    QSizeF size(laid.bounds.size.width, laid.bounds.size.height);
    if (!laid.treemap || !laid.treemapLayout || laid.treemapLayout->nodes.empty()) {
        drawPlaceholder(p, QRectF(QPointF(0, 0), size), "No values", env.a.secondary, true);
        return;
    }
    TreemapChart::Ink ink{env.dark(), diagramFont(11, FontWeight::medium),
                          diagramFont(11, FontWeight::semibold), diagramFont(10)};
    TreemapChart{laid.treemap->roots}.paint(p, size, ink);
}

} // namespace tarlo
