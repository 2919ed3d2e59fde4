// The layered layout driver: phases, records, mirroring, and invariants on random graphs.
#include "engine/layout/layered/LayeredLayout.h"
#include "LayeredTestSupport.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/layered/LayeredWork.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/parse/GraphParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

const LaidOutEdge& edgeAt(const LaidOutDiagram& laid, size_t i) {
    return laid.edges.at(i);
}

const LaidOutNode& nodeNamed(const LaidOutDiagram& laid, const std::string& id) {
    for (const auto& n : laid.nodes)
        if (n.id == id) return n;
    throw std::runtime_error("no node " + id);
}

Diagram sampleDiagram(Direction direction) {
    Diagram d = graphDiagram(direction);
    d.nodes = {node("a", "G"), node("b", "G"), node("c"), node("d"), node("e")};
    d.groups = {Group::make("G", std::nullopt, {"a", "b"})};
    d.groups[0].caption = "the group";
    addEdge(d, "a", "b", "inside");
    addEdge(d, "b", "c");
    addEdge(d, "c", "d", "next");
    addEdge(d, "a", "d");
    addEdge(d, "d", "d", "self");
    addEdge(d, "c", "e");
    d.notes = {Note{"n1", "a note", {"c"}, NotePlacement::rightOf, 0}};
    return d;
}

} // namespace

TEST(LayeredLayout, EmptyAndUnresolved) {
    Diagram empty = graphDiagram();
    addEdge(empty, "x", "y");
    empty.groups = {Group::make("G", std::nullopt, {"x"})};
    empty.notes = {Note{"n", "text", {"x"}, NotePlacement::over, 0}};
    auto laid = lay(empty);
    EXPECT_TRUE(laid.nodes.empty() && laid.edges.empty() && laid.groups.empty() && laid.notes.empty());
    EXPECT_EQ(laid.bounds, (Rect{{0, 0}, {120, 60}}));

    Diagram d = graphDiagram();
    d.nodes = {node("a"), node("b")};
    addEdge(d, "a", "ghost");
    addEdge(d, "a", "b");
    d.groups = {Group::make("nobody", std::nullopt, {"ghost"})};
    laid = lay(d);
    ASSERT_EQ(laid.edges.size(), 1u);
    EXPECT_EQ(laid.edges[0].edge.to, "b");
    EXPECT_TRUE(laid.groups.empty());
    EXPECT_TRUE(laid.edges[0].curved);
    EXPECT_EQ(laid.edges[0].depth, 0);
    EXPECT_FALSE(laid.edges[0].branch);
    EXPECT_TRUE(laid.edges[0].headTrim.has_value());
    EXPECT_FALSE(laid.edges[0].tailTrim.has_value());
}

TEST(LayeredLayout, NodeRecords) {
    Diagram d = graphDiagram();
    Node cls = node("C");
    cls.shape = NodeShape::classBox;
    cls.members = {"+id: int", "+name: String"};
    Node bare = node("E");
    bare.shape = NodeShape::entity;
    Node twin = node("C");
    twin.shape = NodeShape::rectangle;
    d.nodes = {cls, bare, twin};
    auto laid = lay(d);
    ASSERT_EQ(laid.nodes.size(), 3u);
    EXPECT_EQ(laid.nodes[0].memberHeaderHeight, 38);
    EXPECT_EQ(laid.nodes[0].memberRowPitch, 16);
    EXPECT_FALSE(laid.nodes[1].memberHeaderHeight);
    EXPECT_FALSE(laid.nodes[2].memberRowPitch);
    EXPECT_EQ(laid.nodes[0].frame, laid.nodes[2].frame); // shared id, one frame
}

