/*
 * Draws a treemap through TreemapChart and answers which tile's name was shortened at a point.
 * Both paths build the chart from the same roots, value format, size and fonts, so the answer
 * matches what was painted.
 */
#include "app/kinds/TreemapView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/KindText.h"
#include "charts/TreemapChart.h"

namespace tarlo {

namespace {

TreemapChart::Ink chartInk(bool dark, const KindEnv* env = nullptr) {
    TreemapChart::Ink ink{dark, diagramFont(11, FontWeight::medium), diagramFont(11, FontWeight::semibold),
                          diagramFont(10)};
    // The lambda keeps the env pointer, so the ink must not outlive the env passed in.
    if (env) ink.color = [env](const std::optional<std::string>& name) { return env->color(name); };
    return ink;
}

// Both callers check this before they dereference laid.treemap; an empty layout counts as nothing
// to draw.
bool tiles(const LaidOutDiagram& laid) {
    return laid.treemap && laid.treemapLayout && !laid.treemapLayout->nodes.empty();
}

} // namespace

void drawTreemapView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    QSizeF size(laid.bounds.size.width, laid.bounds.size.height);
    if (!tiles(laid)) {
        drawPlaceholder(p, QRectF(QPointF(0, 0), size), "No values", env.a.secondary, true);
        return;
    }
    TreemapChart{laid.treemap->roots, laid.treemap->valueFormat}.paint(p, size, chartInk(env.dark(), &env));
}

std::optional<std::string> treemapShortenedAt(const LaidOutDiagram& laid, QPointF at) {
    if (!tiles(laid)) return std::nullopt;
    // Only the fonts affect whether a name fits, so the light ink without a colour lookup will do.
    return TreemapChart{laid.treemap->roots, laid.treemap->valueFormat}.shortenedAt(
        QSizeF(laid.bounds.size.width, laid.bounds.size.height), chartInk(false), at);
}

} // namespace tarlo
