#pragma once
// Marks a graphics item that keeps the space bar while it holds the keyboard focus: the canvas
// then does not start its space-bar panning.

namespace tarlo {

class CanvasSpacebarConsumer {
  public:
    virtual ~CanvasSpacebarConsumer() = default;
};

} // namespace tarlo