TEST(LayeredLayout, ParallelEdgesFan) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> ends;
        std::vector<double> shifts; // control-point shift across the flow, per edge
    };
    // a above b: the normal from a to b points to -x, so the first edge bows to +x.
    const Case cases[] = {
        {"three edges one way", {{"a", "b"}, {"a", "b"}, {"a", "b"}}, {24, 0, -24}},
        {"one each way", {{"a", "b"}, {"b", "a"}}, {12, -12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = graphDiagram();
        d.nodes = {node("a"), node("b")};
        for (const auto& [from, to] : c.ends) addEdge(d, from, to);
        auto laid = lay(d);
        Diagram single = graphDiagram();
        single.nodes = d.nodes;
        addEdge(single, "a", "b");
        auto plain = lay(single);
        double baseline = plain.edges[0].path[1].x;
        ASSERT_EQ(laid.edges.size(), c.shifts.size());
        for (size_t i = 0; i < c.shifts.size(); ++i) {
            const auto& path = edgeAt(laid, i).path;
            ASSERT_EQ(path.size(), 4u);
            double control = d.edges[i].from == "a" ? path[1].x : path[2].x;
            EXPECT_NEAR(control - baseline, c.shifts[i], 1e-9) << i;
        }
        // The ends on a stand apart in the order of the control points' shifts.
        for (size_t i = 0; i + 1 < c.shifts.size(); ++i) {
            const auto& p = edgeAt(laid, i).path;
            const auto& q = edgeAt(laid, i + 1).path;
            double here = d.edges[i].from == "a" ? p.front().x : p.back().x;
            double next = d.edges[i + 1].from == "a" ? q.front().x : q.back().x;
            EXPECT_GT(here - next, 15) << i;
        }
    }
}

// A node thinner than its layer is reached by a straight run from the band's edge; twins keep
// their distance along that run too, instead of meeting at the node's middle.
TEST(LayeredLayout, TwinsStayApartToANodeThinnerThanItsLayer) {
    for (Direction direction : {Direction::leftToRight, Direction::topToBottom}) {
        SCOPED_TRACE(direction == Direction::leftToRight ? "LR" : "TB");
        Diagram d = graphDiagram(direction);
        Node wide = node("y");
        wide.label = "a much wider label than its neighbour has";
        d.nodes = {node("poll"), node("work"), node("x"), wide};
        addEdge(d, "poll", "work");
        addEdge(d, "work", "poll");
        addEdge(d, "x", "y");
        auto laid = lay(d);
        const auto& there = edgeAt(laid, 0).path;
        const auto& back = edgeAt(laid, 1).path;
        bool horizontal = direction == Direction::leftToRight;
        auto across = [&](Point p) { return horizontal ? p.y : p.x; };
        EXPECT_GT(std::abs(across(there.back()) - across(back.front())), 8);
        EXPECT_GT(std::abs(across(there.front()) - across(back.back())), 8);
    }
}

// A lone edge meets its nodes moved along the facing sides toward the other node.
TEST(LayeredLayout, EndsMoveTowardTheOtherNode) {
    struct Case {
        const char* name;
        Direction direction;
        Point to; // stored centre of "b"; "a" stands at the origin
        NodeShape shape;
    };
    const Case cases[] = {
        {"overlapping across the flow: joined straight",
         Direction::topToBottom,
         {30, 200},
         NodeShape::rectangle},
        {"far apart: ends near the facing corners", Direction::topToBottom, {400, 200}, NodeShape::rectangle},
        {"a diamond keeps its ends off its points", Direction::topToBottom, {400, 200}, NodeShape::diamond},
        {"across the flow of a left-to-right drawing",
         Direction::leftToRight,
         {300, 20},
         NodeShape::rectangle},
        {"stacked exactly: ends in the middle", Direction::topToBottom, {0, 200}, NodeShape::rounded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diagram d = graphDiagram(c.direction);
        d.nodes = {Node::make("a", "a wide first node", c.shape), Node::make("b", "second node", c.shape)};
        d.nodes[0].position = Point{0, 0};
        d.nodes[1].position = c.to;
        addEdge(d, "a", "b");
        auto laid = lay(d);
        const Rect& a = nodeNamed(laid, "a").frame;
        const Rect& b = nodeNamed(laid, "b").frame;
        bool lr = c.direction == Direction::leftToRight;
        auto cross = [&](Point p) { return lr ? p.y : p.x; };
        auto side = [&](const Rect& r) { return lr ? r.size.height : r.size.width; };
        auto reach = [&](const Rect& r) {
            bool square = c.shape != NodeShape::diamond;
            return square ? std::max(side(r) / 2 - 12, 0.3 * side(r)) : 0.3 * side(r);
        };
        double middle = (cross(center(a)) + cross(center(b))) / 2;
        auto aimed = [&](const Rect& r) {
            return std::clamp(middle, cross(center(r)) - reach(r), cross(center(r)) + reach(r));
        };
        ASSERT_EQ(laid.edges.size(), 1u);
        const auto& path = laid.edges[0].path;
        if (c.shape == NodeShape::diamond) {
            // The outline slants back toward the middle: the end lies on the way to the aim.
            EXPECT_GT(cross(path.front()), cross(center(a)));
            EXPECT_LE(cross(path.front()), aimed(a));
            EXPECT_LT(cross(path.back()), cross(center(b)));
            EXPECT_GE(cross(path.back()), aimed(b));
        } else {
            EXPECT_NEAR(cross(path.front()), aimed(a), 0.01);
            EXPECT_NEAR(cross(path.back()), aimed(b), 0.01);
        }
        // The ends never pass each other: the run across the flow only shrinks.
        EXPECT_LE(std::abs(cross(path.back()) - cross(path.front())),
                  std::abs(cross(center(b)) - cross(center(a))) + 1e-9);
    }
}

// An end thinner than its layer leaves by a straight run; when the end moves toward the other
// node, the run and the turn after it move with it, so the curve never turns back on itself.
TEST(LayeredLayout, MovedEndMakesNoHook) {
    for (Direction direction : {Direction::topToBottom, Direction::leftToRight}) {
        SCOPED_TRACE(direction == Direction::leftToRight ? "LR" : "TB");
        bool lr = direction == Direction::leftToRight;
        Diagram d = graphDiagram(direction);
        d.nodes = {Node::make("a", "a"),
                   Node::make("tall", "a long label that makes a big circle", NodeShape::circle),
                   Node::make("b", "b")};
        d.nodes[0].position = Point{0, 0};
        d.nodes[1].position = lr ? Point{0, 300} : Point{300, 0};
        d.nodes[2].position = lr ? Point{300, 90} : Point{90, 300};
        addEdge(d, "a", "b");
        auto laid = lay(d);
        const Rect& a = nodeNamed(laid, "a").frame;
        auto cross = [&](Point p) { return lr ? p.y : p.x; };
        const auto& path = edgeAt(laid, 0).path;
        ASSERT_GT(path.size(), 4u); // a straight run out of the band, then a turn
        EXPECT_GT(cross(path.front()), cross(center(a)));
        for (size_t i = 1; i < path.size(); ++i) EXPECT_GE(cross(path[i]), cross(path[i - 1]) - 1e-9) << i;
        // The smooth curve through the points may sway a fraction of a point where a run meets a turn.
        for (double t = 0.02; t < 1; t += 0.02)
            EXPECT_GE(cross(LayoutMetrics::point(path, t)), cross(LayoutMetrics::point(path, t - 0.02)) - 1)
                << t;
    }
}

// Two edges crossing in a narrow gap between two layers cross at a clear angle: crossing nearly
// flat, their strokes merge into one bar and a reader cannot tell which goes where.
TEST(LayeredLayout, CrossingEdgesCrossAtAClearAngle) {
    for (Direction direction : {Direction::topToBottom, Direction::leftToRight}) {
        SCOPED_TRACE(direction == Direction::leftToRight ? "LR" : "TB");
        Diagram d = graphDiagram(direction);
        d.nodes = {node("a"), node("b"), node("c"), node("d")};
        for (auto [from, to] : {std::pair{"a", "c"}, {"a", "d"}, {"b", "c"}, {"b", "d"}})
            addEdge(d, from, to);
        auto laid = lay(d);
        const auto &one = edgeAt(laid, 1).path, &other = edgeAt(laid, 2).path;
        // Where they cross, and the angle between them there.
        double best = INFINITY, ta = 0, tb = 0;
        for (int i = 0; i <= 200; ++i)
            for (int j = 0; j <= 200; ++j)
                if (double gap = distance(LayoutMetrics::point(one, i / 200.0),
                                          LayoutMetrics::point(other, j / 200.0));
                    gap < best)
                    best = gap, ta = i / 200.0, tb = j / 200.0;
        ASSERT_LT(best, 1);
        auto heading = [](const std::vector<Point>& path, double t) {
            Point d = LayoutMetrics::point(path, std::min(t + 0.01, 1.0)) -
                      LayoutMetrics::point(path, std::max(t - 0.01, 0.0));
            return std::atan2(d.y, d.x);
        };
        double angle = std::abs(heading(one, ta) - heading(other, tb)) * 180 / M_PI;
        EXPECT_GT(std::min(angle, 180 - angle), 27);
    }
}

TEST(LayeredLayout, SelfLoopsAndBendPoints) {
    Diagram d = graphDiagram();
    d.nodes = {node("a"), node("b"), node("c"), node("d")};
    addEdge(d, "a", "b");
    addEdge(d, "b", "c");
    addEdge(d, "c", "d");
    addEdge(d, "a", "d"); // two bend points: one smooth curve straight through each layer
    addEdge(d, "b", "b");
    auto laid = lay(d);
    const Rect& b = nodeNamed(laid, "b").frame;
    const auto& loop = edgeAt(laid, 4);
    ASSERT_EQ(loop.path.size(), 4u);
    EXPECT_DOUBLE_EQ(loop.labelPoint->x, maxX(b) + 36); // reach 26 for a node 38 high, then 10
    EXPECT_DOUBLE_EQ(loop.labelPoint->y, midY(b));
    const auto& longEdge = edgeAt(laid, 3);
    // Straight through the layers of b and c (top, bend point, bottom of each), every other
    // point in a gap between layers, leaving a's bottom and entering d's top.
    const Rect& a = nodeNamed(laid, "a").frame;
    const Rect& c = nodeNamed(laid, "c").frame;
    const Rect& dFrame = nodeNamed(laid, "d").frame;
    const auto& path = longEdge.path;
    EXPECT_DOUBLE_EQ(path.front().y, maxY(a));
    EXPECT_DOUBLE_EQ(path.back().y, minY(dFrame));
    const double ys[] = {minY(b), midY(b), maxY(b), minY(c), midY(c), maxY(c)};
    auto first = std::find_if(path.begin(), path.end(), [&](Point p) { return p.y == ys[0]; });
    ASSERT_LE(first + 6, path.end());
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(first[i].y, ys[i]) << i;
        EXPECT_DOUBLE_EQ(first[i].x, first[i < 3 ? 0 : 3].x) << i;
    }
    auto inGap = [&](Point p) {
        return (p.y > maxY(a) && p.y < minY(b)) || (p.y > maxY(b) && p.y < minY(c)) ||
               (p.y > maxY(c) && p.y < minY(dFrame));
    };
    for (auto p = path.begin() + 1; p + 1 < path.end(); ++p)
        if (p < first || p >= first + 6) {
            EXPECT_TRUE(inGap(*p)) << p->x << " " << p->y;
        }
}

TEST(LayeredLayout, StoredPositionsAndGroupFrames) {
    Diagram d = graphDiagram();
    d.nodes = {node("a", "G"), node("b", "G"), node("far")};
    d.nodes[2].position = Point{-300, 900};
    d.groups = {Group::make("G", std::nullopt, {"a", "b"})};
    d.groups[0].caption = "";
    addEdge(d, "a", "b");
    auto laid = lay(d);
    // The stored position is the unshifted centre: only the fit moved it, like everything else.
    const Rect& far = nodeNamed(laid, "far").frame;
    EXPECT_DOUBLE_EQ(minX(far), 44); // now the leftmost element
    // An empty caption: the header is the top pad alone.
    ASSERT_EQ(laid.groups.size(), 1u);
    const Rect& g = laid.groups[0].frame;
    EXPECT_DOUBLE_EQ(minY(nodeNamed(laid, "a").frame) - minY(g), 46);
    EXPECT_DOUBLE_EQ(maxY(g) - maxY(nodeNamed(laid, "b").frame), 28);
    EXPECT_DOUBLE_EQ(minX(nodeNamed(laid, "a").frame) - minX(g), 25);
}

TEST(LayeredLayout, GroupDetours) {
    // a1 and a2 (group A) stand above and below b (group B); the edge a1 -> a2 would run
    // through B and goes around it, while an edge from A into B may cross both.
    Diagram d = graphDiagram();
    d.nodes = {node("a1", "A"), node("a2", "A"), node("b", "B")};
    d.nodes[0].position = Point{0, 0};
    d.nodes[1].position = Point{0, 600};
    d.nodes[2].position = Point{0, 300};
    d.groups = {Group::make("A", std::nullopt, {"a1", "a2"}), Group::make("B", std::nullopt, {"b"})};
    addEdge(d, "a1", "a2");
    addEdge(d, "a1", "b");
    auto laid = lay(d);
    ASSERT_EQ(laid.groups.size(), 2u);
    const Rect& B = laid.groups[1].frame;
    const auto& detoured = edgeAt(laid, 0).path;
    // The drawn curve, not only its control points, stays out of B.
    for (int k = 0; k <= 96; ++k)
        EXPECT_FALSE(contains(grown(B, -2), LayoutMetrics::point(detoured, k / 96.0))) << k;
    EXPECT_LT(std::abs(detoured.front().y - maxY(nodeNamed(laid, "a1").frame)), 1);
    EXPECT_LT(std::abs(detoured.back().y - minY(nodeNamed(laid, "a2").frame)), 1);
    const auto& direct = edgeAt(laid, 1).path;
    EXPECT_DOUBLE_EQ(direct[1].x, direct[0].x); // plain connector, leaving straight down
    EXPECT_NE(direct[0].x, detoured[0].x);      // from its own point on a1's bottom side
}

// A group's title is written at its top left; no edge, not even one into the group, runs
// through the words.
TEST(LayeredLayout, EdgesKeepOffGroupTitles) {
    const struct {
        const char* name;
        const char* source;
        DiagramKind kind;
        const char* caption = nullptr; // given to the first group
    } cases[] = {
        {"into a group from above",
         "flowchart TD\nclient[Client] --> api\nsubgraph backend [Backend services and storage]\napi[API] "
         "--> "
         "db[(Database)]\nend",
         DiagramKind::flowchart},
        {"into a group from the left",
         "flowchart LR\nuser --> web\nsubgraph edge [Edge tier with a long title]\nweb --> cache\nend",
         DiagramKind::flowchart},
        {"into a captioned group",
         "flowchart TD\nsrc --> a\nsrc --> b\nsubgraph work [Work queue]\na\nb\nend", DiagramKind::flowchart,
         "the jobs waiting for a worker"},
        {"across namespaces",
         "classDiagram\nnamespace Shapes {\nclass Square\nclass Circle\n}\nnamespace Drawing {\nclass "
         "Canvas\n}\nCanvas --> Square\nCanvas --> Circle",
         DiagramKind::classDiagram},
    };
    const HeuristicTextMeasurer measurer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = sourceLines(c.source);
        Diagram d = c.kind == DiagramKind::flowchart ? FlowchartParser::parse(lines)
                                                     : GraphParser::parse(lines, c.kind);
        ASSERT_FALSE(d.groups.empty());
        if (c.caption) d.groups[0].caption = c.caption;
        auto laid = lay(d);
        for (const auto& g : laid.groups) {
            Size label = measurer.size(g.group.label, MeasuredFont::groupLabel);
            if (g.group.caption)
                label.height += 2 + measurer
                                        .size(*g.group.caption, MeasuredFont::nodeCaption,
                                              LayoutMetrics::groupCaptionWrapWidth(g.frame.size.width))
                                        .height;
            const Rect title{{minX(g.frame) + 6, minY(g.frame) + 6},
                             {std::min(label.width, g.frame.size.width - 12), label.height}};
            for (const auto& e : laid.edges)
                for (int k = 0; k <= 96; ++k)
                    EXPECT_FALSE(contains(title, LayoutMetrics::point(e.path, k / 96.0)))
                        << e.id << " crosses the title of " << g.id << " at sample " << k;
        }
    }
}

