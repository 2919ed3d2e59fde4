// The journey step layer on laid-out journeys without a window: where a sideways drop lands, the
// score a vertical drag reports, what each gesture shows meanwhile, and that a gesture without
// its callback shows and reports nothing.
#include "../canvas/CanvasTestSupport.h"
#include "app/drag/InlineTextEditor.h"
#include "app/drag/JourneyDragLayer.h"
#include "app/kinds/JourneyView.h"
#include "app/theme/Appearance.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Wraps the body in a mermaid fence, parses it and lays out the first diagram found; at(0) throws
// if there is none. The body must not end in a newline, since one is added before the closing
// fence.
LaidOutDiagram layOutJourney(const std::string& body) {
    Diagram d = Tarlo::parse("```mermaid\n" + body + "\n```\n").diagrams().at(0);
    return DiagramLayout::layout(d, LayoutConfig::defaults(), CachingTextMeasurer());
}

// Distinct labels make a new order visible, and the falling scores 5, 3, 1 put the markers at
// different heights.
const std::string kThree =
    "journey\n  section Morning\n    Make tea: 5: Me\n    Walk: 3: Me\n    Work: 1: Me";

// Collects what the callbacks report, in order of arrival. In moves the second number is a gap
// between steps in the old order, so with three steps it runs from 0 to 3. In scores the middle
// number tells like-named steps apart, counting from 0.
struct Reports {
    std::vector<std::pair<int64_t, int64_t>> moves;
    std::vector<std::tuple<std::string, int64_t, int64_t>> scores;
    std::vector<std::pair<int64_t, std::string>> renames;
};

// A layer over body with the callbacks named in which ("m" move, "s" score, "r" rename).
void wire(JourneyDragLayer& layer, Reports& r, const std::string& which = "msr") {
    // The callbacks hold r by reference. A test may therefore clear it with r = {} between
    // gestures and keep the same wiring, but r has to exist whenever the layer reports. A letter
    // missing from which leaves that callback unset.
    if (which.find('m') != std::string::npos)
        layer.onStepMoved = [&r](int64_t from, int64_t to) { r.moves.emplace_back(from, to); };
    if (which.find('s') != std::string::npos)
        layer.onScoreChanged = [&r](const std::string& label, int64_t nth, int64_t score) {
            r.scores.emplace_back(label, nth, score);
        };
    if (which.find('r') != std::string::npos)
        layer.onStepRenamed = [&r](int64_t index, const std::string& text) {
            r.renames.emplace_back(index, text);
        };
}

// Needs a journey set through setLaid first; at() throws for a step that does not exist.
QPointF marker(const JourneyDragLayer& layer, size_t i) {
    Point p = layer.laid().journeyLaid->steps.at(i).markerPoint;
    return {p.x, p.y};
}

// Presses step i's marker, moves by the offsets in turn and releases at the last.
void dragStep(JourneyDragLayer& layer, size_t i, std::initializer_list<QPointF> offsets) {
    QPointF from = marker(layer, i);
    auto hit = layer.handleAt(from);
    // In a helper, a failed ASSERT leaves just the helper. The test goes on and then fails on the
    // missing reports as well.
    ASSERT_TRUE(hit && hit->movable);
    layer.press(*hit, from);
    QPointF last = from;
    // Offsets count from the press point, not from the previous move, so the last one alone fixes
    // where the drop lands.
    for (QPointF d : offsets) layer.moveTo(last = from + d);
    layer.release(last);
}

