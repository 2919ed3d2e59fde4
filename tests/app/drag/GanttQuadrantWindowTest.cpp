// Gantt bars and quadrant points dragged with the mouse in a real document window at scale 2,
// canvas edit on: each drop is one undoable rewrite of exactly its line, a short drag none.
#include "DocWindowDragSupport.h"

#include "app/comments/HintBadge.h"
#include "app/drag/GanttDragLayer.h"
#include "app/drag/QuadrantDragLayer.h"

#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Sends mouse and key events to an opened document and judges the outcome by the text from read()
// and by the undo stack. Positions start as card coordinates and become viewport pixels through
// onScreen(); distances given in layout units have to be doubled by hand, because the window is at
// scale 2.
class KindDragWindow : public test::DocWindowDragTest {
  protected:
    KindDragWindow() : DocWindowDragTest("kinds.tarlo.md") {}

    // Press at from, two moves to from + by (screen pixels), release there.
    void drag(QPointF from, QPointF by) { test::drag(viewport(), {from, from + by / 2, from + by}); }
    // The key goes to the window rather than straight to undoStack(), so the shortcut's route is
    // exercised along with the undo.
    void undo() { QTest::keyClick(view->window(), Qt::Key_Z, Qt::ControlModifier); }
};

const std::string kGantt =
    "# Plan\n\n```mermaid\ngantt\n  dateFormat YYYY-MM-DD\n  Design :a1, 2024-01-01, 5d\n"
    "  Build :b1, 2024-01-08, 3d\n```\n\nAfter.\n";

// The 28 is the exact length of the Design line without its newline. If that line changes in
// kGantt, the count must follow, or the replacement leaves a tail behind or eats into the next
// line.
std::string ganttWith(const std::string& design) {
    std::string text = kGantt;
    text.replace(text.find("  Design :a1, 2024-01-01, 5d"), 28, design);
    return text;
}

TEST_F(KindDragWindow, ADesignBarDraggedReschedulesItsLineOnlyAndUndoes) {
    ASSERT_TRUE(open(kGantt));
    auto* layer = card()->dragLayer<GanttDragLayer>();
    ASSERT_TRUE(layer);
    // This is a copy, so f and design.id below do not depend on the card keeping the same layout
    // during the drags.
    const GanttBar design = card()->laidOut()->bars.at(0);
    const double dw = GanttDragLayer::dayWidth(card()->laidOut()->bars);
    const Rect& f = design.barFrame;
    QPointF middle = onScreen({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});

    // Scale 2: a day width is 2 dw pixels. Less than half a day writes nothing.
    drag(middle, {0.4 * dw * 2, 0});
    // Lets the event loop run, so that a late write would show up; an immediate check could pass
    // just because nothing had been processed yet.
    QTest::qWait(50);
    EXPECT_EQ(read(), kGantt);
    EXPECT_EQ(view->undoStack()->count(), 0);

    // Sent event by event instead of through drag(), because the active bar and the hidden badges
    // can be observed only between press and release.
    test::mouse(viewport(), QEvent::MouseButtonPress, middle);
    test::mouse(viewport(), QEvent::MouseMove, middle + QPointF(1.2 * dw * 2, 0));
    EXPECT_EQ(layer->activeBar(), design.id);
    EXPECT_TRUE(card()->hintLayer()->dragActive()) << "badges give way while a bar is dragged";
    // 2.3 days round to two: the start goes from 2024-01-01 to 2024-01-03 and the length stays 5d.
    // The stop at 1.2 days must not leave an undo entry of its own.
    test::mouse(viewport(), QEvent::MouseMove, middle + QPointF(2.3 * dw * 2, 0));
    test::mouse(viewport(), QEvent::MouseButtonRelease, middle + QPointF(2.3 * dw * 2, 0));

    const std::string moved = ganttWith("  Design :a1, 2024-01-03, 5d");
    ASSERT_TRUE(test::waitFor([&] { return read() == moved; })) << read();
    EXPECT_EQ(view->undoStack()->count(), 1);
    EXPECT_EQ(view->undoStack()->undoText(), "Reschedule Task");
    undo();
    ASSERT_TRUE(test::waitFor([&] { return read() == kGantt; })) << read();

    // The trailing end, two days on.
    const Rect& g = card()->laidOut()->bars.at(0).barFrame;
    // The middle of the right edge, measured after the undo. Grabbing the bar here changes its
    // length and not its start, so two days turn 5d into 7d.
    QPointF end = onScreen({g.origin.x + g.size.width, g.origin.y + g.size.height / 2});
    drag(end, {2 * dw * 2, 0});
    const std::string longer = ganttWith("  Design :a1, 2024-01-01, 7d");
    ASSERT_TRUE(test::waitFor([&] { return read() == longer; })) << read();
    EXPECT_EQ(view->undoStack()->undoText(), "Resize Task");
}

