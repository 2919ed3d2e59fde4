// Journey steps and timeline periods in a real document window at scale 2, driven with the
// mouse and keyboard: each gesture is one undoable source edit that changes only its own line.
#include "DocWindowDragSupport.h"

#include "app/comments/HintBadge.h"
#include "app/drag/InlineTextEditor.h"
#include "app/drag/JourneyDragLayer.h"
#include "app/drag/TimelineDragLayer.h"

#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Drives a real document window with mouse and key events on a journey or timeline drawing, then
// compares the whole source with the text expected after one edit. Start points come from the
// card's laid-out diagram in drawing units, go through onScreen to viewport pixels, and distances
// are doubled because the window shows the drawing at scale 2. Previews and writes can arrive
// after the event that causes them, so the tests wait for them. Each test then calls undoRestores,
// which needs exactly one entry on the undo stack, so only one edit may come before it.
class StepWindow : public test::DocWindowDragTest {
  protected:
    StepWindow() : DocWindowDragTest("steps.tarlo.md") {}

    // Drags with the mouse through offsets (screen pixels) from a point of the drawing.
    void drag(Point from, std::initializer_list<QPointF> offsets) {
        QPointF at = onScreen(from);
        test::mouse(viewport(), QEvent::MouseButtonPress, at);
        QPointF last = at;
        // The assignment inside the argument keeps the last position reached, so the release lands
        // where the final move ended. With no offsets it lands on the press point.
        for (QPointF d : offsets) test::mouse(viewport(), QEvent::MouseMove, last = at + d);
        test::mouse(viewport(), QEvent::MouseButtonRelease, last);
    }
    void undoRestores(const std::string& original, const char* undoName) {
        // Checked before the undo: a gesture that pushed two entries would be only half reverted
        // by one Ctrl+Z.
        EXPECT_EQ(view->undoStack()->count(), 1);
        EXPECT_EQ(view->undoStack()->undoText(), undoName);
        QTest::keyClick(view->window(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(test::waitFor([&] { return read() == original; })) << read();
    }
};

// The steps must end in a line break, or the closing fence would join the last step. The text
// before and after the fence shows that an edit leaves the rest of the document alone.
std::string journey(const std::string& steps) {
    return "# Day\n\n```mermaid\njourney\n  title Morning\n  section Home\n" + steps + "```\n\nAfter.\n";
}
const std::string kSteps = "    Make tea: 5: Me\n    Walk: 3: Me, Dog\n    Work: 1: Me\n";

TEST_F(StepWindow, ALabelRenamedInPlaceWithTheDefaultCapabilitiesWritesOnlyItsLine) {
    const std::string text = journey(kSteps);
    ASSERT_TRUE(open(text, true));
    auto* layer = card()->dragLayer<JourneyDragLayer>();
    ASSERT_TRUE(layer);
    // This refers into the layout shown before the edit, so the step is looked up again after the
    // undo.
    const LaidOutJourney::Step& s = card()->laidOut()->journeyLaid->steps.at(0);
    EXPECT_FALSE(layer->handleAt(QPointF(s.markerPoint.x, s.markerPoint.y))) << "text edits only: no drags";
    QPointF label = onScreen({s.labelFrame.origin.x + s.labelFrame.size.width / 2,
                              s.labelFrame.origin.y + s.labelFrame.size.height / 2});
    doubleClick(label);
    ASSERT_TRUE(layer->editor());
    QLineEdit* field = layer->editor()->field();
    ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }));
    // Selecting everything first makes the typing replace the old name instead of adding to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "Brew tea");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return read() == journey("    Brew tea: 5: Me\n    Walk: 3: Me, Dog\n    Work: 1: Me\n");
    })) << read();
    undoRestores(text, "Rename Step");
    // A marker dragged meanwhile moves at most the card, never the score.
    const LaidOutJourney::Step& again = card()->laidOut()->journeyLaid->steps.at(0);
    drag(again.markerPoint, {QPointF(0, 20), QPointF(0, 60)});
    // A fixed wait, because the old line is already there: waiting for it would succeed at once
    // and miss a late write.
    QTest::qWait(300);
    EXPECT_NE(read().find("\n    Make tea: 5: Me\n"), std::string::npos) << read();
}

