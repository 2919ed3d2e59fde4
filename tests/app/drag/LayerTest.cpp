// The layers' own rules, on laid-out diagrams without a window: where a label lands, which
// handles rename, and messages held by their content across a new layout.
#include "../canvas/CanvasTestSupport.h"
#include "app/drag/EdgeEndDragLayer.h"
#include "app/drag/EdgeLabelDragLayer.h"
#include "app/drag/InlineTextEditor.h"
#include "app/drag/NodeDragLayer.h"
#include "app/drag/SequenceDragLayer.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

LaidOutDiagram layOut(const std::string& body) {
    Diagram d = Tarlo::parse("```mermaid\n" + body + "\n```\n").diagrams().at(0);
    return DiagramLayout::layout(d, LayoutConfig::defaults(), CachingTextMeasurer());
}

TEST(EdgeLabelDrag, ADroppedLabelSnapsBesideThePath) {
    LaidOutEdge e;
    e.id = "A->B#0";
    e.edge.from = "A";
    e.edge.to = "B";
    e.edge.label = "yes";
    e.path = {{0, 100}, {200, 100}};
    e.labelPoint = Point{100, 100};
    EdgeLabelDragLayer::Placement p = EdgeLabelDragLayer::dropPlacement(e, *e.labelPoint, {50, 30});
    EXPECT_NEAR(p.center.x, 150, 1e-6);
    EXPECT_NEAR(p.center.y, 86, 1e-6) << "14 above the path: lift 4 plus half of 20";
    EXPECT_NEAR(p.t, 0.75, 1e-6);
    EXPECT_NEAR(p.offset.x, 50, 1e-6);
    EXPECT_NEAR(p.offset.y, -14, 1e-6);
    // Down a vertical edge the label sits to its left.
    e.path = {{100, 0}, {100, 200}};
    p = EdgeLabelDragLayer::dropPlacement(e, *e.labelPoint, {0, 0});
    EXPECT_NEAR(p.center.x, 86, 1e-6);
    struct Box {
        const char* text;
        double width;
    } boxes[] = {{"a", 24}, {"abcdefghij", 82}};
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
        if (offered.empty()) {
            EXPECT_FALSE(c.renames) << c.name << ": nothing offered";
            continue;
        }
        const LaidOutEdge& e = layer.laid().edges[offered[0]];
        auto hit = layer.handleAt(QPointF(e.labelPoint->x, e.labelPoint->y));
        EXPECT_EQ(hit && hit->renamable, c.renames) << c.name;
        if (!hit) continue;
        layer.doubleClick(*hit);
        EXPECT_EQ(layer.editor() != nullptr, c.renames) << c.name;
        if (!layer.editor()) continue;
        layer.editor()->field()->setText("a\nb");
        layer.editor()->commit();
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
    ASSERT_EQ(layer.messageIdentity(1), (SequenceDragLayer::MessageIdentity{"A", "B", "hi", 1}));
    const LaidOutEdge& second = layer.laid().edges[1];
    auto hit = layer.handleAt(QPointF(second.path.front().x + 5, second.path.front().y));
    ASSERT_TRUE(hit);
    EXPECT_FALSE(hit->movable) << "renames only: the card drags from here";
    layer.doubleClick(*hit);
    ASSERT_TRUE(layer.editor());
    // The document changes under the open editor: a message now comes first.
    layer.setLaid(layOut("sequenceDiagram\nC->>A: new\nA->>B: hi\nA->>B: hi"));
    layer.editor()->field()->setText("bye");
    layer.editor()->commit();
    EXPECT_EQ(edits, (std::vector<std::pair<int64_t, std::string>>{{2, "bye"}}));

    // No text and an empty text are different messages.
    LaidOutDiagram plain;
    plain.kind = DiagramKind::sequence;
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
    EXPECT_EQ(layer.messageIndex({"A", "B", std::nullopt, 1}), std::nullopt);
}

TEST(SequenceDrag, RowHandlesAreAtLeast32High) {
    LaidOutEdge e;
    e.path = {{10, 50}, {110, 50}};
    std::optional<QRectF> r = SequenceDragLayer::messageHitRect(e);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, QRectF(2, 34, 116, 32));
    e.path.clear();
    EXPECT_FALSE(SequenceDragLayer::messageHitRect(e));
}

TEST(NodeDrag, HandlesOfferWhatTheCallbacksAllow) {
    NodeDragLayer layer;
    layer.setLaid(layOut("classDiagram\nclass A\nclass B"));
    const LaidOutNode& a = layer.laid().nodes.at(0);
    QPointF inside(a.frame.origin.x + 3, a.frame.origin.y + 3);
    layer.onNodeLabelEdited = [](const std::string&, const std::string&, NodeShape) {};
    EXPECT_FALSE(layer.handleAt(inside)) << "class names are not renamed here; the card drags";
    layer.onNodeDragEnded = [](const std::string&, Point) {};
    ASSERT_TRUE(layer.handleAt(inside));
    EXPECT_TRUE(layer.handleAt(inside)->movable);
    EXPECT_TRUE(layer.commands(*layer.handleAt(inside)).empty()) << "no stored position, no reset";
}

TEST(EdgeEndDrag, TargetsAdmitAMarginAndTheBandSnapsWithinARadius) {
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
    EXPECT_EQ(layer.targetNode({50, 65}), 0u) << "5 below the bottom side";
    EXPECT_EQ(layer.targetNode({50, 67}), std::nullopt) << "7 below";
    EXPECT_EQ(layer.targetNode({200, 30}), std::nullopt) << "a zero-wide node is never a target";
    EXPECT_EQ(layer.targetNode({75, 30}), 0u) << "of two overlapping nodes the earlier";
    EXPECT_EQ(EdgeEndDragLayer::snapRadius({{0, 0}, {20, 100}}), 4);
    EXPECT_EQ(EdgeEndDragLayer::snapRadius({{0, 0}, {300, 400}}), 30);
    EXPECT_EQ(layer.rubberBandEnd({52, 3}), (Point{50, 0})) << "near the top middle it snaps";
    EXPECT_EQ(layer.rubberBandEnd({30, 30}), (Point{30, 30})) << "far from every side middle it does not";
}

} // namespace
} // namespace tarlo
