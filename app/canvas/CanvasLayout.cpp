/*
 * Stacks cards that have no position of their own, measures the extent of the result and finds the
 * shift that brings cards back inside the origin.
 */
#include "app/canvas/CanvasLayout.h"

#include <algorithm>
#include <cmath>

namespace tarlo::CanvasLayout {

double measuringWidth(std::optional<double> proposal) {
    if (proposal && std::isfinite(*proposal) && *proposal > 0) return std::max(660.0, *proposal);
    return 4000;
}

std::vector<Frame> frames(const std::vector<Item>& items, double gap) {
    std::vector<Frame> out;
    out.reserve(items.size());
    double y = 0;
    for (const Item& item : items) {
        out.push_back({item.position.value_or(QPointF(0, y)), item.size, item.position.has_value()});
        // A positioned card uses up height too: cards 100 and 50 high with gap 30 put a third at y
        // 210.
        y += item.size.height() + gap;
    }
    return out;
}

QSizeF size(const std::vector<Frame>& frames) {
    double w = 0, h = 0;
    for (const Frame& f : frames) {
        w = std::max(w, f.origin.x() + f.size.width());
        h = std::max(h, f.origin.y() + f.size.height());
    }
    return {w, h};
}

QPointF originShift(const std::vector<std::optional<QPointF>>& positions) {
    double x = 0, y = 0;
    // Starting from 0, x values of -40 and 10 give a shift of 40.
    for (const auto& p : positions)
        if (p) x = std::min(x, p->x()), y = std::min(y, p->y());
    return {-x, -y};
}

} // namespace tarlo::CanvasLayout
