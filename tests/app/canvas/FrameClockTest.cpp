// The frame clock holds a period that is not a whole number of milliseconds, and a frame that
// runs late does not shift the frames after it.
#include "app/canvas/FrameClock.h"
#include "CanvasTestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace tarlo {
namespace {

constexpr double kPeriodMs = 10.5; // a whole-millisecond timer would run at 10 or 11

// The median distance of a run of 40 frames from the grid of periods since the start, in ms.
// Drift at 10 or 11 ms would spread these over the whole period; lateness alone does not.
double medianOffGrid(int lateFrame) {
    using namespace std::chrono_literals;
    QElapsedTimer clock;
    QEventLoop loop; // a plain event loop: waiting helpers sleep between their checks
    std::vector<double> ticks;
    FrameClock frames([&] {
        ticks.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (ticks.size() == 40) loop.quit();
        if (int(ticks.size()) - 1 == lateFrame)
            while (double(clock.nsecsElapsed()) / 1e6 < ticks.back() + 1.5 * kPeriodMs) {}
    });
    clock.start();
    frames.start(10'500'000ns);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(ticks.size(), 40u);
    frames.stop();
    size_t count = ticks.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.size(), count); // stopped means no more frames
    if (ticks.empty()) return kPeriodMs;
    std::vector<double> off;
    for (double t : ticks) off.push_back(std::abs(t - kPeriodMs * std::round(t / kPeriodMs)));
    std::sort(off.begin(), off.end());
    return off[off.size() / 2];
}

TEST(FrameClock, HoldsAFractionalPeriodThroughALateFrame) {
    struct Case {
        const char* name;
        int lateFrame; // the frame whose callback takes 1.5 periods; -1: none
    } cases[] = {{"steady", -1}, {"one late frame", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A loaded machine wakes the process late now and then; a drifting clock misses the grid
        // on every run, so a few runs tell the two apart.
        double best = kPeriodMs;
        for (int run = 0; run < 5 && best >= 1.5; ++run) best = std::min(best, medianOffGrid(c.lateFrame));
        EXPECT_LT(best, 1.5) << "median distance off the grid, ms";
    }
}

} // namespace
} // namespace tarlo