TEST(JourneyDrag, SidewaysDropsReportTheDestinationByTheCentresPassed) {
    JourneyDragLayer layer;
    Reports r;
    wire(layer, r);
    layer.setLaid(layOutJourney(kThree));
    std::vector<double> c = layer.stepCenters();
    ASSERT_EQ(c.size(), 3u);
    // The expected gap equals the number of step centres left of the pointer. Step 0 dropped 5
    // units past the centre of step 2 has passed three, hence 3; step 2 dropped left of step 0 has
    // passed none, hence 0. Step 1 moved by 10 has passed step 0 and its own centre, giving gap 2,
    // which is its own place. That drop is still reported, not swallowed.
    struct Case {
        const char* name;
        size_t step;
        double dx, dy;
        std::pair<int64_t, int64_t> reported;
    } cases[] = {
        {"step 0 past step 2's centre", 0, c[2] - c[0] + 5, 0, {0, 3}},
        {"step 2 left of step 0's centre", 2, c[0] - c[2] - 5, 0, {2, 0}},
        {"no neighbour crossed", 1, 10, 0, {1, 2}},
        {"45 degrees counts as sideways", 0, c[1] - c[0] + 5, c[1] - c[0] + 5, {0, 2}},
        {"far beyond the card", 0, 5000, 10, {0, 3}},
    };
    // One layer serves all cases, so each release must also bring it back to a state in which the
    // next press works.
    for (const Case& k : cases) {
        r = {};
        dragStep(layer, k.step, {QPointF(k.dx / 2, k.dy / 2), QPointF(k.dx, k.dy)});
        EXPECT_EQ(r.moves, (std::vector<std::pair<int64_t, int64_t>>{k.reported})) << k.name;
        EXPECT_TRUE(r.scores.empty()) << k.name;
        EXPECT_FALSE(layer.hidesDrawing()) << k.name;
    }
}

TEST(JourneyDrag, TheReorderPreviewIsBuiltOncePerDestinationAndHidesTheDrawing) {
    JourneyDragLayer layer;
    Reports r;
    wire(layer, r);
    layer.setLaid(layOutJourney(kThree));
    std::vector<double> c = layer.stepCenters();
    QPointF from = marker(layer, 0);
    layer.press(*layer.handleAt(from), from);
    // Five units past the centre of step 2 puts the pointer beyond all three centres, so the
    // destination is gap 3.
    double past2 = c[2] - c[0] + 5;
    // Ten moves, from 0 to 27 units further right, all with destination 3. A build per mouse move
    // instead of per destination would show up in buildsStarted() as more than one.
    for (double dx = past2; dx < past2 + 30; dx += 3) layer.moveTo(from + QPointF(dx, 0));
    // The preview is not expected to be there right after the move, so the test polls for it while
    // the step is still held.
    ASSERT_TRUE(test::waitFor([&] { return layer.reordering(); }));
    EXPECT_EQ(layer.preview().buildsStarted(), 1) << "one destination, one build";
    // The key is the destination gap the preview was built for.
    EXPECT_EQ(layer.preview().key(), 3);
    EXPECT_TRUE(layer.hidesDrawing());
    ASSERT_TRUE(layer.preview().laid());
    // The preview is the reordered journey: Make tea now last.
    const auto& steps = layer.preview().laid()->journeyLaid->steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps.back().step.label, "Make tea");

    // Back over its own slot the last preview stays up; the drop there reports its own place.
    layer.moveTo(from + QPointF(6, 0));
    // Gives a build started by the last move time to finish and replace the preview, which would
    // change the key from 3.
    QTest::qWait(30);
    EXPECT_TRUE(layer.reordering());
    EXPECT_EQ(layer.preview().key(), 3);
    layer.release(from + QPointF(6, 0));
    // At 6 units right of its start, step 0 has passed just its own centre, so the drop reports
    // gap 1. The destination comes from the pointer, not from the preview still showing gap 3.
    EXPECT_EQ(r.moves, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
    EXPECT_FALSE(layer.reordering());
    EXPECT_FALSE(layer.preview().laid());
}

