// Properties every layered drawing keeps, checked over random graphs with fixed seeds, and the
// small documents where each of them once failed.
#include "LayeredTestSupport.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/geometry/NodeOutline.h"
#include "engine/layout/layered/LayeredLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/FlowchartParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

const HeuristicTextMeasurer invariantMeasurer;

// The first node, other than the edge's ends, whose frame (less 2 points) a sample of the drawn
// curve lies in; empty when none.
std::string foreignNodeCrossed(const LaidOutDiagram& laid, const LaidOutEdge& e) {
    for (const auto& n : laid.nodes) {
        if (n.id == e.edge.from || n.id == e.edge.to) continue;
        Rect inner = grown(n.frame, -2);
        for (int k = 0; k <= 96; ++k)
            if (contains(inner, LayoutMetrics::point(e.path, k / 96.0))) return n.id;
    }
    return {};
}

// The sample of the drawn curve that lies in the middle of one of the edge's own end nodes (a
// quarter of its smaller side in from every edge), or -1: an edge ends on its nodes' outlines
// and never runs through them.
int ownEndCrossed(const LaidOutDiagram& laid, const LaidOutEdge& e) {
    for (const auto& n : laid.nodes) {
        if (n.id != e.edge.from && n.id != e.edge.to) continue;
        Rect inner = grown(n.frame, -std::min(n.frame.size.width, n.frame.size.height) / 4);
        for (int k = 0; k <= 96; ++k)
            if (contains(inner, LayoutMetrics::point(e.path, k / 96.0))) return k;
    }
    return -1;
}

// A group or a node moved anywhere around a flowchart with a back edge into the group: no
// edge is routed through the node it starts or ends at.
TEST(LayoutInvariants, EdgesNeverCrossTheirOwnEndsAfterAMove) {
    const char* sources[] = {
        "flowchart TD\nA[Start] --> B\nsubgraph g1 [Work]\nB[Build] --> C[Check]\nend\nC --> D[Done]\n"
        "C -->|retry| B",
        "flowchart LR\nA[Start] --> B\nsubgraph g1 [Work]\nB[Build] --> C[Check]\nend\nC --> D[Done]\n"
        "D -->|again| B",
    };
    for (const char* source : sources) {
        Diagram base = FlowchartParser::parse(sourceLines(source));
        ASSERT_EQ(base.groups.size(), 1u);
        LaidOutDiagram automatic = lay(base);
        Point groupAt{}, nodeAt{};
        for (const auto& g : automatic.groups)
            if (g.id == "g1") groupAt = {midX(g.frame), midY(g.frame)};
        for (const auto& n : automatic.nodes)
            if (n.id == "D") nodeAt = {midX(n.frame), midY(n.frame)};
        for (int moved = 0; moved < 2; ++moved)
            for (int dx = -320; dx <= 320; dx += 40)
                for (int dy = -320; dy <= 320; dy += 40) {
                    Diagram d = base;
                    if (moved == 0)
                        d.groups[0].position = Point{groupAt.x + dx, groupAt.y + dy};
                    else
                        for (Node& n : d.nodes)
                            if (n.id == "D") n.position = Point{nodeAt.x + dx, nodeAt.y + dy};
                    LaidOutDiagram laid = lay(d);
                    for (const auto& e : laid.edges) {
                        if (e.edge.from == e.edge.to) continue;
                        EXPECT_EQ(ownEndCrossed(laid, e), -1)
                            << source << "\n"
                            << (moved ? "node D" : "group g1") << " moved by " << dx << "," << dy << ": "
                            << e.id;
                    }
                }
    }
}

