/*
 * Places edge labels and checks where they land. The first tests give hand-made paths to a Scene,
 * whose place() writes each label's size and point back into its edges, so expected numbers can be
 * worked out from the path and the measured size. The later ones parse a whole diagram and run the
 * full layout, then compare the label boxes with node frames and with points sampled along the
 * lines. Text is measured by HeuristicTextMeasurer, so tests read labelSize back instead of
 * assuming a width or height.
 */
#include "LayeredTestSupport.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/GraphParser.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarlo {
namespace {

// Stands in for the layout's routing: the path is taken as given, with labelPoint and labelSize
// left for placement to fill. Passing std::nullopt makes an unlabelled edge, which differs from an
// empty label. The default of no arrow keeps arrow margins out of the expected positions.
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
    // Mutable because the measuring interface is const, yet the test has to read back what it was
    // asked.
    mutable MeasuredFont font{};
    mutable double width = 0;
    // Leaves font and width alone, so what a test reads comes from a wrapped measure even if an
    // unwrapped one follows it.
    Size size(std::string_view text, MeasuredFont f) const override {
        return HeuristicTextMeasurer().size(text, f);
    }
    Size size(std::string_view text, MeasuredFont f, double w) const override {
        font = f;
        width = w;
        return HeuristicTextMeasurer().size(text, f, w);
    }
};

// Font and text are chosen by different rules. A label that is present, even an empty one,
// switches to the plain font, while the text falls back to the payload whenever the label is
// empty. With payload "msg" and label "", the text is therefore still "msg" but in edgeLabelPlain.
TEST(EdgeLabels, TextAndStyle) {
    RecordingMeasurer m;
    LayoutConfig config;
    Edge e = Edge::make("a", "b", 0);
    // With neither label nor payload there is no size at all, rather than a size of zero.
    EXPECT_FALSE(LayoutMetrics::edgeLabelSize(e, config, m));
    e.payload = "msg";
    ASSERT_TRUE(LayoutMetrics::edgeLabelSize(e, config, m));
    EXPECT_EQ(m.font, MeasuredFont::edgeLabel);
    // The wrap width that the default LayoutConfig yields; a change to those defaults moves this
    // number.
    EXPECT_EQ(m.width, 197);
    e.label = "";
    LayoutMetrics::edgeLabelSize(e, config, m);
    EXPECT_EQ(m.font, MeasuredFont::edgeLabelPlain);
    EXPECT_EQ(LayoutMetrics::edgeLabelText(e), "msg");
    e.label = "yes";
    EXPECT_EQ(LayoutMetrics::edgeLabelText(e), "yes");
}

// One input set for placement. Nodes and obstacles are separate lists because placement takes them
// separately, and both may stay empty. Fill the fields first and call place() last, as it works on
// the edges in place.
struct Scene {
    std::vector<LaidOutEdge> edges;
    std::vector<Rect> nodes;
    std::vector<Rect> obstacles;
    LayoutConfig config;
    void place() { LayoutMetrics::placeEdgeLabels(edges, nodes, obstacles, config, HeuristicTextMeasurer{}); }
};

// The anchor fraction depends on how many edges share an end: 0.5 for a lone edge, 0.74 when
// several leave one node and 0.26 when several enter one. A label thus moves away from the crowded
// end, and on paths 100 long the fractions read directly as x.
TEST(EdgeLabels, PreferredFractionsLeanTowardQuietEnds) {
    Scene s;
    // One lone edge, three fanning out of f, three converging on c; all horizontal, far apart.
    s.edges.push_back(edge("x", "y", {{0, 0}, {100, 0}}));
    // Rows lie 200 apart so that no label can push another off its first choice; only the shared
    // node name links these edges.
    for (int i = 0; i < 3; ++i)
        s.edges.push_back(edge("f", "t" + std::to_string(i), {{0, 200.0 + 200 * i}, {100, 200.0 + 200 * i}}));
    for (int i = 0; i < 3; ++i)
        s.edges.push_back(
            edge("s" + std::to_string(i), "c", {{0, 1000.0 + 200 * i}, {100, 1000.0 + 200 * i}}));
    s.place();
    // Horizontal edges take multiplier 0 first: the label is centred on the path.
    EXPECT_NEAR(s.edges[0].labelPoint->x, 50, 1e-6);
    // The shared end f is at x = 0, so the labels sit near the separate targets: 0.74 * 100 = 74.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s.edges[i].labelPoint->x, 74, 1e-6) << i;
    // Mirrored: the shared end c is at x = 100, so the labels sit near the separate sources, at
    // 0.26 * 100 = 26.
    for (int i = 4; i <= 6; ++i) EXPECT_NEAR(s.edges[i].labelPoint->x, 26, 1e-6) << i;
    for (const auto& e : s.edges) EXPECT_EQ(e.labelPoint->y, e.path[0].y);
}

