#pragma once
// One press-to-release drag in diagram units: it becomes a drag once the pointer has moved the
// threshold of its kind of handle, and forgets everything on release or when the grab is lost.

#include "engine/model/Geometry.h"

#include <cmath>

namespace tarlo {

class DragTracker {
  public:
    // Distances a pointer travels before a handle drags, by kind of handle.
    static constexpr double edgeEndThreshold = 3, labelThreshold = 3, rowThreshold = 3;
    static constexpr double nodeThreshold = 4, groupThreshold = 4;
    static constexpr double mindMapThreshold = 5, sequenceThreshold = 5, timelineThreshold = 5;

    void press(Point at, double threshold) {
        reset();
        pressed_ = true;
        start_ = at;
        threshold_ = threshold;
    }
    // Whether the press is a drag after moving to at.
    bool move(Point at) {
        if (!pressed_) return false;
        translation_ = {at.x - start_.x, at.y - start_.y};
        if (!dragging_ && std::hypot(translation_.x, translation_.y) >= threshold_) dragging_ = true;
        return dragging_;
    }
    void reset() {
        pressed_ = dragging_ = false;
        translation_ = {};
    }

    bool pressed() const { return pressed_; }
    bool dragging() const { return dragging_; }
    Point start() const { return start_; }
    Point translation() const { return translation_; }

  private:
    bool pressed_ = false, dragging_ = false;
    Point start_{}, translation_{};
    double threshold_ = 0;
};

} // namespace tarlo
