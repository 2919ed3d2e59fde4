#pragma once
// The visible outline of each node shape, where edges end.

#include "engine/model/Node.h"

namespace tarlo {

// Where the ray from the frame's centre toward target leaves the outline of shape. Degenerate
// input (empty or non-finite frame, non-finite target, target at the centre) gives the centre;
// a shape whose own outline is missed gives the frame's exit point.
Point boundaryPoint(NodeShape shape, const Rect& frame, Point target);

} // namespace tarlo