// On a vertical edge the label moves up along the line by the gap plus half its own height, which
// puts its lower side exactly one gap above the middle. The gap is never less than 4: a lift of 0
// puts that side at y = 46, a lift of 10 at y = 40.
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

// A stored labelT beyond the path is pulled back until half the label's width and the arrowhead's
// 10 units fit before the end. The search for a free spot is skipped, so an obstacle covering
// everything changes nothing.
TEST(EdgeLabels, StoredPositionIsClampedToTheArrowRange) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {100, 0}}, "ab", ArrowKind::open));
    s.edges[0].edge.labelT = 1.2;
    s.obstacles.push_back({{-1000, -1000}, {3000, 3000}}); // ignored for stored positions
    s.place();
    Size size = *s.edges[0].labelSize;
    // For a label 20 wide this would be 1 - (10 + 10) / 100 = 0.8, an anchor at x = 80, instead of
    // the stored 1.2.
    double hi = 1 - (10 + size.width / 2) / 100;
    // Unlike a searched position on a horizontal edge, a stored one is moved off its anchor at
    // once, by the gap of 4 plus half the height.
    double d = 4 + size.height / 2;
    EXPECT_NEAR(s.edges[0].labelPoint->x, 100 * hi - d, 1e-6); // horizontal: moved along (-1, 0)
}

// Three edges that the usual search does not move: one with no text, one loop whose given point is
// already free, and one path without length.
TEST(EdgeLabels, EdgesWithoutPlacementKeepTheirPoint) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {100, 0}}, std::nullopt));
    s.edges[0].labelPoint = Point{7, 7};
    // A loop arrives with a point chosen beforehand. Placement still has to measure its text, so
    // the size is filled in while the point stays.
    s.edges.push_back(edge("a", "a", {{0, 0}, {30, 0}, {30, 20}, {0, 20}}, "self"));
    s.edges[1].labelPoint = Point{60, 10}; // clear of its loop
    // Both ends coincide, so there is no length to divide by and no direction to follow; the
    // result must still be a finite point.
    s.edges.push_back(edge("p", "q", {{5, 5}, {5, 5}}));
    s.place();
    EXPECT_FALSE(s.edges[0].labelSize);
    EXPECT_EQ(s.edges[0].labelPoint, (Point{7, 7}));
    EXPECT_TRUE(s.edges[1].labelSize);
    EXPECT_EQ(s.edges[1].labelPoint, (Point{60, 10}));
    EXPECT_EQ(s.edges[2].labelPoint, (Point{5, 5})); // zero length: fraction 0.5 at the point
}

// Both edges run along the same line, so they want the same spot. The node drives the first label
// from x = 100, and the second must then avoid the node's area and the first label too, which
// shows that placed labels count as obstacles for later ones.
TEST(EdgeLabels, AvoidsObstaclesAndEarlierLabels) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {200, 0}}));
    s.edges.push_back(edge("c", "d", {{0, 0}, {200, 0}}));
    s.nodes.push_back({{90, -10}, {20, 20}}); // covers the midpoint
    s.place();
    Rect first = centeredRect(*s.edges[0].labelPoint, *s.edges[0].labelSize);
    Rect second = centeredRect(*s.edges[1].labelPoint, *s.edges[1].labelSize);
    // Growing the box by 2 checks for a clear margin, not merely for the lack of overlap.
    EXPECT_FALSE(intersects(grown(s.nodes[0], 2), first));
    EXPECT_FALSE(intersects(grown(first, 2), second));
}

