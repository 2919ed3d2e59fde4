#pragma once
// The statistics of a scroll performance run: frame intervals in, the 12-key report out.

#include "engine/text/Json.h"

#include <vector>

namespace tarlo {

struct DocumentScrollPerformanceResult {
    double requestedDuration = 0;
    double elapsedDuration = 0;
    double pointsPerSecond = 0;
    double travelledPoints = 0;
    int64_t frameCount = 0;
    double expectedFrameInterval = 0;
    double p95FrameInterval = 0;
    double p99FrameInterval = 0;
    double maximumFrameInterval = 0;
    int64_t estimatedMissedFrames = 0;
    double maximumScrollOffset = 0;
    bool operator==(const DocumentScrollPerformanceResult&) const = default;

    // The control channel's "latestPerformance" object.
    Json report() const;
};

// Seconds between frames and the nominal frame time at each: the result of a finished run.
DocumentScrollPerformanceResult scrollPerformanceResult(double requestedDuration, double elapsed,
                                                        double pointsPerSecond, std::vector<double> intervals,
                                                        std::vector<double> expectedIntervals,
                                                        double maximumScrollOffset);

// Where the run is after elapsed seconds: down to m, back up to 0, and so on.
double scrollRunOffset(double pointsPerSecond, double elapsed, double maximumOffset);

} // namespace tarlo
