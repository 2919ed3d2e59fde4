#pragma once
// Timelines: one column per period along an axis, events stacked below, section bands, notes.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

// The timeline; 240 x 80 and nothing laid out when it has no periods.
LaidOutDiagram layoutTimeline(const Diagram& diagram, const LayoutContext& context);

// A note anchor: the label and event boxes of the first period with that label.
std::optional<Rect> timelineNoteAnchor(const std::string& label,
                                       const std::vector<LaidOutTimeline::Period>& periods);

// Section bands over runs of equal non-empty sections; columns start at left and are width apart.
std::vector<SectionColumnBand> sectionColumnBands(const std::vector<const std::string*>& sections,
                                                  double left, double width);

// Section names are wrapped within their band less this much each side, in lines this high,
// from this far below the top; and period names within their box less this much each side.
inline constexpr double kSectionNameInset = 4;
inline constexpr double kSectionNameLine = 15;
inline constexpr double kSectionNameTop = 6;
inline constexpr double kPeriodNameInset = 2;

// Where a column's content may start below the section names wrapped within their bands; at
// least least.
double belowSectionNames(const std::vector<SectionColumnBand>& bands, const TextMeasuring& measurer,
                         double least);

} // namespace tarlo::DiagramLayout