// Placement has to give a point even when no candidate is free. Candidates are ranked by how many
// things they hit, and a tie keeps the earliest, so the order in which they are tried is part of
// the result.
TEST(EdgeLabels, FullyBlockedLabelTakesFewestCollisions) {
    Scene s;
    s.edges.push_back(edge("a", "b", {{0, 0}, {200, 0}}));
    s.obstacles.push_back({{-1000, -1000}, {3000, 3000}});
    s.place();
    // Every candidate hits the one obstacle; the first candidate (fraction 0.5, multiplier 0) stays.
    EXPECT_NEAR(s.edges[0].labelPoint->x, 100, 1e-6);
    EXPECT_NEAR(s.edges[0].labelPoint->y, 0, 1e-9);
}

// A label keeps off a foreign line that crosses its first choice, wherever along that line the
// crossing lies: a straight line, one curve, a long spline crossing in its middle or at its end.
TEST(EdgeLabels, KeepOffForeignLines) {
    // The labelled edge runs from x = 0 to 200, so its first choice is at x = 100. The single
    // curve passes y = 0 at (95, 0) by its midpoint, (60 + 3 * 140 + 3 * 60 + 100) / 8 = 95; the
    // last spline merely ends there, at (100, 6).
    const struct {
        const char* name;
        std::vector<Point> line;
    } cases[] = {
        {"straight", {{100, -60}, {100, 60}}},
        {"one curve", {{60, -80}, {140, -20}, {60, 20}, {100, 80}}},
        {"long spline, crossed mid-way",
         {{-300, -40}, {-150, -30}, {0, -20}, {100, 0}, {200, 20}, {350, 30}, {500, 40}}},
        {"long spline, crossed at its end", {{600, -300}, {400, -200}, {200, -100}, {120, -20}, {100, 6}}},
    };
    for (const auto& c : cases) {
        Scene s;
        s.edges.push_back(edge("a", "b", {{0, 0}, {200, 0}}, "label"));
        // Unlabelled, so only its line, not a label of its own, can push the first label away.
        s.edges.push_back(edge("c", "d", c.line, std::nullopt));
        s.place();
        Rect label = centeredRect(*s.edges[0].labelPoint, *s.edges[0].labelSize);
        // The widest spline spans 800 units, so 401 samples lie close enough together that a line
        // through the label should not step over it between two of them.
        for (int k = 0; k <= 400; ++k)
            EXPECT_FALSE(contains(label, LayoutMetrics::point(c.line, k / 400.0))) << c.name << " at " << k;
    }
}

