// The drag layers in a real document window at scale 2, canvas edit on: a message reordered
// with the mouse, a node moved and reset, an edge label renamed, each one undoable source edit.
#include "DocWindowDragSupport.h"

#include "app/drag/EdgeEndDragLayer.h"
#include "app/drag/EdgeLabelDragLayer.h"
#include "app/drag/InlineTextEditor.h"
#include "app/drag/NodeDragLayer.h"
#include "app/drag/SequenceDragLayer.h"
#include "app/shell/Notices.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Fixture for the tests below. It collects the text of every alert raised during a test instead of
// leaving it to a prompt, and the test fails at teardown if the list is not empty, so a gesture
// that ends in an alert is caught even when the source comes out right.
class DragWindow : public test::DocWindowDragTest {
  protected:
    DragWindow() : DocWindowDragTest("drag.tarlo.md") {}
    void SetUp() override {
        DocWindowDragTest::SetUp();
        setAlertPrompt([this](QWidget*, const QString&, const QString& text) { alerts << text; });
    }
    void TearDown() override {
        // An EXPECT and not an ASSERT: a fatal failure returns from TearDown at once and would
        // skip the base class's own teardown below.
        EXPECT_TRUE(alerts.isEmpty())
            << "no gesture here ends in an alert: " << alerts.join(" | ").toStdString();
        DocWindowDragTest::TearDown();
    }

    QStringList alerts;
};

// The three messages have different texts, so each order of the lines gives a different string and
// a comparison of the whole source tells exactly which line moved. The heading shows that text
// outside the fence is left as it was.
const std::string kSequence =
    "# Talk\n\n```mermaid\nsequenceDiagram\nA->>B: one\nB->>C: two\nC->>A: three\n```\n";

// Runs three gestures on one document: a drag too short to count, a full reorder with its undo,
// and a drag cut off before the release. The source is back at kSequence before the third, which
// is why the screen points worked out at the start can serve again.
TEST_F(DragWindow, AMessageDraggedWithTheMouseReordersTheBodyAndUndoes) {
    ASSERT_TRUE(open(kSequence));
    DiagramCard* c = card();
    ASSERT_TRUE(c && c->laidOut());
    const LaidOutDiagram& laid = *c->laidOut();
    // Edges 0 and 2 are indexed below, so a diagram with fewer has to stop the test here.
    ASSERT_EQ(laid.edges.size(), 3u);
    Point arrow0 = laid.edges[0].path.front();
    double x = (laid.edges[0].path.front().x + laid.edges[0].path.back().x) / 2;

    // 9 pixels at scale 2 is 4.5 units, short of the 5 a message needs.
    QPointF from = onScreen({x, arrow0.y});
    test::drag(viewport(), {from, from + QPointF(0, 4), from + QPointF(0, 9)});
    // Nothing is expected to happen, so there is no condition to wait for. The fixed pause gives a
    // wrongly sent edit time to arrive before the source is compared.
    QTest::qWait(50);
    EXPECT_EQ(read(), kSequence);

    // Ten units above the third arrow lies between the second and the third, so the first message
    // should land after "two" and before "three".
    QPointF to = onScreen({x, laid.edges[2].path.front().y - 10});
    auto* layer = c->dragLayer<SequenceDragLayer>();
    ASSERT_TRUE(layer);
    test::mouse(viewport(), QEvent::MouseButtonPress, from);
    test::mouse(viewport(), QEvent::MouseMove, (from + to) / 2);
    test::mouse(viewport(), QEvent::MouseMove, to);
    // Two moves have been sent by now but the cursor may be pushed once only, since the single
    // release has to take it off again.
    EXPECT_EQ(layer->grabCursorPushes(), 1);
    ASSERT_TRUE(test::waitFor([&] { return layer->reordering(); })) << "the preview shows while dragging";
    test::mouse(viewport(), QEvent::MouseButtonRelease, to);
    EXPECT_FALSE(layer->grabCursorPushed());

    const std::string reordered =
        "# Talk\n\n```mermaid\nsequenceDiagram\nB->>C: two\nA->>B: one\nC->>A: three\n```\n";
    ASSERT_TRUE(test::waitFor([&] { return read() == reordered; })) << read();
    EXPECT_EQ(view->undoStack()->count(), 1);
    EXPECT_EQ(view->undoStack()->undoText(), "Reorder Message");
    // Undo goes through the window's key handling here and not through a direct call on the stack,
    // so the shortcut is tested along with the edit.
    QTest::keyClick(view->window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(test::waitFor([&] { return read() == kSequence; })) << read();

    // A drag whose grab is lost pops its cursor and reports nothing.
    c = card();
    // The card and its layer are looked up again, because the source has changed twice since the
    // earlier pointers were taken.
    layer = c->dragLayer<SequenceDragLayer>();
    ASSERT_TRUE(layer);
    // The count is compared with its value before the drag, so the check holds whether or not this
    // layer has already pushed a cursor.
    int pushes = layer->grabCursorPushes();
    test::mouse(viewport(), QEvent::MouseButtonPress, from);
    test::mouse(viewport(), QEvent::MouseMove, to);
    EXPECT_TRUE(layer->grabCursorPushed());
    // The grab ends with no button release, so the layer has to clean up on this path as well: the
    // cursor popped, the preview ended and no reorder written.
    c->ungrabMouse();
    EXPECT_FALSE(layer->grabCursorPushed());
    EXPECT_EQ(layer->grabCursorPushes(), pushes + 1);
    EXPECT_FALSE(layer->reordering());
    QTest::qWait(50);
    EXPECT_EQ(read(), kSequence);
}

// The node's centre relative to B after an edit.
Point offsetFromB(const std::string& text, const std::string& id) {
    // The text is laid out afresh without the window, so the result depends on the source alone.
    // Measuring from B cancels any shift of the whole diagram between two layouts.
    Diagram d = Tarlo::parse(text).diagrams().at(0);
    LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig::defaults(), CachingTextMeasurer());
    // A node that is not found leaves its centre at the origin and no failure is reported, so
    // callers must pass an id that the text contains.
    Point a{}, b{};
    for (const LaidOutNode& n : laid.nodes) {
        Point c{n.frame.origin.x + n.frame.size.width / 2, n.frame.origin.y + n.frame.size.height / 2};
        if (n.id == id) a = c;
        if (n.id == "B") b = c;
    }
    return {a.x - b.x, a.y - b.y};
}

