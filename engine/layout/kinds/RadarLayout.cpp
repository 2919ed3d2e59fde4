#include "engine/layout/kinds/RadarLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarlo::DiagramLayout {

LaidOutDiagram layoutRadar(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::radar;
    out.title = diagram.title;
    const RadarData data = diagram.radar.value_or(RadarData{});
    LaidOutRadar laid;
    laid.graticule = data.graticule;
    laid.radius = kRadarRadius;
    for (int64_t k = 1; k <= data.ticks; ++k)
        laid.rings.push_back(kRadarRadius * static_cast<double>(k) / static_cast<double>(data.ticks));
    double top = data.min + 1;
    for (const RadarCurve& c : data.curves)
        for (double v : c.values) top = std::max(top, v);
    const double max = data.max.value_or(top), span = max > data.min ? max - data.min : 1;
    // Laid out round (0, 0), then moved so that every part lies right of and below the origin.
    const size_t n = data.axes.size();
    auto direction = [&](size_t i) {
        const double angle =
            -std::numbers::pi / 2 + 2 * std::numbers::pi * static_cast<double>(i) / double(n);
        return Point{std::cos(angle), std::sin(angle)};
    };
    double minX = -kRadarRadius, minY = -kRadarRadius, maxX = kRadarRadius, maxY = kRadarRadius;
    for (size_t i = 0; i < n; ++i) {
        const Point d = direction(i);
        const Size size = context.measurer.size(data.axes[i].label, MeasuredFont::nodeCaption);
        const Point at{d.x * (kRadarRadius + kRadarLabelGap), d.y * (kRadarRadius + kRadarLabelGap)};
        // The name leans away from the ring: right of a spoke pointing right, above one pointing up.
        const double x = d.x > 0.3 ? at.x : d.x < -0.3 ? at.x - size.width : at.x - size.width / 2;
        const double y = d.y > 0.3 ? at.y : d.y < -0.3 ? at.y - size.height : at.y - size.height / 2;
        laid.axes.push_back({data.axes[i].label, {d.x * kRadarRadius, d.y * kRadarRadius}, {{x, y}, size}});
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x + size.width), maxY = std::max(maxY, y + size.height);
    }
    const double legendX = maxX + kRadarLegendGap;
    for (size_t c = 0; c < data.curves.size(); ++c) {
        LaidOutRadarCurve curve{data.curves[c].label, {}, static_cast<int64_t>(c)};
        for (size_t i = 0; i < n; ++i) {
            const double v = i < data.curves[c].values.size() ? data.curves[c].values[i] : data.min;
            const double r = kRadarRadius * std::clamp((v - data.min) / span, 0.0, 1.0);
            const Point d = direction(i);
            curve.points.push_back({d.x * r, d.y * r});
        }
        if (data.showLegend) {
            curve.swatch = Rect{{legendX, -kRadarRadius + static_cast<double>(c) * kRadarLegendPitch},
                                {kRadarSwatch, kRadarSwatch}};
            const double width = context.measurer.size(curve.label, MeasuredFont::nodeCaption).width;
            maxX = std::max(maxX, legendX + kRadarSwatch + 6 + width);
            maxY = std::max(maxY, curve.swatch->origin.y + kRadarLegendPitch);
        }
        laid.curves.push_back(std::move(curve));
    }
    const Point shift{-minX, -minY};
    auto moved = [&](Point p) { return Point{p.x + shift.x, p.y + shift.y}; };
    laid.centre = shift;
    for (LaidOutRadarAxis& a : laid.axes) {
        a.end = moved(a.end);
        a.labelFrame.origin = moved(a.labelFrame.origin);
    }
    for (LaidOutRadarCurve& c : laid.curves) {
        for (Point& p : c.points) p = moved(p);
        if (c.swatch) c.swatch->origin = moved(c.swatch->origin);
    }
    out.bounds = {{0, 0}, {maxX - minX, maxY - minY}};
    out.radarLayout = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
