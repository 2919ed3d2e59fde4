// The layers' own rules, on laid-out diagrams without a window: where a label lands, which
// handles rename, and messages held by their content across a new layout.
#include "../canvas/CanvasTestSupport.h"
#include "app/canvas/DiagramCard.h"
#include "app/diagram/NodeOutlinePath.h"
#include "app/document/CanvasEditDispatch.h"
#include "app/drag/EdgeEndDragLayer.h"
#include "app/drag/EdgeLabelDragLayer.h"
#include "app/drag/GroupDragLayer.h"
#include "app/drag/InlineTextEditor.h"
#include "app/drag/MemberRowDragLayer.h"
#include "app/drag/MindMapDragLayer.h"
#include "app/drag/NodeDragLayer.h"
#include "app/drag/Reparenting.h"
#include "app/drag/SequenceDragLayer.h"
#include "app/drag/TimelineDragLayer.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QLineEdit>
#include <QPainterPathStroker>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Runs drag layers and their helper functions directly on laid-out diagrams, without a window. A
// diagram comes from layOut, which fences the given body, parses it and lays out its first
// diagram, or is built by hand where exact coordinates matter. A test installs callbacks and calls
// setLaid, asks handleAt for a hit, and passes that hit to press, moveTo and release or to
// doubleClick; the callbacks collect what the layer reports. Installed callbacks also decide which
// handles a layer offers, so a missing handle can mean a missing callback.
LaidOutDiagram layOut(const std::string& body) {
    // The diagram is copied out within this statement, because the parsed document is a temporary
    // that ends with it.
    Diagram d = Tarlo::parse("```mermaid\n" + body + "\n```\n").diagrams().at(0);
    return DiagramLayout::layout(d, LayoutConfig::defaults(), CachingTextMeasurer());
}

// A layer with no handles, for what every layer shares.
struct BareLayer : DragLayer {
    std::optional<HandleHit> handleAt(QPointF) const override { return std::nullopt; }
    void press(const HandleHit&, QPointF) override {}
    void moveTo(QPointF) override {}
    void release(QPointF) override {}
    void abandon() override {}
    using DragLayer::resolvedLaid;
};

// The colours a layer draws its diagram with follow a new theme as well as a new scheme.
TEST(DragLayer, TheResolvedDiagramFollowsTheLook) {
    BareLayer layer;
    layer.setLaid(layOut("flowchart LR\n  a[A]\n  style a fill:red"));
    const QColor light = layer.resolvedLaid().nodes.at(0).colors.fill;
    // Red stands for two odd colours here, one for each scheme, so a match can come only from this
    // palette and not from a built-in red.
    const TarloTheme ours(ColorPalette{{"red", ThemeColor{QColor(1, 2, 3), QColor(4, 5, 6)}}});
    layer.setLook(ours, ColorScheme::light);
    EXPECT_NE(layer.resolvedLaid().nodes.at(0).colors.fill, light);
    EXPECT_EQ(layer.resolvedLaid().nodes.at(0).colors.fill, QColor(1, 2, 3));
    // Only the scheme changes now, so colours kept from the last look just because the theme is
    // the same would be caught.
    layer.setLook(ours, ColorScheme::dark);
    EXPECT_EQ(layer.resolvedLaid().nodes.at(0).colors.fill, QColor(4, 5, 6));
}

