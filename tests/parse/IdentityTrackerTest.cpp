/*
 * Gives a fresh IdentityTracker one list of keys, then checks the ids it hands out for the next. A
 * key met in the previous list keeps its id, an unmatched key can take an id left free, and
 * otherwise a new number is drawn.
 */
#include <gtest/gtest.h>

#include "engine/parse/IdentityTracker.h"

namespace tarlo {
namespace {

using Keys = std::vector<int64_t>;

struct TrackCase {
    const char* name;
    Keys previous;
    Keys next;
    Keys ids;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackCases : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackCases, AssignsIds) {
    const TrackCase& c = GetParam();
    IdentityTracker tracker;
    tracker.assignStableIDs(c.previous); // ids 0, 1, 2, ... in order
    EXPECT_EQ(tracker.assignStableIDs(c.next), c.ids);
}

// Keys start at 100 so that none can be mistaken for an expected id.
enum : int64_t { A = 100, B, C, X, Y };

// In the last case B and C keep 1 and 2, X takes A's free 0, and Y gets the new number 3.
INSTANTIATE_TEST_SUITE_P(
    IdentityTracker, TrackCases,
    ::testing::Values(TrackCase{"SameList", {A, B, C}, {A, B, C}, {0, 1, 2}},
                      TrackCase{"Reordered", {A, B, C}, {C, A, B}, {2, 0, 1}},
                      TrackCase{"DuplicatesInOrder", {A, B, A}, {A, A}, {0, 2}},
                      TrackCase{"InsertedAtFront", {A, B}, {X, A, B}, {2, 0, 1}},
                      TrackCase{"EditedMiddleTakesFreeId", {A, B, C}, {A, X, C}, {0, 1, 2}},
                      TrackCase{"FreeIdsByPosition", {A, B, C}, {X, C, Y}, {0, 2, 1}},
                      TrackCase{"CursorOnlyMovesForward", {A, B, C}, {B, X, Y, C}, {1, 0, 3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdentityTracker, EmptyListForgetsButNeverReusesIds) {
    IdentityTracker tracker;
    EXPECT_EQ(tracker.assignStableIDs({A, B, C}), (Keys{0, 1, 2}));
    EXPECT_EQ(tracker.nextID(), 3);
    EXPECT_EQ(tracker.assignStableIDs({}), Keys{});
    // The empty pass dropped A and B, so they count as new and numbering goes on from 3.
    EXPECT_EQ(tracker.assignStableIDs({A, B}), (Keys{3, 4}));
}

} // namespace
} // namespace tarlo