// Compares A's offset from B in two independent layouts, of the old source and of the edited one,
// and so checks that the written position has the intended effect without fixing its exact text.
TEST_F(DragWindow, ANodeDraggedWritesOnePositionAndResetRemovesIt) {
    const std::string text = "```mermaid\nflowchart LR\nA-->B\n```\n";
    ASSERT_TRUE(open(text));
    DiagramCard* c = card();
    ASSERT_TRUE(c && c->laidOut());
    Point before = offsetFromB(text, "A");
    const LaidOutNode& a = c->laidOut()->nodes.at(0);
    ASSERT_EQ(a.id, "A");
    QPointF from =
        onScreen({a.frame.origin.x + a.frame.size.width / 2, a.frame.origin.y + a.frame.size.height / 2});
    // The last point is 60 pixels right and 20 up, which at scale 2 is 30 and -10 units, the
    // differences expected below.
    test::drag(viewport(), {from, from + QPointF(20, -10), from + QPointF(60, -20)});
    ASSERT_TRUE(test::waitFor([&] { return read() != text; }));
    std::string edited = read();
    // The second search starts just past the first match, so it finds only a duplicate line. If
    // the first search fails, npos + 1 wraps to 0 and the second one also ends in npos.
    size_t first = edited.find("pos A"), second = edited.find("pos A", first + 1);
    EXPECT_NE(first, std::string::npos) << edited;
    EXPECT_EQ(second, std::string::npos) << edited;
    Point after = offsetFromB(edited, "A");
    EXPECT_NEAR(after.x - before.x, 30, 0.1) << edited;
    EXPECT_NEAR(after.y - before.y, -10, 0.1) << edited;
    EXPECT_EQ(view->undoStack()->count(), 1);

    // The node now carries a position: its handle offers the reset.
    ASSERT_TRUE(
        test::waitFor([&] { return card()->laidOut() && card()->laidOut()->nodes.at(0).node.position; }));
    auto* layer = card()->dragLayer<NodeDragLayer>();
    ASSERT_TRUE(layer);
    const LaidOutNode& moved = card()->laidOut()->nodes.at(0);
    // handleAt takes diagram units, unlike the mouse helpers, so the point is not passed through
    // onScreen. It lies 2 units inside the node's top left corner.
    auto hit = layer->handleAt(QPointF(moved.frame.origin.x + 2, moved.frame.origin.y + 2));
    ASSERT_TRUE(hit);
    std::vector<HandleCommand> commands = layer->commands(*hit);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].title, "Reset to Auto Layout");
    // The command is run directly, with no menu opened. The source must then equal the first text
    // exactly, so the reset has to take out the whole position line and leave no blank one behind.
    commands[0].run();
    EXPECT_TRUE(test::waitFor([&] { return read() == text; })) << read();
}

