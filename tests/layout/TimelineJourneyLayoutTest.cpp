/*
 * Checks where timeline and journey diagrams place their columns, boxes, section bands and notes.
 * Both kinds put items in equal columns, 160 wide for periods and 130 for steps, after a margin of
 * 44, so most expected positions can be worked out from those numbers. The helpers build a Diagram
 * with just the data and notes a test needs; the matching layout function returns the kind's own
 * result beside the shared notes and bounds. Notes are attached by the name of a period or step,
 * and they can make the bounds taller.
 */
#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/kinds/JourneyLayout.h"
#include "engine/layout/kinds/TimelineLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

Diagram timeline(std::vector<TimelinePeriod> periods, std::vector<Note> notes = {}) {
    Diagram d;
    d.kind = DiagramKind::timeline;
    d.timeline = TimelineData{std::move(periods)};
    d.notes = std::move(notes);
    return d;
}

Diagram journey(std::vector<JourneyStep> steps, std::vector<Note> notes = {}) {
    Diagram d;
    d.kind = DiagramKind::journey;
    d.journey = JourneyData{std::move(steps)};
    d.notes = std::move(notes);
    return d;
}

// `ref` is the name of the period or step to attach to; a name that matches none makes the note
// disappear from the layout, which two tests rely on.
Note note(std::string ref) {
    return {"n", "A short note", {std::move(ref)}, NotePlacement::over, 0};
}

// Expected bands for four columns of width `w` with sections A, A, none, B. The third column
// belongs to no band, so a gap is left there: with 160, A runs from 44 to 364 and B from 524 to
// 684.
std::vector<SectionColumnBand> bands(double w) {
    return {{"A", 44, 44 + 2 * w}, {"B", 44 + 3 * w, 44 + 4 * w}};
}

} // namespace

TEST(TimelineLayout, ColumnsAxisAndEventBoxes) {
    HeuristicTextMeasurer m;
    // Five words too wide to share a line at the 124-point wrap: 5 x 15 + 4 high, plus 8.
    std::string tall = "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee";
    LaidOutDiagram out = DiagramLayout::layoutTimeline(
        timeline({TimelinePeriod::make("2020", {"Launch", tall}), TimelinePeriod::make("2021")}),
        {.config = LayoutConfig{}, .measurer = m});
    ASSERT_TRUE(out.timelineLaid);
    const LaidOutTimeline& t = *out.timelineLaid;
    EXPECT_EQ(t.axisY, 76);
    EXPECT_EQ(t.axisMinX, 44);
    // Two columns after the margin: 44 + 2 x 160 = 364.
    EXPECT_EQ(t.axisMaxX, 364);
    const auto& first = t.periods[0];
    EXPECT_EQ(first.id, "2020");
    // The point sits at the middle of its column, 44 + 160 / 2 = 124.
    EXPECT_EQ(first.axisPoint, (Point{124, 76}));
    // Boxes are inset by 8 on each side of the column, hence 44 + 8 = 52 and 160 - 16 = 144.
    EXPECT_EQ(first.labelFrame, (Rect{{52, 36}, {144, 24}}));
    // The first box starts 16 below the axis. "Launch" needs far less than 44, so that height is a
    // minimum. The next box follows after a gap of 12, 92 + 44 + 12 = 148, and grows to 87 for its
    // five lines.
    EXPECT_EQ(first.eventFrames, (std::vector<Rect>{{{52, 92}, {144, 44}}, {{52, 148}, {144, 87}}}));
    EXPECT_TRUE(t.periods[1].eventFrames.empty());
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {2 * 160 + 88, 148 + 87 + 12}}));
}

TEST(TimelineLayout, SectionBandsAndEmptyCases) {
    HeuristicTextMeasurer m;
    LaidOutDiagram out = DiagramLayout::layoutTimeline(
        timeline({TimelinePeriod::make("1", {}, "A"), TimelinePeriod::make("2", {}, "A"),
                  TimelinePeriod::make("3"), TimelinePeriod::make("4", {}, "B")}),
        {.config = LayoutConfig{}, .measurer = m});
    EXPECT_EQ(out.timelineLaid->bands, bands(160));
    EXPECT_EQ(out.bounds.size.height, 92); // no events: axisY + 16

    Diagram none;
    none.kind = DiagramKind::timeline;
    // Missing timeline data and an empty list of periods must both give the same 240 x 80 area and
    // no laid-out timeline.
    for (const Diagram& d : {none, timeline({})}) {
        LaidOutDiagram empty = DiagramLayout::layoutTimeline(d, {.config = LayoutConfig{}, .measurer = m});
        EXPECT_FALSE(empty.timelineLaid);
        EXPECT_EQ(empty.bounds, (Rect{{0, 0}, {240, 80}}));
    }
}

TEST(TimelineLayout, NotesAnchorToPeriodsAndGrowTheBounds) {
    HeuristicTextMeasurer m;
    LaidOutDiagram out = DiagramLayout::layoutTimeline(
        timeline({TimelinePeriod::make("2020", {"Launch"})}, {note("2020"), note("1999")}),
        {.config = LayoutConfig{}, .measurer = m});
    // The note for "1999" names no period and is dropped, so only the one for "2020" is left to
    // index.
    ASSERT_EQ(out.notes.size(), 1u);
    // The anchor covers the whole column of boxes, from the label's top at 36 to the bottom of the
    // event box at 92 + 44 = 136, which makes it 100 high.
    EXPECT_EQ(out.notes[0].anchorFrame, (Rect{{52, 36}, {144, 100}}));
    EXPECT_EQ(out.bounds.size.height, maxY(out.notes[0].frame) + 44);
}