// The box a mark drawn at `tip` covers, reaching `reach` back along unit `u`, `half` to each side.
Rect markBox(Point tip, Point u, double reach, double half) {
    // side is u turned by a right angle and scaled to half, so tip and back, each plus or minus
    // side, are the mark's four corners. A tip at (0, 0) with u = (0, 1), reach 21 and half 6
    // gives x from -6 to 6 and y from 0 to 21.
    Point back = tip + reach * u, side{-u.y * half, u.x * half};
    // Taking the extremes of all four corners lets u point any way, backwards included. For a
    // slanted u the box is larger than the mark itself, so a check against it is the stricter one.
    double x0 = std::min({tip.x - side.x, tip.x + side.x, back.x - side.x, back.x + side.x});
    double x1 = std::max({tip.x - side.x, tip.x + side.x, back.x - side.x, back.x + side.x});
    double y0 = std::min({tip.y - side.y, tip.y + side.y, back.y - side.y, back.y + side.y});
    double y1 = std::max({tip.y - side.y, tip.y + side.y, back.y - side.y, back.y + side.y});
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Marks take room at both ends of an edge, and a label over them would hide what they say. The
// boxes are worked out here from the path alone, independently of what placement used.
TEST(EdgeLabels, StayOffEndMarks) {
    struct Case {
        const char* name;
        std::vector<Point> path;
        bool cardinality; // crow's feet and bars, else arrowheads
        bool neighbour;   // a second, unlabelled edge ends beside the first one's middle
    };
    // Marks of 21 at each end leave 38 free on the edge of length 80. On the one of length 40 they
    // overlap, so no spot on the line is free and the label has to go beside it. Arrowheads of 10
    // leave 16 on the edge of length 36.
    const Case cases[] = {
        {"short vertical, room between the marks", {{0, 0}, {0, 80}}, true, false},
        {"too short to fit between the marks", {{0, 0}, {0, 40}}, true, false},
        {"short horizontal", {{0, 0}, {100, 0}}, true, false},
        {"arrowheads on a short edge", {{0, 0}, {0, 36}}, false, false},
        {"a neighbour's mark at the middle", {{0, 0}, {0, 120}}, true, true},
    };
    for (const Case& c : cases) {
        Scene s;
        s.edges.push_back(edge("role", "member", c.path, "grants"));
        // Valid only until the next push_back, which may move the edges in memory; finish with e
        // before the neighbour is added below.
        Edge& e = s.edges[0].edge;
        if (c.cardinality) {
            e.tailCardinality = ERCardinality::exactlyOne;
            e.headCardinality = ERCardinality::zeroOrMany;
        } else {
            e.arrow = e.tailArrow = ArrowKind::filled;
        }
        // How far each kind of mark reaches along the line and to each side of it.
        const double reach = c.cardinality ? 21 : 10, half = c.cardinality ? 6 : 5.5;
        Point a = c.path.front(), b = c.path.back(), d = b - a;
        // The chord's unit vector equals the edge's direction because these paths are straight.
        // Both marks reach inwards, hence u at the start and -u at the end.
        Point u = (1 / std::hypot(d.x, d.y)) * d;
        std::vector<Rect> marks = {markBox(a, u, reach, half), markBox(b, -1 * u, reach, half)};
        if (c.neighbour) {
            // Ends at the middle of the first edge, coming from the right.
            Point tip = a + 0.5 * d + Point{8, 0};
            // On the edge from (0, 0) to (0, 120) the tip lies at (8, 60), so this mark covers x 8
            // to 29 and y 54 to 66, right beside the spot the label would take first.
            s.edges.push_back(edge("site", "member2", {tip + Point{60, 0}, tip}, std::nullopt));
            s.edges[1].edge.headCardinality = ERCardinality::oneOrMany;
            marks.push_back(markBox(tip, {1, 0}, 21, 6));
        }
        s.place();
        ASSERT_TRUE(s.edges[0].labelPoint) << c.name;
        Rect label = centeredRect(*s.edges[0].labelPoint, *s.edges[0].labelSize);
        for (const Rect& m : marks) EXPECT_FALSE(intersects(m, label)) << c.name;
    }
}

// Where a short gap leaves no free spot, a label may cross a line but not hide a node's name.
TEST(EdgeLabels, CrowdedLabelsKeepOffNodes) {
    // In each source labels compete for the space between neighbouring nodes. The bundle is the
    // tightest: three labelled transitions join S0 and S1 alone.
    const struct {
        const char* name;
        DiagramKind kind;
        const char* source;
    } cases[] = {
        {"twin transitions", DiagramKind::state,
         "stateDiagram-v2\n[*] --> Draft\nDraft --> Review : submit\nReview --> Draft : changes\n"
         "Review --> Published : approve\nPublished --> [*]"},
        {"a bundle in a short gap", DiagramKind::state,
         "stateDiagram-v2\nS0 --> S1 : changes requested\nS1 --> S2 : changes requested\nS2 --> S3\n"
         "S1 --> S0 : ok\nS1 --> S0 : changes requested\nS2 --> S0 : x"},
        {"association with multiplicities", DiagramKind::classDiagram,
         "classDiagram\nclass Document {\n+String path\n+diagrams() List\n}\n"
         "class Diagram {\n+Kind kind\n}\nDocument \"1\" --> \"*\" Diagram : holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutDiagram laid = testing::lay(GraphParser::parse(testing::sourceLines(c.source), c.kind));
        // Compares each label with every node, the ends of its own edge included. Crossing a line
        // is not checked, as a crowded label may do that.
        for (const LaidOutEdge& e : laid.edges) {
            if (!e.labelPoint || !e.labelSize) continue; // an unlabelled edge keeps a point, no size
            Rect label = centeredRect(*e.labelPoint, *e.labelSize);
            for (const LaidOutNode& n : laid.nodes)
                EXPECT_FALSE(intersects(label, n.frame)) << e.id << " on " << n.id;
        }
    }
}

// Two transitions each way between two states: the lines stay apart along their whole length
// (so they never cross), and each label sits by its own line, clear of the twin and of nodes.
TEST(EdgeLabels, TwinsStandApartEachLabelByItsLine) {
    // The cases vary the direction and the label length, since side by side lines need room across
    // the flow and long labels need more of it.
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"top to bottom, short gap", "stateDiagram-v2\n[*] --> Draft\nDraft --> Review : submit\n"
                                     "Review --> Draft : changes\nReview --> Published : approve"},
        {"left to right", "stateDiagram-v2\ndirection LR\n[*] --> Draft\nDraft --> Review : submit\n"
                          "Review --> Draft : changes\nReview --> Published : approve"},
        {"long labels", "stateDiagram-v2\nIdle --> Running : start the worker pool\n"
                        "Running --> Idle : drain and stop every worker"},
        {"left to right, long labels",
         "stateDiagram-v2\ndirection LR\nIdle --> Running : start the worker pool\n"
         "Running --> Idle : drain and stop every worker"},
    };
    auto samples = [](const LaidOutEdge& e) {
        std::vector<Point> points;
        for (int k = 0; k <= 64; ++k) points.push_back(LayoutMetrics::point(e.path, k / 64.0));
        return points;
    };
    // Shortest distance from the box to the sampled points, 0 when one lies inside. Per axis, the
    // three-way maximum is 0 between the sides and the overshoot beyond them: for x 0 to 10 and y
    // 0 to 4, the point (13, 8) gives 3 and 4, so 5.
    auto distanceTo = [](const Rect& r, const std::vector<Point>& points) {
        double least = std::numeric_limits<double>::infinity();
        for (Point p : points) {
            double dx = std::max({minX(r) - p.x, 0.0, p.x - maxX(r)});
            double dy = std::max({minY(r) - p.y, 0.0, p.y - maxY(r)});
            least = std::min(least, std::hypot(dx, dy));
        }
        return least;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutDiagram laid =
            testing::lay(GraphParser::parse(testing::sourceLines(c.source), DiagramKind::state));
        // Picks the two opposite transitions by name, leaving out the start transition and the one
        // to Published. The pointers refer into laid.edges, so laid must stay unchanged while they
        // are used.
        std::vector<const LaidOutEdge*> twins;
        for (const LaidOutEdge& e : laid.edges)
            if ((e.edge.from == "Draft" || e.edge.from == "Review" || e.edge.from == "Idle" ||
                 e.edge.from == "Running") &&
                e.edge.to != "Published")
                twins.push_back(&e);
        // Stops here if a source or the filter changes, since the code below indexes both entries.
        ASSERT_EQ(twins.size(), 2u);
        const auto a = samples(*twins[0]), b = samples(*twins[1]);
        // Compares each sample with each of the twin's, not just those with equal k: the two lines
        // run in opposite directions, so equal k means different places.
        double apart = std::numeric_limits<double>::infinity();
        for (Point p : a)
            for (Point q : b) apart = std::min(apart, distance(p, q));
        EXPECT_GT(apart, 12);
        for (size_t k = 0; k < 2; ++k) {
            const LaidOutEdge& own = *twins[k];
            Rect label = centeredRect(*own.labelPoint, *own.labelSize);
            // More than 1 from the twin's line and less than 6 from its own, so a reader can tell
            // which line a label belongs to.
            EXPECT_GT(distanceTo(label, k == 0 ? b : a), 1) << own.id;
            EXPECT_LT(distanceTo(label, k == 0 ? a : b), 6) << own.id;
            for (const LaidOutNode& n : laid.nodes)
                EXPECT_FALSE(intersects(label, n.frame)) << own.id << " on " << n.id;
        }
    }
}

} // namespace
} // namespace tarlo