TEST_F(StepWindow, AMarkerDraggedDownWritesItsNewScore) {
    const std::string text = journey(kSteps);
    ASSERT_TRUE(open(text));
    DiagramCard* c = card();
    auto* layer = c->dragLayer<JourneyDragLayer>();
    ASSERT_TRUE(layer);
    const LaidOutJourney& j = *c->laidOut()->journeyLaid;
    // Scores lie a seventh of the height apart. With 70 units between top and baseline, one score
    // is 10 units or 20 pixels.
    double step = (j.baselineY - j.topY) / 7 * 2; // screen pixels per score at scale 2
    Point from = j.steps.at(0).markerPoint;
    QPointF at = onScreen(from);
    // Without this, the later check that the badges are gone could pass with no badges ever shown.
    ASSERT_TRUE(c->hintLayer()->showing());
    test::mouse(viewport(), QEvent::MouseButtonPress, at);
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(1, step));
    // Two scores down takes the step from 5 to 3. The sideways shift stays at 2 pixels so that the
    // gesture reads as scoring and not as reordering.
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(2, 2 * step));
    EXPECT_EQ(layer->liveScore(), 3);
    EXPECT_TRUE(layer->hidesDrawing());
    EXPECT_FALSE(c->hintLayer()->showing()) << "badges give way while scoring";
    test::mouse(viewport(), QEvent::MouseButtonRelease, at + QPointF(2, 2 * step));
    ASSERT_TRUE(test::waitFor([&] {
        return read() == journey("    Make tea: 3: Me\n    Walk: 3: Me, Dog\n    Work: 1: Me\n");
    })) << read();
    undoRestores(text, "Change Score");
}

TEST_F(StepWindow, AStepDraggedPastTheLastCentreMovesItsLineLast) {
    const std::string text = journey(kSteps);
    ASSERT_TRUE(open(text));
    DiagramCard* c = card();
    auto* layer = c->dragLayer<JourneyDragLayer>();
    ASSERT_TRUE(layer);
    const auto& steps = c->laidOut()->journeyLaid->steps;
    Point from = steps.at(0).markerPoint;
    // Ends 10 units beyond the third marker. With markers at 100 and 300 that is 210 units, or 420
    // pixels.
    double past = (steps.at(2).markerPoint.x - from.x + 10) * 2;
    QPointF at = onScreen(from);
    test::mouse(viewport(), QEvent::MouseButtonPress, at);
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(past / 2, 2));
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(past, 2));
    // The key is a gap between steps, counted before the step is taken out: with three steps, 3 is
    // the gap after the last one.
    ASSERT_TRUE(test::waitFor([&] { return layer->reordering() && layer->preview().key() == 3; }));
    EXPECT_TRUE(c->dragLayer<JourneyDragLayer>()->hidesDrawing());
    test::mouse(viewport(), QEvent::MouseButtonRelease, at + QPointF(past, 2));
    ASSERT_TRUE(test::waitFor([&] {
        return read() == journey("    Walk: 3: Me, Dog\n    Work: 1: Me\n    Make tea: 5: Me\n");
    })) << read();
    undoRestores(text, "Reorder Step");
}

TEST_F(StepWindow, ATimelinePeriodDraggedAlongTheAxisMovesItsLines) {
    const std::string text = "```mermaid\ntimeline\n  2020 : a\n  2021 : b\n  2022 : c\n```\n";
    ASSERT_TRUE(open(text));
    DiagramCard* c = card();
    auto* layer = c->dragLayer<TimelineDragLayer>();
    ASSERT_TRUE(layer) << "the card hosts the period layer";
    const auto& periods = c->laidOut()->timelineLaid->periods;
    const Rect& f = periods.at(0).labelFrame;
    Point from{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
    // Ends 10 units beyond the second period: axis points at 100 and 220 give 130 units, or 260
    // pixels. The period then lands between the second and the third.
    double past = (periods.at(1).axisPoint.x - periods.at(0).axisPoint.x + 10) * 2;
    QPointF at = onScreen(from);
    ASSERT_TRUE(c->hintLayer()->showing());
    test::mouse(viewport(), QEvent::MouseButtonPress, at);
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(past / 2, 0));
    test::mouse(viewport(), QEvent::MouseMove, at + QPointF(past, 0));
    ASSERT_TRUE(test::waitFor([&] { return layer->hidesDrawing(); }));
    EXPECT_FALSE(c->hintLayer()->showing()) << "badges give way to the preview";
    test::mouse(viewport(), QEvent::MouseButtonRelease, at + QPointF(past, 0));
    ASSERT_TRUE(test::waitFor([&] {
        return read() == "```mermaid\ntimeline\n  2021 : b\n  2020 : a\n  2022 : c\n```\n";
    })) << read();
    undoRestores(text, "Reorder Period");
}

} // namespace
} // namespace tarlo
