#pragma once
// What a diagram's layout and image depend on: the diagram less its id, where it sits in the
// source and where its card sits on the canvas. Equal keys lay out and draw alike, so callers
// that keep layouts or images compare keys.

#include "engine/model/Diagram.h"

namespace tarlo {

Diagram layoutKey(Diagram diagram);

} // namespace tarlo
