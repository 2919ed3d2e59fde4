/*
 * Checks the measuring of a timed scroll, first as plain arithmetic on given frame times, then as
 * real runs on a scroll area. A run needs an attached area and a speed above zero, advances while
 * `waitFor` lets the event loop turn, and leaves its outcome in `latestPerformanceResult`. A
 * callback can receive the same result, which is how the hidden-area test notices the end.
 */
#include "CanvasTestSupport.h"
#include "app/canvas/DocumentScrollController.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(ScrollPerformance, Statistics) {
    auto r =
        scrollPerformanceResult(1, 0.083, 400, {0.016, 0.017, 0.050}, {1.0 / 60, 1.0 / 60, 1.0 / 60}, 500);
    EXPECT_EQ(r.frameCount, 3);
    // The 50 ms frame spans three refreshes of 1/60 s, so two were missed; 16 and 17 ms count as
    // none. The ratio below is 2 / (3 + 2) = 0.4.
    EXPECT_EQ(r.estimatedMissedFrames, 2);
    EXPECT_DOUBLE_EQ(r.expectedFrameInterval, 1.0 / 60);
    EXPECT_DOUBLE_EQ(r.p95FrameInterval, 0.050);
    EXPECT_DOUBLE_EQ(r.p99FrameInterval, 0.050);
    EXPECT_DOUBLE_EQ(r.maximumFrameInterval, 0.050);
    Json report = r.report();
    EXPECT_EQ(report.size(), 12u);
    EXPECT_DOUBLE_EQ(report["p95FrameMS"].get<double>(), 50);
    EXPECT_DOUBLE_EQ(report["missedFrameRatio"].get<double>(), 2.0 / 5);

    // Neither the zero nor the lone 1/120 may sway the expected interval. With no frames the ratio
    // must be 0, not 0 / 0.
    auto zeros = scrollPerformanceResult(1, 0, 1, {}, {0, 1.0 / 60, 1.0 / 60, 1.0 / 120}, 0);
    EXPECT_DOUBLE_EQ(zeros.expectedFrameInterval, 1.0 / 60);
    EXPECT_EQ(zeros.report()["missedFrameRatio"], 0.0);
    EXPECT_EQ(scrollPerformanceResult(1, 0, 1, {}, {}, 0).report()["refreshHz"], 0.0);

    struct Case {
        double elapsed, offset;
    } path[] = {{1, 400}, {2, 200}, {3, 200}, {2.5, 0}};
    // The offset runs back and forth between 0 and 500. At 400 per second, 2 s is 800 travelled,
    // 300 past the end, so 200; 2.5 s is 1000, back at 0.
    for (const Case& c : path) EXPECT_DOUBLE_EQ(scrollRunOffset(400, c.elapsed, 500), c.offset) << c.elapsed;
}

// A shown 320x400 scroll area over 5,000 points of content.
struct TallScrollArea {
    QScrollArea area;
    TallScrollArea() {
        auto* content = new QWidget;
        content->setFixedSize(300, 5000);
        area.setWidget(content);
        area.resize(320, 400);
        area.show();
    }
};

TEST(ScrollPerformance, RunScrollsAndFinishesOnTime) {
    TallScrollArea tall;
    QScrollArea& area = tall.area;
    DocumentScrollController scroll;
    EXPECT_FALSE(scroll.startPerformanceRun(1000, 0.3)); // nothing attached
    scroll.attach(&area);
    EXPECT_FALSE(scroll.startPerformanceRun(0, 0.3));
    std::vector<double> offsets;
    scroll.onScroll = [&](double y) { offsets.push_back(y); };
    ASSERT_TRUE(scroll.startPerformanceRun(2000, 0.3));
    EXPECT_TRUE(scroll.isPerformanceScrollRunning());
    ASSERT_TRUE(test::waitFor([&] { return !scroll.isPerformanceScrollRunning(); }, 10000));
    ASSERT_TRUE(scroll.latestPerformanceResult());
    EXPECT_GE(scroll.latestPerformanceResult()->elapsedDuration, 0.3);
    EXPECT_GT(scroll.latestPerformanceResult()->frameCount, 3);
    EXPECT_FALSE(offsets.empty());
    // At 2000 per second, 0.3 s covers about 600, so a value above 4000 is the end of the scroll
    // range, not the position reached.
    EXPECT_GT(scroll.latestPerformanceResult()->maximumScrollOffset, 4000);
}

TEST(ScrollPerformance, RunWithoutFramesEndsTwoSecondsAfterItsDuration) {
    TallScrollArea tall;
    QScrollArea& area = tall.area;
    area.hide(); // keeps its scroll range, draws no frame
    DocumentScrollController scroll;
    scroll.attach(&area);
    std::optional<DocumentScrollPerformanceResult> done;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(scroll.startPerformanceRun(2000, 0.2, [&](const auto& r) { done = r; }));
    // The limit is a timer of the same event loop, due after the run's end: it fires after the
    // run's however late a busy machine runs both.
    std::optional<bool> endedBeforeLimit;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, [&] { endedBeforeLimit = done.has_value(); });
    // The run should end at 0.2 + 2 = 2.2 s, which leaves 1.3 s before this limit.
    limit.start(3500);
    ASSERT_TRUE(test::waitFor([&] { return done.has_value(); }, 6000));
    double seconds = clock.elapsed() / 1000.0;
    EXPECT_GE(seconds, 2.2);
    ASSERT_TRUE(test::waitFor([&] { return endedBeforeLimit.has_value(); }, 6000));
    EXPECT_TRUE(*endedBeforeLimit) << "ended " << seconds << " s after its start";
    EXPECT_EQ(done->frameCount, 0);
    // The result carries the duration asked for, without the two seconds spent waiting for frames.
    EXPECT_DOUBLE_EQ(done->elapsedDuration, 0.2);
    EXPECT_FALSE(scroll.isPerformanceScrollRunning());
    EXPECT_EQ(scroll.latestPerformanceResult(), done);
}

} // namespace
} // namespace tarlo
