/*
 * Checks where notes are placed around the nodes they belong to. Each test fills a Board with
 * obstacles, edges or settings and calls place, which hands them to LayoutMetrics::placeNotes with
 * a lookup for the anchors' frames. A note first tries its natural place beside the anchor, then
 * searches outward when that is taken, and gets a leader line once it ends up far away.
 */
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"

#include <gtest/gtest.h>

#include <map>

namespace tarlo {
namespace {

// Every note text measures 60 x 20; remembers the wrap width.
class NoteMeasurer : public TextMeasuring {
  public:
    // Mutable because size is const in the interface. It keeps the width from the latest wrapped
    // measurement only.
    mutable double width = 0;
    Size size(std::string_view, MeasuredFont) const override { return {60, 20}; }
    Size size(std::string_view, MeasuredFont, double w) const override {
        width = w;
        return {60, 20};
    }
};

// Placement defaults to over, which the tests below expect under the anchor.
Note note(std::string id, std::vector<std::string> anchors, NotePlacement placement = NotePlacement::over) {
    Note n;
    n.id = std::move(id);
    n.text = "**note**";
    n.nodeIDs = std::move(anchors);
    n.placement = placement;
    return n;
}

struct Board {
    std::map<std::string, Rect> anchors{
        {"a", {{0, 0}, {100, 40}}}, {"b", {{200, 100}, {50, 50}}}, {"wide", {{0, 0}, {300, 40}}}};
    std::vector<Rect> obstacles;
    std::vector<LaidOutEdge> edges;
    LayoutConfig config;
    NoteMeasurer measurer;
    std::vector<LaidOutNote> place(const std::vector<Note>& notes) {
        // Returns an empty optional for an unknown id, which is how the tests name an anchor that
        // doesn't exist.
        auto lookup = [&](const std::string& id) -> std::optional<Rect> {
            auto it = anchors.find(id);
            return it == anchors.end() ? std::nullopt : std::optional<Rect>(it->second);
        };
        return LayoutMetrics::placeNotes(notes, lookup, obstacles, edges, config, measurer);
    }
};

// The 60 x 20 text gives a 60 x 23 frame. Below anchor a it is centred at 50 - 30 = 20, with a gap
// of 12 under 40, so y = 52. At the sides the gap is 16: 0 - 16 - 60 = -76 and 100 + 16 = 116. The
// union of a and b spans 250 x 150, giving x = 125 - 30 = 95 and y = 150 + 12 = 162, and the
// missing id is skipped.
TEST(NotePlacement, NaturalPlaces) {
    struct Case {
        const char* name;
        Note note;
        Rect expected;
    } cases[] = {
        {"over goes below", note("n", {"a"}), {{20, 52}, {60, 23}}},
        {"left of", note("n", {"a"}, NotePlacement::leftOf), {{-76, 8.5}, {60, 23}}},
        {"right of", note("n", {"a"}, NotePlacement::rightOf), {{116, 8.5}, {60, 23}}},
        {"two anchors use their union", note("n", {"a", "missing", "b"}), {{95, 162}, {60, 23}}},
    };
    for (const auto& c : cases) {
        Board board;
        auto placed = board.place({c.note});
        ASSERT_EQ(placed.size(), 1u) << c.name;
        EXPECT_EQ(placed[0].frame, c.expected) << c.name;
        EXPECT_FALSE(placed[0].leaderTo) << c.name;
    }
    Board board;
    EXPECT_EQ(board.place({note("n", {"b"})})[0].anchorFrame, board.anchors["b"]);
    // A note with no known anchor is dropped from the result, not placed at some default spot.
    EXPECT_TRUE(board.place({note("n", {"nothing"})}).empty());
}

TEST(NotePlacement, WrapWidthFollowsTheAnchor) {
    Board board;
    // An anchor 300 wide allows a wider wrap than one 100 wide: 244 against 152.
    board.place({note("n", {"wide"})});
    EXPECT_EQ(board.measurer.width, 244);
    board.place({note("n", {"a"})});
    EXPECT_EQ(board.measurer.width, 152);
}

TEST(NotePlacement, SearchesOutwardWhenBlocked) {
    Board board;
    board.obstacles.push_back({{116, 8.5}, {60, 23}}); // the natural place of a rightOf note
    auto placed = board.place({note("n", {"a"}, NotePlacement::rightOf)});
    // Distance 0 straight right is the natural place again; next comes diagonally below.
    EXPECT_NEAR(midX(placed[0].frame), 50 + 0.7 * 96, 1e-9);
    EXPECT_NEAR(midY(placed[0].frame), 20 + 0.7 * 45.5, 1e-9);
    // The centre moved only about 43 from its natural place at (146, 20), too little for a leader.
    EXPECT_FALSE(placed[0].leaderTo);

    // Blocking everything near makes the note travel far, and it gets a leader to the anchor.
    board.obstacles = {{{-100, -100}, {400, 300}}};
    placed = board.place({note("n", {"a"}, NotePlacement::rightOf)});
    ASSERT_TRUE(placed[0].leaderTo);
    // 60 is measured from the natural centre, not from the anchor.
    EXPECT_GT(distance(center(placed[0].frame), {146, 20}), 60);
    EXPECT_FALSE(intersects(grown(board.obstacles[0], 6), placed[0].frame));
    Point leader = *placed[0].leaderTo;
    // One coordinate of the leader's end must match the anchor's right side at 100, its bottom at
    // 40 or its top at 0.
    EXPECT_TRUE(std::abs(leader.x - 100) < 1e-9 || std::abs(leader.y - 40) < 1e-9 ||
                std::abs(leader.y) < 1e-9);
}

TEST(NotePlacement, LaterNotesAvoidEarlierOnes) {
    Board board;
    // Both notes have the same natural place, so the second has to move and keep 6 clear of the
    // first.
    auto placed = board.place({note("n1", {"a"}), note("n2", {"a"})});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FALSE(intersects(grown(placed[0].frame, 6), placed[1].frame));
}

TEST(NotePlacement, EdgeSamplesMoveNotesButGapsDoNot) {
    Board board;
    LaidOutEdge through;
    through.path = {{50, 63}, {50, 500}}; // first sample inside the natural frame
    board.edges.push_back(through);
    auto placed = board.place({note("n", {"a"})});
    EXPECT_NE(placed[0].frame.origin, (Point{20, 52}));

    // This line runs straight through the natural frame, but the points sampled along it fall
    // outside x = 20 to 80. Only samples count as blocking, so the note stays.
    board.edges[0].path = {{-1000, 63}, {1000, 63}}; // crosses, samples far apart
    placed = board.place({note("n", {"a"})});
    EXPECT_EQ(placed[0].frame.origin, (Point{20, 52}));
}

TEST(NotePlacement, DegenerateStepsStayAtTheNaturalPlace) {
    // A negative, zero or NaN step can't move the search outward, and 1e-12 would need a huge
    // number of rounds. With no free spot to end it early, the call still has to return, with the
    // note at its natural place.
    for (double step : {-12.0, 0.0, std::nan(""), 1e-12}) {
        Board board;
        board.config.noteSearchStep = step;
        board.obstacles.push_back({{-2000, -2000}, {4000, 4000}}); // nowhere is free
        auto placed = board.place({note("n", {"a"})});
        EXPECT_EQ(placed[0].frame.origin, (Point{20, 52})) << step;
    }
}

} // namespace
} // namespace tarlo
