/*
 * Turns a list of scored steps into equal columns, each with a marker at the height of its score
 * and a label box and an actor box below the baseline. Vertical positions are settled first:
 * section names push the chart down, then the longest label and the longest actor list set the
 * common row heights. Only then are the steps placed and the notes fitted around their boxes.
 * Coordinates are final only after the overflow shift, which has to move the stored geometry as a
 * whole.
 */
#include "engine/layout/kinds/JourneyLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"
#include "engine/layout/geometry/LayoutMetrics.h"
#include "engine/layout/kinds/TimelineLayout.h"

#include <algorithm>
#include <cmath>

namespace tarlo::DiagramLayout {

namespace {

constexpr double kTopScore = 7;
constexpr double kGap = 16;
constexpr double kInset = 8;
constexpr double kLabelHeight = 34;
constexpr double kActorGap = 4;
constexpr double kActorHeight = 18;

} // namespace

std::string journeyActorText(const JourneyStep& step) {
    std::string text;
    // The separator depends on the text so far, not on the index: "Me" and "Cat" give "Me, Cat",
    // and an empty first name leaves no leading comma.
    for (const std::string& actor : step.actors) text += (text.empty() ? "" : ", ") + actor;
    return text;
}

std::optional<Rect> journeyNoteAnchor(const std::string& label,
                                      const std::vector<LaidOutJourney::Step>& steps) {
    for (const auto& s : steps)
        if (s.step.label == label) return unionRect(s.labelFrame, s.actorFrame);
    return std::nullopt;
}

LaidOutDiagram layoutJourney(const Diagram& diagram, const LayoutContext& context) {
    const LayoutConfig& config = context.config;
    const TextMeasuring& measurer = context.measurer;
    LaidOutDiagram out;
    out.kind = DiagramKind::journey;
    out.title = diagram.title;
    if (!diagram.journey || diagram.journey->steps.empty()) {
        out.bounds = {{0, 0}, {240, 80}};
        return out;
    }
    const auto& steps = diagram.journey->steps;
    const double column = config.journeyColumnWidth;
    const double pad = config.canvasPad;
    const double boxWidth = column - 2 * kInset;
    std::vector<const std::string*> sections;
    // These point into the diagram's own steps, so nothing is copied; there is one entry per step,
    // so the bands can line up with the columns.
    for (const JourneyStep& step : steps) sections.push_back(&step.section);
    LaidOutJourney laid;
    laid.bands = sectionColumnBands(sections, pad, column);
    // Section names wrap whole within their bands, the chart below them.
    const double top = belowSectionNames(laid.bands, measurer, config.journeyTopMargin);
    const double baselineY = top + config.journeyChartHeight;
    // Step names wrap whole under the chart; the row is as tall as the longest.
    double labelHeight = kLabelHeight;
    // With a line height of 14, three lines give 3 * 14 + 4 = 46, which replaces the minimum of
    // 34; two lines give 32 and leave it.
    for (const JourneyStep& step : steps)
        labelHeight = std::max(
            labelHeight,
            std::ceil(static_cast<double>(
                          measurer.lines(step.label, MeasuredFont::edgeLabelPlain, boxWidth).size()) *
                          measurer.lineHeight(MeasuredFont::edgeLabelPlain) +
                      4));

    // The actors wrap under each label; the row is as tall as its longest list.
    double actorHeight = kActorHeight;
    for (const JourneyStep& step : steps)
        if (!step.actors.empty())
            actorHeight = std::max(
                actorHeight,
                std::ceil(
                    measurer.size(journeyActorText(step), MeasuredFont::fragmentLabel, boxWidth).height) +
                    4);

    for (size_t i = 0; i < steps.size(); ++i) {
        const JourneyStep& step = steps[i];
        double x0 = pad + static_cast<double>(i) * column;
        // Scores below 1 sit on the baseline and scores above 7 are held at the top, so the marker
        // stays inside the chart: 5 gives 5/7 of the chart height, 9 gives all of it.
        double f = step.score < 1 ? 0 : static_cast<double>(std::min<int64_t>(step.score, 7)) / kTopScore;
        LaidOutJourney::Step s;
        s.id = step.id;
        s.step = step;
        s.markerPoint = {x0 + column / 2, baselineY - f * config.journeyChartHeight};
        s.labelFrame = {{x0 + kInset, baselineY + kGap}, {boxWidth, labelHeight}};
        s.actorFrame = {{x0 + kInset, baselineY + kGap + labelHeight + kActorGap}, {boxWidth, actorHeight}};
        laid.linePoints.push_back(s.markerPoint);
        laid.steps.push_back(std::move(s));
    }
    laid.baselineY = baselineY;
    laid.topY = top;

    // Only the label and actor boxes are handed over as obstacles, not the markers or the score
    // line.
    std::vector<Rect> obstacles;
    for (const auto& s : laid.steps) {
        obstacles.push_back(s.labelFrame);
        obstacles.push_back(s.actorFrame);
    }
    out.notes = LayoutMetrics::placeNotes(
        diagram.notes, [&](const std::string& ref) { return journeyNoteAnchor(ref, laid.steps); }, obstacles,
        {}, config, measurer);
    // A note past the top or left edge moves the whole drawing right and down, so it stays
    // inside the image.
    const Point d = LayoutMetrics::notesOverflow(out.notes, pad);
    if (d.x > 0 || d.y > 0) {
        LayoutMetrics::moveNotes(out.notes, d);
        for (auto& s : laid.steps) {
            s.markerPoint = {s.markerPoint.x + d.x, s.markerPoint.y + d.y};
            s.labelFrame.origin = {s.labelFrame.origin.x + d.x, s.labelFrame.origin.y + d.y};
            s.actorFrame.origin = {s.actorFrame.origin.x + d.x, s.actorFrame.origin.y + d.y};
        }
        for (SectionColumnBand& b : laid.bands) {
            b.minX += d.x;
            b.maxX += d.x;
        }
        // linePoints holds copies of the marker points, so both need the same shift, or the line
        // would part from its markers.
        for (Point& q : laid.linePoints) q = {q.x + d.x, q.y + d.y};
        laid.baselineY += d.y;
        laid.topY += d.y;
    }

    // baselineY here is the unshifted local, so d is added once. The notes have already moved, and
    // their frames can only enlarge the canvas.
    double width = static_cast<double>(steps.size()) * column + 2 * pad + d.x;
    double height = baselineY + kGap + labelHeight + kActorGap + actorHeight + pad + d.y;
    for (const LaidOutNote& n : out.notes) {
        width = std::max(width, maxX(n.frame) + pad);
        height = std::max(height, maxY(n.frame) + pad);
    }
    out.bounds = {{0, 0}, {width, height}};
    out.journeyLaid = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
