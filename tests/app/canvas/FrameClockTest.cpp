// The frame clock holds a period that is not a whole number of milliseconds, and a frame that
// runs late does not shift the frames after it.
#include "CanvasTestSupport.h"
#include "app/canvas/FrameClock.h"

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

TEST(FrameClock, HoldsAFractionalPeriodThroughALateFrame) {
    using namespace std::chrono_literals;
    constexpr double kPeriodMs = 10.5; // a whole-millisecond timer would run at 10 or 11
    struct Case {
        const char* name;
        int lateFrame; // the frame whose callback takes 1.5 periods; -1: none
    } cases[] = {{"steady", -1}, {"one late frame", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        QEventLoop loop; // a plain event loop: waiting helpers sleep between their checks
        std::vector<double> ticks;
        FrameClock frames([&] {
            ticks.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (ticks.size() == 40) loop.quit();
            if (int(ticks.size()) - 1 == c.lateFrame)
                while (double(clock.nsecsElapsed()) / 1e6 < ticks.back() + 1.5 * kPeriodMs) {}
        });
        clock.start();
        frames.start(10'500'000ns);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_GE(ticks.size(), 40u);
        frames.stop();
        size_t count = ticks.size();
        QCoreApplication::processEvents();
        EXPECT_EQ(ticks.size(), count); // stopped means no more frames
        // How far each frame is off the grid of periods from the start; drift at 10 or 11 ms
        // would spread these over the whole period.
        std::vector<double> off;
        for (double t : ticks) off.push_back(std::abs(t - kPeriodMs * std::round(t / kPeriodMs)));
        std::sort(off.begin(), off.end());
        EXPECT_LT(off[off.size() / 2], 1.5) << "median distance off the grid, ms";
    }
}

} // namespace
} // namespace tarlo