// Every drag a diagram takes (a node moved, a group moved, a node moved into or out of a group)
// on flowcharts with a decision and a group: no edge runs through a node that is not its end,
// nor through the middle of one that is.
TEST(LayoutInvariants, EdgesMissEveryOtherNodeAfterAnyDrag) {
    struct Case {
        const char* name;
        const char* source;
        const char* node;  // the node moved and reparented
        const char* group; // the group moved, and the one the node is moved into (or out of)
    };
    const Case cases[] = {
        {"decision in a group, its no target outside",
         "flowchart TD\nA[Start] --> B{Valid?}\nsubgraph g1 [Checks]\nB\nC[Fix input]\nend\nB -->|yes| "
         "D[Process]\nB -->|no| E[Reject]\nC --> B\nD --> F[Done]\nE --> F",
         "E", "g1"},
        {"decision before a group, its no target inside",
         "flowchart TD\nA[Request] --> B{Approved?}\nB -->|yes| C[Ship]\nB -->|no| D[Revise]\nsubgraph "
         "g1 [Rework]\nD --> E[Review]\nend\nE --> B\nC --> F[Done]",
         "C", "g1"},
        {"left to right, two groups",
         "flowchart LR\nA[Input] --> B{Parse ok?}\nsubgraph g1 [Front]\nA\nB\nend\nsubgraph g2 [Back]\n"
         "C[Store] --> D[Index]\nend\nB -->|yes| C\nB -->|no| E[Error]\nD --> F[Reply]\nE --> F",
         "E", "g2"},
        {"decision and its targets in a group",
         "flowchart TD\nA[Start] --> B\nsubgraph g1 [Triage]\nB{Reproducible?} -->|yes| C[Fix]\nB -->|no| "
         "D[Ask for details]\nend\nC --> E[Release]\nD --> F[Close]",
         "F", "g1"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        const Diagram base = FlowchartParser::parse(sourceLines(c.source));
        const LaidOutDiagram automatic = lay(base);
        Point groupAt{}, nodeAt{};
        for (const auto& g : automatic.groups)
            if (g.id == c.group) groupAt = {midX(g.frame), midY(g.frame)};
        for (const auto& n : automatic.nodes)
            if (n.id == c.node) nodeAt = {midX(n.frame), midY(n.frame)};
        for (const char* drag : {"node", "group", "reparent"})
            for (int dx = -300; dx <= 300; dx += 30)
                for (int dy = -300; dy <= 300; dy += 30) {
                    Diagram d = base;
                    const Point to{(drag[0] == 'g' ? groupAt.x : nodeAt.x) + dx,
                                   (drag[0] == 'g' ? groupAt.y : nodeAt.y) + dy};
                    if (drag[0] == 'g') {
                        for (Group& g : d.groups)
                            if (g.id == c.group) g.position = to;
                    } else {
                        Node* moved = nullptr;
                        for (Node& n : d.nodes)
                            if (n.id == c.node) moved = &n;
                        ASSERT_NE(moved, nullptr) << c.name;
                        moved->position = to;
                        if (drag[0] == 'r') {
                            // Into the group, or out of it when it is already there.
                            const bool inside = moved->groupID == std::string(c.group);
                            for (Group& g : d.groups) std::erase(g.nodeIDs, moved->id);
                            moved->groupID.reset();
                            if (!inside) {
                                moved->groupID = c.group;
                                for (Group& g : d.groups)
                                    if (g.id == c.group) g.nodeIDs.push_back(moved->id);
                            }
                        }
                    }
                    const LaidOutDiagram laid = lay(d);
                    // A node dropped onto another leaves no way around it.
                    bool overlap = false;
                    for (size_t i = 0; i < laid.nodes.size(); ++i)
                        for (size_t j = i + 1; j < laid.nodes.size(); ++j)
                            overlap =
                                overlap || intersects(grown(laid.nodes[i].frame, 4), laid.nodes[j].frame);
                    if (overlap) continue;
                    for (const auto& e : laid.edges) {
                        if (e.edge.from == e.edge.to) continue;
                        const std::string crossed = foreignNodeCrossed(laid, e);
                        const int own = ownEndCrossed(laid, e);
                        if (crossed.empty() && own < 0) continue;
                        if (++failures <= 12)
                            ADD_FAILURE()
                                << c.name << ": " << drag << " moved by " << dx << "," << dy << ": " << e.id
                                << (crossed.empty() ? " through its own end" : " through " + crossed);
                    }
                }
    }
    EXPECT_EQ(failures, 0);
}

TEST(LayoutInvariants, EdgesMissForeignNodesAndLabelsStayApart) {
    for (bool grouped : {false, true})
        for (Direction direction : {Direction::topToBottom, Direction::leftToRight})
            for (int n : {12, 30, 60, 120})
                for (unsigned seed = 1; seed <= 6; ++seed) {
                    std::mt19937 rng(seed * 1000 + static_cast<unsigned>(n));
                    Diagram d = randomDAG(rng, n, grouped, direction);
                    d.notes.clear();
                    auto laid = lay(d);
                    SCOPED_TRACE(std::string(grouped ? "grouped " : "") + "n " + std::to_string(n) +
                                 " seed " + std::to_string(seed));
                    for (const auto& e : laid.edges) {
                        if (e.edge.from == e.edge.to) continue;
                        EXPECT_EQ(foreignNodeCrossed(laid, e), "") << e.id;
                    }
                    std::vector<Rect> labels;
                    for (const auto& e : laid.edges)
                        if (e.labelPoint && e.labelSize)
                            labels.push_back(centeredRect(*e.labelPoint, *e.labelSize));
                    for (size_t i = 0; i < labels.size(); ++i)
                        for (size_t j = i + 1; j < labels.size(); ++j)
                            EXPECT_FALSE(intersects(labels[i], labels[j])) << i << " " << j;
                }
}

// A node's wrapped label, centred in its frame, lies inside the shape's outline: the ray from
// the centre toward each corner of the label box leaves the outline beyond that corner.
TEST(LayoutInvariants, LabelsLieInsideTheirShapes) {
    struct Case {
        const char* name;
        NodeShape shape;
        double wrapAt; // where the sizing wraps this shape's label
    };
    const Case cases[] = {{"circle", NodeShape::circle, 180},
                          {"diamond", NodeShape::diamond, 200},
                          {"hexagon", NodeShape::hexagon, 300},
                          {"stadium", NodeShape::stadium, 320},
                          {"parallelogram", NodeShape::parallelogram, 304},
                          {"trapezoid", NodeShape::trapezoidAlt, 304}};
    std::mt19937 rng(5);
    for (const auto& c : cases)
        for (int round = 0; round < 40; ++round) {
            std::string label;
            for (int words = 1 + static_cast<int>(rng() % 12); words > 0; --words)
                label += std::string(1 + rng() % 11, 'w') + (words > 1 ? " " : "");
            Node n = Node::make("n", label, c.shape);
            Size size = LayoutMetrics::nodeSize(n, invariantMeasurer);
            Size text = invariantMeasurer.size(label, MeasuredFont::nodeBody, c.wrapAt);
            Rect frame{{0, 0}, size};
            Point mid = center(frame);
            SCOPED_TRACE(std::string(c.name) + " \"" + label + "\"");
            for (double sx : {-0.5, 0.5})
                for (double sy : {-0.5, 0.5}) {
                    Point corner{mid.x + sx * text.width, mid.y + sy * text.height};
                    Point exit = boundaryPoint(c.shape, frame, corner);
                    EXPECT_GE(distance(exit, mid) + 0.01, distance(corner, mid));
                }
        }
}

// A relation's end texts (multiplicities) sit next to their own end, off every node, label and
// line, in every direction the drawing may take.
TEST(LayoutInvariants, EndLabelsSitBesideTheirEnds) {
    for (Direction direction :
         {Direction::topToBottom, Direction::leftToRight, Direction::bottomToTop, Direction::rightToLeft}) {
        Diagram d = graphDiagram(direction);
        d.kind = DiagramKind::classDiagram;
        for (const char* id : {"Document", "Diagram", "Customer", "Order", "Line"})
            d.nodes.push_back(Node::make(id, id, NodeShape::classBox));
        addEdge(d, "Document", "Diagram", "contains");
        addEdge(d, "Customer", "Order", "places");
        addEdge(d, "Order", "Line");
        addEdge(d, "Document", "Order");
        for (auto& e : d.edges) {
            e.tailLabel = "1";
            e.headLabel = "0..*";
        }
        auto laid = lay(d);
        SCOPED_TRACE(static_cast<int>(direction));
        std::vector<Rect> texts;
        for (const auto& e : laid.edges) {
            if (e.labelPoint && e.labelSize) texts.push_back(centeredRect(*e.labelPoint, *e.labelSize));
            for (bool head : {false, true}) {
                const auto& frame = head ? e.headLabelFrame : e.tailLabelFrame;
                ASSERT_TRUE(frame) << e.id;
                Point own = head ? e.path.back() : e.path.front(),
                      other = head ? e.path.front() : e.path.back();
                // The farthest spot tried is 26 pt along the line plus half the text, off to one side.
                EXPECT_LT(distance(center(*frame), own), 50) << e.id;
                EXPECT_LT(distance(center(*frame), own), distance(center(*frame), other)) << e.id;
                for (const auto& n : laid.nodes)
                    EXPECT_FALSE(intersects(*frame, n.frame)) << e.id << " " << n.id;
                for (const auto& crossing : laid.edges)
                    for (int k = 0; k <= 96; ++k)
                        EXPECT_FALSE(contains(*frame, LayoutMetrics::point(crossing.path, k / 96.0)))
                            << e.id << " crossed by " << crossing.id;
                texts.push_back(*frame);
            }
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(intersects(texts[i], texts[j])) << i << " " << j;
    }
}

Diagram parsedFlowchart(std::initializer_list<std::pair<const char*, const char*>> edges,
                        Direction direction = Direction::topToBottom) {
    Diagram d = graphDiagram(direction);
    for (const auto& [from, to] : edges) {
        for (const char* id : {from, to})
            if (std::none_of(d.nodes.begin(), d.nodes.end(), [&](const Node& n) { return n.id == id; }))
                d.nodes.push_back(node(id));
        addEdge(d, from, to);
    }
    return d;
}

// An edge between two groups once ran straight through a node of each.
TEST(LayoutInvariants, EdgeBetweenGroupsGoesAroundTheirNodes) {
    Diagram d = graphDiagram();
    d.nodes = {node("p1", "left"), node("q2", "right"), node("q1", "right"), node("p2", "left")};
    d.groups = {Group::make("right", std::nullopt, {"q1", "q2"}),
                Group::make("left", std::nullopt, {"p1", "p2"})};
    addEdge(d, "p1", "q2");
    addEdge(d, "q1", "q2");
    addEdge(d, "p1", "p2");
    auto laid = lay(d);
    for (const auto& e : laid.edges) EXPECT_EQ(foreignNodeCrossed(laid, e), "") << e.id;
}

bool onBorder(const Rect& r, Point p) {
    return contains(grown(r, 1), p) && !contains(grown(r, -1), p);
}

// An edge that names a group runs from or to the group's frame, outside it, its mark on the border.
TEST(LayoutInvariants, EdgeNamingAGroupEndsOnItsFrame) {
    for (Direction direction : {Direction::topToBottom, Direction::leftToRight}) {
        Diagram d = graphDiagram(direction);
        d.nodes = {node("a1", "one"), node("a2", "one"), node("b1", "two"), node("b2", "two"), node("x")};
        d.groups = {Group::make("one", std::nullopt, {"a1", "a2"}),
                    Group::make("two", std::nullopt, {"b1", "b2"})};
        addEdge(d, "a1", "a2");
        addEdge(d, "b1", "b2");
        addEdge(d, "one", "two");
        addEdge(d, "x", "one");
        auto laid = lay(d);
        ASSERT_EQ(laid.groups.size(), 2u);
        ASSERT_EQ(laid.edges.size(), 4u);
        const Rect& one = laid.groups[0].frame;
        const Rect& two = laid.groups[1].frame;
        const auto& between = laid.edges[2];
        const auto& into = laid.edges[3];
        EXPECT_TRUE(onBorder(one, between.path.front()));
        EXPECT_TRUE(onBorder(two, between.path.back()));
        EXPECT_TRUE(onBorder(one, into.path.back()));
        EXPECT_GT(between.headTrim.value_or(0), 0); // the arrowhead sits at the border
        for (int k = 1; k < 48; ++k) {
            Point p = LayoutMetrics::point(between.path, k / 48.0);
            EXPECT_FALSE(contains(grown(one, -2), p) || contains(grown(two, -2), p)) << k;
            EXPECT_FALSE(contains(grown(one, -2), LayoutMetrics::point(into.path, k / 48.0))) << k;
        }
        for (const auto& e : laid.edges) EXPECT_EQ(foreignNodeCrossed(laid, e), "") << e.id;
    }
}

// A node's self-loop, an edge to a neighbour and one back: loop on top, twins and labels apart.
TEST(LayoutInvariants, LoopAndTwinsStandApart) {
    Diagram d =
        parsedFlowchart({{"Poll", "Poll"}, {"Poll", "Work"}, {"Work", "Poll"}}, Direction::leftToRight);
    d.edges[1].label = "data";
    d.edges[2].label = "again";
    auto laid = lay(d);
    const Rect& poll = laid.nodes[0].frame;
    for (Point p : laid.edges[0].path) EXPECT_LE(p.y, minY(poll) + 1); // above the node
    Point there = LayoutMetrics::point(laid.edges[1].path, 0.5);
    Point back = LayoutMetrics::point(laid.edges[2].path, 0.5);
    EXPECT_GT(std::abs(there.y - back.y), 12);
    Rect data = centeredRect(*laid.edges[1].labelPoint, *laid.edges[1].labelSize);
    Rect again = centeredRect(*laid.edges[2].labelPoint, *laid.edges[2].labelSize);
    EXPECT_FALSE(intersects(data, again));
    for (int k = 0; k <= 64; ++k) {
        EXPECT_FALSE(contains(data, LayoutMetrics::point(laid.edges[2].path, k / 64.0))) << k;
        EXPECT_FALSE(contains(again, LayoutMetrics::point(laid.edges[1].path, k / 64.0))) << k;
    }
}

// A labelled self-loop, across and down the page, with and without cardinality marks: the label
// lies off the loop, and marked ends stand apart and leave the node straight for a mark's length.
TEST(LayoutInvariants, LabelledLoopsKeepTheirLabelAndMarksClear) {
    struct Case {
        const char* name;
        Direction direction;
        bool marks;
    };
    const Case cases[] = {
        {"downPlain", Direction::topToBottom, false},
        {"downMarked", Direction::topToBottom, true},
        {"acrossMarked", Direction::leftToRight, true},
    };
    for (const Case& c : cases) {
        Diagram d = parsedFlowchart({{"PERSON", "PERSON"}, {"PERSON", "DEPT"}}, c.direction);
        d.edges[0].label = "manages";
        if (c.marks) {
            d.kind = DiagramKind::er;
            d.edges[0].tailCardinality = ERCardinality::exactlyOne;
            d.edges[0].headCardinality = ERCardinality::zeroOrMany;
        }
        auto laid = lay(d);
        const LaidOutEdge& loop = laid.edges[0];
        ASSERT_TRUE(loop.labelPoint && loop.labelSize) << c.name;
        const Rect label = centeredRect(*loop.labelPoint, *loop.labelSize);
        for (int k = 0; k <= 96; ++k)
            EXPECT_FALSE(contains(label, LayoutMetrics::point(loop.path, k / 96.0)))
                << c.name << " sample " << k;
        if (!c.marks) continue;
        const Point start = loop.path.front(), end = loop.path.back();
        EXPECT_GE(std::hypot(start.x - end.x, start.y - end.y), 28) << c.name << ": ends apart";
        // 21 along the curve from each end (a mark's length) it has strayed at most 3 off the end's
        // straight line, half a crow's foot's spread.
        for (bool head : {false, true}) {
            const Point tip = head ? end : start, aim = head ? loop.path[2] : loop.path[1];
            const double along = std::hypot(aim.x - tip.x, aim.y - tip.y);
            const Point dir{(aim.x - tip.x) / along, (aim.y - tip.y) / along};
            for (int k = 0; k <= 96; ++k) {
                Point p = LayoutMetrics::point(loop.path, head ? 1 - k / 96.0 : k / 96.0);
                const double s = (p.x - tip.x) * dir.x + (p.y - tip.y) * dir.y;
                if (s > 21) break;
                EXPECT_LE(std::abs((p.x - tip.x) * dir.y - (p.y - tip.y) * dir.x), 3) << c.name << " k " << k;
            }
        }
    }
}

// Three relationships into one entity end at three points along its side.
TEST(LayoutInvariants, EndsSpreadAlongASide) {
    Diagram d = parsedFlowchart({{"TEAM", "MEMBER"}, {"ROLE", "MEMBER"}, {"SITE", "MEMBER"}});
    d.kind = DiagramKind::er;
    auto laid = lay(d);
    std::vector<double> xs;
    for (const auto& e : laid.edges) xs.push_back(e.path.back().x);
    std::sort(xs.begin(), xs.end());
    EXPECT_GT(xs[1] - xs[0], 10);
    EXPECT_GT(xs[2] - xs[1], 10);
}

} // namespace