TEST(EdgeLabelDrag, ADroppedLabelSnapsBesideThePath) {
    // A level edge 200 long with its label in the middle, so that each expected number can be
    // worked out by hand.
    LaidOutEdge e;
    e.id = "A->B#0";
    e.edge.from = "A";
    e.edge.to = "B";
    e.edge.label = "yes";
    e.path = {{0, 100}, {200, 100}};
    e.labelPoint = Point{100, 100};
    // The drop is the label point moved by (50, 30), so (150, 130). The nearest point of the path
    // is (150, 100), which is 150 of 200 along it, so t is 0.75. The label goes 14 above that
    // point even though it was dropped below the path, and the offset is counted from the old
    // label point: (50, -14).
    EdgeLabelDragLayer::Placement p = EdgeLabelDragLayer::dropPlacement(e, *e.labelPoint, {50, 30});
    EXPECT_NEAR(p.center.x, 150, 1e-6);
    EXPECT_NEAR(p.center.y, 86, 1e-6) << "14 above the path: lift 4 plus half of 20";
    EXPECT_NEAR(p.t, 0.75, 1e-6);
    EXPECT_NEAR(p.offset.x, 50, 1e-6);
    EXPECT_NEAR(p.offset.y, -14, 1e-6);
    // Down a vertical edge the label sits to its left.
    e.path = {{100, 0}, {100, 200}};
    // With no movement the label still leaves the path: its centre goes from x 100 to 86, the same
    // 14 as on the level edge.
    p = EdgeLabelDragLayer::dropPlacement(e, *e.labelPoint, {0, 0});
    EXPECT_NEAR(p.center.x, 86, 1e-6);
    struct Box {
        const char* text;
        double width;
    } boxes[] = {{"a", 24}, {"abcdefghij", 82}};
    // The width does not grow in proportion to the text: one letter takes 24, and ten take 82
    // rather than 240.
    for (const Box& b : boxes) {
        e.edge.label = b.text;
        EXPECT_EQ(EdgeLabelDragLayer::labelBoxSize(e).width, b.width) << b.text;
    }
}

TEST(EdgeLabelDrag, OnlyGraphLabelsWithTextRenameAndBreaksBecomeSpaces) {
    struct Case {
        const char* name;
        std::string body;
        bool renames;
    } cases[] = {
        {"flowchart", "flowchart LR\nA -->|yes| B", true},
        {"architecture", "architecture-beta\nservice a(server)[A]\nservice b(server)[B]\na:R --> L:b : yes",
         false},
    };
    for (const Case& c : cases) {
        EdgeLabelDragLayer layer;
        std::vector<std::string> renamed;
        layer.onLabelTextEdited = [&](const std::string&, const std::string&, int64_t, const std::string& t) {
            renamed.push_back(t);
        };
        layer.setLaid(layOut(c.body));
        std::vector<size_t> offered = layer.draggableLabels();
        // A layer may refuse a label by not offering it at all, which is right only for a case
        // that must not rename.
        if (offered.empty()) {
            EXPECT_FALSE(c.renames) << c.name << ": nothing offered";
            continue;
        }
        const LaidOutEdge& e = layer.laid().edges[offered[0]];
        auto hit = layer.handleAt(QPointF(e.labelPoint->x, e.labelPoint->y));
        // Testing the hit first lets a missing handle count as not renamable, without reading an
        // empty optional.
        EXPECT_EQ(hit && hit->renamable, c.renames) << c.name;
        if (!hit) continue;
        layer.doubleClick(*hit);
        EXPECT_EQ(layer.editor() != nullptr, c.renames) << c.name;
        if (!layer.editor()) continue;
        // A line break inside a label would split its source line, so the commit must hand over a
        // space in its place.
        layer.editor()->field()->setText("a\nb");
        layer.editor()->commit();
        // Comparing the whole list also shows that one commit reports once.
        EXPECT_EQ(renamed, std::vector<std::string>{"a b"}) << c.name;
        EXPECT_FALSE(layer.editingEdgeID()) << c.name;
    }
}

