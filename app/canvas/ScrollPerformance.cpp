/*
 * Reduces the frame intervals of a scroll run to summary figures, and gives the position such a
 * run has at any moment. The statistics work in seconds, and report() converts the frame times to
 * milliseconds.
 */
#include "app/canvas/ScrollPerformance.h"

#include <algorithm>
#include <cmath>

namespace tarlo {

Json DocumentScrollPerformanceResult::report() const {
    // The ratio is taken over the frames that should have appeared: 95 drawn and 5 missed give
    // 0.05.
    int64_t total = frameCount + estimatedMissedFrames;
    return Json{{"duration", elapsedDuration},
                {"speed", pointsPerSecond},
                {"travelledPoints", travelledPoints},
                {"frames", frameCount},
                {"refreshHz", expectedFrameInterval > 0 ? 1 / expectedFrameInterval : 0.0},
                {"expectedFrameMS", expectedFrameInterval * 1000},
                {"p95FrameMS", p95FrameInterval * 1000},
                {"p99FrameMS", p99FrameInterval * 1000},
                {"maxFrameMS", maximumFrameInterval * 1000},
                {"estimatedMissedFrames", estimatedMissedFrames},
                {"missedFrameRatio", total > 0 ? double(estimatedMissedFrames) / double(total) : 0.0},
                {"maximumScrollOffset", maximumScrollOffset}};
}

DocumentScrollPerformanceResult scrollPerformanceResult(double requestedDuration, double elapsed,
                                                        double pointsPerSecond, std::vector<double> intervals,
                                                        std::vector<double> expectedIntervals,
                                                        double maximumScrollOffset) {
    // percentile() and the maximum below both rely on this ascending order.
    std::sort(intervals.begin(), intervals.end());
    std::vector<double> nominal;
    // Entries of zero or less carry no frame time and would pull the median down.
    for (double e : expectedIntervals)
        if (e > 0) nominal.push_back(e);
    std::sort(nominal.begin(), nominal.end());
    double expected = 0;
    if (!nominal.empty()) {
        size_t n = nominal.size();
        // The median, so a few odd values do not shift it; an even count averages the middle two,
        // 8 and 16 ms giving 12.
        expected = n % 2 ? nominal[n / 2] : (nominal[n / 2 - 1] + nominal[n / 2]) / 2;
    }
    int64_t missed = 0;
    // With 10 ms expected, a 32 ms interval rounds to 3 frames and counts 2 missed. The floor of 0
    // keeps a very short interval from cancelling misses elsewhere.
    if (expected > 0)
        for (double i : intervals) missed += std::max<int64_t>(std::llround(i / expected) - 1, 0);
    // Rounds the rank up, towards the slower frame: with 11 intervals, 0.95 * 10 = 9.5 picks index
    // 10, the slowest.
    auto percentile = [&](double q) {
        size_t n = intervals.size();
        if (n == 0) return 0.0;
        return intervals[std::min(n - 1, static_cast<size_t>(std::ceil(q * double(n - 1))))];
    };
    DocumentScrollPerformanceResult r;
    r.requestedDuration = requestedDuration;
    r.elapsedDuration = elapsed;
    r.pointsPerSecond = pointsPerSecond;
    r.travelledPoints = elapsed * pointsPerSecond;
    r.frameCount = static_cast<int64_t>(intervals.size());
    r.expectedFrameInterval = expected;
    r.p95FrameInterval = percentile(0.95);
    r.p99FrameInterval = percentile(0.99);
    r.maximumFrameInterval = intervals.empty() ? 0 : intervals.back();
    r.estimatedMissedFrames = missed;
    r.maximumScrollOffset = maximumScrollOffset;
    return r;
}

double scrollRunOffset(double pointsPerSecond, double elapsed, double m) {
    // Written as a negation so that NaN also ends here; fmod by zero would return NaN.
    if (!(m > 0)) return 0;
    // One trip down and back is 2 * m long: with m 100, speed 50 and 3 seconds, p is 150 and the
    // offset 50.
    double p = std::fmod(pointsPerSecond * elapsed, 2 * m);
    return p <= m ? p : 2 * m - p;
}

} // namespace tarlo
