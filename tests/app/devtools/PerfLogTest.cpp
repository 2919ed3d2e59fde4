// Timed intervals: one begin and one end per interval, with ids that keep overlapping
// intervals of one name apart.
#include "app/devtools/PerfLog.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace tarlo;

// Collects interval events through a sink and checks their order, pairing and ids. The sink is
// process-wide state and its lambda holds a local vector by reference, so a test must set it back
// to null before that vector goes out of scope. The assertions run after that, on the events
// already gathered.
TEST(PerfLog, IntervalsBeginAndEndOnceWithTheirOwnIds) {
    std::vector<std::tuple<std::string, uint64_t, bool>> events;
    PerfLog::setSink(
        [&](const char* name, uint64_t id, bool begin) { events.emplace_back(name, id, begin); });
    PerfLog::Interval first = PerfLog::begin("parse");
    PerfLog::Interval second = PerfLog::begin("parse");
    PerfLog::end(first);
    PerfLog::end(second);
    PerfLog::setSink(nullptr);
    PerfLog::end(PerfLog::begin("layout")); // no sink: nothing recorded

    ASSERT_EQ(events.size(), 4u);
    // Both intervals are named "parse", so only the ids can tell which end belongs to which begin.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(events[0], std::make_tuple(std::string("parse"), first.id, true));
    // Events 0 and 1 are the two begins; the ends follow in the order they were called.
    EXPECT_EQ(events[2], std::make_tuple(std::string("parse"), first.id, false));
    EXPECT_EQ(events[3], std::make_tuple(std::string("parse"), second.id, false));
    EXPECT_GT(first.startedAt, 0u);
}

TEST(PerfLog, AnIntervalTimedElsewhereBeginsAndEndsAtOnce) {
    std::vector<std::tuple<std::string, uint64_t, bool>> events;
    PerfLog::setSink(
        [&](const char* name, uint64_t id, bool begin) { events.emplace_back(name, id, begin); });
    EXPECT_TRUE(PerfLog::enabled());
    // One call yields both events, begin first, under a shared id.
    PerfLog::record("placeUnits", 100, 250);
    PerfLog::setSink(nullptr);

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<0>(events[0]), "placeUnits");
    EXPECT_EQ(std::get<1>(events[0]), std::get<1>(events[1]));
    EXPECT_TRUE(std::get<2>(events[0]));
    EXPECT_FALSE(std::get<2>(events[1]));
}