TEST(SequenceDrag, TheSecondOfTwoEqualMessagesIsRenamedAlsoAfterANewLayout) {
    SequenceDragLayer layer;
    std::vector<std::pair<int64_t, std::string>> edits;
    layer.onMessageTextEdited = [&](int64_t order, const std::string& text) {
        edits.emplace_back(order, text);
    };
    layer.setLaid(layOut("sequenceDiagram\nA->>B: hi\nA->>B: hi"));
    // A message is known by its sender, its receiver, its text and its place among equal messages
    // counted from 0, so the second "hi" has 1.
    ASSERT_EQ(layer.messageIdentity(1), (SequenceDragLayer::MessageIdentity{"A", "B", "hi", 1}));
    const LaidOutEdge& second = layer.laid().edges[1];
    // Five units in from the start of the arrow and at its height, which is inside the row's
    // handle.
    auto hit = layer.handleAt(QPointF(second.path.front().x + 5, second.path.front().y));
    ASSERT_TRUE(hit);
    EXPECT_FALSE(hit->movable) << "renames only: the card drags from here";
    layer.doubleClick(*hit);
    ASSERT_TRUE(layer.editor());
    // The document changes under the open editor: a message now comes first.
    layer.setLaid(layOut("sequenceDiagram\nC->>A: new\nA->>B: hi\nA->>B: hi"));
    // The editor must outlive the new layout, and it holds the message by identity rather than by
    // index. The second "hi" was message 1 and is now message 2, so the edit is reported for 2. An
    // index kept from the double-click would rename the first "hi".
    layer.editor()->field()->setText("bye");
    layer.editor()->commit();
    EXPECT_EQ(edits, (std::vector<std::pair<int64_t, std::string>>{{2, "bye"}}));

    // No text and an empty text are different messages.
    LaidOutDiagram plain;
    plain.kind = DiagramKind::sequence;
    // The first message has no text and the second an empty one, with the same ends. The second
    // therefore gets place 0 and not 1, since the first does not count as its equal.
    for (std::optional<std::string> label : {std::optional<std::string>(), std::optional<std::string>("")}) {
        LaidOutEdge e;
        e.edge.from = "A";
        e.edge.to = "B";
        e.edge.label = label;
        e.path = {{0, 0}, {10, 0}};
        plain.edges.push_back(e);
    }
    layer.setLaid(plain);
    EXPECT_EQ(layer.messageIdentity(1), (SequenceDragLayer::MessageIdentity{"A", "B", "", 0}));
    EXPECT_EQ(layer.messageIndex({"A", "B", std::nullopt, 0}), 0);
    // Only one message without text exists, so asking for a second finds nothing instead of
    // falling back to the first.
    EXPECT_EQ(layer.messageIndex({"A", "B", std::nullopt, 1}), std::nullopt);
}

TEST(SequenceDrag, RowHandlesAreAtLeast32High) {
    LaidOutEdge e;
    e.path = {{10, 50}, {110, 50}};
    std::optional<QRectF> r = SequenceDragLayer::messageHitRect(e);
    ASSERT_TRUE(r);
    // The arrow runs from x 10 to 110 at y 50. The handle adds 8 at each end, giving 2 to 118, and
    // 16 above and below, giving 34 to 66.
    EXPECT_EQ(*r, QRectF(2, 34, 116, 32));
    // An edge without points has no place to put a handle, so the answer is no rectangle rather
    // than an empty one.
    e.path.clear();
    EXPECT_FALSE(SequenceDragLayer::messageHitRect(e));
}

TEST(NodeDrag, HandlesOfferWhatTheCallbacksAllow) {
    NodeDragLayer layer;
    layer.setLaid(layOut("classDiagram\nclass A\nclass B"));
    const LaidOutNode& a = layer.laid().nodes.at(0);
    QPointF inside(a.frame.origin.x + 3, a.frame.origin.y + 3);
    // A rename callback alone gives no handle on a class, so a drag from there is left to the
    // card.
    layer.onNodeLabelEdited = [](const std::string&, const std::string&, NodeShape) {};
    EXPECT_FALSE(layer.handleAt(inside)) << "class names are not renamed here; the card drags";
    // The same point becomes a handle once somebody listens for the end of a node drag.
    layer.onNodeDragEnded = [](const std::string&, Point) {};
    ASSERT_TRUE(layer.handleAt(inside));
    EXPECT_TRUE(layer.handleAt(inside)->movable);
    EXPECT_TRUE(layer.commands(*layer.handleAt(inside)).empty()) << "no stored position, no reset";
}

