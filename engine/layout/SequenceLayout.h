#pragma once
// Sequence diagrams: participant columns with lifelines, one row per message, notes stacked in
// lanes between rows, phase bands and fragment frames.

#include "engine/layout/LaidOutDiagram.h"
#include "engine/layout/LayoutConfig.h"
#include "engine/layout/TextMeasuring.h"

namespace tarlo::DiagramLayout {

// The widest a sequence note's text is wrapped. A note's frame is its text's width plus 16 (or
// wider, over far-apart columns), so wrapping at that width less 16, but never wider than this,
// breaks the text where the layout measured it.
inline constexpr double kSequenceNoteMaxWrap = 304;

// The sequence diagram, fitted to the canvas padding; never fails.
LaidOutDiagram layoutSequence(const Diagram& diagram, const LayoutConfig& config,
                              const TextMeasuring& measurer);

} // namespace tarlo::DiagramLayout