TEST(JourneyDrag, VerticalDragsScoreOnTheSevenPointScale) {
    JourneyDragLayer layer;
    Reports r;
    wire(layer, r);
    layer.setLaid(layOutJourney(kThree));
    const LaidOutJourney& j = *layer.laid().journeyLaid;
    // Scores 0 to 7 span seven equal intervals between the baseline and the top line. Since y
    // grows downward, one score point less is one step more in y.
    double step = (j.baselineY - j.topY) / 7;
    ASSERT_GT(step, 0);
    double y5 = j.steps[0].markerPoint.y;
    // Checks that the marker really sits at the height of score 5; the expected positions below
    // are computed from it.
    ASSERT_NEAR(y5, layer.scoreHeight(5), 1e-9);
    struct Case {
        const char* name;
        double dy;
        int64_t score;
        // The live marker follows the pointer without snapping to a score: 0.4 of a step down
        // still scores 5, yet the marker is held 0.4 of a step lower. It is limited to the range
        // from topY to baselineY, so 1000 units either way end at score 7 or 0.
        double liveY; // where the live marker is held
    } cases[] = {
        {"two steps down", 2 * step, 3, y5 + 2 * step},
        {"less than half a step", 0.4 * step, 5, y5 + 0.4 * step},
        {"above the top line", -1000, 7, j.topY},
        {"below the baseline", 1000, 0, j.baselineY},
    };
    for (const Case& k : cases) {
        r = {};
        QPointF from = marker(layer, 0);
        layer.press(*layer.handleAt(from), from);
        // The one unit sideways shows that a slightly slanted drag still counts as vertical.
        layer.moveTo(from + QPointF(1, k.dy));
        EXPECT_EQ(layer.activeStep(), 0) << k.name;
        EXPECT_EQ(layer.liveScore(), k.score) << k.name;
        ASSERT_TRUE(layer.livePoint()) << k.name;
        EXPECT_NEAR(layer.livePoint()->y(), k.liveY, 1e-9) << k.name;
        EXPECT_TRUE(layer.hidesDrawing()) << k.name;
        // A score drag must not start the reorder preview, although the move callback is wired
        // here too.
        EXPECT_FALSE(layer.preview().busy() || layer.reordering()) << k.name;
        layer.release(from + QPointF(1, k.dy));
        // The report comes even when the score is unchanged, as in the case that stays at 5.
        EXPECT_EQ(r.scores,
                  (std::vector<std::tuple<std::string, int64_t, int64_t>>{{"Make tea", 0, k.score}}))
            << k.name;
        EXPECT_FALSE(layer.activeStep()) << k.name;
        EXPECT_FALSE(layer.hidesDrawing()) << k.name;
    }
}

TEST(JourneyDrag, ScoresNameTheStepByLabelAndOccurrenceAndStayWithinTheScale) {
    struct Case {
        const char* name;
        std::string body;
        size_t step;
        double steps; // score steps up (negative: down)
        // The score counts from where the marker is drawn, not from the written number. The second
        // Tea goes from 2 up 3 to 5. High is written as 9 but drawn at 7, so 0.2 up stays 7. Neg
        // is written as -2 but drawn at 0, so one step up gives 1, not -1.
        std::tuple<std::string, int64_t, int64_t> reported;
    } cases[] = {
        {"second of two like-named steps",
         "journey\n  section S\n    Tea: 1: Me\n    Tea: 2: Me",
         1,
         3,
         {"Tea", 1, 5}},
        {"a score above 7 sits on the top line",
         "journey\n  section S\n    High: 9: Me\n    Low: 1: Me",
         0,
         0.2,
         {"High", 0, 7}},
        {"a negative score sits on the baseline",
         "journey\n  section S\n    Neg: -2: Me\n    Low: 1: Me",
         0,
         1,
         {"Neg", 0, 1}},
    };
    for (const Case& k : cases) {
        JourneyDragLayer layer;
        Reports r;
        wire(layer, r);
        layer.setLaid(layOutJourney(k.body));
        const LaidOutJourney& j = *layer.laid().journeyLaid;
        // Negated because up means a smaller y, while steps counts upward as positive.
        double dy = -k.steps * (j.baselineY - j.topY) / 7;
        dragStep(layer, k.step, {QPointF(0, dy)});
        EXPECT_EQ(r.scores, (std::vector<std::tuple<std::string, int64_t, int64_t>>{k.reported})) << k.name;
    }
}