TEST(EdgeEndDrag, TargetsAdmitAMarginAndTheBandSnapsWithinARadius) {
    // The frames are set by hand: A spans x 0 to 100, B spans 50 to 150 at the same height, and E
    // has no width.
    EdgeEndDragLayer layer;
    LaidOutDiagram laid;
    laid.kind = DiagramKind::classDiagram;
    LaidOutNode a, empty, b;
    a.id = "A";
    a.node.shape = NodeShape::rectangle;
    a.frame = {{0, 0}, {100, 60}};
    empty.id = "E";
    empty.frame = {{200, 0}, {0, 60}};
    b.id = "B";
    b.node.shape = NodeShape::rectangle;
    b.frame = {{50, 0}, {100, 60}}; // overlaps A
    laid.nodes = {a, empty, b};
    laid.bounds = {{0, 0}, {300, 100}};
    layer.setLaid(laid);
    // The bottom side is at y 60, so these two points lie on either side of the margin, which must
    // be at least 5 and less than 7.
    EXPECT_EQ(layer.targetNode({50, 65}), 0u) << "5 below the bottom side";
    EXPECT_EQ(layer.targetNode({50, 67}), std::nullopt) << "7 below";
    // The point lies on the line that E has shrunk to, so the margin alone would otherwise let it
    // in.
    EXPECT_EQ(layer.targetNode({200, 30}), std::nullopt) << "a zero-wide node is never a target";
    // x 75 is inside both A and B, and the order in the diagram decides.
    EXPECT_EQ(layer.targetNode({75, 30}), 0u) << "of two overlapping nodes the earlier";
    // The radius is not a fixed share of the node: 4 is a fifth of the shorter side of the first,
    // and 30 is a tenth of the shorter side of the second.
    EXPECT_EQ(EdgeEndDragLayer::snapRadius({{0, 0}, {20, 100}}), 4);
    EXPECT_EQ(EdgeEndDragLayer::snapRadius({{0, 0}, {300, 400}}), 30);
    // (52, 3) is about 3.6 from the middle of A's top side, at (50, 0), and snaps. (30, 30) is 30
    // away from A's nearest side middle, at (0, 30), so the band ends at the pointer.
    EXPECT_EQ(layer.rubberBandEnd({52, 3}), (Point{50, 0})) << "near the top middle it snaps";
    EXPECT_EQ(layer.rubberBandEnd({30, 30}), (Point{30, 30})) << "far from every side middle it does not";
}

// Sharp and blunt outlines, flat and tall: every point around them is a target exactly when it
// lies in the outline or within the margin of its stroke (mitred corners reach furthest).
TEST(EdgeEndDrag, ATargetIsFoundWhereverTheOutlineOrItsMarginReaches) {
    struct Case {
        NodeShape shape;
        Rect frame;
    } cases[] = {
        {NodeShape::diamond, {{0, 0}, {200, 16}}},   {NodeShape::diamond, {{0, 0}, {14, 120}}},
        {NodeShape::hexagon, {{0, 0}, {120, 30}}},   {NodeShape::parallelogram, {{0, 0}, {90, 24}}},
        {NodeShape::trapezoid, {{0, 0}, {80, 40}}},  {NodeShape::circle, {{0, 0}, {50, 50}}},
        {NodeShape::cylinder, {{0, 0}, {60, 80}}},   {NodeShape::asymmetric, {{0, 0}, {100, 30}}},
        {NodeShape::rectangle, {{0, 0}, {100, 60}}},
    };
    for (const Case& c : cases) {
        EdgeEndDragLayer layer;
        LaidOutDiagram laid;
        laid.kind = DiagramKind::classDiagram;
        LaidOutNode n;
        n.id = "N";
        n.node.shape = c.shape;
        n.frame = c.frame;
        laid.nodes = {n};
        laid.bounds = {{0, 0}, {200, 120}};
        layer.setLaid(laid);
        // The expected answer is built here from the outline and a stroke around it, apart from
        // the layer's own search, so that the two can be compared point by point.
        QPainterPath outline = nodeOutlinePath(
            c.shape, QRectF(c.frame.origin.x, c.frame.origin.y, c.frame.size.width, c.frame.size.height));
        // Under the default odd-even rule, a part covered twice by the outline would count as
        // outside.
        outline.setFillRule(Qt::WindingFill);
        QPainterPathStroker stroker;
        // A stroke lies half on each side of its line, so twice the margin as width reaches one
        // margin outwards.
        stroker.setWidth(2 * EdgeEndDragLayer::hitTestMargin);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        // A low limit would cut off the sharp corners. At the ends of the 200 by 16 diamond the
        // mitre reaches about 12.5 margins out, as its half sides are 100 and 8. With a margin
        // below 7 that is less than 88 units, so the 130 searched on each side covers it.
        stroker.setMiterLimit(10);
        QPainterPath margin = stroker.createStroke(outline);
        int targets = 0;
        // As far out as a corner could reach, and a little beyond.
        for (double x = -130; x <= c.frame.size.width + 130; x += 2.5)
            for (double y = -130; y <= c.frame.size.height + 130; y += 2.5) {
                bool expected = outline.contains(QPointF(x, y)) || margin.contains(QPointF(x, y));
                targets += expected;
                // The first mismatch ends the test. The widest case alone has about 20,000 points,
                // and a wrong outline would otherwise fill the log.
                ASSERT_EQ(layer.targetNode({x, y}).has_value(), expected)
                    << static_cast<int>(c.shape) << " at " << x << ", " << y;
            }
        // If the grid met no target, both sides could agree on "outside" everywhere and the
        // comparison would prove nothing.
        EXPECT_GT(targets, 0);
    }
}