TEST_F(DragWindow, ANodeShowsMovedWithItsEdgesWhileDraggedAndHeldAfterTheDrop) {
    ASSERT_TRUE(open("```mermaid\nflowchart LR\nA-->B\nB-->C\n```\n"));
    DiagramCard* c = card();
    auto* layer = c->dragLayer<NodeDragLayer>();
    ASSERT_TRUE(layer);
    const LaidOutNode& b = c->laidOut()->nodes.at(1);
    ASSERT_EQ(b.id, "B");
    // The grab is 5 units inside the corner and not at the centre. The node should still move by
    // the pointer's travel and not jump to the pointer.
    QPointF from = onScreen({b.frame.origin.x + 5, b.frame.origin.y + 5});
    test::mouse(viewport(), QEvent::MouseButtonPress, from);
    test::mouse(viewport(), QEvent::MouseMove, from + QPointF(0, 7)); // 3.5 units: not yet
    EXPECT_FALSE(layer->activeDrag());
    test::mouse(viewport(), QEvent::MouseMove, from + QPointF(0, 80));
    ASSERT_TRUE(layer->activeDrag());
    // B goes together with both edges that touch it, while A and C stay in the normal drawing. In
    // these edge ids the number after # matches the edge's place in the source.
    EXPECT_EQ(layer->hiddenIDs(), (std::set<std::string>{"B", "A->B#0", "B->C#1"}));
    std::vector<NodeDragLayer::EdgePreview> edges = layer->edgePreviews();
    ASSERT_EQ(edges.size(), 2u);
    // The edge into B now ends on B's moved frame (40 units lower).
    double bottom = b.frame.origin.y + 40;
    // The value in bottom is the top of B's frame after 80 pixels, or 40 units, of downward
    // travel. As y grows downwards, an edge end attached to the moved frame cannot lie above it;
    // 1e-6 allows for rounding.
    EXPECT_GE(edges[0].geometry.points.back().y, bottom - 1e-6);
    test::mouse(viewport(), QEvent::MouseButtonRelease, from + QPointF(0, 80));
    EXPECT_FALSE(layer->activeDrag());
    EXPECT_TRUE(layer->hiddenIDs().empty());
}

TEST_F(DragWindow, AnEdgeLabelIsRenamedInPlaceWithTheDefaultCapabilities) {
    const std::string text = "```mermaid\nflowchart LR\nA -->|yes| B\n```\n";
    // This is the one test here that passes true. The label can then be edited but not moved,
    // whereas the next test opens its document without it and drags the label.
    ASSERT_TRUE(open(text, true));
    DiagramCard* c = card();
    ASSERT_TRUE(c && c->laidOut());
    auto* layer = c->dragLayer<EdgeLabelDragLayer>();
    ASSERT_TRUE(layer);
    const LaidOutEdge& e = c->laidOut()->edges.at(0);
    // The label point is optional and is dereferenced from here on.
    ASSERT_TRUE(e.labelPoint);
    QPointF at = onScreen(*e.labelPoint);
    // Text edits only: the label cannot be dragged, so a press there drags the card.
    EXPECT_FALSE(layer->handleAt(QPointF(e.labelPoint->x, e.labelPoint->y))->movable);
    doubleClick(at);
    ASSERT_TRUE(layer->editor());
    // Typing waits for the field to have focus, so the keys cannot run ahead of the editor's
    // opening.
    ASSERT_TRUE(test::waitFor([&] { return layer->editor()->field()->hasFocus(); }));
    QLineEdit* field = layer->editor()->field();
    // With the old text selected, "go" replaces "yes" instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, "go");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] { return read() == "```mermaid\nflowchart LR\nA -->|go| B\n```\n"; }))
        << read();
    EXPECT_EQ(view->undoStack()->undoText(), "Edit Label");
}