TEST(JourneyLayout, MarkersBoxesAndBounds) {
    HeuristicTextMeasurer m;
    // The scores cover both ends of the 0 to 7 scale, a value between, and one beyond each end: 12
    // must land where 7 does, and -3 where 0 does.
    LaidOutDiagram out = DiagramLayout::layoutJourney(
        journey({JourneyStep::make("Open", 7), JourneyStep::make("Pay", 0), JourneyStep::make("Leave", 5),
                 JourneyStep::make("Over", 12), JourneyStep::make("Under", -3)}),
        {.config = LayoutConfig{}, .measurer = m});
    ASSERT_TRUE(out.journeyLaid);
    const LaidOutJourney& j = *out.journeyLaid;
    EXPECT_EQ(j.baselineY, 216);
    EXPECT_EQ(j.topY, 36);
    std::vector<double> ys;
    for (const Point& p : j.linePoints) ys.push_back(p.y);
    EXPECT_EQ(ys[0], 36);
    EXPECT_EQ(ys[1], 216);
    // The scale is 216 - 36 = 180 high, so a score of 5 rises 5 x 180 / 7 = 900 / 7. That is not
    // exact in binary, hence the tolerance.
    EXPECT_NEAR(ys[2], 216 - 900.0 / 7, 1e-9);
    EXPECT_EQ(ys[3], 36);
    EXPECT_EQ(ys[4], 216);
    EXPECT_EQ(j.steps[0].markerPoint, (Point{109, 36}));
    // The label starts 16 below the baseline, 216 + 16 = 232. The actor box follows 4 below it,
    // 232 + 34 + 4 = 270, and its bottom at 288 plus 44 gives the total height of 332.
    EXPECT_EQ(j.steps[0].labelFrame, (Rect{{52, 232}, {114, 34}}));
    EXPECT_EQ(j.steps[0].actorFrame, (Rect{{52, 270}, {114, 18}}));
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {5 * 130 + 88, 332}}));

    // `j` refers into `out`, so the checks through it have to come before this assignment.
    out = DiagramLayout::layoutJourney(
        journey({JourneyStep::make("a"), JourneyStep::make("b"), JourneyStep::make("c")}),
        {.config = LayoutConfig{}, .measurer = m});
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {478, 332}}));
}

TEST(JourneyLayout, ActorBoxesHoldEveryActor) {
    HeuristicTextMeasurer m;
    const JourneyStep many =
        JourneyStep::make("Deploy", 5, {"New hire", "Buddy", "Release manager", "On-call engineer"});
    LaidOutDiagram out = DiagramLayout::layoutJourney(journey({JourneyStep::make("Tea", 5, {"Me"}), many}),
                                                      {.config = LayoutConfig{}, .measurer = m});
    const auto& steps = out.journeyLaid->steps;
    const Rect box = steps[1].actorFrame;
    const std::string text = DiagramLayout::journeyActorText(many);
    EXPECT_EQ(text, "New hire, Buddy, Release manager, On-call engineer");
    // Guards the next check: if the names fitted on one line, the height comparison would say
    // nothing about wrapping.
    EXPECT_GT(m.size(text, MeasuredFont::fragmentLabel).width, box.size.width); // it must wrap
    EXPECT_GE(box.size.height, m.size(text, MeasuredFont::fragmentLabel, box.size.width).height);
    // The step with the single actor "Me" gets the same box size as the crowded one, because the
    // tallest text sets the row.
    EXPECT_EQ(steps[0].actorFrame.size, box.size); // one row for all steps
    EXPECT_GE(out.bounds.size.height, maxY(box) + 44);
}

TEST(JourneyLayout, BandsNotesAndEmptyCases) {
    HeuristicTextMeasurer m;
    LaidOutDiagram out = DiagramLayout::layoutJourney(
        journey({JourneyStep::make("1", 3, {}, "A"), JourneyStep::make("2", 3, {}, "A"),
                 JourneyStep::make("3"), JourneyStep::make("4", 3, {}, "B")},
                {note("3"), note("none")}),
        {.config = LayoutConfig{}, .measurer = m});
    EXPECT_EQ(out.journeyLaid->bands, bands(130));
    ASSERT_EQ(out.notes.size(), 1u);
    // Step "3" is in the third column, two widths of 130 along, hence the 260. The anchor spans
    // label, gap and actor box: 34 + 4 + 18 = 56.
    EXPECT_EQ(out.notes[0].anchorFrame, (Rect{{52 + 260, 232}, {114, 56}}));
    EXPECT_GE(out.bounds.size.height, maxY(out.notes[0].frame) + 44);

    Diagram none;
    none.kind = DiagramKind::journey;
    LaidOutDiagram empty = DiagramLayout::layoutJourney(none, {.config = LayoutConfig{}, .measurer = m});
    EXPECT_FALSE(empty.journeyLaid);
    EXPECT_EQ(empty.bounds, (Rect{{0, 0}, {240, 80}}));
}