TEST(GroupDrag, TheBandRunsDownToTheTopmostMember) {
    struct Case {
        const char* name;
        std::optional<double> memberTop;
        double band;
    } cases[] = {{"member at 40", 40, 40}, {"member at 10", 10, 18}, {"no member drawn", std::nullopt, 28}};
    // The band runs from the top of the group to its first member: a member at 40 gives 40. A
    // member at 10 would leave too little to grab, so the band stays 18 high and overlaps it. With
    // no member drawn it is 28.
    for (const Case& c : cases) {
        LaidOutDiagram laid;
        laid.kind = DiagramKind::flowchart;
        laid.bounds = {{0, 0}, {300, 300}};
        LaidOutGroup g;
        g.id = "g";
        g.group.id = "g";
        g.group.nodeIDs = {"m"};
        g.frame = {{0, 0}, {200, 150}};
        laid.groups = {g};
        // The group lists m in each case. Leaving the node out makes the third case a group whose
        // member has no frame.
        if (c.memberTop) {
            LaidOutNode m;
            m.id = "m";
            m.frame = {{20, *c.memberTop}, {60, 30}};
            laid.nodes = {m};
        }
        GroupDragLayer layer;
        layer.setLaid(laid);
        EXPECT_EQ(layer.grabBand(0).size.height, c.band) << c.name;
    }
}

TEST(GroupDrag, DraggingMovesMembersAndTheirEdgesAndReportsTheCentre) {
    GroupDragLayer layer;
    // B is inside the group and A outside, so the edge has one end that moves with the group and
    // one that stays.
    layer.setLaid(layOut("flowchart TD\n  subgraph g1\n    B[Task]\n  end\n  A --> B"));
    ASSERT_EQ(layer.laid().groups.size(), 1u);
    std::vector<std::pair<std::string, Point>> drops;
    layer.onGroupDragEnded = [&](const std::string& id, Point c) { drops.emplace_back(id, c); };
    Rect band = layer.grabBand(0);
    QPointF at(band.origin.x + 5, band.origin.y + 3);
    auto hit = layer.handleAt(at);
    ASSERT_TRUE(hit && hit->movable);
    layer.press(*hit, at);
    // The pointer must travel 4 units before a drag begins, so that a slightly shaky click does
    // not move the group.
    layer.moveTo(at + QPointF(3, 0));
    EXPECT_FALSE(layer.activeDrag()) << "3 is short of 4";
    layer.moveTo(at + QPointF(50, 20));
    ASSERT_TRUE(layer.activeDrag());
    // The moved member and the edge attached to it are hidden because the layer draws them as
    // previews. A stays where it is and is not hidden.
    EXPECT_EQ(layer.hiddenIDs(), (std::set<std::string>{"B", "A->B#0"}));
    std::vector<GroupDragLayer::EdgePreview> edges = layer.edgePreviews();
    ASSERT_EQ(edges.size(), 1u);
    const Rect& g = layer.laid().groups[0].frame;
    layer.release(at + QPointF(50, 20));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].first, "g1");
    // The report is the old centre plus the whole way from the press, (50, 20), with nothing taken
    // off for the first 4 units. Reading g after the release relies on the layer leaving its laid
    // diagram in place until a new one is set.
    EXPECT_NEAR(drops[0].second.x, g.origin.x + g.size.width / 2 + 50, 1e-9);
    EXPECT_NEAR(drops[0].second.y, g.origin.y + g.size.height / 2 + 20, 1e-9);
    EXPECT_FALSE(layer.activeDrag());
}