TEST_F(DragWindow, ADroppedLabelStaysWhereItLandedUntilTheEditArrives) {
    ASSERT_TRUE(open("```mermaid\nflowchart LR\nA -->|yes| B\n```\n"));
    DiagramCard* c = card();
    auto* layer = c->dragLayer<EdgeLabelDragLayer>();
    ASSERT_TRUE(layer);
    const LaidOutEdge e = c->laidOut()->edges.at(0);
    // 40 pixels at scale 2: 20 units along the edge, snapped beside it.
    EdgeLabelDragLayer::Placement placed = EdgeLabelDragLayer::dropPlacement(e, *e.labelPoint, {20, 0});
    QPointF from = onScreen(*e.labelPoint);
    test::drag(viewport(), {from, from + QPointF(20, 0), from + QPointF(40, 0)});
    ASSERT_TRUE(test::waitFor([&] { return read().find("labelpos A->B: ") != std::string::npos; })) << read();
    std::string written = read();
    // The 15 skipped characters are the length of "labelpos A->B: ". stod then reads the first
    // number and ignores what follows it.
    double t = std::stod(written.substr(written.find("labelpos A->B: ") + 15));
    // The expected value comes from the layer's own dropPlacement, so this checks that the mouse
    // path and the written text agree with it, not the formula itself. The tolerance leaves room
    // for rounding in the written number.
    EXPECT_NEAR(t, placed.t, 0.001);
    // The chart runs left to right, so a drag to the right is a drag towards B and has to take the
    // label past the middle of the edge.
    EXPECT_GT(t, 0.5);
    EXPECT_TRUE(card()->labelOffsets().empty()) << "the edited diagram arrived and draws the label itself";
    EXPECT_EQ(view->undoStack()->undoText(), "Move Label");
}

TEST_F(DragWindow, AnEdgeEndDroppedOnAnotherClassRetargetsTheEdge) {
    // C has a declaration of its own because no edge mentions it. B is named only by the edge, so
    // once that points to C the expected source no longer contains B at all.
    const std::string text = "```mermaid\nclassDiagram\nclass C\nA --> B\n```\n";
    ASSERT_TRUE(open(text));
    DiagramCard* c = card();
    ASSERT_TRUE(c && c->laidOut() && c->dragLayer<EdgeEndDragLayer>());
    // The card is fetched on each call, so the centre comes from the diagram as it is laid out at
    // that moment. An unknown id is reported as a failure and gives the origin.
    auto centre = [&](const std::string& id) {
        for (const LaidOutNode& n : card()->laidOut()->nodes)
            if (n.id == id)
                return Point{n.frame.origin.x + n.frame.size.width / 2,
                             n.frame.origin.y + n.frame.size.height / 2};
        ADD_FAILURE() << id;
        return Point{};
    };
    const LaidOutEdge& e = c->laidOut()->edges.at(0);
    // The path runs from source to target, so its last point is the end at B, the one to be
    // retargeted.
    QPointF head = onScreen(e.path.back());
    // Onto the node already there, or onto the other end: nothing is written.
    for (const char* own : {"B", "A"}) {
        QPointF to = onScreen(centre(own));
        test::drag(viewport(), {head, (head + to) / 2, to});
        QTest::qWait(50);
        EXPECT_EQ(read(), text) << own;
    }
    // Comparing the text would miss an edit that rewrote the same source. An empty undo stack
    // shows that neither drop made one.
    EXPECT_EQ(view->undoStack()->count(), 0);
    QPointF to = onScreen(centre("C"));
    // The gesture is sent event by event because the preview has to be checked while the button is
    // still down.
    test::mouse(viewport(), QEvent::MouseButtonPress, head);
    test::mouse(viewport(), QEvent::MouseMove, (head + to) / 2);
    test::mouse(viewport(), QEvent::MouseMove, to);
    ASSERT_TRUE(test::waitFor([&] { return c->dragLayer<EdgeEndDragLayer>()->hidesDrawing(); }))
        << "the retargeted diagram previews";
    test::mouse(viewport(), QEvent::MouseButtonRelease, to);
    EXPECT_TRUE(test::waitFor([&] { return read() == "```mermaid\nclassDiagram\nclass C\nA --> C\n```\n"; }))
        << read();
    EXPECT_EQ(view->undoStack()->undoText(), "Retarget Edge");
}