TEST(LayeredLayout, ReversedDirectionsMirror) {
    struct Case {
        const char* name;
        Direction forward, reversed;
    };
    const Case cases[] = {{"BT mirrors TB", Direction::topToBottom, Direction::bottomToTop},
                          {"RL mirrors LR", Direction::leftToRight, Direction::rightToLeft}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fwd = lay(sampleDiagram(c.forward));
        auto rev = lay(sampleDiagram(c.reversed));
        LayeredLayout::mirror(c.reversed, fwd.nodes, fwd.edges, fwd.groups, fwd.notes, fwd.bounds);
        EXPECT_EQ(rev.bounds, fwd.bounds);
        EXPECT_EQ(rev.nodes, fwd.nodes);
        EXPECT_EQ(rev.edges, fwd.edges);
        EXPECT_EQ(rev.groups, fwd.groups);
        EXPECT_EQ(rev.notes, fwd.notes);
        ASSERT_FALSE(rev.notes.empty());
    }
    // A flipped rectangle keeps its size; its centre maps through W - x.
    std::vector<LaidOutNode> nodes{
        {"n", node("n"), {{10, 20}, {30, 40}}, std::nullopt, 0, std::nullopt, std::nullopt}};
    std::vector<LaidOutEdge> edges;
    std::vector<LaidOutGroup> groups;
    std::vector<LaidOutNote> notes;
    LayeredLayout::mirror(Direction::rightToLeft, nodes, edges, groups, notes, {{0, 0}, {100, 100}});
    EXPECT_EQ(nodes[0].frame, (Rect{{60, 20}, {30, 40}}));
}