TEST(JourneyDrag, ASingleStepOffersNoMoveButScores) {
    JourneyDragLayer layer;
    Reports r;
    wire(layer, r);
    layer.setLaid(layOutJourney("journey\n  section S\n    Alone: 4: Me"));
    // With one step there is no other place to go, so no preview is built either. The marker must
    // still be movable, or dragStep would fail, because it can be scored.
    dragStep(layer, 0, {QPointF(40, 0), QPointF(80, 0)});
    EXPECT_TRUE(r.moves.empty());
    EXPECT_EQ(layer.preview().buildsStarted(), 0);
    const LaidOutJourney& j = *layer.laid().journeyLaid;
    // Goes up by the full height of the scale from score 4, far over the top line, so the score is
    // held at 7.
    dragStep(layer, 0, {QPointF(0, j.topY - j.baselineY)});
    EXPECT_EQ(r.scores, (std::vector<std::tuple<std::string, int64_t, int64_t>>{{"Alone", 0, 7}}));
}

// A gesture whose callback is absent would be discarded at the drop: it previews nothing.
TEST(JourneyDrag, AGestureWithoutItsCallbackShowsAndReportsNothing) {
    {
        JourneyDragLayer layer;
        Reports r;
        wire(layer, r, "r");
        layer.setLaid(layOutJourney(kThree));
        EXPECT_FALSE(layer.handleAt(marker(layer, 0))) << "rename only: the markers do not drag";
        layer.hover(marker(layer, 0));
        EXPECT_FALSE(layer.hoveredStep()) << "nor do they highlight";
    }
    {
        JourneyDragLayer layer;
        Reports r;
        wire(layer, r, "s");
        layer.setLaid(layOutJourney(kThree));
        std::vector<double> c = layer.stepCenters();
        QPointF from = marker(layer, 0);
        // With the score callback wired the marker can be pressed; what has to stay without effect
        // is the sideways direction of this drag.
        layer.press(*layer.handleAt(from), from);
        layer.moveTo(from + QPointF(c[2] - c[0] + 5, 0));
        // Waits so that a build started by mistake would have time to appear.
        QTest::qWait(30);
        EXPECT_EQ(layer.preview().buildsStarted(), 0);
        EXPECT_FALSE(layer.reordering() || layer.hidesDrawing());
        layer.release(from + QPointF(c[2] - c[0] + 5, 0));
        EXPECT_TRUE(r.moves.empty() && r.scores.empty());
    }
    {
        JourneyDragLayer layer;
        Reports r;
        wire(layer, r, "m");
        layer.setLaid(layOutJourney(kThree));
        QPointF from = marker(layer, 0);
        layer.press(*layer.handleAt(from), from);
        // A vertical drag with only the move callback wired: it must neither start scoring nor
        // turn into a move at the drop.
        layer.moveTo(from + QPointF(0, 60));
        EXPECT_FALSE(layer.activeStep());
        EXPECT_FALSE(layer.hidesDrawing());
        layer.release(from + QPointF(0, 60));
        EXPECT_TRUE(r.moves.empty() && r.scores.empty());
    }
}

