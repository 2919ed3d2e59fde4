#pragma once
// Arc-length table of one edge path: converts between arc-length fractions and curve
// parameters (an edge label's labelT is such a fraction).

#include "engine/model/Geometry.h"

#include <span>
#include <vector>

namespace tarlo {

struct EdgeArcLength {
    std::vector<Point> path;
    std::vector<Point> points;      // samples + 1 points along the curve
    std::vector<double> rawTs;      // curve parameter of each sample
    std::vector<double> cumulative; // arc length from the start to each sample
    double totalLength = 0;

    // Samples the curve at max(samples, 2) equal parameter steps.
    EdgeArcLength(std::span<const Point> path, int samples);

    // The curve parameter at an arc-length fraction (clamped to 0...1).
    double t(double fraction) const;
    // The point at an arc-length fraction.
    Point point(double fraction) const;
    // The arc-length fraction of the sample nearest to p; 0.5 for a path of no length.
    double fraction(Point nearest) const;
};

} // namespace tarlo
