#include "engine/layout/HeuristicTextMeasurer.h"
#include "engine/layout/LayoutGeometry.h"
#include "engine/layout/LayoutMetrics.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

LaidOutEdge edge(const std::string& from, const std::string& to, std::vector<Point> path,
                 std::optional<std::string> label = "ab", ArrowKind arrow = ArrowKind::none) {
    LaidOutEdge e;
    e.edge = Edge::make(from, to, 0);
    e.edge.label = std::move(label);
    e.edge.arrow = arrow;
    e.id = e.edge.id;
    e.path = std::move(path);
    return e;
}

// Remembers the font and width of the last wrapped measure.
class RecordingMeasurer : public TextMeasuring {
  public:
    mutable MeasuredFont font{};
    mutable double width = 0;
    Size size(std::string_view text, MeasuredFont f) const override {
        return HeuristicTextMeasurer().size(text, f);
    }
    Size size(std::string_view text, MeasuredFont f, double w) const override {
        font = f;
        width = w;
        return HeuristicTextMeasurer().size(text, f, w);
    }
};

TEST(EdgeLabels, TextAndStyle) {
    RecordingMeasurer m;
    LayoutConfig config;
    Edge e = Edge::make("a", "b", 0);
    EXPECT_FALSE(LayoutMetrics::edgeLabelSize(e, config, m));
    e.payload = "msg";
    ASSERT_TRUE(LayoutMetrics::edgeLabelSize(e, config, m));
    EXPECT_EQ(m.font, MeasuredFont::edgeLabel);
    EXPECT_EQ(m.width, 197);
    e.label = "";
    LayoutMetrics::edgeLabelSize(e, config, m);
    EXPECT_EQ(m.font, MeasuredFont::edgeLabelPlain);
    EXPECT_EQ(LayoutMetrics::edgeLabelText(e), "msg");
    e.label = "yes";
    EXPECT_EQ(LayoutMetrics::edgeLabelText(e), "yes");
}

struct Scene {
    std::vector<LaidOutEdge> edges;
    std::vector<Rect> nodes;
    std::vector<Rect> obstacles;
    LayoutConfig config;
    void place() { LayoutMetrics::placeEdgeLabels(edges, nodes, obstacles, config, HeuristicTextMeasurer{}); }
};

TEST(EdgeLabels, PreferredFractionsLeanTowardQuietEnds) {
    Scene s;
    // One lone edge, three fanning out of f, three converging on c; all horizontal, far apart.
    s.edges.push_back(edge("x", "y", {{0, 0}, {100, 0}}));
    for (int i = 0; i < 3; ++i)
        s.edges.push_back(edge("f", "t" + std::to_string(i), {{0, 200.0 + 200 * i}, {100, 200.0 + 200 * i}}));
    for (int i = 0; i < 3; ++i)
        s.edges.push_back(
            edge("s" + std::to_string(i), "c", {{0, 1000.0 + 200 * i}, {100, 1000.0 + 200 * i}}));
    s.place();
    // Horizontal edges take multiplier 0 first: the label is centred on the path.
    EXPECT_NEAR(s.edges[0].labelPoint->x, 50, 1e-6);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s.edges[i].labelPoint->x, 74, 1e-6) << i;
    for (int i = 4; i <= 6; ++i) EXPECT_NEAR(s.edges[i].labelPoint->x, 26, 1e-6) << i;
    for (const auto& e : s.edges) EXPECT_EQ(e.labelPoint->y, e.path[0].y);
}

TEST(EdgeLabels, VerticalEdgeLiftsLabelAboveTheAnchor) {
    for (double lift : {0.0, 10.0}) {
        Scene s;
        s.config.edgeLabelLift = lift;
        s.edges.push_back(edge("a", "b", {{0, 0}, {0, 100}}));
        s.place();
        double d = std::max(4.0, lift) + s.edges[0].labelSize->height / 2;
        EXPECT_NEAR(s.edges[0].labelPoint->x, 0, 1e-9);
        EXPECT_NEAR(s.edges[0].labelPoint->y, 50 - d, 1e-9) << lift;
    }
}

TEST(EdgeLabels, StoredPositionIsClampedToTheArrowRange) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {100, 0}}, "ab", ArrowKind::open));
    s.edges[0].edge.labelT = 1.2;
    s.obstacles.push_back({{-1000, -1000}, {3000, 3000}}); // ignored for stored positions
    s.place();
    Size size = *s.edges[0].labelSize;
    double hi = 1 - (10 + size.width / 2) / 100;
    double d = 4 + size.height / 2;
    EXPECT_NEAR(s.edges[0].labelPoint->x, 100 * hi - d, 1e-6); // horizontal: moved along (-1, 0)
}

TEST(EdgeLabels, EdgesWithoutPlacementKeepTheirPoint) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {100, 0}}, std::nullopt));
    s.edges[0].labelPoint = Point{7, 7};
    s.edges.push_back(edge("a", "a", {{0, 0}, {30, 0}, {30, 20}, {0, 20}}, "self"));
    s.edges[1].labelPoint = Point{40, 10};
    s.edges.push_back(edge("p", "q", {{5, 5}, {5, 5}}));
    s.place();
    EXPECT_FALSE(s.edges[0].labelSize);
    EXPECT_EQ(s.edges[0].labelPoint, (Point{7, 7}));
    EXPECT_TRUE(s.edges[1].labelSize);
    EXPECT_EQ(s.edges[1].labelPoint, (Point{40, 10}));
    EXPECT_EQ(s.edges[2].labelPoint, (Point{5, 5})); // zero length: fraction 0.5 at the point
}

TEST(EdgeLabels, AvoidsObstaclesAndEarlierLabels) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {200, 0}}));
    s.edges.push_back(edge("c", "d", {{0, 0}, {200, 0}}));
    s.nodes.push_back({{90, -10}, {20, 20}}); // covers the midpoint
    s.place();
    Rect first = centeredRect(*s.edges[0].labelPoint, *s.edges[0].labelSize);
    Rect second = centeredRect(*s.edges[1].labelPoint, *s.edges[1].labelSize);
    EXPECT_FALSE(intersects(grown(s.nodes[0], 2), first));
    EXPECT_FALSE(intersects(grown(first, 2), second));
}

TEST(EdgeLabels, FullyBlockedLabelTakesFewestCollisions) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {200, 0}}));
    s.obstacles.push_back({{-1000, -1000}, {3000, 3000}});
    s.place();
    // Every candidate hits the one obstacle; the first candidate (fraction 0.5, multiplier 0) stays.
    EXPECT_NEAR(s.edges[0].labelPoint->x, 100, 1e-6);
    EXPECT_NEAR(s.edges[0].labelPoint->y, 0, 1e-9);
}

} // namespace
} // namespace tarlo
