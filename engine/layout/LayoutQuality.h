#pragma once
// Scores of a finished graph layout, for judging and comparing layouts; they change nothing.

#include "engine/layout/measure/TextMeasuring.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <cstdint>

namespace tarlo::LayoutQuality {

// Pairs of edges without a shared end whose chords (first to last path point) cross properly.
int64_t edgeCrossings(const LaidOutDiagram& diagram);

// Label boxes touching a node other than their edge's ends, or a group's header strip.
int64_t labelCollisions(const LaidOutDiagram& diagram, const TextMeasuring& measurer);

// Edges with a sample point inside a node other than their ends; samples must be at least 1.
int64_t edgesThroughNodes(const LaidOutDiagram& diagram, int samples);

} // namespace tarlo::LayoutQuality