TEST_F(DragWindow, ANodeDroppedIntoAGroupMovesItsLineThereAndPinsIt) {
    const std::string text =
        "```mermaid\nflowchart TD\n  A[Start] --> B\n  subgraph g1\n    C[Task]\n  end\n  D[Done]\n```\n";
    ASSERT_TRUE(open(text));
    DiagramCard* c = card();
    ASSERT_TRUE(c && c->laidOut());
    auto* layer = c->dragLayer<NodeDragLayer>();
    ASSERT_TRUE(layer && layer->reparentOffered());
    const LaidOutNode* d = nullptr;
    // The pointer refers into the current layout, so it is used only to work out the starting
    // point, before any edit can replace that layout.
    for (const LaidOutNode& n : c->laidOut()->nodes)
        if (n.id == "D") d = &n;
    ASSERT_TRUE(d);
    const Rect g = c->laidOut()->groups.at(0).frame;
    Point from{d->frame.origin.x + d->frame.size.width / 2, d->frame.origin.y + d->frame.size.height / 2};
    Point into{g.origin.x + 6, g.origin.y + g.size.height - 6}; // inside g1, beside C
    QPointF a = onScreen(from), b = onScreen(into);
    test::mouse(viewport(), QEvent::MouseButtonPress, a);
    test::mouse(viewport(), QEvent::MouseMove, (a + b) / 2);
    test::mouse(viewport(), QEvent::MouseMove, b);
    // The target is checked before the release, because it describes the drag in progress.
    EXPECT_EQ(layer->dropTarget(), "g1") << "the group under the pointer is outlined";
    ASSERT_TRUE(test::waitFor([&] { return layer->hidesDrawing(); })) << "the reparented diagram previews";
    test::mouse(viewport(), QEvent::MouseButtonRelease, b);
    ASSERT_TRUE(test::waitFor([&] { return read() != text; }));
    std::string edited = read();
    // D's line becomes the first in the group, takes the four-space indent of C's line and keeps
    // its label.
    EXPECT_NE(edited.find("  subgraph g1\n    D[Done]\n    C[Task]\n  end\n"), std::string::npos) << edited;
    EXPECT_NE(edited.find("pos D"), std::string::npos) << edited;
    // The search text has exactly two spaces before D, so the moved line with its four cannot
    // match it.
    EXPECT_EQ(edited.find("\n  D[Done]\n"), std::string::npos) << "the old line is gone: " << edited;
    // Moving the line and pinning the position must share one entry, or a single undo would leave
    // the source half changed.
    EXPECT_EQ(view->undoStack()->count(), 1);
    EXPECT_EQ(view->undoStack()->undoText(), "Move to Group");
}

