/*
 * Checks architecture diagrams by the geometry of the finished layout, not by fixed coordinates. A
 * diagram text is parsed and laid out, then its boxes and edge paths are tested against rules that
 * hold for every accepted layout: edges use the sides they name, paths run square and clear of
 * other boxes, and groups contain just their members. A second test checks that arrowheads land on
 * the end where they were written.
 */
#include "engine/layout/kinds/ArchitectureLayout.h"
#include "../parse/Lines.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"
#include "engine/parse/DiagramDispatch.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Goes through the general parser and layout entry points, so the diagram's first line picks the
// architecture layout. The estimating text measurer spares the test any need for fonts.
LaidOutDiagram laidOut(const std::string& body) {
    const LayoutConfig config{};
    const HeuristicTextMeasurer measurer{};
    return DiagramLayout::layout(parseDiagramBody(lines(body)), config, measurer);
}

// A point is on a side when it lies within half a unit of that side's line and between the side's
// ends, with the same slack. For a box from (0, 0) to (100, 50), the point (100.3, 20) is on the
// right side, while (100.3, 60) is on none.
bool onSide(Point p, const Rect& r, EdgeSide side) {
    constexpr double e = 0.5;
    const bool alongX = p.x >= minX(r) - e && p.x <= maxX(r) + e;
    const bool alongY = p.y >= minY(r) - e && p.y <= maxY(r) + e;
    switch (side) {
    case EdgeSide::left: return std::abs(p.x - minX(r)) < e && alongY;
    case EdgeSide::right: return std::abs(p.x - maxX(r)) < e && alongY;
    case EdgeSide::top: return std::abs(p.y - minY(r)) < e && alongX;
    case EdgeSide::bottom: return std::abs(p.y - maxY(r)) < e && alongX;
    }
    return false;
}

struct Boxes {
    std::unordered_map<std::string, Rect> nodes, groups;
    // An edge may end at a node or at a whole group, so nodes are tried first. An id found in
    // neither makes at() throw, which fails the test.
    const Rect& of(const std::string& id) const { return nodes.contains(id) ? nodes.at(id) : groups.at(id); }
};

// Every edge leaves and enters by its named sides, the sides face each other, the path runs
// square through no other box and meets the head square to its side; no box overlaps another,
// every group holds its members and no other box.
void expectSidesHonoured(const std::string& name, const std::string& body) {
    SCOPED_TRACE(name);
    const LaidOutDiagram laid = laidOut(body);
    // The body is parsed a second time to get its groups, which the tree needs to tell whether one
    // group lies inside another.
    const GroupTree tree(parseDiagramBody(lines(body)).groups);
    Boxes boxes;
    for (const LaidOutNode& n : laid.nodes) boxes.nodes.emplace(n.id, n.frame);
    for (const LaidOutGroup& g : laid.groups) boxes.groups.emplace(g.id, g.frame);
    ASSERT_FALSE(laid.edges.empty());
    for (const LaidOutEdge& le : laid.edges) {
        SCOPED_TRACE(le.id);
        const Edge& e = le.edge;
        ASSERT_TRUE(e.tailSide && e.headSide);
        // The last run is measured between the final two points, so a shorter path must stop the
        // test here before it is indexed.
        ASSERT_GE(le.path.size(), 2u);
        EXPECT_FALSE(le.curved);
        EXPECT_TRUE(onSide(le.path.front(), boxes.of(e.from), *e.tailSide));
        EXPECT_TRUE(onSide(le.path.back(), boxes.of(e.to), *e.headSide));
        // Facing is judged between the boxes named by tailBeside and headBeside where these are
        // set, while the checks above use the box the edge really ends on. The two can differ, as
        // when an edge ends on a group's border.
        const Point tail = center(boxes.of(e.tailBeside.value_or(e.from)));
        const Point head = center(boxes.of(e.headBeside.value_or(e.to)));
        const Point out = DiagramLayout::sideVector(*e.tailSide), in = DiagramLayout::sideVector(*e.headSide);
        // The dot product is positive when the other box lies somewhere ahead of the named side.
        // With a side vector of (1, 0) and a head 120 to the right and 40 down, it is 120; a head
        // straight below gives 0 and fails.
        EXPECT_GT(out.x * (head.x - tail.x) + out.y * (head.y - tail.y), 0)
            << "the tail's side faces the head";
        EXPECT_GT(in.x * (tail.x - head.x) + in.y * (tail.y - head.y), 0) << "the head's side faces the tail";
        const Point last = le.path.back() - le.path[le.path.size() - 2];
        // The side vector points out of the box, so a path entering through that side must move
        // against it.
        EXPECT_LT(last.x * in.x + last.y * in.y, 0) << "the last run goes into the head's side";
        for (size_t i = 0; i + 1 < le.path.size(); ++i) {
            const Point a = le.path[i], b = le.path[i + 1];
            EXPECT_TRUE(std::abs(a.x - b.x) < 1e-6 || std::abs(a.y - b.y) < 1e-6) << "segment " << i;
            // The box round a square segment has no thickness, hence the growth before it is
            // tested for overlap.
            const Rect run{{std::min(a.x, b.x), std::min(a.y, b.y)},
                           {std::abs(a.x - b.x), std::abs(a.y - b.y)}};
            for (const auto& [id, f] : boxes.nodes)
                if (id != e.from && id != e.to) {
                    // The segment grows by half a unit and the box shrinks by one, so a path may
                    // run along a box's edge but not through its inside. The edge's own two boxes
                    // are exempt because the path has to touch them.
                    EXPECT_FALSE(intersects(grown(run, 0.5), grown(f, -1))) << "through " << id;
                }
        }
    }
    for (const auto& [a, fa] : boxes.nodes)
        for (const auto& [b, fb] : boxes.nodes)
            if (a < b) {
                EXPECT_FALSE(intersects(fa, fb)) << a << " over " << b;
            }
    for (const LaidOutGroup& g : laid.groups)
        for (const LaidOutNode& n : laid.nodes) {
            // A node in a nested group is a member of the outer groups too, so those must also
            // enclose it.
            const bool member = n.node.groupID && tree.within(*n.node.groupID, g.id);
            if (member) {
                // Containment allows a tiny rounding error on each side, while a node that isn't a
                // member may not even overlap the group.
                EXPECT_TRUE(intersects(grown(g.frame, 1e-6), n.frame) &&
                            minX(n.frame) >= minX(g.frame) - 1e-6 && maxX(n.frame) <= maxX(g.frame) + 1e-6 &&
                            minY(n.frame) >= minY(g.frame) - 1e-6 && maxY(n.frame) <= maxY(g.frame) + 1e-6)
                    << n.id << " in " << g.id;
            } else {
                EXPECT_FALSE(intersects(g.frame, n.frame)) << n.id << " inside " << g.id;
            }
        }
}

