// The frame clock holds a period that is not a whole number of milliseconds, and a frame that
// runs late does not shift the frames after it. The kernel keeps the clock's timer, so its own
// record of it (/proc/self/fdinfo) says where the next frame falls whenever this process happens
// to be scheduled; a busy machine wakes the frames late but cannot move that.
#include "app/canvas/FrameClock.h"
#include "CanvasTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace tarlo {
namespace {

using tarlo::testing::waitUntil;

constexpr int64_t kPeriodNs = 10'500'000; // a whole-millisecond timer would run at 10 or 11 ms

int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::set<int> timerDescriptors() {
    std::set<int> fds;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == "anon_inode:[timerfd]") fds.insert(std::stoi(entry.path().filename()));
    }
    return fds;
}

struct Schedule {
    int64_t interval = -1;    // ns between ticks
    int64_t earliestNext = 0; // the next tick falls in [earliestNext, latestNext] (monotonic ns)
    int64_t latestNext = 0;
    bool armed = false;
};

// The timer's period and next tick, read between two clock readings close enough together to
// place the tick to a fraction of a period (a reading the scheduler cut in two is read again).
// A running clock first takes a tick already due: until then the kernel reports none left.
std::optional<Schedule> readSchedule(int fd, bool running) {
    std::optional<Schedule> found;
    waitUntil([&] {
        if (running) QCoreApplication::processEvents();
        int64_t before = nowNs();
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
        std::string line;
        long long valueS = -1, valueNs = -1, intervalS = -1, intervalNs = -1;
        while (std::getline(info, line)) {
            std::sscanf(line.c_str(), "it_value: (%lld, %lld)", &valueS, &valueNs);
            std::sscanf(line.c_str(), "it_interval: (%lld, %lld)", &intervalS, &intervalNs);
        }
        int64_t after = nowNs();
        if (valueS < 0 || intervalS < 0 || after - before > kPeriodNs / 20) return false;
        int64_t left = valueS * 1'000'000'000 + valueNs;
        if (running && left == 0) return false;
        found = Schedule{intervalS * 1'000'000'000 + intervalNs, before + left, after + left, left > 0};
        return true;
    });
    return found;
}

TEST(FrameClock, HoldsAFractionalPeriodThroughALateFrame) {
    struct Case {
        const char* name;
        int lateFrame; // the frame whose callback takes 1.5 periods; -1: none
    } cases[] = {{"steady", -1}, {"one late frame", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int> before = timerDescriptors();
        std::vector<int64_t> ticks;
        int64_t startedNoEarlierThan = 0;
        FrameClock frames([&] {
            ticks.push_back(nowNs());
            // The n-th frame never comes before n periods have passed, however late the others.
            EXPECT_GE(ticks.back() - startedNoEarlierThan, int64_t(ticks.size()) * kPeriodNs)
                << "frame " << ticks.size();
            if (int(ticks.size()) - 1 == c.lateFrame)
                while (nowNs() < ticks.back() + kPeriodNs * 3 / 2) {}
        });
        std::set<int> after = timerDescriptors();
        std::optional<int> timer;
        for (int fd : after)
            if (!before.count(fd)) timer = fd;
        ASSERT_TRUE(timer) << "the clock keeps no kernel timer";

        startedNoEarlierThan = nowNs();
        frames.start(std::chrono::nanoseconds(kPeriodNs));
        int64_t startedNoLaterThan = nowNs();
        ASSERT_TRUE(waitUntil([&] { return ticks.size() >= 40; })) << ticks.size() << " frames";

        // After 40 frames (and the late one) the next is still on the grid laid at the start:
        // a period rounded to 10 or 11 ms would be 20 ms off by now, one re-armed after a late
        // frame a good part of a period.
        std::optional<Schedule> schedule = readSchedule(*timer, true);
        ASSERT_TRUE(schedule);
        EXPECT_EQ(schedule->interval, kPeriodNs);
        ASSERT_TRUE(schedule->armed);
        int64_t periods = (schedule->earliestNext - startedNoEarlierThan + kPeriodNs / 2) / kPeriodNs;
        int64_t slack = 100'000; // a margin for rounding in the kernel's report
        EXPECT_GE(schedule->latestNext + slack, startedNoEarlierThan + periods * kPeriodNs);
        EXPECT_LE(schedule->earliestNext - slack, startedNoLaterThan + periods * kPeriodNs);

        frames.stop();
        size_t count = ticks.size();
        QCoreApplication::processEvents();
        EXPECT_EQ(ticks.size(), count); // stopped means no more frames
        std::optional<Schedule> stopped = readSchedule(*timer, false);
        ASSERT_TRUE(stopped);
        EXPECT_FALSE(stopped->armed);
    }
}

} // namespace
} // namespace tarlo
