#pragma once
// Dropping a node or group of a graph diagram: the position to store so that, after layout, the
// element sits where it was dropped relative to the rest; and the strip that grabs a group.

#include "engine/layout/measure/TextMeasuring.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutConfig.h"

#include <string>
#include <unordered_map>

namespace tarlo {

namespace DiagramLayout {

// The stored position that brings the element's frame centre to target (current layout's
// coordinates), found by laying out trial positions at most six times.
Point solveDragPosition(const std::string& elementID, Point target, const Diagram& diagram,
                        const LayoutConfig& config, const TextMeasuring& measurer);

} // namespace DiagramLayout

namespace InteractionGeometry {

// The band from a group's top edge down to its topmost drawn member, at least 18 points tall.
Rect groupGrabStrip(const LaidOutGroup& group, const std::unordered_map<std::string, Rect>& nodeFrames);

} // namespace InteractionGeometry

} // namespace tarlo