TEST(HeldLayout, AHeldGroupCarriesItsMembersAndTheirEdgesStayAttached) {
    LaidOutDiagram laid = layOut("flowchart TD\n  subgraph g1\n    B[Task]\n  end\n  A --> B");
    const LaidOutGroup& g = laid.groups.at(0);
    // The held place is given as a centre and not as a corner. This one is 100 to the right at the
    // same height.
    Point centre{g.frame.origin.x + g.frame.size.width / 2 + 100, g.frame.origin.y + g.frame.size.height / 2};
    LaidOutDiagram held = heldLayout(laid, {{"g1", centre}}, {});
    auto frameOf = [](const LaidOutDiagram& d, const std::string& id) {
        for (const LaidOutNode& n : d.nodes)
            if (n.id == id) return n.frame;
        // An unknown id gives an empty frame. If B were missing from both layouts the difference
        // would be 0, and the check for 100 would fail.
        return Rect{};
    };
    Rect before = frameOf(laid, "B"), after = frameOf(held, "B");
    EXPECT_NEAR(after.origin.x - before.origin.x, 100, 1e-9);
    const LaidOutEdge& e = held.edges.at(0);
    ASSERT_GE(e.path.size(), 2u);
    // The edge's head lies on B's moved frame, not where B was.
    Point head = e.path.back();
    bool onFrame = head.x >= after.origin.x - 1e-6 && head.x <= after.origin.x + after.size.width + 1e-6 &&
                   head.y >= after.origin.y - 1e-6 && head.y <= after.origin.y + after.size.height + 1e-6;
    EXPECT_TRUE(onFrame) << head.x << "," << head.y;
}

TEST(Reparenting, TheStoredPositionKeepsTheDropOffsetFromTheOtherNodes) {
    const std::string raw = "flowchart TD\n  A[Start] --> B\n  subgraph g1\n    C[Task]\n  end\n  D[Done]";
    std::optional<Diagram> d =
        reparentedDiagram(raw, DiagramKind::flowchart, "D", "Done", NodeShape::rectangle, "g1");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->groups.size(), 1u);
    // D was declared outside the group and now comes first in it, ahead of C.
    EXPECT_EQ(d->groups[0].nodeIDs, (std::vector<std::string>{"D", "C"}));
    LaidOutDiagram start = DiagramLayout::layout(*d, LayoutConfig::defaults(), CachingTextMeasurer());
    auto centreOf = [](const LaidOutDiagram& l, const std::string& id) {
        for (const LaidOutNode& n : l.nodes)
            if (n.id == id)
                return Point{n.frame.origin.x + n.frame.size.width / 2,
                             n.frame.origin.y + n.frame.size.height / 2};
        return Point{};
    };
    Point a0 = centreOf(start, "A");
    // The drop point is chosen relative to A, because the layout may shift the whole drawing once
    // D is pinned.
    Point target{a0.x + 140, a0.y + 90};
    // Without passes nothing is corrected, and a node that is not in the diagram cannot be solved
    // for. Both give back the target unchanged.
    EXPECT_EQ(solveRelativePosition("D", *d, start, 0, target), target) << "no passes: the drop point";
    EXPECT_EQ(solveRelativePosition("nowhere", *d, start, 2, target), target);
    // The position to store is not simply the drop point, since pinning D can move the other
    // nodes. The passes look for a position that gives the wanted distance after a new layout.
    Point stored = solveRelativePosition("D", *d, start, 6, target);
    Diagram pinned = *d;
    for (Node& n : pinned.nodes)
        if (n.id == "D") n.position = stored;
    LaidOutDiagram after = DiagramLayout::layout(pinned, LayoutConfig::defaults(), CachingTextMeasurer());
    // D keeps the drop point's offset from A (the others' centre moves with the layout).
    Point da = centreOf(after, "D"), aa = centreOf(after, "A");
    // One unit of slack, because the passes come close to the offset and need not hit it exactly.
    EXPECT_NEAR(da.x - aa.x, 140, 1.0);
    EXPECT_NEAR(da.y - aa.y, 90, 1.0);
    // The same request for a class diagram is refused with an empty result.
    EXPECT_FALSE(reparentedDiagram(raw, DiagramKind::classDiagram, "D", "Done", NodeShape::rectangle, "g1"));
}

