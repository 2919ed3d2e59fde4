#pragma once
// Evenly spaced samples of a drawn curve with their bounding box: taken once per curve and then
// tested against many boxes, most of which the box rules out without looking at a sample.

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <array>
#include <limits>
#include <span>

namespace tarlo {

class CurveSamples {
  public:
    static constexpr int kMaxSamples = 97;

    // The points at parameters k / steps for k = first...last (at most kMaxSamples of them).
    CurveSamples(std::span<const Point> path, int first, int last, int steps) {
        for (int k = first; k <= last && count_ < kMaxSamples; ++k) {
            Point p = LayoutMetrics::point(path, k / double(steps));
            points_[size_t(count_++)] = p;
            // NaN never widens the box; contains() rejects such a sample anyway.
            if (p.x < x0_) x0_ = p.x;
            if (p.x > x1_) x1_ = p.x;
            if (p.y < y0_) y0_ = p.y;
            if (p.y > y1_) y1_ = p.y;
        }
    }

    // Whether a sample lies in r (half-open, as contains()).
    bool enters(const Rect& r) const {
        if (maxX(r) < x0_ || minX(r) > x1_ || maxY(r) < y0_ || minY(r) > y1_) return false;
        for (int k = 0; k < count_; ++k)
            if (contains(r, points_[size_t(k)])) return true;
        return false;
    }

    std::span<const Point> points() const { return {points_.data(), size_t(count_)}; }

  private:
    std::array<Point, kMaxSamples> points_{};
    int count_ = 0;
    double x0_ = std::numeric_limits<double>::infinity(), x1_ = -x0_, y0_ = x0_, y1_ = x1_;
};

} // namespace tarlo
