#pragma once
// The radar chart: its axes as spokes from the centre, evenly round from the top, the
// graticule's rings, each curve's points at their values' distances, the axis names outside the
// outer ring and the legend to its right.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

inline constexpr double kRadarRadius = 160;
inline constexpr double kRadarLabelGap = 8; // between the outer ring and an axis name
inline constexpr double kRadarLegendGap = 32;
inline constexpr double kRadarSwatch = 12;
inline constexpr double kRadarLegendPitch = 20;

LaidOutDiagram layoutRadar(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