TEST(MemberRowDrag, ARowMovesToTheNearestRowOfItsOwnBox) {
    MemberRowDragLayer layer;
    // The rows of N have their centres at 10, 30 and 50. The row of M lies beside them with its
    // centre at 40, so it would compete if the search did not keep to one box.
    layer.setRowFrames({{"N", 0, {{0, 0}, {80, 20}}},
                        {"N", 1, {{0, 20}, {80, 20}}},
                        {"N", 2, {{0, 40}, {80, 20}}},
                        {"M", 0, {{200, 30}, {80, 20}}}});
    struct Case {
        const char* name;
        size_t row;
        double dy;
        std::optional<MemberRowDragLayer::RowMoveKey> key;
    } cases[] = {
        {"row 0 by +25", 0, 25, MemberRowDragLayer::RowMoveKey{"N", 0, 1}},
        {"row 0 by +10 ties back to itself", 0, 10, std::nullopt},
        {"the last row far below its box", 2, 500, std::nullopt},
        {"row 2 to the top", 2, -45, MemberRowDragLayer::RowMoveKey{"N", 2, 0}},
    };
    // Row 0 moved by 25 has its centre at 35, nearest to 30, so it goes to row 1. By 10 it stands
    // at 20, as far from 10 as from 30, and stays. Row 2 moved by -45 stands at 5 and goes to row
    // 0; far below the box its nearest row is still itself, so there is no move.
    for (const Case& c : cases) EXPECT_EQ(layer.moveFor(c.row, c.dy), c.key) << c.name;
    // A box without rows answers 0, so a caller cannot tell it from a real first row.
    EXPECT_EQ(layer.nearestRowIndex("nobody", 10), 0);
}

TEST(MemberRowDrag, RowFramesFollowTheMemberBoxes) {
    LaidOutDiagram laid = layOut("classDiagram\nclass A {\n  +int x\n  +int y\n}\nclass B {\n  +go()\n}");
    std::vector<MemberRowFrame> rows = memberRowFrames(laid);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].nodeID, "A");
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_EQ(rows[2].nodeID, "B");
    EXPECT_NEAR(rows[1].frame.origin.y - rows[0].frame.origin.y, 16, 1e-9);
    // The preview and the drop agree with the member editor.
    MemberRowDragLayer layer;
    std::vector<std::vector<std::string>> reported;
    layer.onReorder = [&](const MemberRowDragLayer::Lines& lines) { reported.push_back(lines); };
    layer.setLaid(laid);
    // Rows are 16 apart, so 8 down is the middle of the first row.
    QPointF at(rows[0].frame.origin.x + 4, rows[0].frame.origin.y + 8);
    auto hit = layer.handleAt(at);
    ASSERT_TRUE(hit && hit->movable);
    layer.press(*hit, at);
    // 17 is just over one row, which brings x nearest to the place of y.
    layer.moveTo(at + QPointF(0, 17));
    ASSERT_TRUE(test::waitFor([&] { return layer.hidesDrawing(); })) << "the moved member previews";
    layer.release(at + QPointF(0, 17));
    ASSERT_EQ(reported.size(), 1u);
    // The layer reports the whole body with the two members exchanged. Indentation and the other
    // class come through unchanged.
    std::vector<std::string> expected = {"classDiagram", "class A {", "  +int y", "  +int x", "}",
                                         "class B {",    "  +go()",   "}"};
    EXPECT_EQ(reported[0], expected);
    EXPECT_FALSE(layer.hidesDrawing());
}

TEST(TimelineDrag, DestinationsCountTheCentresPassed) {
    std::vector<double> centers = {100, 200, 300};
    // The destination is the number of centres left of the dragged one, its own old centre
    // included. At 250 it has passed 100 and 200, which gives 2; at 160 it has passed only its
    // own, and 1 means no move. At 50 it has passed none.
    EXPECT_EQ(reorderDestination(centers, 0, 100 + 150), 2);
    EXPECT_EQ(reorderDestination(centers, 0, 100 + 250), 3);
    EXPECT_EQ(reorderDestination(centers, 0, 100 + 60), 1) << "its own place";
    EXPECT_EQ(reorderDestination(centers, 2, 300 - 250), 0);
    // A single item has nowhere to go, however far it is dragged.
    EXPECT_EQ(reorderDestination({100}, 0, 500), std::nullopt);
    // The own-place report writes nothing.
    const std::string text = "```mermaid\ntimeline\n  2020 : a\n  2021 : b\n  2022 : c\n```\n";
    // Gap 1 is directly after period 0, so the text must come back unchanged; gap 2 is behind the
    // next period and does change it.
    EXPECT_EQ(rewriteForCanvasEdit(canvas_edit::TimelinePeriodMoved{2, 0, 1}, text), text);
    EXPECT_NE(rewriteForCanvasEdit(canvas_edit::TimelinePeriodMoved{2, 0, 2}, text), text);
}

