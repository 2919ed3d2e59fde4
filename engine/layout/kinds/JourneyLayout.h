#pragma once
// User journeys: one column per step, a score line over a chart area, label and actor boxes
// below its baseline, section bands and notes.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

// The journey; 240 x 80 and nothing laid out when it has no steps.
LaidOutDiagram layoutJourney(const Diagram& diagram, const LayoutContext& context);

// The actors of a step as one text, as measured under its label: names joined by ", ".
std::string journeyActorText(const JourneyStep& step);

// A note anchor: the label and actor boxes of the first step with that label.
std::optional<Rect> journeyNoteAnchor(const std::string& label,
                                      const std::vector<LaidOutJourney::Step>& steps);

} // namespace tarlo::DiagramLayout
