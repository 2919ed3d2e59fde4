/*
 * Turns radar data into spokes, rings, curve points and an optional legend. Everything is placed
 * round (0, 0) while minX to maxY grow to take in the axis names and then the legend. Only when
 * those extents are final does one shift move axes, labels, points and swatches into canvas
 * coordinates, so anything placed must be counted in the extents before the shift and moved after
 * it.
 */
#include "engine/layout/kinds/RadarLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarlo::DiagramLayout {

namespace {

// With no size configured these defaults stand: the fixed radius and no margins. The field order
// matters, as radarBox fills them by position.
struct RadarBox {
    double radius = kRadarRadius;
    double top = 0, bottom = 0, left = 0, right = 0;
};

// A configured size follows the configuration's own defaults for the sizes it leaves out: a box
// 600 wide and high with margins of 50, the chart as large as fits inside.
RadarBox radarBox(const RadarData& d) {
    // One configured size or margin is enough to switch all the others to the configured defaults.
    const bool sized = d.width || d.height || d.marginTop || d.marginBottom || d.marginLeft || d.marginRight;
    if (!sized) return {};
    RadarBox box{0, d.marginTop.value_or(50), d.marginBottom.value_or(50), d.marginLeft.value_or(50),
                 d.marginRight.value_or(50)};
    // The tighter direction decides. With every default, 600 - 50 - 50 leaves 500 and a radius of
    // 250; the floor of 20 keeps large margins from making the radius vanish or turn negative.
    const double inner =
        std::min(d.width.value_or(600) - box.left - box.right, d.height.value_or(600) - box.top - box.bottom);
    box.radius = std::max(20.0, inner / 2);
    return box;
}

} // namespace

LaidOutDiagram layoutRadar(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::radar;
    out.title = diagram.title;
    const RadarData data = diagram.radar.value_or(RadarData{});
    LaidOutRadar laid;
    laid.graticule = data.graticule;
    const RadarBox box = radarBox(data);
    const double radius = box.radius;
    laid.radius = radius;
    laid.axisScale = data.axisScaleFactor;
    laid.curveTension = data.curveTension;
    // Evenly spaced radii, the last on the outer ring: radius 160 with 4 ticks gives 40, 80, 120,
    // 160. Zero or fewer ticks give no rings.
    for (int64_t k = 1; k <= data.ticks; ++k)
        laid.rings.push_back(radius * static_cast<double>(k) / static_cast<double>(data.ticks));
    // Starting one above min keeps the span at least 1 when no maximum is configured, even if no
    // value rises above min.
    double top = data.min + 1;
    for (const RadarCurve& c : data.curves)
        for (double v : c.values) top = std::max(top, v);
    // A configured maximum at or below min falls back to a span of 1, so the division further down
    // never meets zero or a negative span.
    const double max = data.max.value_or(top), span = max > data.min ? max - data.min : 1;
    // Laid out round (0, 0), then moved so that every part lies right of and below the origin.
    const size_t n = data.axes.size();
    // y grows downwards, so -pi/2 points up and the axes run clockwise: of four, axis 1 points
    // right. Called only for i < n, so n is never zero here.
    auto direction = [&](size_t i) {
        const double angle =
            -std::numbers::pi / 2 + 2 * std::numbers::pi * static_cast<double>(i) / double(n);
        return Point{std::cos(angle), std::sin(angle)};
    };
    const double reach = radius * std::max(1.0, data.axisScaleFactor.value_or(1)); // spokes past the ring
    double minX = -reach, minY = -reach, maxX = reach, maxY = reach;
    for (size_t i = 0; i < n; ++i) {
        const Point d = direction(i);
        const Size size = context.measurer.size(data.axes[i].label, MeasuredFont::nodeCaption);
        const double out = data.axisLabelFactor ? radius * *data.axisLabelFactor : radius + kRadarLabelGap;
        const Point at{d.x * out, d.y * out};
        // The name leans away from the ring: right of a spoke pointing right, above one pointing up.
        const double x = d.x > 0.3 ? at.x : d.x < -0.3 ? at.x - size.width : at.x - size.width / 2;
        // Both directions are decided separately, so a diagonal name moves away on both. Within
        // 0.3 of zero it is centred, which also absorbs the rounding error in the cosine of a
        // vertical spoke.
        const double y = d.y > 0.3 ? at.y : d.y < -0.3 ? at.y - size.height : at.y - size.height / 2;
        // The end stays on the outer ring whatever the scale factor; reach only reserves room for
        // the longer spoke.
        laid.axes.push_back({data.axes[i].label, {d.x * radius, d.y * radius}, {{x, y}, size}});
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x + size.width), maxY = std::max(maxY, y + size.height);
    }
    // Fixed before the loop because the legend entries widen maxX themselves; reading it later
    // would push each swatch further right.
    const double legendX = maxX + kRadarLegendGap;
    for (size_t c = 0; c < data.curves.size(); ++c) {
        LaidOutRadarCurve curve{data.curves[c].label, {}, static_cast<int64_t>(c)};
        for (size_t i = 0; i < n; ++i) {
            // A curve with fewer values than axes sits at the centre on the rest; values beyond
            // the last axis are not drawn, though they still count towards top.
            const double v = i < data.curves[c].values.size() ? data.curves[c].values[i] : data.min;
            // With min 0, span 10 and radius 160, a value of 5 lies at 80. Values outside the
            // range stop at the centre or the outer ring.
            const double r = radius * std::clamp((v - data.min) / span, 0.0, 1.0);
            const Point d = direction(i);
            curve.points.push_back({d.x * r, d.y * r});
        }
        if (data.showLegend) {
            curve.swatch = Rect{{legendX, -radius + static_cast<double>(c) * kRadarLegendPitch},
                                {kRadarSwatch, kRadarSwatch}};
            const double width = context.measurer.size(curve.label, MeasuredFont::nodeCaption).width;
            maxX = std::max(maxX, legendX + kRadarSwatch + 6 + width);
            // Only the lower edge needs checking: the first swatch starts at -radius, which is
            // never above minY.
            maxY = std::max(maxY, curve.swatch->origin.y + kRadarLegendPitch);
        }
        laid.curves.push_back(std::move(curve));
    }
    const Point shift{box.left - minX, box.top - minY};
    auto moved = [&](Point p) { return Point{p.x + shift.x, p.y + shift.y}; };
    // The centre was (0, 0), so the shift is its new position. Ring radii are distances and need
    // no move.
    laid.centre = shift;
    for (LaidOutRadarAxis& a : laid.axes) {
        a.end = moved(a.end);
        a.labelFrame.origin = moved(a.labelFrame.origin);
    }
    for (LaidOutRadarCurve& c : laid.curves) {
        for (Point& p : c.points) p = moved(p);
        if (c.swatch) c.swatch->origin = moved(c.swatch->origin);
    }
    // Margins go round names and legend too, so these can make the canvas larger than the
    // configured width and height.
    out.bounds = {{0, 0}, {maxX - minX + box.left + box.right, maxY - minY + box.top + box.bottom}};
    out.radarLayout = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