// The re-laid diagram is smaller once the node has left its group; the view follows the node so it
// stays under the pointer that dropped it.
TEST_F(DragWindow, ANodeDraggedOutOfItsGroupLandsUnderThePointer) {
    const std::string text =
        "```mermaid\nflowchart TD\n  A[Start] --> B\n  subgraph g1 [Work]\n    B[Build] --> "
        "C[Check]\n    C --> E[Edit]\n    C --> F[Fix]\n  end\n  E --> D[Done]\n```\n";
    // A negative dx counts from the group's left side and a positive one from its right side.
    // Where an offset is 0, that coordinate stays at F's own centre.
    const struct {
        const char* name;
        double dx, dy; // from the group's side nearest the drop
    } drops[] = {{"left of the group", -90, 0}, {"right of the group", 140, 0}, {"above the group", 0, -80}};
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.name);
        ASSERT_TRUE(open(text));
        DiagramCard* c = card();
        ASSERT_TRUE(c && c->laidOut());
        auto* layer = c->dragLayer<NodeDragLayer>();
        ASSERT_TRUE(layer && layer->reparentOffered());
        // Looks up the card on each call, because it gives the starting point before the drop and
        // is used again on the newly laid out diagram after it.
        auto centreOf = [&](const std::string& id) {
            for (const LaidOutNode& n : card()->laidOut()->nodes)
                if (n.id == id)
                    return Point{n.frame.origin.x + n.frame.size.width / 2,
                                 n.frame.origin.y + n.frame.size.height / 2};
            ADD_FAILURE() << "no node " << id;
            return Point{};
        };
        const Rect g = c->laidOut()->groups.at(0).frame;
        Point from = centreOf("F");
        // For example, dx -90 gives a point 90 units left of the group at F's height, and dy -80
        // one 80 units above it at F's own x. Each drop is thus clear of the group on one side.
        Point out{drop.dx < 0   ? g.origin.x + drop.dx
                  : drop.dx > 0 ? g.origin.x + g.size.width + drop.dx
                                : from.x,
                  drop.dy < 0 ? g.origin.y + drop.dy : from.y};
        QPointF a = onScreen(from), b = onScreen(out);
        test::mouse(viewport(), QEvent::MouseButtonPress, a);
        test::mouse(viewport(), QEvent::MouseMove, (a + b) / 2);
        test::mouse(viewport(), QEvent::MouseMove, b);
        ASSERT_TRUE(test::waitFor([&] { return layer->hidesDrawing(); }))
            << "the reparented diagram previews";
        test::mouse(viewport(), QEvent::MouseButtonRelease, b);
        ASSERT_TRUE(test::waitFor([&] { return read() != text; }));
        std::string edited = read();
        EXPECT_NE(edited.find("pos F"), std::string::npos) << edited;
        // F's line comes directly after the header, ahead of the first statement, with the
        // two-space indent of the top level.
        EXPECT_NE(edited.find("flowchart TD\n  F[Fix]\n"), std::string::npos) << "F left g1: " << edited;
        // While an override is set, the node may be shown at its dragged place. The distance is
        // measured only after the overrides are gone, so that it tests the new layout and the
        // view's position.
        ASSERT_TRUE(test::waitFor([&] { return card()->dragOverrides().empty(); }));
        QCoreApplication::processEvents();
        double scale = view->canvasView()->camera().scale();
        // onScreen gives pixels, so dividing by the scale turns the distance into diagram units.
        // At scale 2 the limit of 12 units is 24 pixels.
        EXPECT_LT(QLineF(onScreen(centreOf("F")), b).length() / scale, 12)
            << "F is drawn where it was dropped";
        EXPECT_EQ(view->undoStack()->undoText(), "Move to Group");
        view->undoStack()->undo();
        EXPECT_TRUE(test::waitFor([&] { return read() == text; })) << read();
        // Each round opens its own document, so the windows of this one are removed before the
        // next begins.
        test::deleteTopLevelWindows();
    }
}

// A branch moved in a tab-indented outline is written with tabs, like every other line.
TEST_F(DragWindow, AMindMapMoveKeepsTheOutlinesTabs) {
    const std::string text = "```mermaid\nmindmap\n\troot\n\t\ta\n\t\t\ta1\n\t\tb\n```\n";
    ASSERT_TRUE(open(text));
    DiagramCard* c = card();
    ASSERT_TRUE(c && c->laidOut());
    // Nodes are found by label because the outline's lines carry no separate ids.
    auto frameOf = [&](const std::string& label) {
        for (const LaidOutNode& n : c->laidOut()->nodes)
            if (n.node.label == label) return n.frame;
        ADD_FAILURE() << "no node " << label;
        return Rect{};
    };
    Rect a1 = frameOf("a1"), b = frameOf("b");
    Point from{a1.origin.x + a1.size.width / 2, a1.origin.y + a1.size.height / 2};
    // The drop is 40 units to the right of b and level with its middle. The expected result puts
    // a1 under root between a and b, not under b.
    Point onto{b.origin.x + b.size.width + 40, b.origin.y + b.size.height / 2};
    QPointF p = onScreen(from), q = onScreen(onto);
    test::mouse(viewport(), QEvent::MouseButtonPress, p);
    // A first short step of 20 pixels, or 10 units, comes before the long move to the target.
    test::mouse(viewport(), QEvent::MouseMove, p + QPointF(0, 20));
    test::mouse(viewport(), QEvent::MouseMove, q);
    test::mouse(viewport(), QEvent::MouseButtonRelease, q);
    ASSERT_TRUE(test::waitFor([&] { return read() != text; }));
    // The check below uses rfind with position 0, which can match only at the very start. It is a
    // prefix test, so the lines written after the fence are allowed but not compared.
    std::string edited = read();
    // a1 beside a and b, one tab less; the branch sides pinned below as every mind-map move does.
    EXPECT_EQ(edited.rfind("```mermaid\nmindmap\n\troot\n\t\ta\n\t\ta1\n\t\tb\n```\n", 0), 0u) << edited;
    view->undoStack()->undo();
    EXPECT_TRUE(test::waitFor([&] { return read() == text; })) << read();
}

} // namespace
} // namespace tarlo