TEST_F(KindDragWindow, WithDefaultCapabilitiesBarsAndPointsOfferNoDrag) {
    ASSERT_TRUE(open(kGantt + "\n```mermaid\nquadrantChart\n  Point A: [0.25, 0.75]\n```\n", true));
    // The final count keeps the loop from passing without having checked anything: the gantt and
    // the quadrant chart must both be found. The cast skips blocks whose card is missing or is not
    // a diagram.
    int cards = 0;
    for (size_t i = 0; i < view->document()->blocks.size(); ++i)
        if (auto* c = dynamic_cast<DiagramCard*>(view->documentCanvas()->card(static_cast<int>(i)))) {
            ++cards;
            EXPECT_TRUE(c->dragLayers().empty()) << DiagramCard::kindTitle(c->diagram().kind);
        }
    EXPECT_EQ(cards, 2);
}

const std::string kQuadrant =
    "```mermaid\nquadrantChart\n  x-axis Low --> High\n  Point A: [0.25, 0.75]\n  Point B: [0.6, 0.3]\n```\n";

TEST_F(KindDragWindow, AQuadrantPointDraggedInTwoMovesWritesItsNewPlace) {
    ASSERT_TRUE(open(kQuadrant));
    auto* layer = card()->dragLayer<QuadrantDragLayer>();
    ASSERT_TRUE(layer);
    // plotPosition turns the chart's fractions into card coordinates, so the press lands on Point
    // A without fixed pixel numbers.
    QPointF at = onScreen(QuadrantDragLayer::plotPosition({0.25, 0.75}));

    // 2 units (4 pixels at scale 2) is no drag.
    drag(at, {4, 0});
    QTest::qWait(50);
    EXPECT_EQ(read(), kQuadrant);

    test::mouse(viewport(), QEvent::MouseButtonPress, at);
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(38, 19));
    EXPECT_EQ(layer->activeLabel(), "Point A");
    EXPECT_TRUE(card()->hintLayer()->dragActive()) << "badges vanish when the drag starts";
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(76, 38));
    test::mouse(viewport(), QEvent::MouseButtonRelease, at + QPointF(76, 38));

    // 76 by 38 pixels are 38 by 19 units. That moves x from 0.25 to 0.35; pixels grow downward but
    // chart values upward, so 0.75 drops to 0.7. The 12 is the length of the old coordinate text.
    std::string moved = kQuadrant;
    moved.replace(moved.find("[0.25, 0.75]"), 12, "[0.35, 0.7]");
    ASSERT_TRUE(test::waitFor([&] { return read() == moved; })) << read();
    EXPECT_EQ(view->undoStack()->count(), 1);
    EXPECT_EQ(view->undoStack()->undoText(), "Move Point");
    EXPECT_FALSE(card()->hintLayer()->dragActive());
    EXPECT_TRUE(card()->dragLayer<QuadrantDragLayer>()->dropped().empty())
        << "the new points replace the hold";
    undo();
    ASSERT_TRUE(test::waitFor([&] { return read() == kQuadrant; })) << read();

    // A drop back where it started changes nothing and holds nothing.
    at = onScreen(QuadrantDragLayer::plotPosition({0.6, 0.3}));
    // The way out is 30 pixels, 15 units, well over the 2 units that count as no drag, so what is
    // tested is the return and not a press that hardly moved.
    test::drag(viewport(), {at, at + QPointF(30, 0), at});
    QTest::qWait(50);
    EXPECT_EQ(read(), kQuadrant);
    EXPECT_TRUE(card()->dragLayer<QuadrantDragLayer>()->dropped().empty());
}

} // namespace
} // namespace tarlo