// The last case puts b between a and c in a row and then links a to c by the sides facing b. A
// straight line would cross b, so the path has to bend round it.
TEST(ArchitectureLayout, NamedSidesFaceEachOther) {
    const std::pair<const char*, const char*> cases[] = {
        {"groupOfFour", R"(architecture-beta
    group api(cloud)[API]
    service db(database)[Database] in api
    service disk1(disk)[Storage] in api
    service disk2(disk)[Storage] in api
    service server(server)[Server] in api
    db:L -- R:server
    disk1:T -- B:server
    disk2:T -- B:db)"},
        {"junctions", R"(architecture-beta
    service left_disk(disk)[Disk]
    service top_disk(disk)[Disk]
    service bottom_disk(disk)[Disk]
    service top_gateway(internet)[Gateway]
    service bottom_gateway(internet)[Gateway]
    junction junctionCenter
    junction junctionRight
    left_disk:R -- L:junctionCenter
    top_disk:B -- T:junctionCenter
    bottom_disk:T -- B:junctionCenter
    junctionCenter:R -- L:junctionRight
    top_gateway:B -- T:junctionRight
    bottom_gateway:T -- B:junctionRight)"},
        {"arrowsAndCorners", R"(architecture-beta
    group api(cloud)[API]
    service db(database)[Database] in api
    service server(server)[Server] in api
    service gate(internet)[Gateway]
    db:R --> L:server
    gate:B <-- T:server)"},
        {"groupEnds", R"(architecture-beta
    group one[One]
    group two[Two]
    service server[Server] in one
    service subnet[Subnet] in two
    server{group}:B --> T:subnet{group})"},
        {"takenCellRoutesAround", R"(architecture-beta
    service a[A]
    service b[B]
    service c[C]
    a:R -- L:b
    b:R -- L:c
    a:R --> L:c)"},
    };
    for (const auto& [name, body] : cases) expectSidesHonoured(name, body);
}

// Each pair gives the tail's arrow, then the head's, in the order the edge is written: "-->" marks
// only the head, "<--" only the tail, "<-->" both. A trim must exist exactly where there is an
// arrowhead.
TEST(ArchitectureLayout, ArrowsSitAtTheEndsWritten) {
    const LaidOutDiagram laid = laidOut("architecture-beta\nservice a[A]\nservice b[B]\na:R --> L:b\n"
                                        "a:B <-- T:c\na:T <--> B:d");
    ASSERT_EQ(laid.edges.size(), 3u);
    const std::pair<ArrowKind, ArrowKind> want[] = {{ArrowKind::none, ArrowKind::filled},
                                                    {ArrowKind::filled, ArrowKind::none},
                                                    {ArrowKind::filled, ArrowKind::filled}};
    for (size_t i = 0; i < 3; ++i) {
        const LaidOutEdge& e = laid.edges[i];
        EXPECT_EQ(e.edge.tailArrow, want[i].first) << e.id;
        EXPECT_EQ(e.edge.arrow, want[i].second) << e.id;
        EXPECT_EQ(e.tailTrim.has_value(), want[i].first != ArrowKind::none) << e.id;
        EXPECT_EQ(e.headTrim.has_value(), want[i].second != ArrowKind::none) << e.id;
    }
}

} // namespace
} // namespace tarlo