TEST(LayeredLayout, RandomGraphInvariants) {
    std::mt19937 rng(2024);
    auto finite = [](double v) { return std::isfinite(v); };
    for (int round = 0; round < 500; ++round) {
        int n = 1 + static_cast<int>(rng() % 30);
        Diagram d = randomDAG(rng, n, round % 2 == 1, static_cast<Direction>(round % 4));
        auto laid = lay(d);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(laid.nodes.size(), d.nodes.size());
        const Rect& bounds = laid.bounds;
        auto inside = [&](Point p) {
            return finite(p.x) && finite(p.y) && p.x >= -1e-9 && p.y >= -1e-9 && p.x <= maxX(bounds) + 1e-9 &&
                   p.y <= maxY(bounds) + 1e-9;
        };
        auto rectInside = [&](const Rect& r) {
            return inside(r.origin) && inside({maxX(r), maxY(r)}) && finite(r.size.width) &&
                   finite(r.size.height);
        };
        for (size_t i = 0; i < laid.nodes.size(); ++i) {
            ASSERT_TRUE(rectInside(laid.nodes[i].frame));
            for (size_t j = i + 1; j < laid.nodes.size(); ++j)
                ASSERT_FALSE(intersects(laid.nodes[i].frame, laid.nodes[j].frame)) << i << " " << j;
        }
        for (const auto& e : laid.edges) {
            for (Point p : e.path) ASSERT_TRUE(inside(p));
            if (e.labelPoint && e.labelSize) {
                ASSERT_TRUE(rectInside(centeredRect(*e.labelPoint, *e.labelSize)));
            }
            for (auto trim : {e.headTrim, e.tailTrim}) ASSERT_TRUE(!trim || finite(*trim));
        }
        for (const auto& g : laid.groups) ASSERT_TRUE(rectInside(g.frame));
        ASSERT_EQ(laid.notes.size(), d.notes.size());
        for (const auto& note : laid.notes) ASSERT_TRUE(rectInside(note.frame));
    }
}

