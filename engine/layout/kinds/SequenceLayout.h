#pragma once
// Sequence diagrams: participant columns with lifelines, one row per message, notes stacked in
// lanes between rows, phase bands and fragment frames.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

#include <string_view>
#include <utility>
#include <vector>

namespace tarlo::DiagramLayout {

// The widest a sequence note's text is wrapped. A note's frame is its text's width plus 16 (or
// wider, over far-apart columns), so wrapping at that width less 16, but never wider than this,
// breaks the text where the layout measured it.
inline constexpr double kSequenceNoteMaxWrap = 304;

// Whether a sequence draws its participants again under their lifelines (unless its settings
// turn the mirror off).
bool mirrorsParticipants(std::string_view rawSource);

// The participants drawn again under their lifelines: the index of each participant whose line
// runs to the end, with its head's box moved under the line; none when the diagram's source
// turns the mirror off.
std::vector<std::pair<size_t, Rect>> footFrames(const LaidOutDiagram& laid, std::string_view rawSource);

// The width a sequence note's text wraps at in a frame frameWidth wide.
double sequenceNoteWrap(double frameWidth);

// The width of a fragment's keyword tab.
double fragmentTabWidth(SequenceFrameKind kind, const TextMeasuring& measurer);
// The width a fragment's caption wraps at: beside the tab in its first section, under the
// divider in the others.
double fragmentCaptionWrap(double frameWidth, double tabWidth, bool firstSection);

// The sequence diagram, fitted to the canvas padding; never fails.
LaidOutDiagram layoutSequence(const Diagram& diagram, const LayoutContext& context);

} // namespace tarlo::DiagramLayout