TEST(JourneyDrag, ADoubleClickedLabelRenamesItsStepWithTheTextAsCommitted) {
    JourneyDragLayer layer;
    Reports r;
    wire(layer, r);
    layer.setLaid(layOutJourney("journey\n  section S\n    Tea: 1: Me\n    Tea: 2: Me"));
    const Rect& f = layer.laid().journeyLaid->steps[1].labelFrame;
    // The centre of the second Tea's label. Nothing in this test lays the journey out again, so
    // the point stays valid for every double click below.
    QPointF label(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
    // A new text, an empty one and the unchanged one. All three must be reported as typed; the
    // layer neither drops the empty text nor filters out a rename to the same name.
    for (const char* text : {"Brew tea", "", "Tea"}) {
        auto hit = layer.handleAt(label);
        // Labels and markers give different handles: a label can be renamed but not dragged.
        ASSERT_TRUE(hit && hit->renamable && !hit->movable);
        layer.doubleClick(*hit);
        ASSERT_TRUE(layer.editor());
        // While editing, a step is known by its label and its occurrence, counted from 0. The
        // rename reports the index among all steps instead; both are 1 here.
        EXPECT_EQ(layer.editingStep(), (JourneyDragLayer::StepIdentity{"Tea", 1}));
        // The field opens with Tea on each round, because the callback just records the text and
        // the journey itself is not changed.
        EXPECT_EQ(layer.editor()->field()->text(), "Tea");
        layer.editor()->field()->setText(text);
        layer.editor()->commit();
        EXPECT_FALSE(layer.editingStep());
    }
    EXPECT_EQ(r.renames,
              (std::vector<std::pair<int64_t, std::string>>{{1, "Brew tea"}, {1, ""}, {1, "Tea"}}));
    // Escape reports nothing.
    layer.doubleClick(*layer.handleAt(label));
    layer.editor()->cancel();
    // Still the three renames from the loop, so cancelling added none.
    EXPECT_EQ(r.renames.size(), 3u);

    JourneyDragLayer plain;
    Reports none;
    wire(plain, none, "ms");
    plain.setLaid(layer.laid());
    EXPECT_FALSE(plain.handleAt(label)) << "without the rename callback labels take nothing";
}

TEST(JourneyDrag, HoveringAMarkerHighlightsItUntilThePointerLeaves) {
    JourneyDragLayer layer;
    Reports r;
    wire(layer, r);
    layer.setLaid(layOutJourney(kThree));
    // A marker is hit from 10 units beside its centre, but no longer from 20 units below it, as
    // tested further down.
    layer.hover(marker(layer, 1) + QPointF(10, 0));
    EXPECT_EQ(layer.hoveredStep(), 1);
    layer.hover(marker(layer, 2));
    EXPECT_EQ(layer.hoveredStep(), 2);
    layer.hover(marker(layer, 2) + QPointF(0, 20));
    EXPECT_FALSE(layer.hoveredStep());
    // Highlights a marker again first; after the miss above nothing was highlighted, and the check
    // that leaving clears it would prove nothing.
    layer.hover(marker(layer, 0));
    layer.hover(std::nullopt);
    EXPECT_FALSE(layer.hoveredStep());
}

// The scored step's marker and the score line give way to the live ones; the rest stays.
TEST(JourneyView, TheScoredStepsMarkerAndTheScoreLineAreLeftOut) {
    LaidOutDiagram laid = layOutJourney(kThree);
    const Appearance& a = Appearance::of(ColorScheme::light);
    TarloTheme theme;
    // Draws the journey at one pixel per layout unit, so layout positions can be used directly as
    // pixel positions. With no active step it is the drawing at rest.
    auto render = [&](std::optional<size_t> active) {
        QImage image(static_cast<int>(laid.bounds.size.width), static_cast<int>(laid.bounds.size.height),
                     QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents. Starting from transparent also lets the alpha value
        // alone tell whether something was drawn at a pixel.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        JourneyViewState state{active};
        KindEnv env{theme, a, {}};
        // env holds a pointer to the local state, which therefore has to live until
        // drawJourneyView returns.
        env.journey = &state;
        drawJourneyView(p, laid, env);
        return image;
    };
    QImage rest = render(std::nullopt), scoring = render(1);
    const auto& steps = laid.journeyLaid->steps;
    auto at = [](Point p, double dx = 0, double dy = 0) { return QPoint(int(p.x + dx), int(p.y + dy)); };
    // Beside the disc's centre (off the digit), the marker's colour shows only at rest.
    EXPECT_GT(qAlpha(rest.pixel(at(steps[1].markerPoint, -6))), 200);
    EXPECT_LT(qAlpha(scoring.pixel(at(steps[1].markerPoint, -6))), 40) << "only the section's tint";
    // The marker of a step that is not being scored must come out identical in both drawings.
    EXPECT_EQ(rest.pixel(at(steps[0].markerPoint, -6)), scoring.pixel(at(steps[0].markerPoint, -6)));
    // Half way between steps 1 and 2 lies the score line (beyond any marker).
    Point mid{(steps[1].markerPoint.x + steps[2].markerPoint.x) / 2,
              (steps[1].markerPoint.y + steps[2].markerPoint.y) / 2};
    // The limits leave a gap on purpose: over 100 means the line is there, while under 40 still
    // allows for a faint section background.
    EXPECT_GT(qAlpha(rest.pixel(at(mid))), 100);
    EXPECT_LT(qAlpha(scoring.pixel(at(mid))), 40);
}

// A part of a long journey drawn alone (a tile, a drag layer's view) is that part of the whole.
TEST(JourneyView, APartDrawnAloneMatchesTheWhole) {
    std::string body = "journey\n  section S\n";
    // The scores cycle through 0 to 7, so the score line runs over the full height of the scale
    // along the whole width.
    for (int i = 0; i < 30; ++i)
        body += "    Step " + std::to_string(i) + ": " + std::to_string(i % 8) + ": Me\n";
    // Removes the last newline, because layOutJourney adds its own before the closing fence.
    body.pop_back();
    LaidOutDiagram laid = layOutJourney(body);
    const Appearance& a = Appearance::of(ColorScheme::dark);
    TarloTheme theme;
    int w = static_cast<int>(laid.bounds.size.width), h = static_cast<int>(laid.bounds.size.height);
    // Keeps the two parts below apart and inside the drawing: the first ends at 1020, and the
    // second then starts beyond 1200.
    ASSERT_GT(w, 1500);
    auto render = [&](QRect part) {
        QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the part's corner to the image origin. The shift is in whole pixels, so
        // antialiased edges fall on the same fractions as in the whole and the images can be
        // compared exactly.
        p.translate(-part.topLeft());
        drawJourneyView(p, laid, KindEnv{theme, a, {}});
        return image;
    };
    QImage whole = render(QRect(0, 0, w, h));
    // One part is cut on both sides, the other reaches the right edge, so content crossing either
    // kind of border is covered.
    for (QRect part : {QRect(700, 0, 320, h), QRect(w - 300, 0, 300, h)})
        EXPECT_EQ(render(part), whole.copy(part)) << part.x();
    // The score line keeps exactly the segments that reach the view.
    std::vector<QPointF> points = {{0, 0}, {100, 10}, {200, 0}, {300, 10}};
    // The view spans x from 150 to 160, which lies entirely within the segment from 100 to 200.
    QPainterPath line = journeyScoreLine(points, QRectF(150, -5, 10, 20));
    EXPECT_EQ(line.elementCount(), 2) << "100..200 only: a move and one line";
    // Without a view nothing is left out: one move and three lines make four elements.
    EXPECT_EQ(journeyScoreLine(points, std::nullopt).elementCount(), 4);
}

// A body line opening with backticks cannot close the preview's fence.
TEST(JourneyDrag, APreviewSurvivesBackticksOpeningAStepLine) {
    // previewLayout takes the body's lines without a fence; its numbers count steps and gaps, not
    // lines.
    std::vector<std::string> lines = {"journey", "  section S", "    ```` ticks: 3: Me", "    Plain: 4: Me"};
    EXPECT_FALSE(JourneyDragLayer::previewLayout(lines, 0, 1)) << "an own-place move yields nothing";
    // Step 1 goes to gap 0, ahead of the backtick step, so Plain must come first.
    auto laid = JourneyDragLayer::previewLayout(lines, 1, 0);
    ASSERT_TRUE(laid && laid->journeyLaid);
    ASSERT_EQ(laid->journeyLaid->steps.size(), 2u);
    EXPECT_EQ(laid->journeyLaid->steps[0].step.label, "Plain");
    // The label keeps its backticks, so the line was read as a step and not altered to get it
    // through the parser.
    EXPECT_EQ(laid->journeyLaid->steps[1].step.label, "```` ticks");
}

} // namespace
} // namespace tarlo