TEST(LayeredLayout, Deterministic) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20; ++round) {
        Diagram d = randomDAG(rng, 40, round % 2 == 0);
        EXPECT_EQ(lay(d), lay(d));
    }
}

// A turn across a gap stays between its two ends across the flow: the curve through its samples
// must not run on past the end into the band by as much as the room beside a long edge (half the
// dense node gap), where the nodes beside it stand.
TEST(LayeredLayout, TurnsStayWithinTheirRun) {
    for (double across : {200.0, 1200.0, 4000.0}) {
        SCOPED_TRACE(across);
        for (bool horizontal : {false, true}) {
            auto at = [&](double flow, double cross) {
                return horizontal ? Point{flow, cross} : Point{cross, flow};
            };
            const std::vector<Point> points{at(0, 0), at(20, 0), at(58, across), at(78, across),
                                            at(98, across)};
            const std::vector<Point> path = LayeredLayout::turnsInGaps(points, horizontal);
            double low = 0, high = 0;
            for (int k = 0; k <= 4000; ++k) {
                Point p = LayoutMetrics::point(path, k / 4000.0);
                double c = horizontal ? p.y : p.x;
                low = std::min(low, c), high = std::max(high, c);
            }
            EXPECT_GT(low, -10);
            EXPECT_LT(high, across + 10);
        }
    }
}