TEST(TimelineDrag, APeriodDraggedAlongTheAxisReportsItsDestination) {
    TimelineDragLayer layer;
    std::vector<std::pair<int64_t, int64_t>> moves;
    layer.onMove = [&](int64_t from, int64_t to) { moves.emplace_back(from, to); };
    layer.setLaid(layOut("timeline\n  2020 : a\n  2021 : b\n  2022 : c"));
    std::vector<double> centers = layer.periodCenters();
    ASSERT_EQ(centers.size(), 3u);
    const Rect& label = layer.laid().timelineLaid->periods[0].labelFrame;
    QPointF at(label.origin.x + label.size.width / 2, label.origin.y + label.size.height / 2);
    auto hit = layer.handleAt(at);
    ASSERT_TRUE(hit && hit->movable);
    // Five units beyond the second centre, so two centres are passed and the destination is 2.
    double beyondSecond = centers[1] - centers[0] + 5;
    layer.press(*hit, at);
    layer.moveTo(at + QPointF(beyondSecond / 2, 0));
    layer.moveTo(at + QPointF(beyondSecond, 0));
    ASSERT_TRUE(test::waitFor([&] { return layer.hidesDrawing(); }));
    layer.release(at + QPointF(beyondSecond, 0));
    // One entry in the list shows that the moves on the way report nothing and the release reports
    // once.
    EXPECT_EQ(moves, (std::vector<std::pair<int64_t, int64_t>>{{0, 2}}));
    EXPECT_FALSE(layer.hidesDrawing());
}

TEST(MindMapDrag, ANodeMovesUnderAnotherBranchAndANoOpShowsNothing) {
    MindMapDragLayer layer;
    std::vector<std::vector<std::string>> moved;
    layer.onReparent = [&](const std::vector<std::string>& body, const MindMapEditor::SidePins&) {
        moved.push_back(body);
    };
    layer.setLaid(layOut("mindmap\n  root\n    a\n      a1\n    b"));
    auto frameOf = [&](const std::string& id) {
        // Either the id or the label may match, so the test does not depend on how the parser
        // names mind map nodes.
        for (const LaidOutNode& n : layer.laid().nodes)
            if (n.id == id || n.node.label == id)
                return QRectF(n.frame.origin.x, n.frame.origin.y, n.frame.size.width, n.frame.size.height);
        return QRectF();
    };
    QRectF root = frameOf("root"), a1 = frameOf("a1"), b = frameOf("b");
    // A name that is not found gives a null rectangle, and the gestures below would then start
    // from the origin.
    ASSERT_FALSE(a1.isNull() || b.isNull());
    EXPECT_FALSE(layer.handleAt(root.center())) << "the root does not drag and nothing renames";

    // A few units away it lands where it is: no preview, nothing reported.
    auto hit = layer.handleAt(a1.center());
    ASSERT_TRUE(hit && hit->movable);
    layer.press(*hit, a1.center());
    layer.moveTo(a1.center() + QPointF(0, 6));
    EXPECT_FALSE(layer.preview());
    EXPECT_FALSE(layer.hidesDrawing());
    layer.release(a1.center() + QPointF(0, 6));
    EXPECT_TRUE(moved.empty());

    // Beside b it leaves a's subtree, with room made meanwhile.
    QPointF onto = b.center() + QPointF(b.width() / 2 + 40, 0);
    layer.press(*layer.handleAt(a1.center()), a1.center());
    // A short move starts the drag before the jump to b.
    layer.moveTo(a1.center() + QPointF(0, 10));
    layer.moveTo(a1.center() + (onto - a1.center()));
    EXPECT_TRUE(layer.preview());
    layer.release(a1.center() + (onto - a1.center()));
    ASSERT_EQ(moved.size(), 1u);
    std::string joined;
    for (const std::string& line : moved[0]) joined += line + "\n";
    // The leading line break makes the indent exact: four spaces put a1 directly under root, while
    // its old line with six spaces also contains four spaces and the name.
    EXPECT_NE(joined.find("\n    a1\n"), std::string::npos) << "a1 now sits beside a and b: " << joined;
    EXPECT_FALSE(layer.hidesDrawing());
}

} // namespace
} // namespace tarlo
